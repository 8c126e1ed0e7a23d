// SPDX-License-Identifier: MIT
#include "grid/methods.h"

#include "base/failure.h"
#include "grid/rule.h"
#include "grid/storenodes.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The sums over the terms k of |kCubicFit[k][n]|: what a node's weight times 240 can reach for x, y in
// [0, 1], for the error bound of CubicInDouble.
constexpr std::array<double, 12> CubicFitMagnitudes() {
  std::array<double, 12> sums{};
  for (int n = 0; n < 12; ++n)
    for (int k = 0; k < 10; ++k)
      sums[n] += kCubicFit[k][n] < 0 ? -kCubicFit[k][n] : kCubicFit[k][n];
  return sums;
}
constexpr std::array<double, 12> kCubicFitMagnitudes = CubicFitMagnitudes();

// The method's value from the store, with the store's capacity guard.
template <bool kShortcuts>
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
  return gridrule::Evaluate<kShortcuts>(method, StoreNodes{GridValues, nlat, nlon}, nlat, nlon, area, lat,
                                        lon, value, fallback, explain);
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

namespace {

template <bool kShortcuts>
float Interpolate(Method method, const GridStore &GridValues, int32_t nlat, int32_t nlon,
                  const GridAreaRecord &area, double lat, double lon) {
  if (method != Method::Bilinear && InsideArea(area, lat, lon)) {
    float value;
    Fallback fallback;
    if (Evaluate<kShortcuts>(method, GridValues, nlat, nlon, area, lat, lon, value, fallback, nullptr))
      return value;
  }
  const float value = InterpolateGridBy(kShortcuts ? Steps::Shortcuts : Steps::Extended, GridValues, nlat,
                                        nlon, ToSingle(area.lat1), ToSingle(area.lat2), ToSingle(area.lon1),
                                        ToSingle(area.lon2), ToSingle(lat), ToSingle(lon));
  if (method != Method::Bilinear && std::isinf(value))
    RaiseInvalidOperation();
  return value;
}

constexpr bool kMethodShortcuts = FLT_EVAL_METHOD == 0;

} // namespace

float InterpolateMethod(Method method, const GridStore &GridValues, int32_t nlat, int32_t nlon,
                        const GridAreaRecord &area, double lat, double lon) {
  // The methods' shortcuts in double stand in for extended steps in both builds: the cubic's weighted sum
  // in double is faster than the x87's too (a million cubic positions 10 % sooner), and its bound gives
  // the extended steps' single exactly, in hardware as in software. (Only where doubles are evaluated in
  // double, not with the excess precision of 32-bit x86's x87 registers.)
  return Interpolate<kMethodShortcuts>(method, GridValues, nlat, nlon, area, lat, lon);
}

float InterpolateMethodBy(Steps steps, Method method, const GridStore &GridValues, int32_t nlat, int32_t nlon,
                          const GridAreaRecord &area, double lat, double lon) {
  return steps == Steps::Shortcuts ? Interpolate<true>(method, GridValues, nlat, nlon, area, lat, lon)
                                   : Interpolate<false>(method, GridValues, nlat, nlon, area, lat, lon);
}

float CubicInExtended(Extended x, Extended y, const float v[12]) {
  const Extended sum = CubicSumInExtended(x, y, v, kCubicFit, [](int, Extended) {});
  return ToSingle(sum / static_cast<Extended>(kCubicDenominator));
}

// The fit's integers as doubles, for CubicInDouble: read as they are, not converted on each use.
constexpr std::array<std::array<double, 12>, 10> CubicFitInDouble() {
  std::array<std::array<double, 12>, 10> fit{};
  for (int k = 0; k < 10; ++k)
    for (int n = 0; n < 12; ++n)
      fit[k][n] = kCubicFit[k][n];
  return fit;
}
constexpr std::array<std::array<double, 12>, 10> kCubicFitInDouble = CubicFitInDouble();

// The sum of twelve doubles in pairs, pairs of pairs, then the three: each goes through at most four sums,
// and the four chains of sums overlap.
inline double SumOfTwelve(const double (&t)[12]) {
  const double a = (t[0] + t[1]) + (t[2] + t[3]), b = (t[4] + t[5]) + (t[6] + t[7]);
  const double c = (t[8] + t[9]) + (t[10] + t[11]);
  return (a + b) + c;
}

// The same steps in double, from x and y within delta of the extended ones. M = sum over n of
// kCubicFitMagnitudes[n] |v_n| bounds 240 times the magnitudes of the terms. Rounding: each term b_k
// (at most 1) takes at most two roundings, its product with the fit's integer one, the nine sums of a
// weight one each of at most 2^-p of the weight's magnitudes; the product with the node one and the sums
// of the twelve products at most eleven (four here, summed in pairs): in all at most 24.03 x 2^-p x M
// for the sum, p = 53 in double and 64 in extended, and one rounding of the quotient by 240, at most 2^-p
// of it. Position: every b_k has a gradient of at most 3 in total over [0, 1]^2, so x and y within delta
// move the exact sum by at most 3 delta M. The bound (2^-48 + 3 delta) M / 240 + 2^-52 |r| covers all of
// it with room for M's own roundings (in any order). The nodes are finite (the caller's test), so
// nothing overflows in double that stays finite in single. The weights are made node by node side by
// side, each in the order of CubicInExtended, so that the compiler may keep several in one vector.
bool CubicInDouble(double x, double y, double delta, const float v[12], float &result) {
  const double x2 = x * x, y2 = y * y;
  const double b[10] = {1, x, y, x2, x * y, y2, x2 * x, x2 * y, x * y2, y2 * y};
  double w[12];
  for (int n = 0; n < 12; ++n)
    w[n] = kCubicFitInDouble[0][n] * b[0];
  for (int k = 1; k < 10; ++k)
    for (int n = 0; n < 12; ++n)
      w[n] = w[n] + kCubicFitInDouble[k][n] * b[k];
  double terms[12], magnitudes[12];
  for (int n = 0; n < 12; ++n) {
    const double node = v[n];
    terms[n] = w[n] * node;
    magnitudes[n] = kCubicFitMagnitudes[n] * std::fabs(node);
  }
  const double r = SumOfTwelve(terms) / kCubicDenominator;
  return SingleWithin(
      r, (0x1p-48 + 3 * delta) * SumOfTwelve(magnitudes) / kCubicDenominator + std::fabs(r) * 0x1p-52,
      result);
}

bool ExplainMethod(Method method, const GridStore &GridValues, int32_t nlat, int32_t nlon,
                   const GridAreaRecord &area, double lat, double lon, MethodExplanation &out) {
  if (method != Method::Bilinear && !InsideArea(area, lat, lon))
    return false;
  MethodExplanation explanation;
  explanation.method = method;
  if (method != Method::Bilinear && Evaluate<false>(method, GridValues, nlat, nlon, area, lat, lon,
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
