// SPDX-License-Identifier: MIT
// Bilinear interpolation in the grid store: the question the whole program exists to answer.
//
// A pure function of the store and its arguments: it reads only them, writes nothing and allocates nothing.
#pragma once

#include "state/gridstore.h"

#include <cstdint>

// The height returned for a point outside the grid area: -9e9 rounded to a 32-bit float, -8999999488.
inline constexpr float OutsideValue = -9000000000.0f;

// The two thresholds that judge a height, both exact in single precision. A height below -8e9 (the
// outside value, or a cell weighed down by a nodata node) is shown as outside: the window's Geoid Value
// reads "point outside grid". A height at or below -9e8 is not written: Output to file leaves the point
// out and counts it as outside the grid area. A NaN passes both tests (shown, and not written).
inline constexpr float ShownOutsideBelow = -8000000000.0f;
inline constexpr float NotWrittenAtOrBelow = -900000000.0f;
inline constexpr bool ShownAsOutside(float height) {
  return height < ShownOutsideBelow;
}
inline constexpr bool WrittenHeight(float height) {
  return height > NotWrittenAtOrBelow;
}

// Height at (lat, lon), decimal degrees, by bilinear interpolation between the four surrounding nodes of a
// grid of nlat rows and nlon columns (both 1..3000) spread evenly between the bounds lat1..lat2 (south,
// north) and lon1..lon2 (west, east). The bounds are inside; a point beyond any of them gives OutsideValue.
// Intermediates are extended; the row and column positions, both fractions and the result are rounded to
// single. Raises "Invalid floating point operation" when two bounds coincide in single precision and the
// point lies on them (0/0), or when an infinite node height meets a zero weight (0 x inf).
float InterpolateGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2,
                      float lon1, float lon2, float lat, float lon);

// The cell behind a value of InterpolateGrid: its south-west node (row, column) and north-east node (row2,
// column2) after the clamps at the north and east bounds (where both collapse onto the last row or
// column), the four node heights, the fractions of the point inside the cell (north, east; not changed
// by the clamps) and the interpolated value, which is InterpolateGrid's result to the bit:
//   value = single((1 - fm)(1 - fh) sw + (1 - fm) fh nw + (1 - fh) fm se + fm fh ne), extended, in this
//   order.
struct GridCell {
  int32_t row, column;   // south-west node: row from the south, column from the west, both from 1
  int32_t row2, column2; // north-east node
  float sw, se, nw, ne;  // node heights
  float fh, fm;          // fractions: north of the south-west node's row, east of its column
  float value;
};

// Fills cell for a point inside the area and returns true; false (cell untouched) for a point outside.
// Same arguments, same computation and same failures as InterpolateGrid.
bool ExplainGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2, float lon1,
                 float lon2, float lat, float lon, GridCell &cell);

// The arithmetic of the steps above. Extended: every step in the extended format, as described. Shortcuts:
// where a bound on the rounding errors shows that a computation in double gives the same single, that one
// (PositionInDouble, BlendInDouble), else the extended steps. Both give the same bits and the same
// failures; InterpolateGrid takes the shortcuts with the software extended type (kDoubleShortcuts), where
// they save time, and the extended steps with the hardware one.
enum class Steps : uint8_t { Extended, Shortcuts };

// InterpolateGrid by the given steps, for the tests and the differential runs that compare them.
float InterpolateGridBy(Steps steps, const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1,
                        float lat2, float lon1, float lon2, float lat, float lon);

// The row or column position of InterpolateGrid: single((v - lo) / (hi - lo) x (n - 1) + 1), each step in
// extended (with its failures).
float PositionInExtended(float v, float lo, float hi, int32_t n);
// The same in double, for lo <= v <= hi, lo < hi and n >= 1: true with the position when the error bound
// decides its single, else false (and result untouched).
bool PositionInDouble(float v, float lo, float hi, int32_t n, float &result);

// The blend of InterpolateGrid's four node heights with the fractions fh, fm (see GridCell), in extended.
float BlendInExtended(float fh, float fm, float sw, float se, float nw, float ne);
// The same in double: true with the value when the error bound decides its single, else false; always
// false for a node that is infinite or NaN.
bool BlendInDouble(float fh, float fm, float sw, float se, float nw, float ne, float &result);
