// What gridinterp-cli adds around the window's commands for surveyors: heights converted with the geoid
// height, and the grid cell behind each value.
#pragma once

#include "batch/conversion.h"
#include "grid/interpolate.h"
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

// The explanation file: the header, then the explanation of every point that the results file holds
// (ForEachWrittenPoint), one CSV row each, written through file to path as a results file is: the same
// locks and checked writes, CR LF line ends. Raises IoFailure at a failed I/O check.
void WriteExplanationFile(TextChannel &file, std::u16string_view path, const AppState &state);
