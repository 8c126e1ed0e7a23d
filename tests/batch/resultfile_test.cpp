// SPDX-License-Identifier: MIT
#include "batch_fixture.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

using ResultFileTest = BatchTest;

// The grid text lists its north row first, so heights 1 and 2 lie at latitude 10 and heights 3 and
// 4 at latitude 11. P1 is in the middle of the cell, where each corner weighs 0.25: (1 + 2 + 3 +
// 4) / 4 = 2.5. P2 at latitude 12 is beyond the north bound of 11, so it gets no line and shows up
// only in the status.
TEST_F(ResultFileTest, EndToEndTwoByTwoGrid) {
  ASSERT_TRUE(SelectGrid("10 11 120 121 1 1\r\n3 4\r\n1 2\r\n")) << LastError();
  ASSERT_TRUE(SelectPoints("P1 10.5 120.5\r\nP2 12 120\r\n")) << LastError();
  ASSERT_TRUE(Output()) << LastError();
  // The name is padded to 10 characters and follows two blanks. Each coordinate takes 11 columns
  // with five decimals, the height 10 columns with three.
  EXPECT_EQ(ReadFile("result.txt"), "          P1   10.50000  120.50000     2.500\r\n");
  EXPECT_EQ(Label(LabelId::Label17), "Some points outside grid area");
  EXPECT_EQ(Label(LabelId::Label12), Utf8(PathOf("result.txt")));
  EXPECT_EQ(Utf8(state->outputFileName), Utf8(PathOf("result.txt")));
  EXPECT_TRUE(state->SomeOutside);
  EXPECT_FALSE(state->NoneInside);
  EXPECT_FALSE(state->OutputFileOpen);
  EXPECT_FALSE(state->resultFile.IsOpen());
  // Grid, points and result ask once each, in that order, so index 2 is the save dialog.
  ASSERT_EQ(window.dialogCalls.size(), 3u);
  EXPECT_EQ(window.dialogCalls[2].dialog, DialogId::SaveDialog1);
  EXPECT_EQ(Utf8(window.dialogCalls[2].fileName), "*.*");
}

// Points on the bounds count as inside, and a corner returns its node's height. For "mid" the east
// weight is 0.75 and the north weight 0.25: the south row gives 1.75, the north row 3.75, together
// 2.25.
TEST_F(ResultFileTest, LinesKeepNamesColumnsAndTails) {
  UseGrid();
  ASSERT_TRUE(SelectPoints("A 10 120\r\n"                      // south-west corner, 1-character name
                           "ABCDEFGHIJ 11 121 x\r\n"           // north-east corner, 10 characters
                           "ABCDEFGHIJK 10 121\t tab\r\n"      // on the south bound, 11 characters
                           "ABCDEFGHIJKL 11 120 free text\r\n" // 12 characters shift the numbers
                           "out 9.99999 120.5 gone\r\n"        // just south of the area
                           "mid 10.25 120.75 \xFF\xC3\xA9\r\n" // inside; tail with an invalid byte
                           ));
  ASSERT_TRUE(Output()) << LastError();
  // Long names are never cut: 11 characters push the numbers right by one column, 12 by two. The
  // tail brings its own leading blank or tab, so nothing is put between it and the height.
  EXPECT_EQ(ReadFile("result.txt"), "           A   10.00000  120.00000     1.000\r\n"
                                    "  ABCDEFGHIJ   11.00000  121.00000     4.000 x\r\n"
                                    "  ABCDEFGHIJK   10.00000  121.00000     2.000\t tab\r\n"
                                    "  ABCDEFGHIJKL   11.00000  120.00000     3.000 free text\r\n"
                                    "         mid   10.25000  120.75000     2.250 \xFF\xC3\xA9\r\n");
  EXPECT_EQ(Label(LabelId::Label17), "Some points outside grid area");
}

TEST_F(ResultFileTest, CoordinatesOfAHundredAndTwentyEightAndMoreKeepTheirSingleValue) {
  // From 128 on, the singles are 2^-16 apart: 200.00001 is stored as 200.0000152587890625 and written with
  // five decimals as it is stored.
  UseGrid({10, 11, 199, 201, 1, 2});
  // 199.99999 is stored as 199.9999847412109375, hence 199.99998 in the file. The columns are 2
  // degrees apart, so both points lie about halfway between them: E on the south row gets 1.5, and
  // W, also halfway north, gets 2.5.
  ASSERT_TRUE(SelectPoints("E 10 200.00001\r\nW 10.5 199.99999\r\n"));
  ASSERT_TRUE(Output()) << LastError();
  EXPECT_EQ(ReadFile("result.txt"), "           E   10.00000  200.00002     1.500\r\n"
                                    "           W   10.50000  199.99998     2.500\r\n");
}

TEST_F(ResultFileTest, HeightsAtOrBelowMinusNineHundredMillionAreLeftOut) {
  UseGrid();
  // The first index runs from west to east, the second from south to north. Singles of this size
  // are 64 apart, so the next value towards zero is -899999936, the first height that is still
  // written; the limit itself is left out.
  state->GridValues.at(1, 1) = -900000000.0f;                       // south-west
  state->GridValues.at(2, 1) = std::nextafter(-900000000.0f, 0.0f); // south-east, just above
  state->GridValues.at(1, 2) = -1e9f;                               // north-west
  ASSERT_TRUE(SelectPoints("SW 10 120\r\nSE 10 121\r\nNW 11 120\r\n"));
  ASSERT_TRUE(Output()) << LastError();
  // This height needs 14 characters and overruns its 10 columns, so no blank separates it from the
  // longitude.
  EXPECT_EQ(ReadFile("result.txt"), "          SE   10.00000  121.00000-899999936.000\r\n");
  // Points left out for their height are reported as outside, although they lie within the bounds.
  EXPECT_EQ(Label(LabelId::Label17), "Some points outside grid area");

  ASSERT_TRUE(SelectPoints("SW 10 120\r\nNW 11 120\r\n"));
  ASSERT_TRUE(Output()) << LastError();
  // The second run empties the file of the first even though it has no line to write.
  EXPECT_EQ(ReadFile("result.txt"), "");
  EXPECT_EQ(Label(LabelId::Label17), "No points inside grid area");
  EXPECT_TRUE(state->SomeOutside && state->NoneInside);
}

TEST_F(ResultFileTest, StatusAfterARun) {
  const char *unchanged = nullptr;
  // An empty points string still selects a file, an empty one that gives an invalid list, while
  // nullptr skips the selection. In the same way, file "" expects an empty file and nullptr
  // expects none. A missing grid and an invalid list are both reported in one run, each on its own
  // label.
  const struct {
    const char *what;
    bool grid;
    const char *points; // nullptr: no point file chosen since start
    const char *label17;
    const char *label18; // nullptr: left as it was
    const char *file;    // nullptr: no file created
  } cases[] = {
      {"no grid, valid list", false, "A 10.5 120.5\r\n", "no valid grid selected", unchanged, nullptr},
      {"no grid, invalid list", false, "", "no valid grid selected", "not a valid pointfile", nullptr},
      {"grid, invalid list", true, "", "No points inside grid area", "not a valid pointfile", nullptr},
      {"grid, no point file yet", true, nullptr, "No points inside grid area", unchanged, ""},
      {"grid, all points outside", true, "A 9 120\r\nB 10 122\r\n", "No points inside grid area", unchanged,
       ""},
      {"grid, some outside", true, "A 9 120\r\nB 10 121\r\n", "Some points outside grid area", unchanged,
       "           B   10.00000  121.00000     2.000\r\n"},
      {"grid, all inside", true, "B 10 121\r\n", "", unchanged,
       "           B   10.00000  121.00000     2.000\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // State, window and result file start afresh in each case, so that "no point file yet" holds
    // and an existing result file can only come from this run.
    state = CreateAppState();
    initbool(*state);
    window = FakeWindow();
    std::filesystem::remove(dir / "result.txt");
    if (c.grid)
      UseGrid();
    if (c.points) {
      ASSERT_TRUE(SelectPoints(c.points));
    }
    // Taken after the selection, because choosing an invalid file already sets this label, in a
    // slightly different wording from the run's own message.
    const std::string label18Before = Label(LabelId::Label18);
    window.labels.erase(LabelId::Label17);
    ASSERT_TRUE(Output()) << LastError();
    EXPECT_EQ(Label(LabelId::Label17), c.label17);
    EXPECT_EQ(Label(LabelId::Label18), c.label18 ? c.label18 : label18Before);
    EXPECT_EQ(Exists("result.txt"), c.file != nullptr);
    if (c.file) {
      EXPECT_EQ(ReadFile("result.txt"), c.file);
    }
    EXPECT_FALSE(state->OutputFileOpen);
  }
}

TEST_F(ResultFileTest, CancelChangesNothing) {
  UseGrid();
  // Set beforehand so that a cancelled command that cleared the flag would be noticed.
  state->SomeOutside = true;
  window.Cancel();
  ASSERT_TRUE(RunCommand(window, [&] { Button3Click(*state, window); }));
  EXPECT_TRUE(window.setLog.empty());
  EXPECT_TRUE(state->SomeOutside);
  EXPECT_FALSE(state->NoneInside || state->OutputFileOpen);
}

TEST_F(ResultFileTest, UncreatableTargetAbandonsTheRunBeforeWriting) {
  UseGrid();
  std::filesystem::create_directory(dir / "folder");
  const struct {
    const char *what;
    std::string name;
    const char *error; // the start of the error box text
  } cases[] = {
      {"a folder that does not exist", "missing/result.txt", "Invalid file name"},
      {"a folder given as the file", "folder", "File access denied."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    window.errors.clear();
    EXPECT_FALSE(Output(c.name));
    // A search from the end that may start only at position 0 matches nothing but a prefix, so the
    // rest of the error text is left open.
    EXPECT_EQ(LastError().rfind(c.error, 0), 0u) << LastError();
    EXPECT_EQ(Label(LabelId::Label12), Utf8(PathOf(c.name)));
    EXPECT_EQ(Label(LabelId::Label17), "");
    // The new path is shown and the flag set although the creation failed. The flag therefore does
    // not prove that the channel is open.
    EXPECT_TRUE(state->OutputFileOpen);
    EXPECT_FALSE(state->resultFile.IsOpen());
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
  EXPECT_FALSE(Exists("missing"));
}

TEST_F(ResultFileTest, AbandonedRunIsClosedWithItsBufferedLinesByTheNextOpening) {
  // A 2 x 3 grid whose south-east node is infinite: a point on it meets the infinity with weight 0,
  // an invalid operation that abandons the run after the first line went into the buffer.
  const std::function<bool()> closers[] = {
      [&] {
        window.Cancel();
        return RunCommand(window, [&] { Button1Click(*state, window); });
      },
      [&] { return Output("second.txt"); },
  };
  for (const auto &close : closers) {
    UseGrid();
    // The east bound and the column count must change together: with a step of 1, 120 to 122 makes
    // 3 columns.
    state->GridArea.lon2 = 122;
    state->nlon = 3;
    state->GridValues.at(3, 1) = INFINITY;
    ASSERT_TRUE(SelectPoints("A 10 120\r\nB 10 122\r\n"));
    EXPECT_FALSE(Output());
    EXPECT_EQ(LastError(), "Invalid floating point operation.");
    EXPECT_TRUE(state->OutputFileOpen);
    EXPECT_EQ(Label(LabelId::Label17), "");
    // In the second round the file held the first round's line, so this also shows that opening it
    // again emptied it.
    EXPECT_EQ(ReadFile("result.txt"), ""); // the line is still in the channel's buffer
    // The closer that starts another run uses the same points, and B would meet the infinity
    // again.
    state->GridValues.at(3, 1) = 0;
    close();
    // The buffered line goes to the file it was written for, even when the next opening is that of
    // second.txt.
    EXPECT_EQ(ReadFile("result.txt"), "           A   10.00000  120.00000     1.000\r\n");
  }
}

} // namespace
