// SPDX-License-Identifier: MIT
// The cubic and biquadratic methods: the cubic's fit matrix derived again from the least-squares problem
// in exact rational arithmetic, cubic surfaces reproduced exactly, the response to a single node equal to
// the derived weights, the biquadratic against a step-by-step exact model of its arithmetic, and the
// fall-backs to bilinear.
#include "grid/methods.h"

#include "support/exact_numbers.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Exact rationals, small enough for a 10 x 10 system.
struct Rational {
  __int128 num = 0, den = 1;
  Rational(__int128 n = 0, __int128 d = 1) : num(n), den(d) { Normalize(); }
  void Normalize() {
    if (den < 0) {
      num = -num;
      den = -den;
    }
    __int128 a = num < 0 ? -num : num, b = den;
    while (b != 0) {
      const __int128 r = a % b;
      a = b;
      b = r;
    }
    if (a > 1) {
      num /= a;
      den /= a;
    }
  }
  friend Rational operator+(Rational a, Rational b) { return {a.num * b.den + b.num * a.den, a.den * b.den}; }
  friend Rational operator-(Rational a, Rational b) { return {a.num * b.den - b.num * a.den, a.den * b.den}; }
  friend Rational operator*(Rational a, Rational b) { return {a.num * b.num, a.den * b.den}; }
  friend Rational operator/(Rational a, Rational b) { return {a.num * b.den, a.den * b.num}; }
  friend bool operator==(Rational a, Rational b) { return a.num == b.num && a.den == b.den; }
  // Exactly as a long double (the tests keep numerators and denominators that fit).
  long double Value() const { return static_cast<long double>(num) / static_cast<long double>(den); }
};

constexpr int kTerms = 10, kNodes = 12;
constexpr int kPowers[kTerms][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1},
                                    {0, 2}, {3, 0}, {2, 1}, {1, 2}, {0, 3}};

Rational Power(Rational base, int exponent) {
  Rational result(1);
  for (int k = 0; k < exponent; ++k)
    result = result * base;
  return result;
}

// The fit matrix from its definition: the twelve nodes of the 4 x 4 block around the cell (offsets -1..2)
// without the corners, weight 2 inside the cell's own four nodes and 1 elsewhere; the weighted
// least-squares fit of the ten cubic terms solves (A' W A) c = A' W v, so c = (A' W A)^-1 A' W v.
std::array<std::array<Rational, kNodes>, kTerms>
DeriveCubicFit(std::array<std::array<int, 2>, kNodes> &stencil) {
  int count = 0;
  int weight[kNodes];
  for (int y = -1; y <= 2; ++y)
    for (int x = -1; x <= 2; ++x) {
      const bool corner = (x == -1 || x == 2) && (y == -1 || y == 2);
      if (corner)
        continue;
      stencil[count] = {x, y};
      weight[count] = (x == 0 || x == 1) && (y == 0 || y == 1) ? 2 : 1;
      ++count;
    }
  // Augmented system [A' W A | A' W], reduced by Gauss-Jordan elimination.
  Rational m[kTerms][kTerms + kNodes];
  for (int i = 0; i < kTerms; ++i) {
    for (int j = 0; j < kTerms; ++j)
      for (int n = 0; n < kNodes; ++n)
        m[i][j] = m[i][j] + Power(stencil[n][0], kPowers[i][0] + kPowers[j][0]) *
                                Power(stencil[n][1], kPowers[i][1] + kPowers[j][1]) * weight[n];
    for (int n = 0; n < kNodes; ++n)
      m[i][kTerms + n] =
          Power(stencil[n][0], kPowers[i][0]) * Power(stencil[n][1], kPowers[i][1]) * weight[n];
  }
  for (int c = 0; c < kTerms; ++c) {
    int pivot = c;
    while (m[pivot][c].num == 0)
      ++pivot;
    std::swap(m[c], m[pivot]);
    const Rational p = m[c][c];
    for (auto &entry : m[c])
      entry = entry / p;
    for (int r = 0; r < kTerms; ++r)
      if (r != c && m[r][c].num != 0) {
        const Rational f = m[r][c];
        for (int j = 0; j < kTerms + kNodes; ++j)
          m[r][j] = m[r][j] - f * m[c][j];
      }
  }
  std::array<std::array<Rational, kNodes>, kTerms> fit;
  for (int k = 0; k < kTerms; ++k)
    for (int n = 0; n < kNodes; ++n)
      fit[k][n] = m[k][kTerms + n];
  return fit;
}

TEST(CubicFit, TableIsTheExactLeastSquaresFit) {
  std::array<std::array<int, 2>, kNodes> stencil;
  const auto fit = DeriveCubicFit(stencil);
  for (int n = 0; n < kNodes; ++n) {
    EXPECT_EQ(stencil[n][0], kCubicStencil[n][0]) << "node " << n;
    EXPECT_EQ(stencil[n][1], kCubicStencil[n][1]) << "node " << n;
  }
  int64_t denominator = 1;
  for (int k = 0; k < kTerms; ++k)
    for (int n = 0; n < kNodes; ++n) {
      denominator = std::lcm(denominator, static_cast<int64_t>(fit[k][n].den));
      EXPECT_EQ(fit[k][n], Rational(kCubicFit[k][n], kCubicDenominator)) << "term " << k << " node " << n;
    }
  EXPECT_EQ(denominator, kCubicDenominator); // the smallest common denominator
}

// ---------------------------------------------------------------------------------------------------------
class MethodsTest : public ::testing::Test {
protected:
  // nlat x nlon nodes at whole degrees from (0, 0), so that grid positions equal the position's degrees.
  void Grid(int32_t rows, int32_t cols) {
    nlat = rows;
    nlon = cols;
    area = {0, static_cast<double>(rows - 1), 0, static_cast<double>(cols - 1), 1, 1};
    for (int32_t j = 1; j <= cols; ++j)
      for (int32_t i = 1; i <= rows; ++i)
        store->at(j, i) = 0;
  }
  float At(Method method, double lat, double lon) {
    return InterpolateMethod(method, *store, nlat, nlon, area, lat, lon);
  }
  float Bilinear(double lat, double lon) {
    return InterpolateGrid(*store, nlat, nlon, ToSingle(area.lat1), ToSingle(area.lat2), ToSingle(area.lon1),
                           ToSingle(area.lon2), ToSingle(lat), ToSingle(lon));
  }

  std::unique_ptr<GridStore> store = std::make_unique<GridStore>();
  int32_t nlat = 0, nlon = 0;
  GridAreaRecord area;
};

// A cubic p(s, t) in column and row position with small integer coefficients, as the fit's terms.
struct Cubic {
  int64_t c[kTerms];
  // 2^18 p at (s, t) = (a / 64, b / 64), exactly.
  __int128 Scaled(int64_t a, int64_t b) const {
    __int128 sum = 0;
    for (int k = 0; k < kTerms; ++k) {
      __int128 term = c[k];
      for (int e = 0; e < kPowers[k][0]; ++e)
        term *= a;
      for (int e = 0; e < kPowers[k][1]; ++e)
        term *= b;
      sum += term << (6 * (3 - kPowers[k][0] - kPowers[k][1]));
    }
    return sum;
  }
};

// Any cubic surface is its own least-squares cubic, so on a grid sampled from one the method gives the
// surface itself. With the nodes small integers and the position a multiple of 1/64, every step of the
// fixed order is exact in extended, so the result is the exact value p(s, t) rounded once to single:
// compared bit for bit.
TEST_F(MethodsTest, CubicReproducesCubicSurfacesExactly) {
  Grid(12, 13);
  std::mt19937 random(21);
  std::uniform_int_distribution<int> coefficient(-3, 3);
  for (int surface = 0; surface < 40; ++surface) {
    Cubic p;
    for (auto &c : p.c)
      c = coefficient(random);
    for (int32_t j = 1; j <= nlon; ++j)
      for (int32_t i = 1; i <= nlat; ++i)
        store->at(j, i) = static_cast<float>(p.Scaled(64 * (j - 1), 64 * (i - 1)) >> 18);
    // Positions whose cell's stencil fits: rows 1..nlat - 3 from 0 (a latitude line belongs to the cell
    // south of it), columns likewise (a longitude line to the cell east of it).
    std::uniform_int_distribution<int> row(65, 64 * (nlat - 2)), column(64, 64 * (nlon - 2) - 1);
    for (int point = 0; point < 100; ++point) {
      const int b = row(random), a = column(random);
      const float expected = static_cast<float>(std::ldexp(static_cast<long double>(p.Scaled(a, b)), -18));
      const float got = At(Method::Cubic, b / 64.0, a / 64.0);
      ASSERT_EQ(Bits(got), Bits(expected))
          << "surface " << surface << " at " << b << "/64, " << a << "/64: " << got << " " << expected;
    }
  }
}

// One node 240 and the rest 0: the value at a point is 240 times that node's weight there, which the
// derivation gives as an exact rational. This places the stencil: a shifted or mirrored stencil fails.
TEST_F(MethodsTest, CubicResponseToOneNodeIsItsDerivedWeight) {
  std::array<std::array<int, 2>, kNodes> stencil;
  const auto fit = DeriveCubicFit(stencil);
  Grid(8, 8);
  const int32_t spikeRow = 4, spikeColumn = 5; // from 1
  store->at(spikeColumn, spikeRow) = 240;
  std::mt19937 random(5);
  // y in (0, 1]: y = 1 is the latitude line north of the cell, which belongs to it; x in [0, 1): x = 0 is
  // the longitude line west of it. Every fourth point is on a line.
  std::uniform_int_distribution<int> sixtyFourths(0, 63);
  for (int32_t i0 = 1; i0 <= 4; ++i0)   // cells from 0 whose stencil fits (rows 1..4, then 2 more)
    for (int32_t j0 = 1; j0 <= 4; ++j0) // likewise for columns
      for (int point = 0; point < 8; ++point) {
        const int a = point % 4 == 1 ? 0 : sixtyFourths(random);
        const int b = point % 4 == 0 ? 64 : 1 + sixtyFourths(random) % 63;
        Rational weight;
        for (int n = 0; n < kNodes; ++n)
          if (i0 + stencil[n][1] + 1 == spikeRow && j0 + stencil[n][0] + 1 == spikeColumn)
            for (int k = 0; k < kTerms; ++k)
              weight = weight + fit[k][n] * Power(Rational(a, 64), kPowers[k][0]) *
                                    Power(Rational(b, 64), kPowers[k][1]);
        const float expected = static_cast<float>((weight * 240).Value());
        const float got = At(Method::Cubic, i0 + b / 64.0, j0 + a / 64.0);
        ASSERT_EQ(Bits(got), Bits(expected))
            << "cell " << i0 << " " << j0 << " at " << b << "/64 " << a << "/64: " << got << " " << expected;
      }
}

// ---------------------------------------------------------------------------------------------------------
// The biquadratic's arithmetic step by step in software: every sum, product and quotient formed exactly
// and rounded to extended, in the order the header states.
long double Signed(exact_model::Rounded r, bool negative) {
  EXPECT_FALSE(r.overflow);
  return negative ? -r.value : r.value;
}
long double Mul(long double x, long double y) {
  return Signed(exact_model::Multiply(std::fabs(x), std::fabs(y)), std::signbit(x) != std::signbit(y));
}
long double Div(long double x, long double y) {
  return Signed(exact_model::Divide(std::fabs(x), std::fabs(y)), std::signbit(x) != std::signbit(y));
}
long double Add(long double x, long double y) {
  bool negative = false;
  const exact_model::Rounded r = exact_model::Sum(x, y, negative);
  return Signed(r, negative);
}
long double Sub(long double x, long double y) {
  return Add(x, -y);
}

struct ModelResult {
  float value;
  long double u,
      v; // offsets from the centre node: the position's arithmetic, before the final rounding hides it
};

ModelResult ModelBiquadratic(const GridStore &store, int32_t nlat, int32_t nlon, const GridAreaRecord &area,
                             double lat, double lon) {
  const auto position = [](double v, double lo, double hi, int32_t n) {
    return Div(Mul(Sub(v, lo), n - 1), Sub(hi, lo));
  };
  const auto nearest = [](long double p, long double &offset) {
    const long double whole = std::floor(p); // an integer: exact
    offset = Sub(p, whole);
    if (offset >= 0.5L) {
      offset = Sub(offset, 1);
      return static_cast<int32_t>(whole) + 1;
    }
    return static_cast<int32_t>(whole);
  };
  const auto weights = [](long double z, long double w[3]) {
    w[0] = Div(Mul(z, Sub(z, 1)), 2);
    w[1] = Mul(Sub(1, z), Add(1, z));
    w[2] = Div(Mul(z, Add(z, 1)), 2);
  };
  long double u, v, wu[3], wv[3];
  const int32_t r = nearest(position(lat, area.lat1, area.lat2, nlat), v);
  const int32_t c = nearest(position(lon, area.lon1, area.lon2, nlon), u);
  EXPECT_TRUE(r >= 1 && r + 1 <= nlat - 1 && c >= 1 && c + 1 <= nlon - 1) << "the test picks inner points";
  weights(u, wu);
  weights(v, wv);
  long double row[3];
  for (int di = 0; di < 3; ++di) {
    row[di] = Mul(wu[0], store.at(c, r + di));
    row[di] = Add(row[di], Mul(wu[1], store.at(c + 1, r + di)));
    row[di] = Add(row[di], Mul(wu[2], store.at(c + 2, r + di)));
  }
  long double value = Mul(wv[0], row[0]);
  value = Add(value, Mul(wv[1], row[1]));
  value = Add(value, Mul(wv[2], row[2]));
  return {static_cast<float>(value), u, v};
}

// Random grids with random heights and bounds, random 64-bit positions whose stencil fits: the method's
// value equals the model's bit for bit, so do the offsets from the centre node (extended: they show a
// changed position formula that the rounding to single would mostly hide), and ExplainMethod's value
// equals InterpolateMethod's.
TEST_F(MethodsTest, BiquadraticMatchesTheExactModelBitForBit) {
  std::mt19937_64 random(2021);
  std::uniform_real_distribution<double> unit(0, 1);
  int points = 0;
  for (int grid = 0; grid < 40; ++grid) {
    nlat = 3 + static_cast<int32_t>(random() % 30);
    nlon = 3 + static_cast<int32_t>(random() % 30);
    const double lat1 = -60 + 100 * unit(random), lon1 = -170 + 300 * unit(random);
    const double dlat = 0.01 + unit(random), dlon = 0.01 + unit(random);
    area = {lat1, lat1 + (nlat - 1) * dlat, lon1, lon1 + (nlon - 1) * dlon, dlat, dlon};
    const float scale = static_cast<float>(std::ldexp(1.0, static_cast<int>(random() % 12) - 2));
    for (int32_t j = 1; j <= nlon; ++j)
      for (int32_t i = 1; i <= nlat; ++i)
        store->at(j, i) = static_cast<float>(scale * (2 * unit(random) - 1));
    for (int point = 0; point < 100; ++point, ++points) {
      // Inside the band where the nearest node has a node on each side: from half a spacing beyond the
      // second row to half a spacing before the last but one.
      const double lat = area.lat1 + dlat * (0.5 + (nlat - 2) * unit(random));
      const double lon = area.lon1 + dlon * (0.5 + (nlon - 2) * unit(random));
      MethodExplanation why;
      ASSERT_TRUE(ExplainMethod(Method::Biquadratic, *store, nlat, nlon, area, lat, lon, why));
      if (why.fallback != Fallback::None)
        continue; // a position at the band's very edge that rounds beyond it
      const ModelResult model = ModelBiquadratic(*store, nlat, nlon, area, lat, lon);
      const float got = At(Method::Biquadratic, lat, lon);
      ASSERT_EQ(Bits(got), Bits(model.value))
          << std::hexfloat << lat << " " << lon << ": " << got << " " << model.value;
      ASSERT_TRUE(SameBits(why.x, model.u)) << Hex(why.x) << " " << Hex(model.u);
      ASSERT_TRUE(SameBits(why.y, model.v)) << Hex(why.y) << " " << Hex(model.v);
      ASSERT_EQ(Bits(why.value), Bits(got));
    }
  }
  EXPECT_GT(points, 3900);
}

// At a node the biquadratic is the node's height; the cubic is not (the node weighs 31/40 there).
TEST_F(MethodsTest, BiquadraticPassesThroughNodes) {
  Grid(5, 5);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> height(-100, 100);
  for (int32_t j = 1; j <= 5; ++j)
    for (int32_t i = 1; i <= 5; ++i)
      store->at(j, i) = height(random);
  for (int32_t i = 2; i <= 4; ++i)
    for (int32_t j = 2; j <= 4; ++j)
      EXPECT_EQ(Bits(At(Method::Biquadratic, i - 1, j - 1)), Bits(store->at(j, i))) << i << " " << j;
}

// ---------------------------------------------------------------------------------------------------------
// Fall-backs: a 7 x 7 grid at whole degrees 0..6, heights curved in both directions, so that the value
// compared with the bilinear rule's own says which rule ran.
TEST_F(MethodsTest, FallbacksAtEdgesAndNoData) {
  Grid(7, 7);
  const auto plane = [&] {
    for (int32_t j = 1; j <= 7; ++j)
      for (int32_t i = 1; i <= 7; ++i)
        store->at(j, i) = static_cast<float>(10 * j + i + i * i * j) + 0.125f * static_cast<float>(j * j * j);
  };
  const float justAbove = std::nextafter(LowestNodeHeight, 0.0f);
  const struct {
    const char *name;
    Method method;
    double lat, lon;
    int32_t noDataRow, noDataColumn; // 0: none
    float noDataHeight;
    Fallback fallback;
  } cases[] = {
      {"cubic inside", Method::Cubic, 2.5, 3.25, 0, 0, 0, Fallback::None},
      {"cubic first cell south", Method::Cubic, 0.5, 3.5, 0, 0, 0, Fallback::Edge},
      {"cubic on the second row: the cell south of it", Method::Cubic, 1.0, 3.5, 0, 0, 0, Fallback::Edge},
      {"cubic just north of the second row", Method::Cubic, 1.001, 3.5, 0, 0, 0, Fallback::None},
      {"cubic last cell north", Method::Cubic, 5.5, 3.5, 0, 0, 0, Fallback::Edge},
      {"cubic last fitting cell", Method::Cubic, 4.999, 4.999, 0, 0, 0, Fallback::None},
      {"cubic on its north line", Method::Cubic, 5.0, 3.5, 0, 0, 0, Fallback::None},
      {"cubic on the north bound", Method::Cubic, 6.0, 3.5, 0, 0, 0, Fallback::Edge},
      {"cubic on the second column", Method::Cubic, 3.5, 1.0, 0, 0, 0, Fallback::None},
      {"cubic on the second column from the east", Method::Cubic, 3.5, 5.0, 0, 0, 0, Fallback::Edge},
      {"cubic west", Method::Cubic, 3.5, 0.99, 0, 0, 0, Fallback::Edge},
      {"cubic east bound", Method::Cubic, 3.5, 6.0, 0, 0, 0, Fallback::Edge},
      {"cubic north-east corner", Method::Cubic, 6.0, 6.0, 0, 0, 0, Fallback::Edge},
      {"cubic no data in stencil", Method::Cubic, 2.5, 2.5, 5, 3, -9e8f, Fallback::NoData},
      {"cubic no data far below", Method::Cubic, 2.5, 2.5, 3, 2, -9e9f, Fallback::NoData},
      {"cubic just above the limit", Method::Cubic, 2.5, 2.5, 5, 3, justAbove, Fallback::None},
      {"cubic no data on a left-out corner", Method::Cubic, 2.5, 2.5, 5, 5, -9e9f, Fallback::None},
      {"biquadratic inside", Method::Biquadratic, 2.5, 3.25, 0, 0, 0, Fallback::None},
      {"biquadratic nearest row 1", Method::Biquadratic, 0.49, 3.0, 0, 0, 0, Fallback::Edge},
      {"biquadratic halfway goes north", Method::Biquadratic, 0.5, 3.0, 0, 0, 0, Fallback::None},
      {"biquadratic nearest last column", Method::Biquadratic, 3.0, 5.5, 0, 0, 0, Fallback::Edge},
      {"biquadratic just before it", Method::Biquadratic, 3.0, 5.4999, 0, 0, 0, Fallback::None},
      {"biquadratic no data", Method::Biquadratic, 3.2, 3.2, 5, 5, -9e8f, Fallback::NoData},
      {"biquadratic no data beside", Method::Biquadratic, 3.2, 3.2, 5, 6, -9e8f, Fallback::None},
  };
  for (const auto &c : cases) {
    plane();
    if (c.noDataRow != 0)
      store->at(c.noDataColumn, c.noDataRow) = c.noDataHeight;
    MethodExplanation why;
    ASSERT_TRUE(ExplainMethod(c.method, *store, nlat, nlon, area, c.lat, c.lon, why)) << c.name;
    EXPECT_EQ(why.fallback, c.fallback) << c.name;
    EXPECT_EQ(why.count, c.fallback == Fallback::None ? (c.method == Method::Cubic ? 12 : 9) : 0) << c.name;
    const float got = At(c.method, c.lat, c.lon);
    EXPECT_EQ(Bits(why.value), Bits(got)) << c.name;
    if (c.fallback != Fallback::None)
      EXPECT_EQ(Bits(got), Bits(Bilinear(c.lat, c.lon))) << c.name;
    else
      EXPECT_NE(Bits(got), Bits(Bilinear(c.lat, c.lon))) << c.name << " (the bilinear value)";
  }
}

// Infinite nodes (a node text such as 1e9999 loads as an infinity). Under cubic and biquadratic a point
// with an infinite node around it, or an infinite fall-back value, is "Invalid floating point operation",
// from InterpolateMethod and ExplainMethod alike, so no step shows or writes an infinite height; bilinear
// keeps the window's rule (an infinite value where the node weighs, a failure where it weighs 0).
TEST_F(MethodsTest, InfiniteNodesFailUnderTheOtherMethods) {
  Grid(7, 7);
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char *name;
    Method method;
    double lat, lon;
    int32_t row, column; // the infinite node, from 1
    float height;
    bool fails;
  } cases[] = {
      {"cubic, in the cell", Method::Cubic, 2.5, 2.5, 3, 3, inf, true},
      {"cubic, minus infinity in the stencil", Method::Cubic, 2.5, 2.5, 2, 3, -inf, true},
      {"cubic, a left-out corner of the stencil", Method::Cubic, 2.5, 2.5, 2, 2, inf, true},
      {"cubic, beyond the 4 x 4 block", Method::Cubic, 2.5, 2.5, 6, 3, inf, false},
      {"cubic, the north line of the cell, zero weight for bilinear", Method::Cubic, 3.0, 2.5, 5, 3, inf,
       true},
      {"cubic, falling back at the edge onto it", Method::Cubic, 0.5, 0.5, 1, 1, inf, true},
      {"cubic, falling back at the edge, beside it", Method::Cubic, 0.5, 0.5, 3, 3, inf, false},
      {"cubic, no data and infinity", Method::Cubic, 2.5, 2.5, 4, 4, inf, true},
      {"biquadratic, in its 3 x 3", Method::Biquadratic, 3.2, 3.2, 5, 5, inf, true},
      {"biquadratic, beyond it", Method::Biquadratic, 3.2, 3.2, 6, 5, inf, false},
  };
  for (const auto &c : cases) {
    Grid(7, 7);
    for (int32_t j = 1; j <= 7; ++j)
      for (int32_t i = 1; i <= 7; ++i)
        store->at(j, i) = static_cast<float>(i * j);
    if (std::string_view(c.name).find("no data") != std::string_view::npos)
      store->at(3, 3) = -1e30f;
    store->at(c.column, c.row) = c.height;
    MethodExplanation why;
    if (c.fails) {
      EXPECT_THROW(At(c.method, c.lat, c.lon), Failure) << c.name;
      EXPECT_THROW(ExplainMethod(c.method, *store, nlat, nlon, area, c.lat, c.lon, why), Failure) << c.name;
      try {
        At(c.method, c.lat, c.lon);
      } catch (const Failure &failure) {
        EXPECT_EQ(failure.what(), kInvalidOperationMessage) << c.name;
      }
    } else {
      const float got = At(c.method, c.lat, c.lon);
      EXPECT_TRUE(std::isfinite(got)) << c.name;
      ASSERT_TRUE(ExplainMethod(c.method, *store, nlat, nlon, area, c.lat, c.lon, why)) << c.name;
      EXPECT_EQ(Bits(why.value), Bits(got)) << c.name;
    }
  }
  // Bilinear as the window has it: +Inf where the node weighs, a failure where it weighs 0.
  Grid(7, 7);
  store->at(3, 3) = inf;
  EXPECT_EQ(At(Method::Bilinear, 2.5, 2.5), inf);
  EXPECT_THROW(At(Method::Bilinear, 1.0, 2.5), Failure);
}

// Outside stays outside under every method, decided on the single-precision position as bilinear decides
// it; bilinear through InterpolateMethod is InterpolateGrid.
TEST_F(MethodsTest, OutsideAndBilinear) {
  Grid(7, 7);
  const double up = std::nextafter(6.0, 7.0), down = std::nextafter(0.0, -1.0);
  for (Method method : {Method::Bilinear, Method::Cubic, Method::Biquadratic}) {
    EXPECT_EQ(At(method, 7, 3), OutsideValue) << MethodName(method);
    EXPECT_EQ(At(method, 3, -0.001), OutsideValue) << MethodName(method);
    // 64-bit positions just beyond a bound that are on it in single precision: inside, bilinear's value.
    EXPECT_EQ(Bits(At(method, up, 3)), Bits(Bilinear(6, 3))) << MethodName(method);
    EXPECT_EQ(Bits(At(method, 3, down)), Bits(Bilinear(3, 0))) << MethodName(method);
    MethodExplanation why;
    EXPECT_FALSE(ExplainMethod(method, *store, nlat, nlon, area, 3, 6.001, why)) << MethodName(method);
    EXPECT_THROW(At(method, NAN, 3), Failure) << MethodName(method);
  }
}

TEST(MethodNames, NamesRoundTripAndOthersAreRefused) {
  for (Method method : {Method::Bilinear, Method::Cubic, Method::Biquadratic})
    EXPECT_EQ(MethodNamed(MethodName(method)), method);
  for (const char *name : {"", "Cubic", "cubic ", "bicubic", "linear", "bilinear\n"})
    EXPECT_FALSE(MethodNamed(name).has_value()) << name;
}

} // namespace
