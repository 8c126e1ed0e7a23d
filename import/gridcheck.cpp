// SPDX-License-Identifier: MIT
#include "import/gridcheck.h"

#include "base/failure.h"
#include "console/program.h"
#include "grid/gridfile.h"
#include "grid/interpolate.h"
#include "import/gridwriter.h"
#include "import/numbertext.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/numbers.h"
#include "textio/textchannel.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>

namespace {

// The count of nodes, rows x columns, as the extended format holds the product: each count is below 1e15,
// so the product can pass the 64-bit integers; in the extended format it is exact up to 2^64 and rounded
// beyond to 64 significant bits, ties to even. Written in whole digits, with the sign the product of two
// extended values has (-0 for 0 times a negative count).
std::string NodeCountText(int64_t rows, int64_t columns) {
  __extension__ using Wide = unsigned __int128; // |rows x columns| < 2^100
  const auto magnitude = [](int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  };
  Wide product = static_cast<Wide>(magnitude(rows)) * magnitude(columns);
  int bits = 0;
  for (Wide rest = product; rest != 0; rest >>= 1)
    ++bits;
  if (bits > 64) {
    const int cut = bits - 64;
    const Wide dropped = product & ((static_cast<Wide>(1) << cut) - 1);
    const Wide half = static_cast<Wide>(1) << (cut - 1);
    product >>= cut;
    if (dropped > half || (dropped == half && (product & 1) != 0))
      ++product;
    product <<= cut;
  }
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(product % 10)));
    product /= 10;
  } while (product != 0);
  return ((rows < 0) != (columns < 0) ? "-" : "") + digits;
}

bool IsNumber(std::string_view text) {
  return !text.empty() && ParseNumber(DecodeText(text)).errorPos == 0;
}

// A token of the file and where it starts (line and column from 1, the column in bytes).
struct GridToken {
  std::string text;
  int64_t line = 0, column = 0;
};

// The next token of file (counting lines) with its place; false at the end of the file.
bool NextToken(TextChannel &file, GridToken &token) {
  token.text = ReadToken(file);
  if (token.text.empty())
    return false;
  token.line = LineNumber(file);
  token.column = ColumnNumber(file) - static_cast<int64_t>(token.text.size());
  return true;
}

// Skips the rest of the line as Select grid skips the rest of the header line, and returns how many of the
// skipped tokens are numbers.
int64_t SkipRestOfLine(TextChannel &file) {
  int64_t numbers = 0;
  while (!RestOfLineBlank(file))
    numbers += IsNumber(ReadToken(file)) ? 1 : 0;
  SkipLine(file);
  return numbers;
}

// Counts the tokens left.
int64_t CountRest(TextChannel &file) {
  int64_t count = 0;
  while (!ReadToken(file).empty())
    ++count;
  return count;
}

// Raises "cannot read PATH: ..." when a read of the file has failed (the channel then sees its end).
void CheckRead(const std::string &path) {
  try {
    CheckIO();
  } catch (const IoFailure &failure) {
    throw Failure("cannot read " + path + ": " + failure.what());
  }
}

// The token's value, or nothing with the reason it stops the load.
template <class Store>
std::optional<Extended> TokenValue(const GridToken &token, Store store, std::string &why) {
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

} // namespace

std::string HeaderFaultText(const GridAreaRecord &area) {
  const HeaderRule *rule = FirstBrokenHeaderRule(area);
  if (!rule)
    return {};
  std::string text(rule->reason);
  if (rule->value)
    text += " (is " + HeaderText(area.*(rule->value)) + ")";
  return text;
}

bool LooksLikeGridFile(const std::string &path) {
  TextChannel file;
  GridAreaRecord area;
  try {
    OpenForReading(file, DecodeText(path));
    CheckIO();
    for (double *value : {&area.lat1, &area.lat2, &area.lon1, &area.lon2, &area.dlat, &area.dlon}) {
      *value = ToDouble(ReadNumber(file));
      CheckIO(); // a token that is no number: not a grid file
    }
  } catch (const Failure &) {
    SetIoError(IoCode::kNone); // a code left by a number whose conversion failed first
    return false;
  }
  return GridHeaderValid(area);
}

namespace {

// What the check of a grid file found, step by step: the header, the node counts it gives, the heights,
// and the end of the file. Each reading step is followed by the report of what it found, so that a read
// that fails ends the report where it stands.
struct GridFileCheck {
  std::string stop; // the first token that would stop the load, with its place and reason
  GridAreaRecord area;
  int headerNumbers = 0;
  int64_t skippedNumbers = 0;
  std::string fault; // what breaks the header's rules, for a header read whole
  int64_t nlat = 0, nlon = 0;
  int64_t expected = 0, found = 0, low = 0, nodata = 0, heights = 0;
  float lowest = 0, highest = 0;
  int64_t after = 0; // numbers after the last node
  bool markSeen = false;
};

// The six header numbers, and what Select grid skips after them on their line.
void ReadHeader(TextChannel &file, GridFileCheck &check) {
  GridAreaRecord &area = check.area;
  double *const header[6] = {&area.lat1, &area.lat2, &area.lon1, &area.lon2, &area.dlat, &area.dlon};
  for (double *value : header) {
    GridToken token;
    if (!NextToken(file, token))
      break; // the end of the file reads as 0
    std::string why;
    const std::optional<Extended> parsed = TokenValue(token, ToDouble, why);
    if (!parsed) {
      check.stop = "line " + std::to_string(token.line) + ", column " + std::to_string(token.column) + ": " +
                   Quoted(token.text) + ", " + why;
      break;
    }
    *value = ToDouble(*parsed);
    ++check.headerNumbers;
  }
  check.skippedNumbers = SkipRestOfLine(file);
  check.fault = check.stop.empty() ? HeaderFaultText(area) : std::string();
  if (check.stop.empty() && area.dlat > 0 && area.dlon > 0) {
    const Extended rows = GridCount(area.lat1, area.lat2, area.dlat);
    const Extended columns = GridCount(area.lon1, area.lon2, area.dlon);
    if (Abs(rows) < 1e15 && Abs(columns) < 1e15) {
      check.nlat = static_cast<int64_t>(rows);
      check.nlon = static_cast<int64_t>(columns);
    }
  }
  check.expected = check.fault.empty() && check.stop.empty() ? check.nlat * check.nlon : 0;
}

void ReportHeader(std::FILE *out, const std::string &path, const GridFileCheck &check) {
  const GridAreaRecord &area = check.area;
  std::fprintf(out, "file:              %s\n", path.c_str());
  std::fprintf(out, "format:            grid file (six header numbers, then the heights, north row first)\n");
  std::fprintf(out, "header:            lat1 %s, lat2 %s, lon1 %s, lon2 %s, dlat %s, dlon %s\n",
               HeaderText(area.lat1).c_str(), HeaderText(area.lat2).c_str(), HeaderText(area.lon1).c_str(),
               HeaderText(area.lon2).c_str(), HeaderText(area.dlat).c_str(), HeaderText(area.dlon).c_str());
  if (check.headerNumbers < 6 && check.stop.empty())
    std::fprintf(out, "                   only %d header numbers; the missing ones read as 0\n",
                 check.headerNumbers);
  if (check.headerNumbers == 6 && check.stop.empty() && check.skippedNumbers > 0)
    std::fprintf(out,
                 "header line:       %lld more numbers after the six, never read (Select grid skips the rest "
                 "of the header line; heights belong on the lines below it)\n",
                 static_cast<long long>(check.skippedNumbers));
  if (!check.stop.empty())
    return;
  std::fprintf(out,
               "counts:            %lld rows x %lld columns = %s nodes (rows (lat2 - lat1) / dlat + 1, "
               "columns (lon2 - lon1) / dlon + 1, rounded)\n",
               static_cast<long long>(check.nlat), static_cast<long long>(check.nlon),
               NodeCountText(check.nlat, check.nlon).c_str());
  std::fprintf(out, "header check:      %s\n",
               check.fault.empty() ? "valid" : ("not valid: " + check.fault).c_str());
  if (!check.fault.empty())
    return;
  // A spacing that does not divide its span: the load counts the nodes rounded and spreads them evenly
  // from bound to bound, so they do not lie the header's spacing apart.
  for (const auto &[name, low, high, step, count, what] :
       {std::tuple("lat", area.lat1, area.lat2, area.dlat, check.nlat, "rows"),
        std::tuple("lon", area.lon1, area.lon2, area.dlon, check.nlon, "columns")}) {
    const Extended quotient = (static_cast<Extended>(high) - low) / step;
    if (Abs(quotient - (count - 1)) <= Extended(1) / 1000000)
      continue;
    std::string spread; // where the counted nodes lie instead
    if (count >= 2)
      spread = std::string("; Select grid spreads them evenly from ") + name + "1 to " + name + "2, " +
               HeaderText(ToDouble((static_cast<Extended>(high) - low) / (count - 1))) +
               " apart instead of " + HeaderText(step);
    std::fprintf(out,
                 "WARNING:           d%s does not divide %s2 - %s1: (%s2 - %s1) / d%s = %s, counted as "
                 "%lld %s%s\n",
                 name, name, name, name, name, name, HeaderText(ToDouble(quotient)).c_str(),
                 static_cast<long long>(count), what, spread.c_str());
  }
}

// The heights the header asks for, as Select grid would store them; fill is the importer's nodata mark.
void ReadHeights(TextChannel &file, GridFileCheck &check, float fill) {
  while (check.found < check.expected) {
    GridToken token;
    if (!NextToken(file, token))
      break;
    std::string why;
    const std::optional<Extended> parsed = TokenValue(
        token, [](Extended value) { return ToSingle(value); }, why);
    if (!parsed) {
      check.stop = "line " + std::to_string(token.line) + ", column " + std::to_string(token.column) + ": " +
                   Quoted(token.text) + ", " + why + " (node " + std::to_string(check.found + 1) + ")";
      break;
    }
    const float height = ToSingle(*parsed);
    ++check.found;
    if (height == fill) {
      ++check.nodata;
      continue;
    }
    if (check.heights == 0 || height < check.lowest)
      check.lowest = height;
    if (check.heights == 0 || height > check.highest)
      check.highest = height;
    ++check.heights;
    if (height <= NotWrittenAtOrBelow)
      ++check.low;
  }
}

void ReportHeights(std::FILE *out, const GridFileCheck &check, float fill) {
  if (check.expected <= 0)
    return;
  const long long missing = static_cast<long long>(check.expected - check.found);
  std::fprintf(out, "nodes found:       %lld of %lld\n", static_cast<long long>(check.found),
               static_cast<long long>(check.expected));
  if (missing > 0 && check.stop.empty() && check.skippedNumbers > 0)
    std::fprintf(out,
                 "WARNING:           %lld nodes are MISSING; Select grid loads them as 0 without a "
                 "word (the last in the file's order; with the %lld numbers skipped on the header line "
                 "every node after them may be out of place)\n",
                 missing, static_cast<long long>(check.skippedNumbers));
  else if (missing > 0 && check.stop.empty())
    std::fprintf(out,
                 "WARNING:           %lld nodes are MISSING; Select grid loads them as 0 without a "
                 "word (the southern rows)\n",
                 missing);
  if (check.stop.empty())
    std::fprintf(out, "after last node:   %lld numbers (never read)\n", static_cast<long long>(check.after));
  if (check.nodata > 0)
    std::fprintf(out, "nodata nodes:      %lld (%s, the importer's mark for nodata; not heights)\n",
                 static_cast<long long>(check.nodata), FloatText(fill).c_str());
  if (check.heights > 0) {
    std::fprintf(out, "lowest height:     %s\n", FloatText(check.lowest).c_str());
    std::fprintf(out, "highest height:    %s\n", FloatText(check.highest).c_str());
  } else if (check.found > 0) {
    std::fprintf(out, "lowest height:     none (every node found is nodata)\n");
  }
  std::fprintf(out, "at or below -900000000: %lld nodes (points that give them weight count as outside)\n",
               static_cast<long long>(check.low + (fill <= NotWrittenAtOrBelow ? check.nodata : 0)));
  if (check.low > 0)
    std::fprintf(out,
                 "WARNING:           %lld heights other than nodata are at or below -900000000: a "
                 "position that gives any of them weight is reported as outside the grid, not given a "
                 "height\n",
                 static_cast<long long>(check.low));
}

// The last lines, and Select grid's own verdict: the exit status.
int ReportEnd(std::FILE *out, std::FILE *err, const std::string &path, const GridFileCheck &check) {
  if (check.markSeen)
    std::fprintf(out,
                 "end-of-file mark:  a byte 26 ends the file for Select grid; nothing after it is read\n");
  std::fprintf(out, "stopping token:    %s\n", check.stop.empty() ? "none" : check.stop.c_str());

  const SelectGridOutcome outcome = LoadWithSelectGrid(path);
  std::string verdict;
  if (!outcome.error.empty())
    verdict = "fails: " + outcome.error;
  else if (!outcome.state->GridValid)
    verdict = outcome.status.empty() ? "not loaded" : outcome.status;
  else if (check.found < check.expected)
    verdict = "loads, with " + std::to_string(check.expected - check.found) + " missing nodes as 0";
  std::fprintf(out, "Select grid:       %s\n", verdict.empty() ? "loads every node" : verdict.c_str());
  if (!verdict.empty()) {
    std::fprintf(err, "error: %s: %s\n", path.c_str(), verdict.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

} // namespace

int CheckOwnGridFile(const std::string &path, std::FILE *out, std::FILE *err, float fill) {
  TextChannel file; // closed (released) when the check ends, however it ends
  OpenForReading(file, DecodeText(path));
  try {
    CheckIO();
  } catch (const IoFailure &failure) {
    std::fprintf(err, "error: cannot read %s: %s\n", path.c_str(), failure.what());
    return kExitFailure;
  }
  CountLines(file);
  GridFileCheck check;
  ReadHeader(file, check);
  CheckRead(path);
  ReportHeader(out, path, check);

  ReadHeights(file, check, fill);
  CheckRead(path);
  if (check.expected > 0 && check.stop.empty())
    check.after = CountRest(file);
  ReportHeights(out, check, fill);

  // A byte 26 anywhere in the file is worth a word, also where the check stopped before it.
  if (!AtEndOfFileMark(file))
    CountRest(file);
  check.markSeen = AtEndOfFileMark(file);
  CloseChannel(file);
  CheckRead(path);
  return ReportEnd(out, err, path, check);
}
