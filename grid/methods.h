// SPDX-License-Identifier: MIT
// Interpolation methods beyond the bilinear rule: the 12-point least-squares cubic and the 3 x 3
// biquadratic, each with its fall-back to bilinear, for the console program's --method.
//
// Not for: the bilinear rule itself (interpolate.h), which the window uses and which stays the default.
//
// Positions. A point's grid position is computed from the position as given (64-bit, not rounded to
// single as the bilinear rule rounds it) and the grid's bounds as read (64-bit), in extended precision:
//   t = (lat - lat1) x (nlat - 1) / (lat2 - lat1)    (0 at the south bound, nlat - 1 at the north bound)
//   s = (lon - lon1) x (nlon - 1) / (lon2 - lon1)    (0 at the west bound, nlon - 1 at the east bound)
// each operation rounded to extended, in this order. Whether a point is inside the grid area at all is
// the bilinear rule's test (single-precision position and bounds), so every method leaves out the same
// points.
//
// cubic. The cell is the one whose south-west node is (floor t, floor s), except on a latitude line (t
// whole), where it is the cell south of the line (south-west node t - 1, y = 1): the cell GeographicLib
// picks, counting rows from the north. A point on a longitude line belongs to the cell east of it (x = 0),
// as there. The fit is not continuous across cell edges, so the choice shows in the value. The stencil is the
// 4 x 4 nodes from one row and column south-west of that node to two north-east of it, without its four
// corners: the inner four weighted 2, the other eight weighted 1. The 10-term cubic in x = s - floor s and y
// = t - floor t (terms 1, x, y, x^2, xy, y^2, x^3, x^2 y, x y^2, y^3) fitted to the twelve nodes by weighted
// least squares is evaluated at (x, y). The fit is linear in the node heights, so the value is sum over nodes
// n of w_n(x, y) v_n with
//   w_n(x, y) = (sum over terms k of kCubicFit[k][n] x b_k(x, y)) / 240,
// kCubicFit being the exact fit matrix (integers over the common denominator 240).
// The cubic does not pass through the nodes (at a node the node weighs 31/40) and is not continuous
// across cell edges; it smooths the nodes' rounding noise.
//
// biquadratic. The centre node is the nearest one (a point halfway between two nodes takes the north or
// east one): row r = floor(t + 1/2), offset v = t - r in [-1/2, 1/2), likewise column c and offset u. The
// quadratic through the three nodes of each of the rows r - 1, r, r + 1 (columns c - 1, c, c + 1) is
// evaluated at u, then the quadratic through those three values at v, with the Lagrange weights
//   q(-1, z) = z (z - 1) / 2,  q(0, z) = (1 - z)(1 + z),  q(1, z) = z (z + 1) / 2.
// It passes through every node and is continuous across the lines halfway between nodes only where the
// heights are themselves quadratic.
//
// Arithmetic, all in extended, each operation rounded to nearest, in this order; the result rounded once
// to single, like the bilinear value:
//   cubic: x2 = x x, y2 = y y, the terms b = 1, x, y, x2, x y, y2, x2 x, x2 y, x y2, y2 y; for each node n
//     in stencil order (south row first, west to east in a row), w_n = ((..(F[0][n] b0 + F[1][n] b1) + ..)
//     + F[9][n] b9); then sum = ((w_0 v_0 + w_1 v_1) + ..) + w_11 v_11; value = single(sum / 240).
//   biquadratic: the weights of u and of v as written above (z - 1, then z times it, then half of it;
//     1 - z, 1 + z, their product; z + 1, then z times it, then half of it); for each row from the south,
//     row = (q(-1, u) v_west + q(0, u) v_centre) + q(1, u) v_east; value = single((q(-1, v) row_south +
//     q(0, v) row_centre) + q(1, v) row_north).
//
// Fall-back. Where the stencil does not fit inside the grid (near the edges), or holds a node at or below
// LowestNodeHeight (outside a model's area, no data), the point gets the bilinear rule's value instead,
// as InterpolateGrid gives it for the position rounded to single. A point outside the area is OutsideValue
// under every method. With the cell of a point on the grid's second row from the south (t = 1) south of
// it, such a point falls back, and one on the second row from the north (t = nlat - 2) does not.
//
// Infinite nodes. A node may load as an infinity (a text such as 1e9999). Under cubic and biquadratic an
// infinite node among the nodes around the point (cubic: the 4 x 4 block of the stencil, corners
// included, which holds every cell the bilinear rule may pick for the position rounded to single;
// biquadratic: its 3 x 3 nodes), or an infinite value after a fall-back, raises "Invalid floating point
// operation": no height is made from it, and the steps that first show the window's bilinear value (whose
// rule raises the same for an infinite node of zero weight) end the same way.
#pragma once

#include "grid/interpolate.h"
#include "state/appstate.h"
#include "textio/extended.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class Method : uint8_t { Bilinear, Cubic, Biquadratic };

// The methods' names as the console program takes them, in the order a usage message lists them.
inline constexpr std::array<std::string_view, 3> kMethodNames = {"bilinear", "cubic", "biquadratic"};

// The method of a name (exactly one of kMethodNames, case-sensitive), or nothing.
std::optional<Method> MethodNamed(std::string_view name);
std::string_view MethodName(Method method);

// A node at or below this height marks no data (an outside value of an imported model): a stencil that
// holds one falls back to bilinear. The same -9e8 below which a height is not written.
inline constexpr float LowestNodeHeight = NotWrittenAtOrBelow;

// The cubic fit's matrix: coefficient k of the fitted cubic is (sum over n of kCubicFit[k][n] v_n) / 240.
// Terms k: 1, x, y, x^2, xy, y^2, x^3, x^2 y, x y^2, y^3. Nodes n, (column, row) offsets from the cell's
// south-west node: (0,-1) (1,-1) (-1,0) (0,0) (1,0) (2,0) (-1,1) (0,1) (1,1) (2,1) (0,2) (1,2).
inline constexpr int kCubicDenominator = 240;
inline constexpr std::array<std::array<int8_t, 2>, 12> kCubicStencil = {{
    {0, -1},
    {1, -1},
    {-1, 0},
    {0, 0},
    {1, 0},
    {2, 0},
    {-1, 1},
    {0, 1},
    {1, 1},
    {2, 1},
    {0, 2},
    {1, 2},
}};
inline constexpr int16_t kCubicFit[10][12] = {
    {9, -9, 9, 186, 54, -9, -9, 54, -54, 9, -9, 9},           // 1
    {-18, 18, -88, -42, 162, -32, 8, -78, 78, -8, 18, -18},   // x
    {-88, 8, -18, -42, -78, 18, 18, 162, 78, -18, -32, -8},   // y
    {0, 0, 90, -150, 30, 30, 30, -90, 90, -30, 0, 0},         // x^2
    {96, -96, 96, -96, -24, 24, -96, -24, 144, -24, 24, -24}, // xy
    {90, 30, 0, -150, -90, 0, 0, 30, 90, 0, 30, -30},         // y^2
    {0, 0, -20, 60, -60, 20, -20, 60, -60, 20, 0, 0},         // x^3
    {0, 0, -60, 60, 60, -60, 60, -60, -60, 60, 0, 0},         // x^2 y
    {-60, 60, 0, 60, -60, 0, 0, 60, -60, 0, -60, 60},         // x y^2
    {-20, -20, 0, 60, 60, 0, 0, -60, -60, 0, 20, 20},         // y^3
};

// Why a point got the bilinear value under another method.
enum class Fallback : uint8_t { None, Edge, NoData };

// What a value of InterpolateMethod was made from, for --explain.
struct MethodExplanation {
  Method method = Method::Bilinear; // the method asked for
  Fallback fallback = Fallback::None;
  // With no fall-back (cubic, biquadratic): the nodes used and their weights (the share of each node in
  // the value: for cubic w_n / 240, for biquadratic q(i, v) q(j, u)), south row first, west to east.
  int32_t count = 0;
  struct Node {
    int32_t row, column; // from 1, from the south and the west
    float height;
    Extended weight;
  } nodes[12] = {};
  Extended x = 0, y = 0; // cubic: position in the cell; biquadratic: offsets u, v from the centre node
  GridCell cell{};       // bilinear, and a fall-back: the cell behind the value
  float value = 0;
};

// Height at (lat, lon), decimal degrees, by method over the grid of nlat x nlon nodes (1..3000) spread
// between the bounds of area. Bilinear gives InterpolateGrid's value to the bit (position and bounds
// rounded to single). A point outside the area gives OutsideValue. Raises what InterpolateGrid raises
// (a NaN position or bound, bounds that coincide in single precision), and "Invalid floating point
// operation" where an infinite node meets a zero weight; under cubic and biquadratic also for an infinite
// node around the point or an infinite fall-back value (see above), so that the value is always finite.
float InterpolateMethod(Method method, const GridStore &GridValues, int32_t nlat, int32_t nlon,
                        const GridAreaRecord &area, double lat, double lon);

// The same, filling out with the nodes and weights behind the value; false (out untouched) for a point
// outside the area. out.value is InterpolateMethod's result to the bit.
bool ExplainMethod(Method method, const GridStore &GridValues, int32_t nlat, int32_t nlon,
                   const GridAreaRecord &area, double lat, double lon, MethodExplanation &out);

// InterpolateMethod by the given steps (see Steps in interpolate.h), for the tests and the differential
// runs: with Shortcuts, the bilinear steps' shortcuts and the cubic sum in double where CubicInDouble
// decides it. InterpolateMethod takes the shortcuts with the software extended type.
float InterpolateMethodBy(Steps steps, Method method, const GridStore &GridValues, int32_t nlat, int32_t nlon,
                          const GridAreaRecord &area, double lat, double lon);

// The cubic's value from its position in the cell (x, y in [0, 1)) and its twelve finite nodes in stencil
// order: single(sum / 240) as described above, in extended.
float CubicInExtended(Extended x, Extended y, const float v[12]);
// The sum behind it, by a fit matrix (kCubicFit, or a pole's): the sum over the nodes of w_n x v_n with
// w_n times the fit's denominator, each w_n handed to weighed(n, w_n) as it is made.
template <class Weighed>
Extended CubicSumInExtended(Extended x, Extended y, const float v[12], const int16_t (&fit)[10][12],
                            Weighed weighed) {
  const Extended x2 = x * x, y2 = y * y;
  const Extended b[10] = {1, x, y, x2, x * y, y2, x2 * x, x2 * y, x * y2, y2 * y};
  Extended sum = 0;
  for (int n = 0; n < 12; ++n) {
    Extended w = fit[0][n] * b[0];
    for (int k = 1; k < 10; ++k)
      w = w + fit[k][n] * b[k];
    weighed(n, w);
    const Extended term = CheckedMul(w, static_cast<Extended>(v[n]));
    sum = n == 0 ? term : CheckedAdd(sum, term);
  }
  return sum;
}
// The same in double from x and y within delta of the extended ones: true with the value when the error
// bound decides its single, else false (result untouched).
bool CubicInDouble(double x, double y, double delta, const float v[12], float &result);
