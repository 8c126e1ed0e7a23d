// SPDX-License-Identifier: MIT
#include "grid/interpolate.h"

#include "base/failure.h"
#include "textio/extended.h"

#include <cmath>

namespace {

// Where the point falls: the south-west node (row i1, column j1) and the north-east one (i2, j2) after the
// clamps, and the fractions inside the cell, each stored as single. False for a point outside the area.
// InterpolateGrid and ExplainGrid both go through here, so they share every rounding and clamp.
template <bool kShortcuts>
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

  float h, m;
  if (!kShortcuts || !PositionInDouble(lat, lat1, lat2, nlat, h))
    h = PositionInExtended(lat, lat1, lat2, nlat);
  if (!kShortcuts || !PositionInDouble(lon, lon1, lon2, nlon, m))
    m = PositionInExtended(lon, lon1, lon2, nlon);

  // A position is at least 1 (a quotient of two nonnegative differences, times n - 1, plus 1), so its
  // fraction is a single and the subtraction exact in any arithmetic: in single where shortcuts stand in.
  int64_t i1 = CheckedTruncate(h);
  int64_t i2 = i1 + 1;
  const float fh = kShortcuts ? h - static_cast<float>(i1)
                              : ToSingle(static_cast<Extended>(h) - static_cast<Extended>(i1));
  int64_t j1 = CheckedTruncate(m);
  int64_t j2 = j1 + 1;
  const float fm = kShortcuts ? m - static_cast<float>(j1)
                              : ToSingle(static_cast<Extended>(m) - static_cast<Extended>(j1));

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

template <bool kShortcuts>
[[gnu::always_inline]] inline float Blend(float fh, float fm, float sw, float se, float nw, float ne) {
  float value;
  if (kShortcuts && BlendInDouble(fh, fm, sw, se, nw, ne, value))
    return value;
  return BlendInExtended(fh, fm, sw, se, nw, ne);
}

template <bool kShortcuts>
[[gnu::always_inline]] inline float Interpolate(const GridStore &GridValues, int32_t nlat, int32_t nlon,
                                                float lat1, float lat2, float lon1, float lon2, float lat,
                                                float lon) {
  GridCell cell;
  if (!LocateCell<kShortcuts>(nlat, nlon, lat1, lat2, lon1, lon2, lat, lon, cell))
    return OutsideValue;
  return Blend<kShortcuts>(cell.fh, cell.fm, GridValues.at(cell.column, cell.row),
                           GridValues.at(cell.column2, cell.row), GridValues.at(cell.column, cell.row2),
                           GridValues.at(cell.column2, cell.row2));
}

} // namespace

float PositionInExtended(float v, float lo, float hi, int32_t n) {
  const Extended scaled =
      CheckedMul(CheckedDiv(CheckedSub(v, lo), CheckedSub(hi, lo)), static_cast<Extended>(n - 1));
  return ToSingle(CheckedAdd(scaled, 1));
}

// For v from lo to hi and hi above lo (the only positions the interpolation asks for: a point inside the
// area), both differences are at least 0 and every step rounds a sum or product of nonnegative terms.
// Each of the five roundings in double moves the value by at most 2^-53 of itself, so r is within
// 5.01 x 2^-53 of the exact position, the extended steps within 5.01 x 2^-64: r x 2^-50 bounds both,
// and SingleWithin decides unless r lies that close to a point halfway between two singles. (Floats are
// exact in double, and their differences neither underflow nor overflow.) Otherwise, and for the cases
// whose extended steps raise (lo = hi), false.
bool PositionInDouble(float v, float lo, float hi, int32_t n, float &result) {
  const double offset = static_cast<double>(v) - static_cast<double>(lo);
  const double span = static_cast<double>(hi) - static_cast<double>(lo);
  if (!(offset >= 0 && span > 0 && n >= 1))
    return false;
  const double r = offset / span * static_cast<double>(n - 1) + 1;
  return SingleWithin(r, r * 0x1p-50, result);
}

float BlendInExtended(float fh, float fm, float sw, float se, float nw, float ne) {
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

// The same steps in double. Each term takes at most four roundings (1 - fm, 1 - fh, the weight, the term),
// each at most 2^-53 of the value it rounds, whatever the signs; the three sums one each, at most 2^-53 of
// the sum of the terms' magnitudes S. So r is within 7.01 x 2^-53 x S of the exact blend, the extended
// steps within 7.01 x 2^-64 x S: S x 2^-49 bounds both, with room for S's own roundings. Products of
// singles neither underflow nor overflow in double. An infinite or NaN node is left to the extended
// steps, which raise for it or carry it through (false).
bool BlendInDouble(float fh, float fm, float sw, float se, float nw, float ne, float &result) {
  if (!(std::isfinite(sw) && std::isfinite(se) && std::isfinite(nw) && std::isfinite(ne) &&
        std::isfinite(fh) && std::isfinite(fm)))
    return false;
  const double ofm = 1 - static_cast<double>(fm), ofh = 1 - static_cast<double>(fh);
  const double efm = fm, efh = fh;
  const double t0 = ofm * ofh * static_cast<double>(sw), t1 = ofm * efh * static_cast<double>(nw);
  const double t2 = ofh * efm * static_cast<double>(se), t3 = efm * efh * static_cast<double>(ne);
  const double r = ((t0 + t1) + t2) + t3;
  const double magnitudes = ((std::fabs(t0) + std::fabs(t1)) + std::fabs(t2)) + std::fabs(t3);
  return SingleWithin(r, magnitudes * 0x1p-49, result);
}

float InterpolateGridBy(Steps steps, const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1,
                        float lat2, float lon1, float lon2, float lat, float lon) {
  return steps == Steps::Shortcuts
             ? Interpolate<true>(GridValues, nlat, nlon, lat1, lat2, lon1, lon2, lat, lon)
             : Interpolate<false>(GridValues, nlat, nlon, lat1, lat2, lon1, lon2, lat, lon);
}

float InterpolateGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2,
                      float lon1, float lon2, float lat, float lon) {
  return Interpolate<kDoubleShortcuts>(GridValues, nlat, nlon, lat1, lat2, lon1, lon2, lat, lon);
}

bool ExplainGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2, float lon1,
                 float lon2, float lat, float lon, GridCell &cell) {
  if (!LocateCell<kDoubleShortcuts>(nlat, nlon, lat1, lat2, lon1, lon2, lat, lon, cell))
    return false;
  cell.sw = GridValues.at(cell.column, cell.row);
  cell.se = GridValues.at(cell.column2, cell.row);
  cell.nw = GridValues.at(cell.column, cell.row2);
  cell.ne = GridValues.at(cell.column2, cell.row2);
  cell.value = Blend<kDoubleShortcuts>(cell.fh, cell.fm, cell.sw, cell.se, cell.nw, cell.ne);
  return true;
}
