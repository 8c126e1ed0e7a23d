// SPDX-License-Identifier: MIT
#include "cli/provenance.h"

#include "base/platform.h"
#include "cli/sha256.h"
#include "cli/shortest.h"
#include "textio/codepage.h"
#include "textio/textchannel.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#ifndef GRIDINTERP_VERSION
// Has to be a string literal, because the first provenance line joins it to the program name by
// literal concatenation.
#define GRIDINTERP_VERSION "unknown"
#endif

namespace {

// The fewest digits that read back to the same 64-bit value.
std::string Shortest(double value) {
  std::string text;
  AppendShortest(text, value);
  return text;
}

// "SIZE bytes, SHA-256 HEX" of the file at path, read under the sharing lock; or why it cannot be read.
std::string Digest(const std::u16string &path) {
  int error = 0;
  const int fd = OpenLockedForReading(path, error);
  // A file that can't be opened raises nothing here: the reason becomes the returned text and ends
  // up in the parentheses of the grid line.
  if (fd < 0)
    return std::string("cannot be read again: ") + platform::ErrorText(error);
  Sha256 sha;
  // The file is hashed in blocks of 65536 bytes, so memory use does not grow with the grid's size.
  std::vector<unsigned char> block(std::size_t{1} << 16);
  unsigned long long size = 0;
  while (true) {
    const std::ptrdiff_t got = platform::ReadFile(fd, block.data(), block.size());
    // A read interrupted by a signal delivered nothing, so it is repeated without touching hash or
    // size.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      // Kept before closing, since the close may overwrite errno.
      const int readError = errno;
      platform::CloseFile(fd);
      return std::string("cannot be read again: ") + platform::ErrorText(readError);
    }
    if (got == 0)
      break;
    sha.Add(block.data(), static_cast<std::size_t>(got));
    // Counted from the bytes hashed, short reads included, so size and digest describe the same
    // content.
    size += static_cast<unsigned long long>(got);
  }
  platform::CloseFile(fd);
  return std::to_string(size) + " bytes, SHA-256 " + sha.HexDigest();
}

} // namespace

std::string ProvenanceLines(const AppState &state, Method method, HeightConversion conversion,
                            std::string_view lineEnd) {
  std::string lines;
  // Every line gets lineEnd, the last one too, so the table can follow directly.
  const auto line = [&](const std::string &text) {
    lines += "# ";
    lines += text;
    lines += lineEnd;
  };
  line("gridinterp-cli " GRIDINTERP_VERSION);
  line("grid: " + EncodeText(state.gridFileName) + " (" + Digest(state.gridFileName) + ")");
  // These numbers come from the grid in memory, while the digest above comes from the file as it
  // is now.
  const GridAreaRecord &area = state.GridArea;
  line("grid header: south " + Shortest(area.lat1) + " north " + Shortest(area.lat2) + " west " +
       Shortest(area.lon1) + " east " + Shortest(area.lon2) + " spacing " + Shortest(area.dlat) + " " +
       Shortest(area.dlon) + ", " + std::to_string(state.nlat) + " rows of " + std::to_string(state.nlon) +
       " nodes");
  line("method: " + std::string(MethodName(method)));
  switch (conversion) {
  case HeightConversion::None:
    line("conversion: none");
    break;
  case HeightConversion::ToOrthometric:
    line("conversion: ellipsoidal to orthometric, H = h - N");
    break;
  case HeightConversion::ToEllipsoidal:
    line("conversion: orthometric to ellipsoidal, h = H + N");
    break;
  }
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // Stays "unknown" when the UTC conversion fails; a four-digit year gives 20 characters and the
  // terminator, which fits in 32.
  char time[32] = "unknown";
  if (platform::UtcTime(now, utc))
    std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
  line(std::string("time: ") + time);
  return lines;
}
