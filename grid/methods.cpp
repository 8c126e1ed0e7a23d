// SPDX-License-Identifier: MIT
#include "grid/methods.h"

#include "base/failure.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr float kLargestHeight = std::numeric_limits<float>::max();

// The bilinear rule's area test on the position and bounds rounded to single: true when the point is
// inside. Raises for a NaN as the bilinear rule does.
bool InsideArea(const GridAreaRecord &area, double lat, double lon) {
  const float lat1 = ToSingle(area.lat1), lat2 = ToSingle(area.lat2);
  const float lon1 = ToSingle(area.lon1), lon2 = ToSingle(area.lon2);
  const float la = ToSingle(lat), lo = ToSingle(lon);
  if (std::isnan(la) || std::isnan(lo) || std::isnan(lat1) || std::isnan(lat2) || std::isnan(lon1) ||
      std::isnan(lon2))
    RaiseInvalidOperation();
  return !(la < lat1 || la > lat2 || lo < lon1 || lo > lon2);
}

// Grid position of v between lo and hi over n nodes, from 0: (v - lo) x (n - 1) / (hi - lo), extended.
Extended GridPosition(double v, double lo, double hi, int32_t n) {
  const Extended offset = CheckedSub(static_cast<Extended>(v), static_cast<Extended>(lo));
  return CheckedDiv(CheckedMul(offset, static_cast<Extended>(n - 1)),
                    CheckedSub(static_cast<Extended>(hi), static_cast<Extended>(lo)));
}

// floor(p) as an index; p is within a grid's extent (at most 2999 and a rounding beyond), never NaN.
int64_t FloorIndex(Extended p) {
  return CheckedTruncate(Floor(p));
}

// The three Lagrange weights of the quadratic through -1, 0, 1 at z.
struct QuadraticWeights {
  Extended west, centre, east;
};
QuadraticWeights Quadratic(Extended z) {
  QuadraticWeights q;
  q.west = z * (z - 1) / 2;
  q.centre = (1 - z) * (1 + z);
  q.east = z * (z + 1) / 2;
  return q;
}

struct Position {
  Extended t, s; // grid position from the south-west node, rows and columns, from 0
};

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

// The method's value at p, or nullopt-like false with fallback set. explain, when given, receives the
// nodes and weights. Nodes are read as (column, row) from 1. With kShortcuts and no explain, the value
// in double where CubicInDouble decides it.
template <bool kShortcuts>
[[gnu::always_inline]] inline bool Cubic(const GridStore &GridValues, int32_t nlat, int32_t nlon,
                                         const Position &p, float &value, Fallback &fallback,
                                         MethodExplanation *explain) {
  int64_t i0 = FloorIndex(p.t);
  const int64_t j0 = FloorIndex(p.s);
  // On a latitude line (t whole) the cell is the one south of it, as GeographicLib counts rows from the
  // north; on a longitude line the one east of it. y is then 1, x 0.
  if (static_cast<Extended>(i0) == p.t)
    --i0;
  if (i0 < 1 || i0 + 2 > nlat - 1 || j0 < 1 || j0 + 2 > nlon - 1) {
    fallback = Fallback::Edge;
    return false;
  }
  const Extended y = p.t - static_cast<Extended>(i0), x = p.s - static_cast<Extended>(j0);
  const auto node = [&](int dc, int dr) {
    return GridValues.at(static_cast<int32_t>(j0 + 1 + dc), static_cast<int32_t>(i0 + 1 + dr));
  };
  float v[12];
  bool usable = true;
  for (int n = 0; n < 12; ++n) {
    v[n] = node(kCubicStencil[n][0], kCubicStencil[n][1]);
    usable &= v[n] > LowestNodeHeight && v[n] <= kLargestHeight;
  }
  if (!usable) {
    // The whole 4 x 4 block, corners too: it holds every cell the bilinear rule may pick for the position
    // rounded to single, so an infinite node fails the same way under every step.
    for (int dr = -1; dr <= 2; ++dr)
      for (int dc = -1; dc <= 2; ++dc)
        if (std::isinf(node(dc, dr)))
          RaiseInvalidOperation();
    fallback = Fallback::NoData;
    return false;
  }
  for (const auto &[dc, dr] : {std::pair{-1, -1}, {2, -1}, {-1, 2}, {2, 2}})
    if (std::isinf(node(dc, dr)))
      RaiseInvalidOperation();
  if (!explain) {
    // x and y rounded to double are within 2^-54 of themselves, as both lie in [0, 1).
    if (kShortcuts && CubicInDouble(NarrowToDouble(x), NarrowToDouble(y), 0x1p-54, v, value))
      return true;
    value = CubicInExtended(x, y, v);
    return true;
  }
  const Extended x2 = x * x, y2 = y * y;
  const Extended b[10] = {1, x, y, x2, x * y, y2, x2 * x, x2 * y, x * y2, y2 * y};
  Extended sum = 0;
  for (int n = 0; n < 12; ++n) {
    Extended w = kCubicFit[0][n] * b[0];
    for (int k = 1; k < 10; ++k)
      w = w + kCubicFit[k][n] * b[k];
    const Extended term = CheckedMul(w, static_cast<Extended>(v[n]));
    sum = n == 0 ? term : CheckedAdd(sum, term);
    explain->nodes[n] = {static_cast<int32_t>(i0 + 1 + kCubicStencil[n][1]),
                         static_cast<int32_t>(j0 + 1 + kCubicStencil[n][0]), v[n],
                         w / static_cast<Extended>(kCubicDenominator)};
  }
  value = ToSingle(sum / static_cast<Extended>(kCubicDenominator));
  explain->count = 12;
  explain->x = x;
  explain->y = y;
  return true;
}

// Nearest node of position p (halfway goes up) and the offset from it in [-1/2, 1/2).
[[gnu::always_inline]] inline int64_t Nearest(Extended p, Extended &offset) {
  int64_t i = FloorIndex(p);
  offset = p - static_cast<Extended>(i);
  if (offset >= 0.5) {
    ++i;
    offset = offset - 1;
  }
  return i;
}

[[gnu::always_inline]] inline bool Biquadratic(const GridStore &GridValues, int32_t nlat, int32_t nlon,
                                               const Position &p, float &value, Fallback &fallback,
                                               MethodExplanation *explain) {
  Extended v, u;
  const int64_t r = Nearest(p.t, v), c = Nearest(p.s, u);
  if (r < 1 || r + 1 > nlat - 1 || c < 1 || c + 1 > nlon - 1) {
    fallback = Fallback::Edge;
    return false;
  }
  float h[3][3]; // [row from the south][column from the west]
  bool usable = true;
  for (int di = 0; di < 3; ++di)
    for (int dj = 0; dj < 3; ++dj) {
      h[di][dj] = GridValues.at(static_cast<int32_t>(c + dj), static_cast<int32_t>(r + di));
      usable &= h[di][dj] > LowestNodeHeight && h[di][dj] <= kLargestHeight;
    }
  if (!usable) {
    for (const auto &row : h)
      for (const float height : row)
        if (std::isinf(height))
          RaiseInvalidOperation();
    fallback = Fallback::NoData;
    return false;
  }
  const QuadraticWeights qu = Quadratic(u), qv = Quadratic(v);
  Extended row[3];
  for (int di = 0; di < 3; ++di)
    row[di] = CheckedAdd(CheckedAdd(CheckedMul(qu.west, h[di][0]), CheckedMul(qu.centre, h[di][1])),
                         CheckedMul(qu.east, h[di][2]));
  value = ToSingle(CheckedAdd(CheckedAdd(CheckedMul(qv.west, row[0]), CheckedMul(qv.centre, row[1])),
                              CheckedMul(qv.east, row[2])));
  if (explain) {
    const Extended wu[3] = {qu.west, qu.centre, qu.east}, wv[3] = {qv.west, qv.centre, qv.east};
    explain->count = 9;
    for (int di = 0; di < 3; ++di)
      for (int dj = 0; dj < 3; ++dj)
        explain->nodes[di * 3 + dj] = {static_cast<int32_t>(r + di), static_cast<int32_t>(c + dj), h[di][dj],
                                       wv[di] * wu[dj]};
    explain->x = u;
    explain->y = v;
  }
  return true;
}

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
  const Position p{GridPosition(lat, area.lat1, area.lat2, nlat),
                   GridPosition(lon, area.lon1, area.lon2, nlon)};
  return method == Method::Cubic ? Cubic<kShortcuts>(GridValues, nlat, nlon, p, value, fallback, explain)
                                 : Biquadratic(GridValues, nlat, nlon, p, value, fallback, explain);
}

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
  const Extended x2 = x * x, y2 = y * y;
  const Extended b[10] = {1, x, y, x2, x * y, y2, x2 * x, x2 * y, x * y2, y2 * y};
  Extended sum = 0;
  for (int n = 0; n < 12; ++n) {
    Extended w = kCubicFit[0][n] * b[0];
    for (int k = 1; k < 10; ++k)
      w = w + kCubicFit[k][n] * b[k];
    const Extended term = CheckedMul(w, static_cast<Extended>(v[n]));
    sum = n == 0 ? term : CheckedAdd(sum, term);
  }
  return ToSingle(sum / static_cast<Extended>(kCubicDenominator));
}

// The same steps in double, from x and y within delta of the extended ones. M = sum over n of
// kCubicFitMagnitudes[n] |v_n| bounds 240 times the magnitudes of the terms. Rounding: each term b_k
// (at most 1) takes at most two roundings, its product with the fit's integer one, the nine sums of a
// weight one each of at most 2^-p of the weight's magnitudes; the product with the node and the eleven
// sums one each: in all at most 24.03 x 2^-p x M for the sum, p = 53 in double and 64 in extended, and
// one rounding of the quotient by 240, at most 2^-p of it. Position: every b_k has a gradient of at most
// 3 in total over [0, 1]^2, so x and y within delta move the exact sum by at most 3 delta M. The bound
// (2^-48 + 3 delta) M / 240 + 2^-52 |r| covers all of it with room for M's own roundings. The nodes are
// finite (the caller's test), so nothing overflows in double that stays finite in single.
bool CubicInDouble(double x, double y, double delta, const float v[12], float &result) {
  const double x2 = x * x, y2 = y * y;
  const double b[10] = {1, x, y, x2, x * y, y2, x2 * x, x2 * y, x * y2, y2 * y};
  double sum = 0, magnitudes = 0;
  for (int n = 0; n < 12; ++n) {
    double w = kCubicFit[0][n] * b[0];
    for (int k = 1; k < 10; ++k)
      w = w + kCubicFit[k][n] * b[k];
    const double node = v[n];
    sum = n == 0 ? w * node : sum + w * node;
    magnitudes += kCubicFitMagnitudes[n] * std::fabs(node);
  }
  const double r = sum / kCubicDenominator;
  return SingleWithin(r, (0x1p-48 + 3 * delta) * magnitudes / kCubicDenominator + std::fabs(r) * 0x1p-52,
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
