// SPDX-License-Identifier: MIT
// What gridinterp-cli adds around the window's commands for surveyors: heights converted with the geoid
// height, and the grid cell behind each value.
#pragma once

#include "batch/conversion.h"
#include "grid/interpolate.h"
#include "grid/methods.h"
#include "state/appstate.h"
#include "textio/textchannel.h"

#include <cstdint>
#include <string>
#include <string_view>

// The cell behind a value, as one line without its line end:
//   row R column C sw A se B nw C ne D north F east G spread S value N
// R, C: the south-west node's row and column; A..D the node heights SW, SE, NW, NE; F, G the fractions of
// the position inside the cell north and east of that node; S the spread of the four heights (highest minus
// lowest, in 64-bit floats); N the interpolated height. Every number is written with the fewest digits that
// read back to the same 32-bit float (S: 64-bit float).
std::string ExplainLine(const GridCell &cell);

// The same as a CSV line (CR LF not included): name,row,column,sw,se,nw,ne,north,east,spread,value; the
// name as stored without its padding, quoted when it holds a comma, a quote or a line end.
inline constexpr std::u16string_view kExplainCsvHeader =
    u"name,row,column,sw,se,nw,ne,north,east,spread,value";
std::u16string ExplainCsvRow(std::u16string_view name, const GridCell &cell);

// The same for a value of another method (cubic, biquadratic), as one line without its line end:
//   METHOD north Y east X node R C H W node R C H W ... value N
// Y, X: the position inside the cell (cubic) or from the centre node (biquadratic), in rows and columns;
// one "node" group per node the method used, south row first, west to east: its row, column, height and
// weight (its share of the value). A point that fell back to bilinear:
//   METHOD fallback edge|nodata row R column C sw A ... value N
// with the bilinear cell as ExplainLine gives it. Heights and the value with the fewest digits that read
// back to the same 32-bit float; positions and weights (extended) those of the nearest 64-bit float.
std::string ExplainMethodLine(const MethodExplanation &why);

// The same as a CSV line for --explain-to under another method: name,method,fallback,north,east,nodes,value
// with fallback empty, "edge" or "nodata"; nodes the groups "R C H W" separated by ";" (after a fall-back,
// the bilinear cell's four nodes SW, SE, NW, NE with their bilinear weights, north and east its fractions).
inline constexpr std::u16string_view kExplainMethodCsvHeader = u"name,method,fallback,north,east,nodes,value";
std::u16string ExplainMethodCsvRow(std::u16string_view name, const MethodExplanation &why);

// The explanation file: the header, then the explanation of every point that the results file holds
// (ForEachWrittenPoint), one CSV row each, written through file to target as a results file is: the same
// locks and checked writes, CR LF line ends. Raises IoFailure at a failed I/O check. With a method other
// than bilinear, the header and rows are those of ExplainMethodCsvRow.
void WriteExplanationFile(TextChannel &file, const WriteTarget &target, const AppState &state,
                          Method method = Method::Bilinear);
