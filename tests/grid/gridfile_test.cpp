// SPDX-License-Identifier: MIT
#include "grid/gridfile.h"

#include "grid/interpolate.h"
#include "state/command.h"
#include "support/fake_window.h"
#include "support/header_faults.h"
#include "support/scratch_folder.h"
#include "support/text.h"
#include "textio/textchannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr LabelId kAreaLabels[] = {LabelId::Label1, LabelId::Label2, LabelId::Label3,
                                   LabelId::Label4, LabelId::Label5, LabelId::Label6};

class GridFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetIoError(0);
    initbool(*state);
  }
  void TearDown() override { SetIoError(0); }

  // Chooses a file with these bytes in the dialog and runs Select grid; false when it was abandoned.
  bool Select(std::string_view bytes, const std::string &name = "grid.txt") {
    path = U16(folder.Write(name, bytes));
    return SelectPath(path);
  }
  bool SelectPath(const std::u16string &chosen) {
    window.Choose(chosen);
    return RunCommand(window, [&] { Button1Click(*state, window); });
  }

  std::string LabelText(LabelId label) const {
    const auto text = window.Label(label);
    return text ? Utf8(*text) : "(never set)";
  }
  std::vector<std::string> AreaLabels() const {
    std::vector<std::string> texts;
    for (LabelId label : kAreaLabels)
      texts.push_back(LabelText(label));
    return texts;
  }
  std::string LastError() const { return window.errors.empty() ? "" : Utf8(window.errors.back()); }

  // Every node of the store set to one value, to see which ones a load writes.
  void FillStore(float value) {
    std::fill(state->GridValues.data(), state->GridValues.data() + GridStore::kSize, value);
  }
  uint32_t Node(int32_t j, int32_t i) const { return Bits(state->GridValues.at(j, i)); }

  ScratchFolder folder;
  std::unique_ptr<AppState> state = CreateAppState();
  FakeWindow window;
  std::u16string path;
};

const std::vector<std::string> kUnknownArea(6, " ?");

TEST_F(GridFileTest, HeaderExampleShowsAreaAndSpacingAndLoads) {
  std::string bytes = "4 21 116 127 0.025 0.025\r\n";
  for (int k = 0; k < 681 * 441; ++k)
    bytes += std::to_string(k % 1000) + ((k + 1) % 441 == 0 ? "\r\n" : " ");
  ASSERT_TRUE(Select(bytes)) << LastError();

  EXPECT_EQ(state->nlat, 681);
  EXPECT_EQ(state->nlon, 441);
  EXPECT_TRUE(state->GridValid);
  EXPECT_EQ(AreaLabels(), (std::vector<std::string>{"   21.00", "    4.00", "  116.00", "  127.00",
                                                    "   0.025", "   0.025"}));
  EXPECT_EQ(LabelText(LabelId::Label8), "");
  EXPECT_EQ(LabelText(LabelId::Label17), "");
  EXPECT_EQ(window.labels.at(LabelId::Label7), path);
  EXPECT_EQ(Bits(state->GridArea.dlat), Bits(0.025));
  // The first number is the north-west node, the last one the south-east node.
  EXPECT_EQ(Node(1, 681), Bits(0.0f));
  EXPECT_EQ(Node(2, 681), Bits(1.0f));
  EXPECT_EQ(Node(441, 1), Bits(static_cast<float>((681 * 441 - 1) % 1000)));

  // The texts appear in the command's order, the dialog is asked for all files.
  std::vector<LabelId> order;
  for (const auto &[label, text] : window.setLog)
    order.push_back(label);
  EXPECT_EQ(order, (std::vector<LabelId>{LabelId::Label8, LabelId::Label7, LabelId::Label2, LabelId::Label1,
                                         LabelId::Label3, LabelId::Label4, LabelId::Label5, LabelId::Label6,
                                         LabelId::Label8, LabelId::Label17}));
  EXPECT_EQ(Utf8(window.setLog.front().second), "not a valid grid file");
  ASSERT_EQ(window.dialogCalls.size(), 1u);
  EXPECT_EQ(window.dialogCalls[0].dialog, DialogId::OpenDialog1);
  EXPECT_EQ(Utf8(window.dialogCalls[0].fileName), "*.*");
  EXPECT_FALSE(state->gridFile.IsOpen());
}

TEST_F(GridFileTest, NodesGoNorthRowFirstWestToEastRoundedToSingle) {
  // 3 rows (10, 11, 12) by 2 columns (120, 121); line layout is free.
  ASSERT_TRUE(Select("10 12 120 121 1 1 words after the header are ignored 99\n"
                     "0.1 -2.5\t\t3e1\n\n  1.00000001\r\n5 6 7 8"))
      << LastError();
  EXPECT_EQ(state->nlat, 3);
  EXPECT_EQ(state->nlon, 2);
  EXPECT_EQ(Node(1, 3), Bits(static_cast<float>(1.0L / 10)));
  EXPECT_EQ(Node(2, 3), Bits(-2.5f));
  EXPECT_EQ(Node(1, 2), Bits(30.0f));
  EXPECT_EQ(Node(2, 2), Bits(static_cast<float>(100000001.0L / 100000000)));
  EXPECT_EQ(Node(1, 1), Bits(5.0f));
  EXPECT_EQ(Node(2, 1), Bits(6.0f));
  EXPECT_EQ(Node(1, 4), Bits(0.0f)); // numbers after the last node are never read
  // The interpolation sees the grid: the south-west corner is node (1, 1).
  EXPECT_EQ(Bits(InterpolateGrid(state->GridValues, state->nlat, state->nlon, 10, 12, 120, 121, 10, 120)),
            Bits(5.0f));
}

TEST_F(GridFileTest, InvalidHeadersAreRefusedBeforeTheStoreIsTouched) {
  for (const HeaderFaultCase &c : HeaderFaultCases()) {
    SCOPED_TRACE(c.header);
    FillStore(7.0f);
    window.labels.clear();
    window.errors.clear();
    state->GridValid = true;
    state->nlat = 5;
    state->nlon = 6;
    ASSERT_TRUE(Select(std::string(c.header) + "\n1 2 3 4\n")) << LastError();
    EXPECT_EQ(LabelText(LabelId::Label8), "not a valid grid file");
    EXPECT_EQ(AreaLabels(), kUnknownArea);
    EXPECT_EQ(LabelText(LabelId::Label17), "(never set)");
    EXPECT_FALSE(state->GridValid);
    EXPECT_EQ(state->nlat, 5); // no counts, no nodes
    EXPECT_EQ(state->nlon, 6);
    EXPECT_EQ(Node(1, 1), Bits(7.0f));
    EXPECT_EQ(Node(1, 3000), Bits(7.0f));
    EXPECT_FALSE(state->gridFile.IsOpen());
    EXPECT_FALSE(GridHeaderValid(state->GridArea));
    const HeaderRule *rule = FirstBrokenHeaderRule(state->GridArea);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->reason, c.reason);
    EXPECT_EQ(rule->value != nullptr, !c.value.empty());
  }
  // GridArea holds the rejected values.
  Select("1 2 3 3 0.5 0.25");
  EXPECT_EQ(Bits(state->GridArea.lat1), Bits(1.0));
  EXPECT_EQ(Bits(state->GridArea.lon2), Bits(3.0));
  EXPECT_EQ(Bits(state->GridArea.dlon), Bits(0.25));
}

TEST_F(GridFileTest, BoundsAndSpacingsJustInsideAreAccepted) {
  const struct {
    const char *header;
    int32_t nlat, nlon;
  } cases[] = {
      {"-89.999999 -89.9999 -179.999999 -179.9999 0.00000011 0.0000009", 901, 111},
      {"0 29.99 0 1 0.01 1", 3000, 2}, // 3000 rows, the most the store holds
      {"0 1 0 29.99 1 0.01", 2, 3000}, // 3000 columns
      {"4 21 0 1 0.3 1", 58, 2},       // the spacing need not divide the span
      {"0 1.5 0 2.5 1 1", 2, 4},       // counts 2.5 and 3.5: ties go to even
      {"0 1 0 359.9 1 1e300", 2, 1},   // a spacing wider than the span: one column
      {"0 1 0 1 2 1", 2, 2},           // 1.5 rows: 2
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.header);
    ASSERT_TRUE(Select(std::string(c.header) + "\n")) << LastError();
    EXPECT_TRUE(state->GridValid);
    EXPECT_EQ(state->nlat, c.nlat);
    EXPECT_EQ(state->nlon, c.nlon);
    EXPECT_EQ(LabelText(LabelId::Label8), "");
  }
}

// The header rules are one list, tested in order: the table of refused headers breaks each of them first
// at least once, and a header breaking several is refused by the earliest.
TEST(GridHeaderRules, EveryRuleRefusesAHeaderOfTheTableInItsOrder) {
  std::vector<std::string_view> reasons;
  for (const HeaderRule &rule : kHeaderRules)
    reasons.push_back(rule.reason);
  EXPECT_EQ(reasons, (std::vector<std::string_view>{"lat1 must be above -90", "lat1 must be below lat2",
                                                    "lat2 must be below 90", "lon1 must be above -180",
                                                    "lon1 must be below lon2", "lon2 must be below 360",
                                                    "dlat must be above 1e-7", "dlon must be above 1e-7",
                                                    "more than 3000 rows or columns"}));
  for (const HeaderRule &rule : kHeaderRules)
    EXPECT_TRUE(std::any_of(HeaderFaultCases().begin(), HeaderFaultCases().end(),
                            [&](const HeaderFaultCase &c) { return c.reason == rule.reason; }))
        << rule.reason;
  // Every rule broken at once: the first names it; each valid header breaks none.
  EXPECT_EQ(FirstBrokenHeaderRule({-90, -95, -180, -190, 0, 0}), &kHeaderRules[0]);
  EXPECT_EQ(FirstBrokenHeaderRule({10, 11, 20, 30, 1e-300, 0}), &kHeaderRules[6]);
  EXPECT_EQ(FirstBrokenHeaderRule({-89.999999, 89.999999, -179.999999, 359.999999, 1, 1}), nullptr);
  EXPECT_EQ(FirstBrokenHeaderRule({0, 29.99, 0, 29.99, 0.01, 0.01}), nullptr);
}

TEST_F(GridFileTest, CancelledDialogChangesNothing) {
  state->GridValid = true;
  state->gridFileName = u"earlier.grd";
  window.Cancel();
  ASSERT_TRUE(RunCommand(window, [&] { Button1Click(*state, window); }));
  EXPECT_TRUE(window.labels.empty());
  EXPECT_TRUE(state->GridValid);
  EXPECT_EQ(Utf8(state->gridFileName), "earlier.grd");
  EXPECT_EQ(window.dialogCalls.size(), 1u);
}

TEST_F(GridFileTest, MissingFileShowsTheErrorAndLeavesNoGrid) {
  ASSERT_TRUE(Select("10 11 120 121 1 1\n1 2 3 4"));
  const auto missing = U16((folder.root() / "missing.grd").string());
  window.labels.clear();
  EXPECT_FALSE(SelectPath(missing));
  EXPECT_EQ(LastError(), "The specified file was not found.");
  EXPECT_EQ(LabelText(LabelId::Label8), "not a valid grid file");
  EXPECT_EQ(window.labels.at(LabelId::Label7), missing);
  EXPECT_EQ(state->gridFileName, missing);
  EXPECT_EQ(LabelText(LabelId::Label1), "(never set)"); // the area labels keep the last grid's texts
  EXPECT_FALSE(state->GridValid);
  EXPECT_FALSE(state->gridFile.IsOpen());
  EXPECT_EQ(PendingIoError(), 0);

  // A folder chosen as the file.
  EXPECT_FALSE(SelectPath(U16(folder.root().string())));
  EXPECT_EQ(LastError(), "File access denied.");
  EXPECT_FALSE(state->GridValid);
}

TEST_F(GridFileTest, MalformedHeaderNumberOverwritesTheAreaAndLeavesTheFileOpen) {
  state->GridArea = {1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(Select("4 21 11x6 127 0.025 0.025\n1 2 3"));
  EXPECT_EQ(LastError(), "Invalid numeric input.");
  EXPECT_EQ(LabelText(LabelId::Label8), "not a valid grid file");
  EXPECT_EQ(LabelText(LabelId::Label1), "(never set)");
  EXPECT_FALSE(state->GridValid);
  // All six were read; the malformed one holds its partial value, the next ones what followed it.
  EXPECT_EQ(Bits(state->GridArea.lat1), Bits(4.0));
  EXPECT_EQ(Bits(state->GridArea.lat2), Bits(21.0));
  EXPECT_EQ(Bits(state->GridArea.lon1), Bits(11.0));
  EXPECT_EQ(Bits(state->GridArea.lon2), Bits(127.0));
  EXPECT_EQ(Bits(state->GridArea.dlat), Bits(0.025));
  EXPECT_EQ(Bits(state->GridArea.dlon), Bits(0.025));
  EXPECT_TRUE(state->gridFile.IsOpen());

  // A byte-order mark makes the first token malformed.
  EXPECT_FALSE(Select("\xEF\xBB\xBF"
                      "4 21 116 127 1 1\n"));
  EXPECT_EQ(LastError(), "Invalid numeric input.");
  EXPECT_EQ(Bits(state->GridArea.lat1), Bits(0.0));

  // The next Select grid opens the grid channel afresh and loads normally.
  ASSERT_TRUE(Select("10 11 120 121 1 1\n1 2 3 4")) << LastError();
  EXPECT_TRUE(state->GridValid);
}

TEST_F(GridFileTest, HeaderValueBeyondADoubleOverflowsAndKeepsItsOldValue) {
  state->GridArea = {1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(Select("4 1e400 116 127 1 1\n"));
  EXPECT_EQ(LastError(), "Floating point overflow.");
  EXPECT_EQ(Bits(state->GridArea.lat1), Bits(4.0));
  EXPECT_EQ(Bits(state->GridArea.lat2), Bits(2.0));
  EXPECT_EQ(Bits(state->GridArea.lon1), Bits(3.0));
  EXPECT_FALSE(state->GridValid);
}

TEST_F(GridFileTest, MalformedBodyNumberIsStoredThenAbandonsTheLoad) {
  FillStore(7.0f);
  EXPECT_FALSE(Select("10 12 120 121 1 1\n1 2\n-3x 4\n5 6\n"));
  EXPECT_EQ(LastError(), "Invalid numeric input.");
  EXPECT_EQ(AreaLabels(), (std::vector<std::string>{"   12.00", "   10.00", "  120.00", "  121.00",
                                                    "   1.000", "   1.000"}));
  EXPECT_EQ(LabelText(LabelId::Label8), "");
  EXPECT_EQ(LabelText(LabelId::Label17), "");
  EXPECT_FALSE(state->GridValid);
  EXPECT_EQ(state->nlat, 3);
  EXPECT_EQ(state->nlon, 2);
  EXPECT_EQ(Node(1, 3), Bits(1.0f));
  EXPECT_EQ(Node(2, 3), Bits(2.0f));
  EXPECT_EQ(Node(1, 2), Bits(3.0f)); // the partial value: digits without the sign
  EXPECT_EQ(Node(2, 2), Bits(7.0f)); // never reached
  EXPECT_TRUE(state->gridFile.IsOpen());
}

TEST_F(GridFileTest, BodyValueBeyondASingleOverflowsAndKeepsTheNode) {
  FillStore(7.0f);
  EXPECT_FALSE(Select("10 11 120 121 1 1\n1 1e39 3 4\n"));
  EXPECT_EQ(LastError(), "Floating point overflow.");
  EXPECT_EQ(Node(1, 2), Bits(1.0f));
  EXPECT_EQ(Node(2, 2), Bits(7.0f));
  EXPECT_FALSE(state->GridValid);

  // Infinity itself is stored without a failure; a tiny value becomes subnormal.
  ASSERT_TRUE(Select("10 11 120 121 1 1\n0e5120 1e-40 -0 4\n")) << LastError();
  EXPECT_EQ(Node(1, 2), Bits(std::numeric_limits<float>::infinity()));
  EXPECT_EQ(Node(2, 2), Bits(static_cast<float>(1e-40L)));
  EXPECT_EQ(Node(1, 1), Bits(-0.0f));
}

TEST_F(GridFileTest, ShortFileLoadsWithZerosForTheMissingNodes) {
  FillStore(7.0f);
  std::string blanks;
  for (int c = 0; c <= 32; ++c)
    if (c != 26)
      blanks.push_back(static_cast<char>(c));
  // Every blank separates; the end mark ends the file early, and so does the physical end.
  ASSERT_TRUE(Select("10 12 120 122 1 1" + blanks + "1" + blanks + "2\r\n3" + std::string(1, '\0') +
                     "4\x1a 5 6 7 8 9"))
      << LastError();
  EXPECT_TRUE(state->GridValid);
  EXPECT_EQ(Node(1, 3), Bits(1.0f));
  EXPECT_EQ(Node(2, 3), Bits(2.0f));
  EXPECT_EQ(Node(3, 3), Bits(3.0f));
  EXPECT_EQ(Node(1, 2), Bits(4.0f));
  for (int32_t i = 1; i <= 3; ++i) {
    for (int32_t j = 1; j <= 3; ++j) {
      if (i < 2 || (i == 2 && j > 1)) {
        EXPECT_EQ(Node(j, i), Bits(0.0f)) << j << "," << i;
      }
    }
  }
  EXPECT_EQ(Node(4, 3), Bits(7.0f)); // outside the grid: untouched

  // Only the header, without a final line end.
  ASSERT_TRUE(Select("10 11 120 121 1 1")) << LastError();
  EXPECT_EQ(Node(1, 1), Bits(0.0f));
}

TEST_F(GridFileTest, SmallerGridAfterALargerOneKeepsTheNodesOutsideIt) {
  ASSERT_TRUE(Select("10 12 120 122 1 1\n1 2 3\n4 5 6\n7 8 9\n")) << LastError();
  ASSERT_TRUE(Select("10 11 120 121 1 1\n10 20\n30 40\n")) << LastError();
  EXPECT_EQ(state->nlat, 2);
  EXPECT_EQ(state->nlon, 2);
  EXPECT_EQ(Node(1, 2), Bits(10.0f));
  EXPECT_EQ(Node(2, 1), Bits(40.0f));
  EXPECT_EQ(Node(3, 1), Bits(9.0f)); // the earlier grid's nodes beyond the new extent
  EXPECT_EQ(Node(1, 3), Bits(1.0f));
  EXPECT_EQ(Node(3, 3), Bits(3.0f));
  // The north-east corner of the new area is the new grid's corner node.
  EXPECT_EQ(Bits(InterpolateGrid(state->GridValues, 2, 2, 10, 11, 120, 121, 11, 121)), Bits(20.0f));
}

TEST_F(GridFileTest, FilesLeftOpenByAnAbandonedCommandAreClosedFirst) {
  const auto points = folder.Write("points.txt", "P 1 2\n");
  const auto results = folder.root() / "results.txt";
  OpenForReading(state->pointFile, U16(points));
  OpenForWriting(state->resultFile, U16(results.string()));
  WriteText(state->resultFile, u"buffered");
  state->PointFileOpen = true;
  state->OutputFileOpen = true;
  window.Cancel();
  ASSERT_TRUE(RunCommand(window, [&] { Button1Click(*state, window); }));
  EXPECT_FALSE(state->pointFile.IsOpen());
  EXPECT_FALSE(state->resultFile.IsOpen());
  EXPECT_EQ(ScratchFolder::Read(results), "buffered");

  // A flag without an open channel (its opening failed) closes nothing and reports nothing.
  ASSERT_TRUE(Select("10 11 120 121 1 1\n1 2 3 4")) << LastError();
  EXPECT_TRUE(window.errors.empty());
  EXPECT_TRUE(state->GridValid);

  // An open channel without its flag is not this command's business.
  OpenForReading(state->pointFile, U16(points));
  state->PointFileOpen = false;
  window.Cancel();
  RunCommand(window, [&] { Button1Click(*state, window); });
  EXPECT_TRUE(state->pointFile.IsOpen());
}

} // namespace
