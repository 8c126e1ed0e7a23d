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

// A name as a comment line can hold it: control characters (a line break above all, which would end the
// comment), the C1 controls and the line and paragraph separators of UTF-8 written as \xHH, byte by byte.
std::string Printable(const std::string &name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  const auto escape = [&](unsigned char byte) {
    text += "\\x";
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 15]);
  };
  for (std::size_t k = 0; k < name.size(); ++k) {
    const auto byte = static_cast<unsigned char>(name[k]);
    const auto next = k + 1 < name.size() ? static_cast<unsigned char>(name[k + 1]) : 0u;
    const auto third = k + 2 < name.size() ? static_cast<unsigned char>(name[k + 2]) : 0u;
    if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // The C1 controls in UTF-8, NEL (U+0085) among them, which some readers take for a line break.
      escape(byte);
      escape(static_cast<unsigned char>(next));
      ++k;
    } else if (byte == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) {
      // The line and paragraph separators U+2028 and U+2029.
      escape(byte);
      escape(static_cast<unsigned char>(next));
      escape(static_cast<unsigned char>(third));
      k += 2;
    } else {
      text.push_back(name[k]);
    }
  }
  return text;
}

} // namespace

std::string GridDigest(int fd) {
  Sha256 sha;
  std::vector<unsigned char> block(std::size_t{1} << 16);
  unsigned long long size = 0;
  while (true) {
    const std::ptrdiff_t got = platform::ReadFile(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return std::string("cannot be read: ") + platform::ErrorText(errno);
    if (got == 0)
      break;
    sha.Add(block.data(), static_cast<std::size_t>(got));
    size += static_cast<unsigned long long>(got);
  }
  return std::to_string(size) + " bytes, SHA-256 " + sha.HexDigest();
}

std::string ProvenanceLines(const AppState &state, std::string_view gridDigest, Method method,
                            HeightConversion conversion, std::string_view columns, std::string_view lineEnd) {
  std::string lines;
  const auto line = [&](const std::string &text) {
    lines += "# ";
    lines += text;
    lines += lineEnd;
  };
  line("gridinterp-cli " GRIDINTERP_VERSION);
  line("grid: " + Printable(EncodeText(state.gridFileName)) + " (" + std::string(gridDigest) + ")");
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
  if (!columns.empty())
    line("columns: " + Printable(std::string(columns)));
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char time[32] = "unknown";
  if (platform::UtcTime(now, utc))
    std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
  line(std::string("time: ") + time);
  return lines;
}
