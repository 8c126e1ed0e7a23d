// SPDX-License-Identifier: MIT
// Select grid when the grid file changes between the header pass and the body pass. The window clears
// Label17 right before the body pass starts, so a window that changes the file at that moment puts the
// change exactly between the two passes of the real command.
#include "grid/gridfile.h"

#include "state/command.h"
#include "support/fake_window.h"
#include "support/scratch_folder.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

class BetweenPassesWindow : public FakeWindow {
public:
  void SetText(LabelId label, std::u16string_view text) override {
    FakeWindow::SetText(label, text);
    if (label == LabelId::Label17 && betweenPasses) {
      betweenPasses();
      betweenPasses = nullptr;
    }
  }
  std::function<void()> betweenPasses;
};

// A 2 x 2 grid over 10..11 N, 120..121 E.
constexpr const char *kGrid = "10 11 120 121 1 1\r\n3 4\r\n1 2\r\n";

TEST(GridFileFaultTest, FileChangedBetweenThePasses) {
  const struct {
    const char *what;
    std::string replacement; // the file's bytes for the body pass; empty with remove set
    bool remove;
    std::string error;  // the error box, empty for none
    std::string label8; // after the command
    bool gridValid;
    int32_t nlat;
    float southWest; // node (1, 1) afterwards; the store held 9 everywhere before
  } cases[] = {
      {"removed", "", true, "The specified file was not found.", "", false, 2, 9},
      {"truncated to nothing", "", false, "", "not a valid grid file", false, 2, 9},
      {"truncated in the header", "10 11 120", false, "", "not a valid grid file", false, 2, 9},
      // A larger area than the one tested: loading it with the first counts would mix two grids.
      {"header replaced by a larger grid", "0 80 0 80 0.01 0.01\r\n5 6\r\n7 8\r\n", false, "",
       "not a valid grid file", false, 2, 9},
      {"header replaced by a negative zero bound", "10 11 -0 121 1 1\r\n3 4\r\n1 2\r\n", false, "",
       "not a valid grid file", false, 2, 9},
      // The same six values in other words: the header is the one tested, so the load goes on.
      {"header rewritten with the same values", "10.0 1.1e1 120 121.000 1 1 other text\r\n3 4\r\n5 6\r\n",
       false, "", "", true, 2, 5},
      {"truncated in the body", "10 11 120 121 1 1\r\n3 4\r\n", false, "", "", true, 2, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    auto state = CreateAppState();
    initbool(*state);
    std::fill(state->GridValues.data(), state->GridValues.data() + GridStore::kSize, 9.0f);
    const auto path = folder.Write("grid.txt", kGrid);
    BetweenPassesWindow window;
    window.Choose(U16(path));
    window.betweenPasses = [&] {
      if (c.remove)
        std::filesystem::remove(path);
      else
        folder.Write("grid.txt", c.replacement);
    };
    const bool completed = RunCommand(window, [&] { Button1Click(*state, window); });

    EXPECT_EQ(completed, c.error.empty());
    EXPECT_EQ(window.errors.empty() ? "" : Utf8(window.errors.back()), c.error);
    EXPECT_EQ(Utf8(window.Label(LabelId::Label8).value_or(u"<unset>")), c.label8);
    EXPECT_EQ(state->GridValid, c.gridValid);
    EXPECT_EQ(state->nlat, c.nlat);
    EXPECT_EQ(Bits(state->GridValues.at(1, 1)), Bits(c.southWest));
    EXPECT_FALSE(state->gridFile.IsOpen());
    // The area labels show the header that was tested.
    EXPECT_EQ(Utf8(window.Label(LabelId::Label1).value_or(u"")), "   11.00");
    EXPECT_EQ(Utf8(window.Label(LabelId::Label7).value_or(u"")), path);
  }
}

// The body pass driven directly: a load whose file no longer holds the tested header leaves every node
// and GridValid as they were, and closes the file.
TEST(GridFileFaultTest, LoadRefusesAHeaderThatWasNotTested) {
  ScratchFolder folder;
  auto state = CreateAppState();
  initbool(*state);
  state->gridFileName = U16(folder.Write("grid.txt", "10 11 120 121 1 0.5\r\n1 2 3\r\n4 5 6\r\n"));
  state->GridArea = {10, 11, 120, 121, 1, 1}; // what the header pass read
  state->GridValues.at(1, 1) = 7;
  ASSERT_TRUE(RunCommand(*std::make_unique<FakeWindow>(), [&] { LoadGridValues(*state); }));
  EXPECT_FALSE(state->GridValid);
  EXPECT_EQ(Bits(state->GridArea.dlon), Bits(0.5)); // the values read again stay, nothing is restored
  EXPECT_EQ(state->nlon, 2);
  EXPECT_EQ(Bits(state->GridValues.at(1, 1)), Bits(7.0f));
  EXPECT_FALSE(state->gridFile.IsOpen());
}

} // namespace
