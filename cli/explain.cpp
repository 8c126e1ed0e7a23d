// SPDX-License-Identifier: MIT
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

const char *FallbackName(Fallback fallback) {
  return fallback == Fallback::Edge ? "edge" : fallback == Fallback::NoData ? "nodata" : "";
}

// The nodes and weights behind a value: the method's, or after a fall-back the bilinear cell's with the
// blend's weights, each as "R C H W" after separator.
std::string NodeGroups(const MethodExplanation &why, const char *separator, bool separatorFirst) {
  MethodExplanation::Node nodes[12];
  int count = why.count;
  std::copy_n(why.nodes, count, nodes);
  if (why.fallback != Fallback::None) {
    const GridCell &c = why.cell;
    const Extended ofm = 1 - static_cast<Extended>(c.fm), ofh = 1 - static_cast<Extended>(c.fh);
    const Extended fm = c.fm, fh = c.fh;
    nodes[0] = {c.row, c.column, c.sw, ofm * ofh};
    nodes[1] = {c.row, c.column2, c.se, ofh * fm};
    nodes[2] = {c.row2, c.column, c.nw, ofm * fh};
    nodes[3] = {c.row2, c.column2, c.ne, fm * fh};
    count = 4;
  }
  std::string text;
  for (int k = 0; k < count; ++k) {
    if (k > 0 || separatorFirst)
      text += separator;
    text += std::to_string(nodes[k].row);
    text += ' ';
    text += std::to_string(nodes[k].column);
    text += ' ';
    AppendShortest(text, nodes[k].height);
    text += ' ';
    AppendShortest(text, static_cast<double>(nodes[k].weight));
  }
  return text;
}

} // namespace

std::string ExplainMethodLine(const MethodExplanation &why) {
  std::string text(MethodName(why.method));
  if (why.fallback != Fallback::None)
    return text + " fallback " + FallbackName(why.fallback) + " " + ExplainLine(why.cell);
  text += " north ";
  AppendShortest(text, static_cast<double>(why.y));
  text += " east ";
  AppendShortest(text, static_cast<double>(why.x));
  text += NodeGroups(why, " node ", true);
  text += " value ";
  AppendShortest(text, why.value);
  return text;
}

std::u16string ExplainMethodCsvRow(std::u16string_view name, const MethodExplanation &why) {
  while (!name.empty() && name.front() == u' ')
    name.remove_prefix(1);
  std::string text; // ASCII
  text += ',';
  text += MethodName(why.method);
  text += ',';
  text += FallbackName(why.fallback);
  text += ',';
  if (why.fallback != Fallback::None)
    AppendShortest(text, why.cell.fh);
  else
    AppendShortest(text, static_cast<double>(why.y));
  text += ',';
  if (why.fallback != Fallback::None)
    AppendShortest(text, why.cell.fm);
  else
    AppendShortest(text, static_cast<double>(why.x));
  text += ',';
  text += NodeGroups(why, ";", false);
  text += ',';
  AppendShortest(text, why.value);
  return CsvField(name) + std::u16string(text.begin(), text.end());
}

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

void WriteExplanationFile(TextChannel &file, const WriteTarget &target, const AppState &state,
                          Method method) {
  OpenForWriting(file, target);
  CheckIO();
  const bool bilinear = method == Method::Bilinear;
  WriteText(file, bilinear ? kExplainCsvHeader : kExplainMethodCsvHeader);
  WriteLineEnd(file);
  CheckIO();
  if (bilinear)
    ForEachWrittenPoint(state, [&](int32_t i, const GridCell &cell) {
      WriteText(file, ExplainCsvRow(state.PointList.pointName[i], cell));
      WriteLineEnd(file);
      CheckIO();
    });
  else
    ForEachWrittenPoint(
        state,
        [&](int32_t i, const MethodExplanation &why) {
          WriteText(file, ExplainMethodCsvRow(state.PointList.pointName[i], why));
          WriteLineEnd(file);
          CheckIO();
        },
        IgnoreUnwritten{}, method);
  CloseChannel(file);
  CheckIO();
}
