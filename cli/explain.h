// What gridinterp-cli adds around the window's commands for surveyors: heights converted with the geoid
// height, and the grid cell behind each value.
#pragma once

#include "batch/conversion.h"
#include "grid/interpolate.h"
#include "state/appstate.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The cell behind a value, as one line without its line end:
//   row R column C sw A se B nw C ne D north F east G spread S value N
// R, C: the south-west node's row and column; A..D the node heights SW, SE, NW, NE; F, G the fractions of
// the position inside the cell north and east of that node; S the spread of the four heights (highest minus
// lowest, in 64-bit floats); N the interpolated height. Every number is written with the fewest digits that
// read back to the same 32-bit float (S: 64-bit float).
std::string ExplainLine(const GridCell &cell);

// The same as a CSV line (CR LF not included): name,row,column,sw,se,nw,ne,north,east,spread,value.
extern const char kExplainCsvHeader[];
std::string ExplainCsvRow(std::u16string_view name, const GridCell &cell);

// The explanation of every point of the list that the results file holds (inside the grid, height above
// -900000000), one CSV row each after the header, lines ended by CR LF, written to path. Returns 0, or
// the system's error number when the file cannot be written.
int WriteExplanationFile(const std::string &path, const AppState &state);
