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
// comment) written as \xHH.
std::string Printable(const std::string &name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      text += "\\x";
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 15]);
    } else {
      text.push_back(c);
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
