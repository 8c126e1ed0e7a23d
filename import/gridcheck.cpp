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
  std::string stop; // the first token that would stop the load, with its place and reason

  GridAreaRecord area;
  double *const header[6] = {&area.lat1, &area.lat2, &area.lon1, &area.lon2, &area.dlat, &area.dlon};
  int headerNumbers = 0;
  for (double *value : header) {
    GridToken token;
    if (!NextToken(file, token))
      break; // the end of the file reads as 0
    std::string why;
    const std::optional<Extended> parsed = TokenValue(token, ToDouble, why);
    if (!parsed) {
      stop = "line " + std::to_string(token.line) + ", column " + std::to_string(token.column) + ": " +
             Quoted(token.text) + ", " + why;
      break;
    }
    *value = ToDouble(*parsed);
    ++headerNumbers;
  }
  const int64_t skippedNumbers = SkipRestOfLine(file);
  CheckRead(path);

  std::fprintf(out, "file:              %s\n", path.c_str());
  std::fprintf(out, "format:            grid file (six header numbers, then the heights, north row first)\n");
  std::fprintf(out, "header:            lat1 %s, lat2 %s, lon1 %s, lon2 %s, dlat %s, dlon %s\n",
               HeaderText(area.lat1).c_str(), HeaderText(area.lat2).c_str(), HeaderText(area.lon1).c_str(),
               HeaderText(area.lon2).c_str(), HeaderText(area.dlat).c_str(), HeaderText(area.dlon).c_str());
  if (headerNumbers < 6 && stop.empty())
    std::fprintf(out, "                   only %d header numbers; the missing ones read as 0\n",
                 headerNumbers);
  if (headerNumbers == 6 && stop.empty() && skippedNumbers > 0)
    std::fprintf(out,
                 "header line:       %lld more numbers after the six, never read (Select grid skips the rest "
                 "of the header line; heights belong on the lines below it)\n",
                 static_cast<long long>(skippedNumbers));

  const std::string fault = stop.empty() ? HeaderFaultText(area) : std::string();
  int64_t nlat = 0, nlon = 0;
  if (stop.empty()) {
    if (area.dlat > 0 && area.dlon > 0) {
      const Extended rows = GridCount(area.lat1, area.lat2, area.dlat);
      const Extended columns = GridCount(area.lon1, area.lon2, area.dlon);
      if (Abs(rows) < 1e15 && Abs(columns) < 1e15) {
        nlat = static_cast<int64_t>(rows);
        nlon = static_cast<int64_t>(columns);
      }
    }
    std::fprintf(out,
                 "counts:            %lld rows x %lld columns = %s nodes (rows (lat2 - lat1) / dlat + 1, "
                 "columns (lon2 - lon1) / dlon + 1, rounded)\n",
                 static_cast<long long>(nlat), static_cast<long long>(nlon),
                 NodeCountText(nlat, nlon).c_str());
    std::fprintf(out, "header check:      %s\n", fault.empty() ? "valid" : ("not valid: " + fault).c_str());
    // A spacing that does not divide its span: the load counts the nodes rounded and spreads them evenly
    // from bound to bound, so they do not lie the header's spacing apart.
    if (fault.empty())
      for (const auto &[name, low, high, step, count, what] :
           {std::tuple("lat", area.lat1, area.lat2, area.dlat, nlat, "rows"),
            std::tuple("lon", area.lon1, area.lon2, area.dlon, nlon, "columns")}) {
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

  int64_t found = 0, low = 0, nodata = 0, heights = 0;
  float lowest = 0, highest = 0;
  const int64_t expected = fault.empty() && stop.empty() ? nlat * nlon : 0;
  while (found < expected) {
    GridToken token;
    if (!NextToken(file, token))
      break;
    std::string why;
    const std::optional<Extended> parsed = TokenValue(token, ToSingle, why);
    if (!parsed) {
      stop = "line " + std::to_string(token.line) + ", column " + std::to_string(token.column) + ": " +
             Quoted(token.text) + ", " + why + " (node " + std::to_string(found + 1) + ")";
      break;
    }
    const float height = ToSingle(*parsed);
    ++found;
    if (height == fill) {
      ++nodata;
      continue;
    }
    if (heights == 0 || height < lowest)
      lowest = height;
    if (heights == 0 || height > highest)
      highest = height;
    ++heights;
    if (height <= NotWrittenAtOrBelow)
      ++low;
  }
  CheckRead(path);
  if (expected > 0) {
    std::fprintf(out, "nodes found:       %lld of %lld\n", static_cast<long long>(found),
                 static_cast<long long>(expected));
    if (found < expected && stop.empty() && skippedNumbers > 0)
      std::fprintf(out,
                   "WARNING:           %lld nodes are MISSING; Select grid loads them as 0 without a "
                   "word (the last in the file's order; with the %lld numbers skipped on the header line "
                   "every node after them may be out of place)\n",
                   static_cast<long long>(expected - found), static_cast<long long>(skippedNumbers));
    else if (found < expected && stop.empty())
      std::fprintf(out,
                   "WARNING:           %lld nodes are MISSING; Select grid loads them as 0 without a "
                   "word (the southern rows)\n",
                   static_cast<long long>(expected - found));
    if (stop.empty())
      std::fprintf(out, "after last node:   %lld numbers (never read)\n",
                   static_cast<long long>(CountRest(file)));
    if (nodata > 0)
      std::fprintf(out, "nodata nodes:      %lld (%s, the importer's mark for nodata; not heights)\n",
                   static_cast<long long>(nodata), FloatText(fill).c_str());
    if (heights > 0) {
      std::fprintf(out, "lowest height:     %s\n", FloatText(lowest).c_str());
      std::fprintf(out, "highest height:    %s\n", FloatText(highest).c_str());
    } else if (found > 0) {
      std::fprintf(out, "lowest height:     none (every node found is nodata)\n");
    }
    std::fprintf(out, "at or below -900000000: %lld nodes (points that give them weight count as outside)\n",
                 static_cast<long long>(low + (fill <= NotWrittenAtOrBelow ? nodata : 0)));
    if (low > 0)
      std::fprintf(out,
                   "WARNING:           %lld heights other than nodata are at or below -900000000: a "
                   "position that gives any of them weight is reported as outside the grid, not given a "
                   "height\n",
                   static_cast<long long>(low));
  }
  // A byte 26 anywhere in the file is worth a word, also where the check stopped before it.
  if (!AtEndOfFileMark(file))
    CountRest(file);
  const bool markSeen = AtEndOfFileMark(file);
  CloseChannel(file);
  CheckRead(path);
  if (markSeen)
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
    return kExitFailure;
  }
  return kExitOk;
}
