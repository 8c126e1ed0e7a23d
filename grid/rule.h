// SPDX-License-Identifier: MIT
// The arithmetic of every interpolation method, written once over a source of node heights, so that the
// grid store (interpolate.cpp, methods.cpp) and a geoid model read from its own file (model.cpp) share
// every operation, rounding and clamp: the same nodes give the same bits from either.
//
// A source of nodes is a class with
//   float At(int32_t column, int32_t row) const;   // 1-based, from the west and the south, inside the grid
//   bool Fits(int64_t row0, int64_t row1, int64_t column0, int64_t column1) const;
//                                  // whether every node of the block (0-based, both ends included) can be
//                                  // read: inside the grid, or across a seam or pole the source joins
//   void Resolve(int64_t &column, int64_t &row) const; // a 0-based node of a fitting block to the node of
//                                  // the grid it stands for (unchanged inside the grid)
//   bool ClampSouth() const;       // a cubic's cell below the south row is the south row's cell (a pole)
//   int PolarCell(int64_t row0) const; // the cubic's cell with south-west node row row0 (from 0) is next
//                                  // to a south pole (-1), a north pole (1), or neither (0)
// What is written in methods.h and interpolate.h about the rules holds here word for word.
#pragma once

#include "base/failure.h"
#include "grid/interpolate.h"
#include "grid/methods.h"
#include "state/appstate.h"
#include "textio/extended.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace gridrule {

// Each rule takes kShortcuts: whether shortcuts in double (PositionInDouble, BlendInDouble,
// CubicInDouble) may stand in for extended steps where their error bounds show the same single; by
// default where the extended type is the software one (kDoubleShortcuts). Both give the same bits.

// Where the point falls: the south-west node (row i1, column j1) and the north-east one (i2, j2) after the
// clamps, and the fractions inside the cell, each stored as single. False for a point outside the area,
// and for counts beyond maxCount (a grid that cannot have been loaded is never read).
template <bool kShortcuts = kDoubleShortcuts>
[[gnu::always_inline]] inline bool LocateCell(int32_t maxCount, int32_t nlat, int32_t nlon, float lat1,
                                              float lat2, float lon1, float lon2, float lat, float lon,
                                              GridCell &cell) {
  // Comparisons with a NaN are invalid operations on an x87 unit (ordered compare).
  if (std::isnan(lat) || std::isnan(lon) || std::isnan(lat1) || std::isnan(lat2) || std::isnan(lon1) ||
      std::isnan(lon2))
    RaiseInvalidOperation();
  if (lat < lat1 || lat > lat2 || lon < lon1 || lon > lon2)
    return false;
  if (nlat < 1 || nlat > maxCount || nlon < 1 || nlon > maxCount)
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

// The blend of the four node heights, summed in the fixed order, stored as single (BlendInExtended).
template <bool kShortcuts = kDoubleShortcuts>
[[gnu::always_inline]] inline float Blend(float fh, float fm, float sw, float se, float nw, float ne) {
  float value;
  if (kShortcuts && BlendInDouble(fh, fm, sw, se, nw, ne, value))
    return value;
  return BlendInExtended(fh, fm, sw, se, nw, ne);
}

// The bilinear value (InterpolateGrid's rule) over a source of nodes.
template <bool kShortcuts = kDoubleShortcuts, typename Nodes>
[[gnu::always_inline]] inline float Bilinear(const Nodes &nodes, int32_t maxCount, int32_t nlat, int32_t nlon,
                                             float lat1, float lat2, float lon1, float lon2, float lat,
                                             float lon) {
  GridCell cell;
  if (!LocateCell<kShortcuts>(maxCount, nlat, nlon, lat1, lat2, lon1, lon2, lat, lon, cell))
    return OutsideValue;
  return Blend<kShortcuts>(cell.fh, cell.fm, nodes.At(cell.column, cell.row),
                           nodes.At(cell.column2, cell.row), nodes.At(cell.column, cell.row2),
                           nodes.At(cell.column2, cell.row2));
}

// The cell behind Bilinear (ExplainGrid's rule).
template <bool kShortcuts = kDoubleShortcuts, typename Nodes>
[[gnu::always_inline]] inline bool BilinearCell(const Nodes &nodes, int32_t maxCount, int32_t nlat,
                                                int32_t nlon, float lat1, float lat2, float lon1, float lon2,
                                                float lat, float lon, GridCell &cell) {
  if (!LocateCell<kShortcuts>(maxCount, nlat, nlon, lat1, lat2, lon1, lon2, lat, lon, cell))
    return false;
  cell.sw = nodes.At(cell.column, cell.row);
  cell.se = nodes.At(cell.column2, cell.row);
  cell.nw = nodes.At(cell.column, cell.row2);
  cell.ne = nodes.At(cell.column2, cell.row2);
  cell.value = Blend<kShortcuts>(cell.fh, cell.fm, cell.sw, cell.se, cell.nw, cell.ne);
  return true;
}

inline constexpr float kLargestHeight = std::numeric_limits<float>::max();

// The bilinear rule's area test on the position and bounds rounded to single: true when the point is
// inside. Raises for a NaN as the bilinear rule does.
inline bool InsideArea(const GridAreaRecord &area, double lat, double lon) {
  const float lat1 = ToSingle(area.lat1), lat2 = ToSingle(area.lat2);
  const float lon1 = ToSingle(area.lon1), lon2 = ToSingle(area.lon2);
  const float la = ToSingle(lat), lo = ToSingle(lon);
  if (std::isnan(la) || std::isnan(lo) || std::isnan(lat1) || std::isnan(lat2) || std::isnan(lon1) ||
      std::isnan(lon2))
    RaiseInvalidOperation();
  return !(la < lat1 || la > lat2 || lo < lon1 || lo > lon2);
}

// Grid position of v between lo and hi over n nodes, from 0: (v - lo) x (n - 1) / (hi - lo), extended.
inline Extended GridPosition(double v, double lo, double hi, int32_t n) {
  const Extended offset = CheckedSub(static_cast<Extended>(v), static_cast<Extended>(lo));
  return CheckedDiv(CheckedMul(offset, static_cast<Extended>(n - 1)),
                    CheckedSub(static_cast<Extended>(hi), static_cast<Extended>(lo)));
}

// floor(p) as an index; p is within a grid's extent (its node count and a rounding beyond), never NaN.
inline int64_t FloorIndex(Extended p) {
  if constexpr (kExtendedInHardware) {
    // The x87's floor and its truncation each switch its rounding mode, which stalls it; the SSE unit
    // truncates a double without. Below 2^52 the floor f of p and f + 1 are doubles, so p rounded to double
    // lies in [f, f + 1] and truncates to f or f + 1 (to f + 1 only above p): the comparison picks f.
    if (Abs(p) < 0x1p52) {
      const auto i = static_cast<int64_t>(NarrowToDouble(p));
      return static_cast<Extended>(i) > p ? i - 1 : i;
    }
  }
  return CheckedTruncate(Floor(p));
}

// The three Lagrange weights of the quadratic through -1, 0, 1 at z.
struct QuadraticWeights {
  Extended west, centre, east;
};
inline QuadraticWeights Quadratic(Extended z) {
  QuadraticWeights q;
  q.west = z * (z - 1) / 2;
  q.centre = (1 - z) * (1 + z);
  q.east = z * (z + 1) / 2;
  return q;
}

// The cubic's fits in the two cells next to a pole of a model round the globe, as GeographicLib fits them
// there: the same twelve nodes and weights (the rows beyond the pole read across it), the fit restricted
// to the cubics whose value on the pole row does not depend on the longitude, so that the height at the
// pole is one value. Next to a south pole (the cell's south row on it) the terms of x without y drop out:
// 1, y, y^2, y^3, xy, x^2 y, x y^2. Next to a north pole (its north row, y = 1) the same with y -> 1 - y:
// 1, y, y^2, y^3, x(1 - y), x^2(1 - y), x(1 - y)^2. Written in the ten terms of kCubicFit over the common
// denominator 372; engine_tests derives both again from the least-squares problem.
inline constexpr int kPolarCubicDenominator = 372;
inline constexpr int16_t kCubicFitSouthPole[10][12] = {
    {0, 0, 62, 124, 124, 62, 0, 0, 0, 0, 0, 0},                // 1
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                      // x
    {-131, 7, -31, -62, -62, -31, 45, 216, 156, -45, -55, -7}, // y
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                      // x^2
    {138, -138, 0, 0, 0, 0, -183, 33, 153, -3, 48, -48},       // xy
    {144, 42, -62, -124, -124, -62, -9, 87, 99, 9, 42, -42},   // y^2
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                      // x^3
    {0, 0, 0, 0, 0, 0, 93, -93, -93, 93, 0, 0},                // x^2 y
    {-102, 102, 0, 0, 0, 0, 18, 12, -12, -18, -84, 84},        // x y^2
    {-31, -31, 31, 62, 62, 31, 0, -93, -93, 0, 31, 31},        // y^3
};
inline constexpr int16_t kCubicFitNorthPole[10][12] = {
    {18, -18, 36, 210, 162, -36, 0, 0, 0, 0, -18, 18},        // 1
    {-36, 36, -165, 45, 141, -21, 0, 0, 0, 0, 36, -36},       // x
    {-122, -2, -27, -111, -75, 27, 62, 124, 124, 62, -64, 2}, // y
    {0, 0, 93, -93, -93, 93, 0, 0, 0, 0, 0, 0},               // x^2
    {120, -120, 147, -57, -129, 39, 0, 0, 0, 0, 66, -66},     // xy
    {135, 51, -9, -192, -180, 9, 31, 62, 62, 31, 51, -51},    // y^2
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                     // x^3
    {0, 0, -93, 93, 93, -93, 0, 0, 0, 0, 0, 0},               // x^2 y
    {-84, 84, 18, 12, -12, -18, 0, 0, 0, 0, -102, 102},       // x y^2
    {-31, -31, 0, 93, 93, 0, -31, -62, -62, -31, 31, 31},     // y^3
};

struct Position2 {
  Extended t, s; // grid position from the south-west node, rows and columns, from 0
};

// The cubic's value at p, or false with fallback set. explain, when given, receives the nodes and weights.
// With kShortcuts and no explain, the value in double where CubicInDouble decides it (away from a pole,
// whose cells have fits of their own).
template <bool kShortcuts = kDoubleShortcuts, typename Nodes>
[[gnu::always_inline]] inline bool Cubic(const Nodes &nodes, const Position2 &p, float &value,
                                         Fallback &fallback, MethodExplanation *explain) {
  int64_t i0 = FloorIndex(p.t);
  const int64_t j0 = FloorIndex(p.s);
  // On a latitude line (t whole) the cell is the one south of it, as GeographicLib counts rows from the
  // north; on a longitude line the one east of it. y is then 1, x 0. On a south pole the cell stays north
  // of it, as GeographicLib keeps it there.
  if (static_cast<Extended>(i0) == p.t)
    --i0;
  if (i0 < 0 && nodes.ClampSouth())
    i0 = 0;
  if (!nodes.Fits(i0 - 1, i0 + 2, j0 - 1, j0 + 2)) {
    fallback = Fallback::Edge;
    return false;
  }
  const Extended y = p.t - static_cast<Extended>(i0), x = p.s - static_cast<Extended>(j0);
  const auto where = [&](int dc, int dr) {
    int64_t column = j0 + dc, row = i0 + dr;
    nodes.Resolve(column, row);
    return std::pair{column, row};
  };
  const auto node = [&](int dc, int dr) {
    const auto [column, row] = where(dc, dr);
    return nodes.At(static_cast<int32_t>(column + 1), static_cast<int32_t>(row + 1));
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
  const int polar = nodes.PolarCell(i0);
  if (!explain && polar == 0) {
    // x and y rounded to double are within 2^-54 of themselves, as both lie in [0, 1).
    if (kShortcuts && CubicInDouble(NarrowToDouble(x), NarrowToDouble(y), 0x1p-54, v, value))
      return true;
    value = CubicInExtended(x, y, v);
    return true;
  }
  const int16_t(&fit)[10][12] = polar < 0 ? kCubicFitSouthPole : polar > 0 ? kCubicFitNorthPole : kCubicFit;
  const int denominator = polar != 0 ? kPolarCubicDenominator : kCubicDenominator;
  const Extended sum = CubicSumInExtended(x, y, v, fit, [&](int n, Extended w) {
    if (explain) {
      const auto [column, row] = where(kCubicStencil[n][0], kCubicStencil[n][1]);
      explain->nodes[n] = {static_cast<int32_t>(row + 1), static_cast<int32_t>(column + 1), v[n],
                           w / static_cast<Extended>(denominator)};
    }
  });
  value = ToSingle(sum / static_cast<Extended>(denominator));
  if (explain) {
    explain->count = 12;
    explain->x = x;
    explain->y = y;
  }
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

template <typename Nodes>
[[gnu::always_inline]] inline bool Biquadratic(const Nodes &nodes, const Position2 &p, float &value,
                                               Fallback &fallback, MethodExplanation *explain) {
  Extended v, u;
  const int64_t r = Nearest(p.t, v), c = Nearest(p.s, u); // the centre node, from 0
  if (!nodes.Fits(r - 1, r + 1, c - 1, c + 1)) {
    fallback = Fallback::Edge;
    return false;
  }
  float h[3][3];            // [row from the south][column from the west]
  int64_t at[3][3][2] = {}; // the nodes' columns and rows, from 0
  bool usable = true;
  for (int di = 0; di < 3; ++di)
    for (int dj = 0; dj < 3; ++dj) {
      int64_t column = c - 1 + dj, row = r - 1 + di;
      nodes.Resolve(column, row);
      at[di][dj][0] = column;
      at[di][dj][1] = row;
      h[di][dj] = nodes.At(static_cast<int32_t>(column + 1), static_cast<int32_t>(row + 1));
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
        explain->nodes[di * 3 + dj] = {static_cast<int32_t>(at[di][dj][1] + 1),
                                       static_cast<int32_t>(at[di][dj][0] + 1), h[di][dj], wv[di] * wu[dj]};
    explain->x = u;
    explain->y = v;
  }
  return true;
}

// The method's value from the position as given over the grid of nlat x nlon nodes between the bounds of
// area; false with fallback set where the bilinear value is to be taken instead.
template <bool kShortcuts = kDoubleShortcuts, typename Nodes>
[[gnu::always_inline]] inline bool Evaluate(Method method, const Nodes &nodes, int32_t nlat, int32_t nlon,
                                            const GridAreaRecord &area, double lat, double lon, float &value,
                                            Fallback &fallback, MethodExplanation *explain) {
  fallback = Fallback::None;
  if (method == Method::Bilinear)
    return false;
  const Position2 p{GridPosition(lat, area.lat1, area.lat2, nlat),
                    GridPosition(lon, area.lon1, area.lon2, nlon)};
  return method == Method::Cubic ? Cubic<kShortcuts>(nodes, p, value, fallback, explain)
                                 : Biquadratic(nodes, p, value, fallback, explain);
}

} // namespace gridrule
