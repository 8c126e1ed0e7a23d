#include "cli/explain.h"

#include "batch/writtenpoints.h"
#include "textio/ioerror.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

// Appends the shortest text that reads back to the same value.
template <typename T> void AppendShortest(std::string &text, T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}

// The spread of the four node heights: highest minus lowest, in 64-bit floats (never beyond their range).
double Spread(const GridCell &cell) {
  const float high = std::max({cell.sw, cell.se, cell.nw, cell.ne});
  const float low = std::min({cell.sw, cell.se, cell.nw, cell.ne});
  return static_cast<double>(high) - static_cast<double>(low);
}

// The values of the cell in the order of both forms, each after its separator from `labels`.
std::string CellText(const GridCell &cell, const char *const labels[11]) {
  std::string text;
  text += labels[0];
  text += std::to_string(cell.row);
  text += labels[1];
  text += std::to_string(cell.column);
  const float heights[] = {cell.sw, cell.se, cell.nw, cell.ne, cell.fh, cell.fm};
  for (int k = 0; k < 6; ++k) {
    text += labels[2 + k];
    AppendShortest(text, heights[k]);
  }
  text += labels[8];
  AppendShortest(text, Spread(cell));
  text += labels[9];
  AppendShortest(text, cell.value);
  return text;
}

// A CSV field: quoted when it holds a comma, a quote or a line end, quotes doubled.
std::u16string CsvField(std::u16string_view text) {
  if (text.find_first_of(u",\"\r\n") == std::u16string_view::npos)
    return std::u16string(text);
  std::u16string quoted = u"\"";
  for (char16_t c : text) {
    if (c == u'"')
      quoted += u'"';
    quoted += c;
  }
  return quoted + u"\"";
}

} // namespace

std::string ExplainLine(const GridCell &cell) {
  static const char *const labels[] = {"row ", " column ", " sw ",   " se ",     " nw ",
                                       " ne ", " north ",  " east ", " spread ", " value "};
  return CellText(cell, labels);
}

std::u16string ExplainCsvRow(std::u16string_view name, const GridCell &cell) {
  static const char *const labels[] = {",", ",", ",", ",", ",", ",", ",", ",", ",", ","};
  // The stored name is right-aligned with spaces; a name itself never holds a space.
  while (!name.empty() && name.front() == u' ')
    name.remove_prefix(1);
  const std::string numbers = CellText(cell, labels); // ASCII
  return CsvField(name) + std::u16string(numbers.begin(), numbers.end());
}

void WriteExplanationFile(TextChannel &file, std::u16string_view path, const AppState &state) {
  OpenForWriting(file, path);
  CheckIO();
  WriteText(file, kExplainCsvHeader);
  WriteLineEnd(file);
  CheckIO();
  ForEachWrittenPoint(state, [&](int32_t i, const GridCell &cell) {
    WriteText(file, ExplainCsvRow(state.PointList.pointName[i], cell));
    WriteLineEnd(file);
    CheckIO();
  });
  CloseChannel(file);
  CheckIO();
}
