#include "grid/interpolate.h"

#include "base/failure.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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

} // namespace
