// SPDX-License-Identifier: MIT
#include "grid/interpolate.h"

#include "base/failure.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

class InterpolateTest : public ::testing::Test {
protected:
  // A grid of nlat x nlon nodes whose height is 10 x column + row, unless set otherwise.
  void Fill(int32_t rows, int32_t cols) {
    nlat = rows;
    nlon = cols;
    for (int32_t j = 1; j <= cols; ++j)
      for (int32_t i = 1; i <= rows; ++i)
        store->at(j, i) = static_cast<float>(10 * j + i);
  }
  float At(float lat, float lon) {
    return InterpolateGrid(*store, nlat, nlon, lat1, lat2, lon1, lon2, lat, lon);
  }

  std::unique_ptr<GridStore> store = std::make_unique<GridStore>();
  int32_t nlat = 0, nlon = 0;
  float lat1 = 10, lat2 = 11, lon1 = 120, lon2 = 121;
};

TEST_F(InterpolateTest, OutsideValueIsMinusNineBillionRoundedToSingle) {
  EXPECT_EQ(OutsideValue, -8999999488.0f);
  EXPECT_EQ(Bits(OutsideValue), Bits(static_cast<float>(-9000000000.0)));
}

TEST_F(InterpolateTest, CornersNodesAndMidCell) {
  Fill(3, 5); // rows at 10, 10.5, 11; columns at 120, 120.25, ..., 121
  const struct {
    const char *name;
    float lat, lon, expected;
  } cases[] = {
      {"south-west corner", 10, 120, 11},       {"north-east corner", 11, 121, 53},
      {"south-east corner", 10, 121, 51},       {"north-west corner", 11, 120, 13},
      {"inner node", 10.5f, 120.5f, 32},        {"mid-cell mean", 10.25f, 120.125f, 16.5f},
      {"on the north bound", 11, 120.125f, 18}, {"on the east bound", 10.25f, 121, 51.5f},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Bits(At(c.lat, c.lon)), Bits(c.expected)) << c.name << ": " << At(c.lat, c.lon);
}

TEST_F(InterpolateTest, JustOutsideEachBoundIsOutside) {
  Fill(2, 2);
  const float up = std::nextafter(lat2, 100.0f), down = std::nextafter(lat1, -100.0f);
  const float east = std::nextafter(lon2, 400.0f), west = std::nextafter(lon1, -400.0f);
  EXPECT_EQ(At(up, 120.5f), OutsideValue);
  EXPECT_EQ(At(down, 120.5f), OutsideValue);
  EXPECT_EQ(At(10.5f, east), OutsideValue);
  EXPECT_EQ(At(10.5f, west), OutsideValue);
  EXPECT_EQ(At(INFINITY, 120.5f), OutsideValue);
}

TEST_F(InterpolateTest, SingleNodeOnNorthEastIsProductOfFractions) {
  // Heights 0, 0, 0, 1 with only the north-east node 1: the value is (h - 1)(m - 1) everywhere.
  Fill(2, 2);
  store->at(1, 1) = 0;
  store->at(1, 2) = 0;
  store->at(2, 1) = 0;
  store->at(2, 2) = 1;
  for (float lat : {10.0f, 10.1f, 10.375f, 10.9f, 11.0f})
    for (float lon : {120.0f, 120.3f, 120.5f, 120.99f, 121.0f}) {
      const long double h = static_cast<float>((static_cast<long double>(lat) - lat1) / (lat2 - lat1) + 1);
      const long double m = static_cast<float>((static_cast<long double>(lon) - lon1) / (lon2 - lon1) + 1);
      const long double fh = h == 2 ? 0 : h - 1, fm = m == 2 ? 0 : m - 1;
      // On the north or east bound the indices collapse and the fraction of that bound is 0; the node
      // read is then the north or east one, which gives the same product.
      long double expected = (h == 2 ? 1 : fh) * (m == 2 ? 1 : fm);
      EXPECT_EQ(Bits(At(lat, lon)), Bits(static_cast<float>(expected))) << lat << " " << lon;
    }
}

TEST_F(InterpolateTest, SingleRowOrColumnUsesOnlyThatLine) {
  Fill(1, 3);
  EXPECT_EQ(At(10.5f, 120.25f), 16.0f); // halfway between columns 1 and 2 of row 1: 11 and 21
  Fill(3, 1);
  EXPECT_EQ(At(10.25f, 120.5f), 11.5f); // rows 1 and 2 of column 1: 11 and 12
}

TEST_F(InterpolateTest, BoundsEqualInSinglePrecisionOnThePointAreInvalid) {
  Fill(2, 2);
  lat2 = lat1;
  try {
    At(lat1, 120.5f);
    FAIL() << "no failure";
  } catch (const Failure &failure) {
    EXPECT_STREQ(failure.what(), "Invalid floating point operation");
  }
}

TEST_F(InterpolateTest, InfiniteNodeWithZeroWeightIsInvalid) {
  Fill(2, 2);
  store->at(2, 2) = INFINITY;
  EXPECT_EQ(At(10.5f, 120.5f), INFINITY); // every weight nonzero
  EXPECT_THROW(At(10, 120), Failure);     // 0 x inf in the blend
  EXPECT_THROW(At(11, 121), Failure);     // the collapsed corner reads the node with weights 0 too
}

// The cell behind the value: nodes after the clamps, fractions untouched by them.
TEST_F(InterpolateTest, ExplainGridNamesTheCellBehindTheValue) {
  Fill(3, 5); // rows at 10, 10.5, 11; columns at 120, 120.25, ..., 121; height 10 x column + row
  const struct {
    const char *name;
    float lat, lon;
    int32_t row, column, row2, column2;
    float fh, fm;
  } cases[] = {
      {"inside", 10.75f, 120.375f, 2, 2, 3, 3, 0.5f, 0.5f}, {"south-west corner", 10, 120, 1, 1, 2, 2, 0, 0},
      {"north bound", 11, 120.125f, 3, 1, 3, 2, 0, 0.5f},   {"east bound", 10.25f, 121, 1, 5, 2, 5, 0.5f, 0},
      {"north-east corner", 11, 121, 3, 5, 3, 5, 0, 0},
  };
  for (const auto &c : cases) {
    GridCell cell;
    ASSERT_TRUE(ExplainGrid(*store, nlat, nlon, lat1, lat2, lon1, lon2, c.lat, c.lon, cell)) << c.name;
    EXPECT_EQ(cell.row, c.row) << c.name;
    EXPECT_EQ(cell.column, c.column) << c.name;
    EXPECT_EQ(cell.row2, c.row2) << c.name;
    EXPECT_EQ(cell.column2, c.column2) << c.name;
    EXPECT_EQ(Bits(cell.fh), Bits(c.fh)) << c.name;
    EXPECT_EQ(Bits(cell.fm), Bits(c.fm)) << c.name;
    EXPECT_EQ(cell.sw, store->at(c.column, c.row)) << c.name;
    EXPECT_EQ(cell.se, store->at(c.column2, c.row)) << c.name;
    EXPECT_EQ(cell.nw, store->at(c.column, c.row2)) << c.name;
    EXPECT_EQ(cell.ne, store->at(c.column2, c.row2)) << c.name;
    EXPECT_EQ(Bits(cell.value), Bits(At(c.lat, c.lon))) << c.name;
  }
  GridCell cell;
  EXPECT_FALSE(
      ExplainGrid(*store, nlat, nlon, lat1, lat2, lon1, lon2, std::nextafter(lat2, 100.0f), 120.5f, cell));
}

// For random grids and positions, the cell rebuilds InterpolateGrid's value bit for bit with the blend
// written out, and ExplainGrid's value is InterpolateGrid's.
TEST_F(InterpolateTest, ExplainGridRebuildsTheValueBitForBit) {
  std::mt19937 rng(15);
  for (int grid = 0; grid < 20; ++grid) {
    const int32_t rows = 1 + static_cast<int32_t>(rng() % 40), cols = 1 + static_cast<int32_t>(rng() % 40);
    Fill(rows, cols);
    std::uniform_real_distribution<float> height(-120, 120);
    for (int32_t j = 1; j <= cols; ++j)
      for (int32_t i = 1; i <= rows; ++i)
        store->at(j, i) = height(rng);
    lat1 = std::uniform_real_distribution<float>(-89, 0)(rng);
    lat2 = lat1 + std::uniform_real_distribution<float>(0.01f, 80)(rng);
    lon1 = std::uniform_real_distribution<float>(-179, 100)(rng);
    lon2 = lon1 + std::uniform_real_distribution<float>(0.01f, 200)(rng);
    std::uniform_real_distribution<float> lat(lat1, lat2), lon(lon1, lon2);
    for (int k = 0; k < 2000; ++k) {
      const float a = k % 10 == 0 ? lat2 : lat(rng), b = k % 7 == 0 ? lon2 : lon(rng);
      GridCell cell;
      ASSERT_TRUE(ExplainGrid(*store, nlat, nlon, lat1, lat2, lon1, lon2, a, b, cell));
      const long double fh = cell.fh, fm = cell.fm;
      long double sum = (1 - fm) * (1 - fh) * cell.sw;
      sum += (1 - fm) * fh * cell.nw;
      sum += (1 - fh) * fm * cell.se;
      sum += fm * fh * cell.ne;
      const float expected = At(a, b);
      ASSERT_EQ(Bits(static_cast<float>(sum)), Bits(expected)) << a << " " << b;
      ASSERT_EQ(Bits(cell.value), Bits(expected)) << a << " " << b;
    }
  }
}

} // namespace
