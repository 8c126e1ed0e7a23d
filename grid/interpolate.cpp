// SPDX-License-Identifier: MIT
#include "grid/interpolate.h"

#include "base/failure.h"
#include "textio/extended.h"

#include <cmath>

namespace {

// Fractional grid position of v between lo and hi over n nodes: (v - lo) / (hi - lo) x (n - 1) + 1.
float Position(float v, float lo, float hi, int32_t n) {
  const Extended scaled =
      CheckedMul(CheckedDiv(CheckedSub(v, lo), CheckedSub(hi, lo)), static_cast<Extended>(n - 1));
  return ToSingle(CheckedAdd(scaled, 1));
}

// Where the point falls: the south-west node (row i1, column j1) and the north-east one (i2, j2) after the
// clamps, and the fractions inside the cell, each stored as single. False for a point outside the area.
// InterpolateGrid and ExplainGrid both go through here, so they share every rounding and clamp.
[[gnu::always_inline]] inline bool LocateCell(int32_t nlat, int32_t nlon, float lat1, float lat2, float lon1,
                                              float lon2, float lat, float lon, GridCell &cell) {
  // Comparisons with a NaN are invalid operations on an x87 unit (ordered compare).
  if (std::isnan(lat) || std::isnan(lon) || std::isnan(lat1) || std::isnan(lat2) || std::isnan(lon1) ||
      std::isnan(lon2))
    RaiseInvalidOperation();
  if (lat < lat1 || lat > lat2 || lon < lon1 || lon > lon2)
    return false;
  // Callers hold a loaded grid; a grid outside the store's capacity is never read.
  if (nlat < 1 || nlat > GridStore::kCapacity || nlon < 1 || nlon > GridStore::kCapacity)
    return false;

  const float h = Position(lat, lat1, lat2, nlat);
  const float m = Position(lon, lon1, lon2, nlon);

  int64_t i1 = CheckedTruncate(h);
  int64_t i2 = i1 + 1;
  const float fh = ToSingle(static_cast<Extended>(h) - static_cast<Extended>(i1));
  int64_t j1 = CheckedTruncate(m);
  int64_t j2 = j1 + 1;
  const float fm = ToSingle(static_cast<Extended>(m) - static_cast<Extended>(j1));

  if (j1 < 1) {
    j1 = 1;
    j2 = 1;
  }
  if (j2 > nlon) {
    j1 = nlon;
    j2 = nlon;
  }
  if (i1 < 1) {
    i1 = 1;
    i2 = 1;
  }
  if (i2 > nlat) {
    i1 = nlat;
    i2 = nlat;
  }
  cell.row = static_cast<int32_t>(i1);
  cell.column = static_cast<int32_t>(j1);
  cell.row2 = static_cast<int32_t>(i2);
  cell.column2 = static_cast<int32_t>(j2);
  cell.fh = fh;
  cell.fm = fm;
  return true;
}

// The blend of the four node heights, summed in the fixed order, stored as single.
[[gnu::always_inline]] inline float Blend(float fh, float fm, float sw, float se, float nw, float ne) {
  const Extended ofm = 1 - static_cast<Extended>(fm);
  const Extended ofh = 1 - static_cast<Extended>(fh);
  const Extended efm = fm;
  const Extended efh = fh;
  Extended value = CheckedMul(ofm * ofh, sw);
  value = CheckedAdd(value, CheckedMul(ofm * efh, nw));
  value = CheckedAdd(value, CheckedMul(ofh * efm, se));
  value = CheckedAdd(value, CheckedMul(efm * efh, ne));
  return ToSingle(value);
}

} // namespace

float InterpolateGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2,
                      float lon1, float lon2, float lat, float lon) {
  GridCell cell;
  if (!LocateCell(nlat, nlon, lat1, lat2, lon1, lon2, lat, lon, cell))
    return OutsideValue;
  return Blend(cell.fh, cell.fm, GridValues.at(cell.column, cell.row), GridValues.at(cell.column2, cell.row),
               GridValues.at(cell.column, cell.row2), GridValues.at(cell.column2, cell.row2));
}

bool ExplainGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2, float lon1,
                 float lon2, float lat, float lon, GridCell &cell) {
  if (!LocateCell(nlat, nlon, lat1, lat2, lon1, lon2, lat, lon, cell))
    return false;
  cell.sw = GridValues.at(cell.column, cell.row);
  cell.se = GridValues.at(cell.column2, cell.row);
  cell.nw = GridValues.at(cell.column, cell.row2);
  cell.ne = GridValues.at(cell.column2, cell.row2);
  cell.value = Blend(cell.fh, cell.fm, cell.sw, cell.se, cell.nw, cell.ne);
  return true;
}
