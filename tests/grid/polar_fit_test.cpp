// SPDX-License-Identifier: MIT
// The cubic's fits next to a pole (grid/rule.h), held to their definition in exact integer arithmetic: for
// each node's column of the table, the fitted cubic lies in the seven-term space of its pole (one value
// along the pole row), and its weighted residuals at the twelve nodes are orthogonal to every cubic of that
// space (the normal equations). Together these make the column the unique weighted least-squares fit; and
// the full table, checked the same way over all ten terms, is kCubicFit.
#include "grid/rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

constexpr int kPowers[10][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1},
                                {0, 2}, {3, 0}, {2, 1}, {1, 2}, {0, 3}};

int64_t Power(int64_t base, int exponent) {
  int64_t result = 1;
  for (int k = 0; k < exponent; ++k)
    result *= base;
  return result;
}

// The cubic with ten term coefficients at a node.
int64_t Evaluate(const int64_t (&c)[10], int x, int y) {
  int64_t sum = 0;
  for (int k = 0; k < 10; ++k)
    sum += c[k] * Power(x, kPowers[k][0]) * Power(y, kPowers[k][1]);
  return sum;
}

using Space = std::vector<std::function<int64_t(int, int)>>;

// Checks table over denominator: each column n's cubic is in space (inSpace on its coefficients) and its
// residual against 'denominator at node n' is orthogonal, weighted, to every function of space.
void CheckFit(const int16_t (&table)[10][12], int denominator, const Space &space,
              const std::function<bool(const int64_t (&)[10])> &inSpace, const char *name) {
  for (int n = 0; n < 12; ++n) {
    int64_t c[10];
    for (int k = 0; k < 10; ++k)
      c[k] = table[k][n];
    EXPECT_TRUE(inSpace(c)) << name << " node " << n;
    for (std::size_t j = 0; j < space.size(); ++j) {
      int64_t product = 0;
      for (int m = 0; m < 12; ++m) {
        const int x = kCubicStencil[m][0], y = kCubicStencil[m][1];
        const int weight = (x == 0 || x == 1) && (y == 0 || y == 1) ? 2 : 1;
        const int64_t residual = Evaluate(c, x, y) - (m == n ? denominator : 0);
        product += weight * space[j](x, y) * residual;
      }
      EXPECT_EQ(product, 0) << name << " node " << n << " function " << j;
    }
  }
}

TEST(PolarCubicFit, TablesAreTheLeastSquaresFitsWithOneValueOnThePole) {
  const auto mono = [](int a, int b) { return [a, b](int x, int y) { return Power(x, a) * Power(y, b); }; };
  // Next to a south pole (y = 0 on it): 1, y, y^2, y^3, xy, x^2 y, x y^2; no x, x^2, x^3.
  const Space south = {mono(0, 0), mono(0, 1), mono(0, 2), mono(0, 3), mono(1, 1), mono(2, 1), mono(1, 2)};
  CheckFit(
      gridrule::kCubicFitSouthPole, gridrule::kPolarCubicDenominator, south,
      [](const int64_t(&c)[10]) { return c[1] == 0 && c[3] == 0 && c[6] == 0; }, "south");
  // Next to a north pole (y = 1 on it): 1, y, y^2, y^3, x(1 - y), x^2(1 - y), x(1 - y)^2; at y = 1 the
  // terms of x sum to nothing, x^3 and x^2 y alike.
  const Space north = {mono(0, 0),
                       mono(0, 1),
                       mono(0, 2),
                       mono(0, 3),
                       [](int x, int y) { return int64_t{x} * (1 - y); },
                       [](int x, int y) { return int64_t{x} * x * (1 - y); },
                       [](int x, int y) { return int64_t{x} * (1 - y) * (1 - y); }};
  CheckFit(
      gridrule::kCubicFitNorthPole, gridrule::kPolarCubicDenominator, north,
      [](const int64_t(&c)[10]) {
        // x-terms x, xy, xy^2 with x(1-y)^2 = x - 2xy + xy^2 and x(1-y) = x - xy: the coefficients of
        // x, xy, xy^2 satisfy x + xy + xy^2 = 0; x^2 + x^2 y = 0; and no x^3.
        return c[1] + c[4] + c[8] == 0 && c[3] + c[7] == 0 && c[6] == 0;
      },
      "north");
  Space all;
  for (const auto &p : kPowers)
    all.push_back(mono(p[0], p[1]));
  CheckFit(
      kCubicFit, kCubicDenominator, all, [](const int64_t(&)[10]) { return true; }, "full");
}

} // namespace
