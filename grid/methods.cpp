// SPDX-License-Identifier: MIT
#include "grid/methods.h"

#include "base/failure.h"
#include "grid/rule.h"
#include "grid/storenodes.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

// The method's value from the store, with the store's capacity guard.
[[gnu::always_inline]] inline bool Evaluate(Method method, const GridStore &GridValues, int32_t nlat,
                                            int32_t nlon, const GridAreaRecord &area, double lat, double lon,
                                            float &value, Fallback &fallback, MethodExplanation *explain) {
  fallback = Fallback::None;
  if (method == Method::Bilinear)
    return false;
  // Callers hold a loaded grid; a grid outside the store's capacity is never read.
  if (nlat < 1 || nlat > GridStore::kCapacity || nlon < 1 || nlon > GridStore::kCapacity) {
    fallback = Fallback::Edge;
    return false;
  }
  return gridrule::Evaluate(method, StoreNodes{GridValues, nlat, nlon}, nlat, nlon, area, lat, lon, value,
                            fallback, explain);
}

using gridrule::InsideArea;

} // namespace

std::optional<Method> MethodNamed(std::string_view name) {
  for (std::size_t k = 0; k < kMethodNames.size(); ++k)
    if (name == kMethodNames[k])
      return static_cast<Method>(k);
  return std::nullopt;
}

std::string_view MethodName(Method method) {
  return kMethodNames[static_cast<std::size_t>(method)];
}

float InterpolateMethod(Method method, const GridStore &GridValues, int32_t nlat, int32_t nlon,
                        const GridAreaRecord &area, double lat, double lon) {
  if (method != Method::Bilinear && InsideArea(area, lat, lon)) {
    float value;
    Fallback fallback;
    if (Evaluate(method, GridValues, nlat, nlon, area, lat, lon, value, fallback, nullptr))
      return value;
  }
  const float value = InterpolateGrid(GridValues, nlat, nlon, ToSingle(area.lat1), ToSingle(area.lat2),
                                      ToSingle(area.lon1), ToSingle(area.lon2), ToSingle(lat), ToSingle(lon));
  if (method != Method::Bilinear && std::isinf(value))
    RaiseInvalidOperation();
  return value;
}

bool ExplainMethod(Method method, const GridStore &GridValues, int32_t nlat, int32_t nlon,
                   const GridAreaRecord &area, double lat, double lon, MethodExplanation &out) {
  if (method != Method::Bilinear && !InsideArea(area, lat, lon))
    return false;
  MethodExplanation explanation;
  explanation.method = method;
  if (method != Method::Bilinear && Evaluate(method, GridValues, nlat, nlon, area, lat, lon,
                                             explanation.value, explanation.fallback, &explanation)) {
    out = explanation;
    return true;
  }
  if (!ExplainGrid(GridValues, nlat, nlon, ToSingle(area.lat1), ToSingle(area.lat2), ToSingle(area.lon1),
                   ToSingle(area.lon2), ToSingle(lat), ToSingle(lon), explanation.cell))
    return false;
  if (method != Method::Bilinear && std::isinf(explanation.cell.value))
    RaiseInvalidOperation();
  explanation.count = 0;
  explanation.value = explanation.cell.value;
  out = explanation;
  return true;
}
