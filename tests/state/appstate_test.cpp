// SPDX-License-Identifier: MIT
#include "state/appstate.h"

#include "support/text.h"

#include <gtest/gtest.h>

namespace {

// Every member set to a value no start-up gives, so that initbool's resets, and what it leaves, show.
void MakeDirty(AppState &state) {
  // In the order lat1, lat2, lon1, lon2, dlat, dlon. The fractions are exact in binary, so
  // TouchesNothingElse can compare them bit for bit.
  state.GridArea = {-1.5, 2.5, -3.5, 4.5, 0.25, 0.5};
  state.nlat = 17;
  state.nlon = 19;
  state.GridValues.at(3, 5) = 7.25f;
  state.GridValid = true;
  state.PointList.pointCount = 2;
  state.PointList.texts = u"  name tail";
  // The bounds cut texts into [0, 6) and [6, 11); the leading spaces belong to the name and the
  // space before "tail" to the tail.
  state.PointList.bounds[2] = {0, 6, 11}; // name "  name", tail " tail"
  state.PointList.pointLat[2] = 1.5f;
  state.PointList.pointLon[2] = -2.5f;
  // The opposite of the other flags, because initbool sets this one to true; starting from true
  // would hide a missing reset.
  state.PointsValid = false;
  state.PointFileOpen = true;
  state.SomeOutside = true;
  state.NoneInside = true;
  state.OutputFileOpen = true;
  state.latDeg = 1;
  state.latMin = 2;
  state.latSec = 3;
  state.lonDeg = 4;
  state.lonMin = 5;
  state.lonSec = 6;
  // Kept by initbool although the two flags below are cleared, so after a reset these numbers are
  // stale and only the flags tell.
  state.latitude = 7;
  state.longitude = 8;
  state.LatitudeValid = true;
  state.LongitudeValid = true;
  state.gridFileName = u"g";
  state.pointFileName = u"p";
  state.outputFileName = u"o";
}

TEST(InitboolTest, ResetsTheWindowsPartsOfADirtyState) {
  const auto state = CreateAppState();
  MakeDirty(*state);
  initbool(*state);
  const struct {
    // The name is printed on failure, since the loop's check alone would not tell which of the six
    // components was wrong.
    const char *name;
    double value;
  } components[] = {{"latDeg", state->latDeg}, {"latMin", state->latMin}, {"latSec", state->latSec},
                    {"lonDeg", state->lonDeg}, {"lonMin", state->lonMin}, {"lonSec", state->lonSec}};
  for (const auto &c : components)
    EXPECT_EQ(Bits(c.value), Bits(0.0)) << c.name; // +0, not -0
  EXPECT_FALSE(state->GridValid);
  EXPECT_FALSE(state->LatitudeValid);
  EXPECT_FALSE(state->LongitudeValid);
  EXPECT_TRUE(state->PointsValid);
  EXPECT_FALSE(state->PointFileOpen);
  EXPECT_FALSE(state->OutputFileOpen);
}

// The counterpart of the test above: a reset added to initbool for any member compared here makes
// it fail, so the two lists have to change together.
TEST(InitboolTest, TouchesNothingElse) {
  const auto state = CreateAppState();
  MakeDirty(*state);
  initbool(*state);
  const GridAreaRecord &area = state->GridArea;
  EXPECT_EQ(Bits(area.lat1), Bits(-1.5));
  EXPECT_EQ(Bits(area.lat2), Bits(2.5));
  EXPECT_EQ(Bits(area.lon1), Bits(-3.5));
  EXPECT_EQ(Bits(area.lon2), Bits(4.5));
  EXPECT_EQ(Bits(area.dlat), Bits(0.25));
  EXPECT_EQ(Bits(area.dlon), Bits(0.5));
  EXPECT_EQ(state->nlat, 17);
  EXPECT_EQ(state->nlon, 19);
  EXPECT_EQ(Bits(state->GridValues.at(3, 5)), Bits(7.25f));
  EXPECT_EQ(state->PointList.pointCount, 2);
  // Read through pointName, while MakeDirty wrote texts and bounds, so this shows that both are
  // intact.
  EXPECT_EQ(Utf8(state->PointList.pointName[2]), "  name");
  EXPECT_EQ(Bits(state->PointList.pointLat[2]), Bits(1.5f));
  EXPECT_EQ(Bits(state->PointList.pointLon[2]), Bits(-2.5f));
  EXPECT_EQ(Utf8(state->PointList.pointTail[2]), " tail");
  EXPECT_TRUE(state->SomeOutside);
  EXPECT_TRUE(state->NoneInside);
  EXPECT_EQ(Bits(state->latitude), Bits(7.0));
  EXPECT_EQ(Bits(state->longitude), Bits(8.0));
  EXPECT_EQ(Utf8(state->gridFileName), "g");
  EXPECT_EQ(Utf8(state->pointFileName), "p");
  EXPECT_EQ(Utf8(state->outputFileName), "o");
}

} // namespace
