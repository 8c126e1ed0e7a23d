#include "grid/interpolate.h"

#include "base/failure.h"
#include "textio/extended.h"

#include <cmath>
#include <cstdint>

namespace {

// Fractional grid position of v between lo and hi over n nodes: (v - lo) / (hi - lo) x (n - 1) + 1.
float Position(float v, float lo, float hi, int32_t n) {
  const Extended scaled =
      CheckedMul(CheckedDiv(CheckedSub(v, lo), CheckedSub(hi, lo)), static_cast<Extended>(n - 1));
  return ToSingle(CheckedAdd(scaled, 1.0L));
}

} // namespace

float InterpolateGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2,
                      float lon1, float lon2, float lat, float lon) {
  // Comparisons with a NaN are invalid operations on an x87 unit (ordered compare).
  if (std::isnan(lat) || std::isnan(lon) || std::isnan(lat1) || std::isnan(lat2) || std::isnan(lon1) ||
      std::isnan(lon2))
    RaiseInvalidOperation();
  if (lat < lat1 || lat > lat2 || lon < lon1 || lon > lon2)
    return OutsideValue;
  // Callers hold a loaded grid; a grid outside the store's capacity is never read.
  if (nlat < 1 || nlat > GridStore::kCapacity || nlon < 1 || nlon > GridStore::kCapacity)
    return OutsideValue;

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
  const Extended ofm = 1.0L - static_cast<Extended>(fm);
  const Extended ofh = 1.0L - static_cast<Extended>(fh);
  const Extended efm = fm;
  const Extended efh = fh;
  const auto node = [&](int64_t j, int64_t i) -> Extended {
    return GridValues.at(static_cast<int32_t>(j), static_cast<int32_t>(i));
  };

  Extended value = CheckedMul(ofm * ofh, node(j1, i1));
  value = CheckedAdd(value, CheckedMul(ofm * efh, node(j1, i2)));
  value = CheckedAdd(value, CheckedMul(ofh * efm, node(j2, i1)));
  value = CheckedAdd(value, CheckedMul(efm * efh, node(j2, i2)));
  return ToSingle(value);
}
