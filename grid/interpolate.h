// Bilinear interpolation in the grid store: the question the whole program exists to answer.
//
// A pure function of the store and its arguments: it reads only them, writes nothing and allocates nothing.
#pragma once

#include "state/gridstore.h"

#include <cstdint>

// The height returned for a point outside the grid area: -9e9 rounded to a 32-bit float, -8999999488.
inline constexpr float OutsideValue = -9000000000.0f;

// Height at (lat, lon), decimal degrees, by bilinear interpolation between the four surrounding nodes of a
// grid of nlat rows and nlon columns (both 1..3000) spread evenly between the bounds lat1..lat2 (south,
// north) and lon1..lon2 (west, east). The bounds are inside; a point beyond any of them gives OutsideValue.
// Intermediates are extended; the row and column positions, both fractions and the result are rounded to
// single. Raises "Invalid floating point operation" when two bounds coincide in single precision and the
// point lies on them (0/0), or when an infinite node height meets a zero weight (0 x inf).
float InterpolateGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2,
                      float lon1, float lon2, float lat, float lon);
