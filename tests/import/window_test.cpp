// SPDX-License-Identifier: MIT
// Choosing the window: boxes snapped to nodes, the seam, the cuts a grid file header needs, and refusals.
#include "base/failure.h"
#include "import/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// EGM96's layout in proj-data: 1440 x 721 nodes from -180, -90, 0.25 degrees apart.
const NodeLayout kEgm96{1440, 721, -180, -90, 0.25, 0.25};
// A 0..360 global grid.
const NodeLayout kEast{4, 5, 0, -60, 90, 30};
// Regional grids: 41 columns 0.25 degrees apart, 21 rows 0.5 degrees apart; one given in 0..360
// longitudes, one in -180..180.
const NodeLayout kRegion{41, 21, 116, 4, 0.25, 0.5};
// Both Pacific grids are 10 degrees wide. This one, 200 .. 210, is -160 .. -150 in the other
// convention, and the next, -170 .. -160, is 190 .. 200, so a box given in the other convention
// meets its grid only after a shift by 360.
const NodeLayout kPacificEast{41, 21, 200, 4, 0.25, 0.5};
const NodeLayout kPacificWest{41, 21, -170, 4, 0.25, 0.5};

struct Expected {
  double lat1, lat2, lon1, lon2;
  int32_t rows, columns;
  // Counted from the source's column 0 without wrapping, so it may be negative and the window may
  // run past the last column: lon -90 in kEast is -90 / 90 = -1, and 81 columns from 1400 in
  // kEgm96 reach 1480, beyond its last column, 1439.
  int64_t firstColumn;
};

// Edges are compared exactly, not within a tolerance: rounding noise left in an edge, such as
// 4.0000000001 for 4, fails here.
void ExpectWindow(const GridWindow &w, const Expected &e) {
  EXPECT_EQ(w.lat1, e.lat1);
  EXPECT_EQ(w.lat2, e.lat2);
  EXPECT_EQ(w.lon1, e.lon1);
  EXPECT_EQ(w.lon2, e.lon2);
  EXPECT_EQ(w.rows, e.rows);
  EXPECT_EQ(w.columns, e.columns);
  EXPECT_EQ(w.firstColumn, e.firstColumn);
}

// For a box on nodes the numbers follow from the layout: 116 .. 127 in kEgm96 starts at column
// (116 + 180) / 0.25 = 1184 and holds 11 / 0.25 + 1 = 45 columns, and 4 .. 21 gives 17 / 0.25 + 1
// = 69 rows. An edge between nodes moves inwards, so 116.01 becomes 116.25 and the first column
// 1185.
TEST(PlanWindow, Boxes) {
  const struct {
    const char *name;
    const NodeLayout &layout;
    std::optional<Box> box;
    Expected expected;
    std::size_t notes;
  } kCases[] = {
      {"whole EGM96: poles and the -180 column cut",
       kEgm96,
       std::nullopt,
       {-89.75, 89.75, -179.75, 180, 719, 1440, 1},
       5},
      {"box on nodes, edges included", kEgm96, Box{4, 21, 116, 127}, {4, 21, 116, 127, 69, 45, 1184}, 0},
      {"box between nodes snaps inwards",
       kEgm96,
       Box{4.1, 20.9, 116.01, 126.99},
       {4.25, 20.75, 116.25, 126.75, 67, 43, 1185},
       0},
      {"edge a rounding away from a node",
       kEgm96,
       Box{4.0000000001, 21, 116, 127},
       {4, 21, 116, 127, 69, 45, 1184},
       0},
      {"-180..180 source cut to 170..190", kEgm96, Box{-1, 1, 170, 190}, {-1, 1, 170, 190, 9, 81, 1400}, 0},
      {"0..360 source cut to -90..90", kEast, Box{-60, 60, -90, 90}, {-60, 60, -90, 90, 5, 3, -1}, 0},
      {"whole 0..360 source stops below 360", kEast, std::nullopt, {-60, 60, 0, 270, 5, 4, 0}, 2},
      {"box west of -180 cut", kEgm96, Box{0, 1, -190, -170}, {0, 1, -179.75, -170, 5, 40, 1}, 1},
      {"0..360 source, -180..180 box", kPacificEast, Box{4, 5, -160, -159}, {4, 5, -160, -159, 3, 5, 0}, 0},
      {"-180..180 source, 0..360 box", kPacificWest, Box{4, 5, 190, 191}, {4, 5, 190, 191, 3, 5, 0}, 0},
      {"box partly beyond a regional source", kRegion, Box{0, 5, 110, 117}, {4, 5, 116, 117, 3, 5, 0}, 1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    const GridWindow window = PlanWindow(c.layout, c.box);
    ExpectWindow(window, c.expected);
    // Only the number of notes is compared here; NotesSayWhatWasLeftOut checks the wording.
    EXPECT_EQ(window.notes.size(), c.notes);
    for (const std::string &note : window.notes)
      SCOPED_TRACE(note);
  }
}

// The window starts at column -1, which wraps to 3 (lon 270, the same meridian as -90); the next
// two are columns 0 and 1, at lon 0 and 90.
TEST(PlanWindow, SeamColumnsComeFromBothEnds) {
  const GridWindow window = PlanWindow(kEast, Box{-60, 60, -90, 90});
  EXPECT_EQ(SourceColumn(kEast, window, 0), 3);
  EXPECT_EQ(SourceColumn(kEast, window, 1), 0);
  EXPECT_EQ(SourceColumn(kEast, window, 2), 1);
}

TEST(PlanWindow, NotesSayWhatWasLeftOut) {
  const GridWindow whole = PlanWindow(kEgm96, std::nullopt);
  // A fatal check, because the lines below index the notes and a shorter list would be read out of
  // bounds.
  ASSERT_EQ(whole.notes.size(), 5u);
  EXPECT_EQ(whole.notes[0], "left out 1 row at or south of -90 (a grid file holds no node on a pole)");
  // The window runs from column 1 to 1440, and 1440 wraps to column 0, so the values at -180 are
  // still written, once, as the last column.
  EXPECT_EQ(whole.notes[2],
            "left out 1 column at or west of -180 (a grid file's longitudes lie above -180); the "
            "same nodes are written at 180");
  // Where positions fall outside a whole-globe window, and the box that moves the longitude gap.
  EXPECT_EQ(whole.notes[3], "positions south of -89.75 and north of 89.75 lie outside the written grid");
  // The gap is the one spacing between the last node, 180, and the first node a turn later,
  // -179.75 + 360 = 180.25.
  EXPECT_EQ(whole.notes[4],
            "a grid file cannot wrap round the globe: positions at lon 180 .. 180.25 (-180 .. "
            "-179.75) lie outside the written grid; --bbox -89.75 89.75 0 360 (longitudes 0 "
            ".. 360) moves this gap");
  const GridWindow east = PlanWindow(kEast, std::nullopt);
  ASSERT_EQ(east.notes.size(), 2u);
  // With columns at 0, 90, 180 and 270 the gap is a full 90 degrees wide, and the box offered uses
  // the opposite longitude convention to the one offered for kEgm96.
  EXPECT_EQ(east.notes[1],
            "a grid file cannot wrap round the globe: positions at lon 270 .. 360 (-90 .. 0) lie "
            "outside the written grid; --bbox -60 60 -180 180 (longitudes -180 .. 180) moves "
            "this gap");
  // A box moved by a turn is suggested without the rounding noise of the sum (358.9 - 360).
  const NodeLayout beyond360{81, 21, 350, 4, 0.25, 0.5};
  const GridWindow cut = PlanWindow(beyond360, Box{4, 5, 358.9, 365});
  ASSERT_EQ(cut.notes.size(), 1u);
  // Of the 25 nodes at 359 .. 365, the four below 360 stay and 21 go.
  EXPECT_EQ(cut.notes[0], "left out 21 columns at or east of 360 (a grid file's longitudes lie below 360); "
                          "--bbox 4 5 -1.1 5 would keep them");
  const GridWindow west = PlanWindow(kEgm96, Box{0, 1, -190, -170});
  // From -190 to -180, both included, there are 10 / 0.25 + 1 = 41 columns. A turn added to both
  // edges gives 170 .. 190, which lies wholly between the limits -180 and 360.
  EXPECT_EQ(west.notes[0],
            "left out 41 columns at or west of -180 (a grid file's longitudes lie above -180); "
            "--bbox 0 1 170 190 would keep them");
}

TEST(PlanWindow, Refusals) {
  // The limit itself is refused: a spacing must be greater than 1e-7, not equal to it.
  const NodeLayout fine{100, 100, 0, 0, 1e-7, 1e-7};
  // Columns at -180 .. 180 number 8641, less the one at -180. The example box starts between -180
  // and the first node kept, -179.9583, and 2999 steps of 1/24 from that node end at -55, which
  // makes exactly 3000 columns.
  const NodeLayout huge{8640, 4321, -180, -90, 1.0 / 24, 1.0 / 24};
  const struct {
    const char *name;
    const NodeLayout &layout;
    std::optional<Box> box;
    const char *message;
  } kCases[] = {
      {"no node in the box", kRegion, Box{30, 40, 116, 117},
       "the box holds no node of the source (its nodes span lat 4 .. 14, lon 116 .. 126)"},
      {"one row", kRegion, Box{4, 4.1, 116, 117},
       "the window has 1 row and 5 columns; a grid file needs at least 2 of each"},
      {"spacing too fine", fine, std::nullopt,
       "the spacing (1e-7 x 1e-7 degrees) is not above 1e-7 degrees, the finest a grid file can hold"},
      {"more than 3000 columns", huge, Box{0, 10, -180, 180},
       "the window has 241 rows and 8640 columns, more than the 3000 a grid file may hold; a box of at most "
       "3000 nodes each way fits, for example --bbox 0 10 -179.96 -55"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      PlanWindow(c.layout, c.box);
      // Reached only when PlanWindow returns instead of throwing.
      ADD_FAILURE() << "accepted";
    } catch (const Failure &error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Boxes and sources far wider than any grid file: answered at once, the cuts found without walking the
// columns one by one, every index within range.
TEST(PlanWindow, WideBoxesAndFarOrigins) {
  // The shift is done in 64 bits because 1 << 40 does not fit a 32-bit int. The first column east
  // of -180 has index 999820000001, so column numbers need 64 bits too, and a walk from column 0
  // would take about a million million steps.
  const NodeLayout fine{int64_t{1} << 40, 3, -1e6, 0, 1e-6, 1}; // a source from lon -1e6, 1e-6 apart
  // Both longitude limits are exclusive, so the box is trimmed to 540 / 1e-6 - 1 = 539999999
  // columns. That is more than the source has, as a window may pass the same source column twice.
  const NodeLayout globalFine{360000000, 3, -180, 0, 1e-6, 1};
  // At 1e300 adding a spacing of 1 does not change a double, so both ends of the span print alike.
  // A column number computed for the box would be far outside int64_t, and converting such a value
  // is undefined behaviour.
  const NodeLayout far{4, 3, 1e300, 0, 1, 1};
  const struct {
    const char *name;
    const NodeLayout &layout;
    Box box;
    const char *message;
  } kCases[] = {
      {"a million degrees west of -180", fine, Box{0, 1, -1e6, -170},
       "the window has 2 rows and 10000000 columns, more than the 3000 a grid file may hold; a box of at "
       "most 3000 nodes each way fits, for example --bbox 0 1 -179.9999991 -179.997"},
      {"a global source 1e-6 apart, box over three turns", globalFine, Box{0, 1, -360, 720},
       "the window has 2 rows and 539999999 columns, more than the 3000 a grid file may hold; a box of at "
       "most 3000 nodes each way fits, for example --bbox 0 1 -179.999999 -179.997"},
      {"an origin at 1e300 degrees", far, Box{0, 1, 0, 10},
       "the box holds no node of the source (its nodes span lat 0 .. 2, lon 1e300 .. 1e300)"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      PlanWindow(c.layout, c.box);
      ADD_FAILURE() << "accepted";
    } catch (const Failure &error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Every box the planner suggests, in a note or in a refusal, is one --bbox takes and the planner then
// plans; where no such box exists, none is suggested. Sources far off (an origin at 1e300 degrees), a
// window one column wide and more than 3000 rows tall, and the usual seam and size cases.
TEST(PlanWindow, SuggestedBoxesAreTaken) {
  // The texts "--bbox S N W E" in text, as numbers.
  const auto suggestions = [](const std::string &text) {
    std::vector<Box> boxes;
    // The search resumes one character after a match, so the same match is not found again.
    for (std::size_t at = text.find("--bbox "); at != std::string::npos; at = text.find("--bbox ", at + 1)) {
      double e[4];
      const char *p = text.c_str() + at + 7;
      // strtod skips the space before a number and leaves end just behind it, so the four edges
      // are read in turn and any words after the fourth are ignored.
      for (double &edge : e) {
        char *end = nullptr;
        edge = std::strtod(p, &end);
        p = end;
      }
      boxes.push_back(Box{e[0], e[1], e[2], e[3]});
    }
    return boxes;
  };
  const NodeLayout farAway{4, 3, 1e300, 1e300, 1, 1};
  const NodeLayout farEast{4, 3, 1e300, 0, 1, 1};
  // Breaks two rules at once, too many rows and too few columns. No box can add a second column,
  // so the refusal must not offer one of 3000 rows.
  const NodeLayout tallNarrow{1, 5000, 10, -50, 1, 0.01};
  const NodeLayout beyond360{81, 21, 350, 4, 0.25, 0.5};
  const NodeLayout huge{8640, 4321, -180, -90, 1.0 / 24, 1.0 / 24};
  const struct {
    const char *name;
    const NodeLayout &layout;
    std::optional<Box> box;
    // An empty string means that a refusal is expected but its wording is not compared here; the
    // Refusals test has the full text for the same layout and box.
    const char *refusal; // the message, or nullptr when the window is planned
    std::size_t suggested;
  } kCases[] = {
      {"source at 1e300 degrees", farAway, std::nullopt,
       "no node is left that a grid file can hold (left out 1 column at or east of 360 (a grid file's "
       "longitudes lie below 360))",
       0},
      {"source at lon 1e300", farEast, std::nullopt,
       "no node is left that a grid file can hold (left out 1 column at or east of 360 (a grid file's "
       "longitudes lie below 360))",
       0},
      {"one column, 5000 rows", tallNarrow, std::nullopt,
       "the window has 5000 rows and 1 column; a grid file needs at least 2 of each", 0},
      {"across 360", beyond360, Box{4, 5, 358.9, 365}, nullptr, 1},
      {"west of -180", kEgm96, Box{0, 1, -190, -170}, nullptr, 1},
      {"the whole globe", kEgm96, std::nullopt, nullptr, 1},
      {"more than 3000 columns", huge, Box{0, 10, -180, 180}, "", 1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text;
    try {
      const GridWindow window = PlanWindow(c.layout, c.box);
      // Reached only when the window was planned, so a case that expects a refusal fails here.
      EXPECT_EQ(c.refusal, nullptr);
      for (const std::string &note : window.notes)
        text += note + "\n";
    } catch (const Failure &error) {
      ASSERT_NE(c.refusal, nullptr) << error.what();
      if (*c.refusal != '\0') {
        EXPECT_STREQ(error.what(), c.refusal);
      }
      // Notes and refusals end up in the same text, so the suggestions in both are checked by the
      // code below.
      text = error.what();
    }
    const std::vector<Box> boxes = suggestions(text);
    EXPECT_EQ(boxes.size(), c.suggested) << text;
    for (const Box &box : boxes) {
      EXPECT_TRUE(BoxInRange(box)) << text;
      // The suggestion is tried on the layout it was made for; it may bring notes of its own, but
      // not a refusal.
      EXPECT_NO_THROW(PlanWindow(c.layout, box)) << text;
    }
  }
  EXPECT_FALSE(BoxInRange(Box{1e300, 1e300, 1e300, 1e300}));
  // Every ordered comparison with NaN is false, so a check that only looks for edges below or
  // above a limit would let it through.
  EXPECT_FALSE(BoxInRange(Box{0, 1, 10, std::nan("")}));
  EXPECT_TRUE(BoxInRange(Box{-90, 90, -360, 720}));
}

TEST(SnapDegrees, GeotransformRoundingRemoved) {
  // A pixel corner plus half a pixel of 0.25 degrees, the way a node position comes out of a
  // geotransform.
  EXPECT_EQ(SnapDegrees(-180.125L + 0.125L), -180.0);
  // 1/24 degree is no whole number of nanodegrees but is 150000 milliarcseconds, so it is the
  // second unit that restores the exact double.
  EXPECT_EQ(SnapDegrees(0.041666666666666664L), 1.0 / 24);
  // Near 10, neighbouring doubles are about 1.8e-15 apart, so noise of 1e-14 would survive a plain
  // conversion to double.
  EXPECT_EQ(SnapDegrees(10.0L + 3.0L / 48 + 1e-14L), SnapDegrees(10.0L + 3.0L / 48));
  EXPECT_EQ(SnapDegrees(0.025000000000000001L), 0.025);
  EXPECT_EQ(SnapDegrees(1.2345678912345L), 1.2345678912345); // neither a nanodegree nor a milliarcsecond
}

} // namespace
