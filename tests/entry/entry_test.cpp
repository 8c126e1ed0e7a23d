// SPDX-License-Identifier: MIT
#include "entry/entry.h"

#include "state/command.h"
#include "support/fake_window.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the handlers as a window would, by putting text into a field of a fake window and running
// the change handler. Results are read from the state and from what the window was told to show.
class EntryTest : public ::testing::Test {
protected:
  // The member initialisers have run before this body, so state already exists although it is
  // declared further down.
  EntryTest() { initbool(*state); }

  // A loaded grid of 2 x 2 nodes between the given bounds: south row sw, se; north row nw, ne.
  void UseGrid(double lat1, double lat2, double lon1, double lon2, float sw, float se, float nw, float ne) {
    // The last two values are the spacings. They equal the full extent, so the four nodes bound a
    // single cell.
    state->GridArea = {lat1, lat2, lon1, lon2, lat2 - lat1, lon2 - lon1};
    state->nlat = 2;
    state->nlon = 2;
    // Indices start at 1. The first runs from west to east and the second from south to north, so
    // (2, 1) is the south-east node.
    state->GridValues.at(1, 1) = sw;
    state->GridValues.at(2, 1) = se;
    state->GridValues.at(1, 2) = nw;
    state->GridValues.at(2, 2) = ne;
    state->GridValid = true;
  }

  // Types text into a field; returns false when the handler was abandoned with an error box.
  bool Type(EditId field, std::u16string text) {
    // The text has to be in the field before the handler runs, because the handler reads it from
    // the window.
    window.fields[field] = std::move(text);
    return RunCommand(window, [&] { EditChange(*state, window, field); });
  }
  // The handler runs after each field, so intermediate positions mix new fields with old ones. The
  // function returns void because the ASSERT macros need it; a failure leaves only this helper,
  // not the calling test.
  void TypeAll(const char16_t *latDeg, const char16_t *latMin, const char16_t *latSec, const char16_t *lonDeg,
               const char16_t *lonMin, const char16_t *lonSec) {
    ASSERT_TRUE(Type(EditId::Edit1, latDeg));
    ASSERT_TRUE(Type(EditId::Edit3, latMin));
    ASSERT_TRUE(Type(EditId::Edit5, latSec));
    ASSERT_TRUE(Type(EditId::Edit2, lonDeg));
    ASSERT_TRUE(Type(EditId::Edit4, lonMin));
    ASSERT_TRUE(Type(EditId::Edit6, lonSec));
  }
  // The fallback text tells a label that was never set from one that was set to something empty.
  std::string Label15() const { return Utf8(window.Label(LabelId::Label15).value_or(u"<unset>")); }
  std::string LastError() const { return window.errors.empty() ? "<none>" : Utf8(window.errors.back()); }

  std::unique_ptr<AppState> state = CreateAppState();
  FakeWindow window;
};

// The same 36 goes into each field in turn: 36 degrees, 36 / 60 = 0.6 or 36 / 3600 = 0.01. The
// other coordinate must stay at zero and not become valid.
TEST_F(EntryTest, EachFieldAloneMovesItsComponentAndItsCoordinate) {
  // 36 typed into one field of a fresh state, through the handler a window connects the field to.
  const struct {
    EditId field;
    double AppState::*component;
    bool latitude; // which coordinate moves
    double value;  // its decimal degrees
  } cases[] = {
      {EditId::Edit1, &AppState::latDeg, true, 36},   {EditId::Edit2, &AppState::lonDeg, false, 36},
      {EditId::Edit3, &AppState::latMin, true, 0.6},  {EditId::Edit4, &AppState::lonMin, false, 0.6},
      {EditId::Edit5, &AppState::latSec, true, 0.01}, {EditId::Edit6, &AppState::lonSec, false, 0.01},
  };
  double AppState::*const components[] = {&AppState::latDeg, &AppState::latMin, &AppState::latSec,
                                          &AppState::lonDeg, &AppState::lonMin, &AppState::lonSec};
  for (const auto &c : cases) {
    SCOPED_TRACE("Edit" + std::to_string(static_cast<int>(c.field)));
    // A new state for each case, so that no component typed earlier can hide a handler that writes
    // to the wrong one.
    const auto fresh = CreateAppState();
    initbool(*fresh);
    FakeWindow quiet;
    quiet.fields[c.field] = u"36";
    ASSERT_TRUE(RunCommand(quiet, [&] { ChangeHandler(c.field)(*fresh, quiet); }));
    for (double AppState::*component : components)
      EXPECT_EQ(Bits((*fresh).*component), Bits(component == c.component ? 36.0 : 0.0));
    EXPECT_EQ(Bits(c.latitude ? fresh->latitude : fresh->longitude), Bits(c.value));
    EXPECT_EQ(Bits(c.latitude ? fresh->longitude : fresh->latitude), Bits(0.0));
    EXPECT_EQ(fresh->LatitudeValid, c.latitude);
    EXPECT_EQ(fresh->LongitudeValid, !c.latitude);
  }
}

TEST_F(EntryTest, DegreesMinutesSecondsGiveDecimalDegreesAndTheLiveHeight) {
  // The typed position, 14.5 N 121 E, is the middle of this cell, so all four nodes weigh the
  // same: (10 + 20 + 30 + 41) / 4 = 25.25.
  UseGrid(14, 15, 120, 122, 10, 20, 30, 41);
  TypeAll(u"14", u"30", u"0", u"121", u"0", u"0");
  EXPECT_EQ(Bits(state->latitude), Bits(14.5));
  EXPECT_EQ(Bits(state->longitude), Bits(121.0));
  EXPECT_TRUE(state->LatitudeValid && state->LongitudeValid);
  EXPECT_EQ(Label15(), "    25.250"); // the mean of the four nodes
}

TEST_F(EntryTest, TwoByTwoGridMidCellShowsTwoAndAHalf) {
  UseGrid(10, 11, 120, 121, 1, 2, 3, 4);
  TypeAll(u"10", u"30", u"0", u"120", u"30", u"0");
  EXPECT_EQ(Label15(), "     2.500");
}

// The sign of the degrees does not carry over to the minutes: -10 and 30 give -10 + 30 / 60 =
// -9.5, not -10.5. Signed minutes and seconds are added as they are: 0 - 0.5 - 0.5 = -1.
TEST_F(EntryTest, ConversionAddsMinutesAndSecondsWhateverTheSign) {
  const struct {
    const char16_t *deg, *min, *sec;
    double expected;
  } cases[] = {
      {u"14.5", u"", u"", 14.5},
      {u"-10", u"30", u"", -9.5},
      {u"0", u"-30", u"-1800", -1.0},
      // Extended intermediates: 1 + 2^53 + 1 is exact there; double arithmetic would give 2^53.
      {u"9007199254740992", u"60", u"3600", 9007199254740994.0},
      // Minutes over 60 and latitudes over 90 are not refused.
      {u"95", u"75", u"", 96.25},
  };
  for (const auto &c : cases) {
    // All three fields are typed in every case, empty ones too, so nothing is left from the case
    // before.
    ASSERT_TRUE(Type(EditId::Edit1, c.deg));
    ASSERT_TRUE(Type(EditId::Edit3, c.min));
    ASSERT_TRUE(Type(EditId::Edit5, c.sec));
    EXPECT_EQ(Bits(state->latitude), Bits(c.expected)) << Utf8(c.deg);
  }
}

// The order of the cases matters, since a text that does not parse leaves latitude and label as
// the previous case set them. With zero minutes the position lies on the south bound, midway
// between its nodes: (10 + 20) / 2 = 15.
TEST_F(EntryTest, BlankTextCountsAsZeroButTwoSpacesDoNotParse) {
  UseGrid(14, 15, 120, 122, 10, 20, 30, 41);
  TypeAll(u"14", u"30", u"0", u"121", u"0", u"0");
  const struct {
    const char16_t *text;
    bool valid;
    double latitude;
    const char *label;
  } cases[] = {
      {u"", true, 14, "    15.000"},      // cleared minutes: 0, the display stays alive
      {u"30", true, 14.5, "    25.250"},  //
      {u" ", true, 14, "    15.000"},     // one space: 0
      {u"30", true, 14.5, "    25.250"},  //
      {u"  ", false, 14.5, "    25.250"}, // two spaces do not parse: frozen
      {u"\t7", true, 14, "    15.000"},   // led by a control character: 0
      {u"14,5", false, 14, "    15.000"}, // no decimal comma
  };
  for (const auto &c : cases) {
    // True even for text that does not parse: such text clears the valid flag but raises no error
    // box.
    ASSERT_TRUE(Type(EditId::Edit3, c.text));
    EXPECT_EQ(state->LatitudeValid, c.valid) << "'" << Utf8(c.text) << "'";
    EXPECT_EQ(state->latitude, c.latitude) << "'" << Utf8(c.text) << "'";
    EXPECT_EQ(Label15(), c.label) << "'" << Utf8(c.text) << "'";
  }
}

// Text that fails to parse still changes the stored component, unseen until another field triggers
// a recomputation. The value is what was gathered before the bad character: -14.5x leaves 145,
// with neither sign nor decimal point applied.
TEST_F(EntryTest, FailedParseLeavesItsPartialValueForTheNextRecomputation) {
  const struct {
    const char16_t *degrees;
    double kept;
  } cases[] = {{u"12x", 12}, {u"-14.5x", 145}, {u"14,5", 14}};
  for (const auto &c : cases) {
    // Brings the latitude back to a valid 1, so the check that it was not recomputed has a known
    // value.
    ASSERT_TRUE(Type(EditId::Edit1, u"1"));
    ASSERT_TRUE(Type(EditId::Edit1, c.degrees));
    EXPECT_FALSE(state->LatitudeValid) << Utf8(c.degrees);
    EXPECT_EQ(state->latitude, 1) << Utf8(c.degrees); // not recomputed
    // Typing zero minutes recomputes the latitude from the degrees left behind by the failed text.
    ASSERT_TRUE(Type(EditId::Edit3, u"0"));
    EXPECT_TRUE(state->LatitudeValid) << Utf8(c.degrees);
    EXPECT_EQ(state->latitude, c.kept) << Utf8(c.degrees);
  }
}

TEST_F(EntryTest, NothingIsShownWithoutGridOrWithoutBothCoordinates) {
  TypeAll(u"10", u"30", u"0", u"120", u"30", u"0");
  EXPECT_TRUE(window.setLog.empty()); // no grid
  UseGrid(10, 11, 120, 121, 1, 2, 3, 4);
  // Cleared by hand, because the fields typed above have already made the longitude valid.
  state->LongitudeValid = false;
  ASSERT_TRUE(Type(EditId::Edit1, u"10"));
  EXPECT_TRUE(window.setLog.empty()); // longitude not yet valid
  // Typing the degrees makes the longitude valid again. The minutes typed earlier still count, so
  // the position is 10.5, 120.5.
  ASSERT_TRUE(Type(EditId::Edit2, u"120"));
  EXPECT_EQ(Label15(), "     2.500");
}

TEST_F(EntryTest, PositionOutsideTheGridOrInfiniteShowsPointOutsideGrid) {
  UseGrid(10, 11, 120, 121, 1, 2, 3, 4);
  // Near 11 single precision has steps of about 9.5e-7 degrees. 0.01 seconds is 2.8e-6 and stays
  // beyond the bound, while the 0.001 typed next is 2.8e-7, under half a step, and rounds back to
  // 11.
  TypeAll(u"11", u"0", u"0.01", u"120", u"", u"");
  EXPECT_EQ(Label15(), "point outside grid");
  ASSERT_TRUE(Type(EditId::Edit5, u"0.001"));  // rounded to single, this lands on the north bound,
  EXPECT_EQ(Label15(), "     3.000");          // which is inside
  ASSERT_TRUE(Type(EditId::Edit2, u"0e5120")); // an exponent of 5120 gives +inf, no failure
  EXPECT_TRUE(std::isinf(state->longitude));
  EXPECT_EQ(Label15(), "point outside grid");
  // A height below -8e9 inside the area reads as outside too.
  UseGrid(10, 11, 120, 121, -8.5e9f, 0, 0, 0);
  TypeAll(u"10", u"", u"", u"120", u"", u"");
  EXPECT_EQ(Label15(), "point outside grid");
  // Single precision has steps of 512 at this size, so the stored value is -7900000256, as the
  // label shows.
  state->GridValues.at(1, 1) = -7.9e9f;
  // Changing a node runs no handler, so a field is typed again to refresh the label.
  ASSERT_TRUE(Type(EditId::Edit2, u"120"));
  EXPECT_EQ(Label15(), "-7900000256.000");
}

// 1e400 is too large for a double but not for the extended format, so it overflows on being
// stored. Component, coordinate and label must all stay as they were, with or without a grid.
TEST_F(EntryTest, ComponentBeyondDoubleRangeOverflowsAtOnceAndKeepsTheOldValue) {
  for (bool grid : {false, true}) {
    if (grid)
      UseGrid(10, 11, 120, 121, 1, 2, 3, 4);
    TypeAll(u"10", u"30", u"0", u"120", u"30", u"0");
    // Emptied so that the error read below can only come from the text typed next.
    window.errors.clear();
    const auto before = window.setLog.size();
    EXPECT_FALSE(Type(EditId::Edit3, u"1e400"));
    EXPECT_EQ(LastError(), "Floating point overflow.");
    EXPECT_EQ(state->latMin, 30);
    EXPECT_EQ(state->latitude, 10.5);
    EXPECT_EQ(window.setLog.size(), before); // Label15 untouched
  }
}

// The largest single is about 3.4e38, so 1e39 fits the stored double but not the value handed to
// the interpolation, which takes place only with a grid and both coordinates valid.
TEST_F(EntryTest, PositionBeyondSingleRangeOverflowsOnlyWhenInterpolating) {
  EXPECT_TRUE(Type(EditId::Edit1, u"1e39")); // no grid: a double holds it
  EXPECT_TRUE(Type(EditId::Edit2, u"120"));
  EXPECT_EQ(state->latitude, state->latDeg);

  UseGrid(10, 11, 120, 121, 1, 2, 3, 4);
  TypeAll(u"10", u"30", u"0", u"120", u"30", u"0");
  EXPECT_FALSE(Type(EditId::Edit1, u"1e39"));
  EXPECT_EQ(LastError(), "Floating point overflow.");
  EXPECT_EQ(Label15(), "     2.500");
  EXPECT_EQ(state->latitude, state->latDeg); // stored before the rounding for the interpolation failed
}

// 1e5120 exceeds even the extended format and becomes infinity without an error. The sum fails
// only when an infinity of the other sign joins it, since their difference has no value.
TEST_F(EntryTest, OppositeInfinitiesInOneCoordinateAreAnInvalidOperation) {
  UseGrid(10, 11, 120, 121, 1, 2, 3, 4);
  TypeAll(u"1e5120", u"", u"", u"120", u"", u"");
  EXPECT_EQ(Label15(), "point outside grid");
  const double before = state->latitude;
  EXPECT_FALSE(Type(EditId::Edit5, u"-1e5120"));
  EXPECT_EQ(LastError(), "Invalid floating point operation.");
  // The new seconds are stored before the sum fails, so the component changes while latitude and
  // label keep their old contents.
  EXPECT_TRUE(std::isinf(state->latSec) && state->latSec < 0);
  EXPECT_EQ(Bits(state->latitude), Bits(before));
  EXPECT_EQ(Label15(), "point outside grid");
}

} // namespace
