#include "import/gridcheck.h"

#include "base/failure.h"
#include "grid/gridfile.h"
#include "grid/interpolate.h"
#include "import/gridwriter.h"
#include "import/numbertext.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/numbers.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

constexpr char kEndOfFileMark = 26;
constexpr std::size_t kTokenLimit = 64;

struct Token {
  std::string_view text;
  int64_t line = 0, column = 0;
};

// The bytes of a file as Select grid's reading sees them, with positions.
class Scanner {
public:
  explicit Scanner(std::string_view bytes) : bytes_(bytes) {
    const std::size_t mark = bytes.find(kEndOfFileMark);
    end_ = mark == std::string_view::npos ? bytes.size() : mark;
  }

  bool Next(Token &token) {
    while (pos_ < end_ && static_cast<unsigned char>(bytes_[pos_]) <= 32)
      Advance();
    if (pos_ >= end_)
      return false;
    const std::size_t start = pos_;
    while (pos_<end_ &&static_cast<unsigned char>(bytes_[pos_])> 32 && pos_ - start < kTokenLimit)
      ++pos_;
    token = {bytes_.substr(start, pos_ - start), line_, static_cast<int64_t>(start - lineStart_ + 1)};
    return true;
  }

  void SkipLine() {
    while (pos_ < end_ && bytes_[pos_] != '\n')
      ++pos_;
    if (pos_ < end_)
      Advance();
  }

  int64_t CountRest() {
    int64_t count = 0;
    Token token;
    while (Next(token))
      ++count;
    return count;
  }

  bool MarkBeforeEnd() const { return end_ < bytes_.size(); }
  int64_t line() const { return line_; }

private:
  void Advance() {
    if (bytes_[pos_] == '\n') {
      ++line_;
      lineStart_ = pos_ + 1;
    }
    ++pos_;
  }

  std::string_view bytes_;
  std::size_t end_ = 0, pos_ = 0, lineStart_ = 0;
  int64_t line_ = 1;
};

std::string ReadAll(const std::string &path, bool &ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The token's value, or nothing with the reason it stops the load.
template <class Store> std::optional<Extended> Value(const Token &token, Store store, std::string &why) {
  const ParsedNumber parsed = ParseNumber(DecodeText(token.text));
  if (parsed.errorPos != 0) {
    why = "not a number (character " + std::to_string(parsed.errorPos) + ")";
    return std::nullopt;
  }
  try {
    store(parsed.value);
  } catch (const Failure &failure) {
    why = failure.what();
    return std::nullopt;
  }
  return parsed.value;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text)
    quoted += static_cast<unsigned char>(c) < 32 ? '?' : c;
  return quoted + "\"";
}

std::string FloatText(float value) {
  char text[kNumberTextCapacity];
  return std::string(text, HeightText(value, text));
}

// The first header rule that fails, or empty.
std::string HeaderFault(const GridAreaRecord &a) {
  const auto is = [](double v) { return " (is " + HeaderText(v) + ")"; };
  if (!(a.lat1 > -90))
    return "lat1 must be above -90" + is(a.lat1);
  if (!(a.lat1 < a.lat2))
    return "lat1 must be below lat2";
  if (!(a.lat2 < 90))
    return "lat2 must be below 90" + is(a.lat2);
  if (!(a.lon1 > -180))
    return "lon1 must be above -180" + is(a.lon1);
  if (!(a.lon1 < a.lon2))
    return "lon1 must be below lon2";
  if (!(a.lon2 < 360))
    return "lon2 must be below 360" + is(a.lon2);
  if (!(static_cast<Extended>(a.dlat) > 1e-7L))
    return "dlat must be above 1e-7" + is(a.dlat);
  if (!(static_cast<Extended>(a.dlon) > 1e-7L))
    return "dlon must be above 1e-7" + is(a.dlon);
  if (!GridHeaderValid(a))
    return "more than 3000 rows or columns";
  return {};
}

} // namespace

bool LooksLikeGridFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string start(4096, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  Scanner scanner(start);
  double header[6];
  for (double &value : header) {
    Token token;
    std::string why;
    std::optional<Extended> parsed;
    if (!scanner.Next(token) || !(parsed = Value(token, ToDouble, why)))
      return false;
    value = ToDouble(*parsed);
  }
  return GridHeaderValid({header[0], header[1], header[2], header[3], header[4], header[5]});
}

int CheckOwnGridFile(const std::string &path, std::FILE *out, std::FILE *err) {
  bool readable = false;
  const std::string bytes = ReadAll(path, readable);
  if (!readable) {
    std::fprintf(err, "error: cannot read %s\n", path.c_str());
    return 1;
  }
  Scanner scanner(bytes);
  std::string stop; // the first token that would stop the load, with its place and reason

  GridAreaRecord area;
  double *const header[6] = {&area.lat1, &area.lat2, &area.lon1, &area.lon2, &area.dlat, &area.dlon};
  int headerNumbers = 0;
  for (double *value : header) {
    Token token;
    if (!scanner.Next(token))
      break; // the end of the file reads as 0
    std::string why;
    const std::optional<Extended> parsed = Value(token, ToDouble, why);
    if (!parsed) {
      stop = "line " + std::to_string(token.line) + ", column " + std::to_string(token.column) + ": " +
             Quoted(token.text) + ", " + why;
      break;
    }
    *value = ToDouble(*parsed);
    ++headerNumbers;
  }
  scanner.SkipLine();

  std::fprintf(out, "file:              %s\n", path.c_str());
  std::fprintf(out, "format:            grid file (six header numbers, then the heights, north row first)\n");
  std::fprintf(out, "header:            lat1 %s, lat2 %s, lon1 %s, lon2 %s, dlat %s, dlon %s\n",
               HeaderText(area.lat1).c_str(), HeaderText(area.lat2).c_str(), HeaderText(area.lon1).c_str(),
               HeaderText(area.lon2).c_str(), HeaderText(area.dlat).c_str(), HeaderText(area.dlon).c_str());
  if (headerNumbers < 6 && stop.empty())
    std::fprintf(out, "                   only %d header numbers; the missing ones read as 0\n",
                 headerNumbers);

  const std::string fault = stop.empty() ? HeaderFault(area) : std::string();
  int64_t nlat = 0, nlon = 0;
  if (stop.empty()) {
    if (area.dlat > 0 && area.dlon > 0) {
      const Extended rows = GridCount(area.lat1, area.lat2, area.dlat);
      const Extended columns = GridCount(area.lon1, area.lon2, area.dlon);
      if (rows < 1e15L && columns < 1e15L) {
        nlat = static_cast<int64_t>(rows);
        nlon = static_cast<int64_t>(columns);
      }
    }
    std::fprintf(out,
                 "counts:            %lld rows x %lld columns = %lld nodes (rows (lat2 - lat1) / dlat + 1, "
                 "columns (lon2 - lon1) / dlon + 1, rounded)\n",
                 static_cast<long long>(nlat), static_cast<long long>(nlon),
                 static_cast<long long>(nlat * nlon));
    std::fprintf(out, "header check:      %s\n", fault.empty() ? "valid" : ("not valid: " + fault).c_str());
  }

  int64_t found = 0, low = 0;
  float lowest = 0, highest = 0;
  const int64_t expected = fault.empty() && stop.empty() ? nlat * nlon : 0;
  while (found < expected) {
    Token token;
    if (!scanner.Next(token))
      break;
    std::string why;
    const std::optional<Extended> parsed = Value(token, ToSingle, why);
    if (!parsed) {
      stop = "line " + std::to_string(token.line) + ", column " + std::to_string(token.column) + ": " +
             Quoted(token.text) + ", " + why + " (node " + std::to_string(found + 1) + ")";
      break;
    }
    const float height = ToSingle(*parsed);
    if (found == 0 || height < lowest)
      lowest = height;
    if (found == 0 || height > highest)
      highest = height;
    if (height <= NotWrittenAtOrBelow)
      ++low;
    ++found;
  }
  if (expected > 0) {
    std::fprintf(out, "nodes found:       %lld of %lld\n", static_cast<long long>(found),
                 static_cast<long long>(expected));
    if (found < expected && stop.empty())
      std::fprintf(out,
                   "WARNING:           %lld nodes are MISSING; Select grid loads them as 0 without a "
                   "word (the southern rows)\n",
                   static_cast<long long>(expected - found));
    if (stop.empty())
      std::fprintf(out, "after last node:   %lld numbers (never read)\n",
                   static_cast<long long>(scanner.CountRest()));
    if (found > 0) {
      std::fprintf(out, "lowest height:     %s\n", FloatText(lowest).c_str());
      std::fprintf(out, "highest height:    %s\n", FloatText(highest).c_str());
    }
    std::fprintf(out, "at or below -900000000: %lld nodes (points that give them weight count as outside)\n",
                 static_cast<long long>(low));
  }
  if (scanner.MarkBeforeEnd())
    std::fprintf(out,
                 "end-of-file mark:  a byte 26 ends the file for Select grid; nothing after it is read\n");
  std::fprintf(out, "stopping token:    %s\n", stop.empty() ? "none" : stop.c_str());

  const SelectGridOutcome outcome = LoadWithSelectGrid(path);
  std::string verdict;
  if (!outcome.error.empty())
    verdict = "fails: " + outcome.error;
  else if (!outcome.state->GridValid)
    verdict = outcome.status.empty() ? "not loaded" : outcome.status;
  else if (found < expected)
    verdict = "loads, with " + std::to_string(expected - found) + " missing nodes as 0";
  std::fprintf(out, "Select grid:       %s\n", verdict.empty() ? "loads every node" : verdict.c_str());
  if (!verdict.empty()) {
    std::fprintf(err, "error: %s: %s\n", path.c_str(), verdict.c_str());
    return 1;
  }
  return 0;
}
