// SPDX-License-Identifier: MIT
#include "grid/interpolate.h"

#include "base/failure.h"
#include "grid/rule.h"
#include "grid/storenodes.h"
#include "textio/extended.h"

#include <cmath>

namespace {

// The span of an axis as a divisor, for the software type's quotients (a grid asks for two spans, its
// latitudes' and its longitudes', again and again): the last two kept.
const ExtendedDivisor &SpanDivisor(Extended span) {
  struct Kept {
    ExtendedParts parts{false, 0, 0}; // zero: never a span asked for
    ExtendedDivisor divisor{};
  };
  static thread_local Kept kept[2];
  static thread_local int older = 0;
  const ExtendedParts parts = ExtendedPartsOf(span);
  for (const Kept &k : kept)
    if (k.parts.negative == parts.negative && k.parts.field == parts.field &&
        k.parts.significand == parts.significand)
      return k.divisor;
  Kept &k = kept[older];
  older ^= 1;
  k = {parts, DivisorOf(span)};
  return k.divisor;
}

} // namespace

float PositionInExtended(float v, float lo, float hi, int32_t n) {
  const Extended offset = CheckedSub(v, lo), span = CheckedSub(hi, lo);
  Extended quotient;
  // A finite normal span: no division by zero, and a NaN quotient only from a NaN offset, which passes
  // through; so CheckedDiv's quotient, through the span's reciprocal with the software type.
  const ExtendedParts parts = ExtendedPartsOf(span);
  constexpr unsigned kInfiniteOrNan = 0x7fff; // the field of both, 0 that of zeros and subnormals
  if (!kExtendedInHardware && parts.field != 0 && parts.field != kInfiniteOrNan)
    quotient = QuotientBy(offset, SpanDivisor(span));
  else
    quotient = CheckedDiv(offset, span);
  return ToSingle(CheckedAdd(CheckedMul(quotient, static_cast<Extended>(n - 1)), 1));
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

float InterpolateGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2,
                      float lon1, float lon2, float lat, float lon) {
  // Callers hold a loaded grid; a grid outside the store's capacity is never read.
  return gridrule::Bilinear(StoreNodes{GridValues, nlat, nlon}, GridStore::kCapacity, nlat, nlon, lat1, lat2,
                            lon1, lon2, lat, lon);
}

bool ExplainGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2, float lon1,
                 float lon2, float lat, float lon, GridCell &cell) {
  return gridrule::BilinearCell(StoreNodes{GridValues, nlat, nlon}, GridStore::kCapacity, nlat, nlon, lat1,
                                lat2, lon1, lon2, lat, lon, cell);
}

float InterpolateGridBy(Steps steps, const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1,
                        float lat2, float lon1, float lon2, float lat, float lon) {
  const StoreNodes nodes{GridValues, nlat, nlon};
  return steps == Steps::Shortcuts ? gridrule::Bilinear<true>(nodes, GridStore::kCapacity, nlat, nlon, lat1,
                                                              lat2, lon1, lon2, lat, lon)
                                   : gridrule::Bilinear<false>(nodes, GridStore::kCapacity, nlat, nlon, lat1,
                                                               lat2, lon1, lon2, lat, lon);
}
