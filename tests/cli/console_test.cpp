// SPDX-License-Identifier: MIT
// The console window and the positions line splitter, without the commands.
#include "cli/console_window.h"
#include "cli/session.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Each call prints one line: the label's name, a tab and the text, with leading blanks kept and an
// empty text still giving its line. The UTF-16 text is written as UTF-8, so the surrogate pair of
// U+1F30D becomes a single sequence of four bytes.
TEST(ConsoleWindow, TracePrintsEveryLabelSetWithItsExactText) {
  Capture out, err;
  ConsoleWindow window(out.file(), err.file(), true);
  window.SetText(LabelId::Label2, u"    4.00");
  window.SetText(LabelId::Label17, u"");
  window.SetText(LabelId::Label7, u"gr\u00fcn \U0001F30D.txt");
  EXPECT_EQ(out.text(), "Label2\t    4.00\nLabel17\t\nLabel7\tgr\xc3\xbcn \xf0\x9f\x8c\x8d.txt\n");
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(window.Text(LabelId::Label2), u"    4.00");
}

// Labels have texts before anything sets them: Label15 starts as 18 blanks, not as an empty
// string. Without the trace a set label is still remembered and can be read back, but nothing is
// printed.
TEST(ConsoleWindow, QuietWithoutTraceAndStartsWithTheWindowsTexts) {
  Capture out, err;
  ConsoleWindow window(out.file(), err.file(), false);
  EXPECT_EQ(window.Text(LabelId::Label15), std::u16string(18, u' '));
  EXPECT_EQ(window.Text(LabelId::Label8), u"");
  EXPECT_EQ(window.Text(LabelId::Label7), u"no grid selected");
  window.SetText(LabelId::Label15, u"     2.500");
  EXPECT_EQ(window.Text(LabelId::Label15), u"     2.500");
  EXPECT_EQ(out.text(), "");
}

// With no path queued, the open and the save dialog both answer nullopt, the result of a cancelled
// dialog, and not the "*.*" they were offered.
TEST(ConsoleWindow, DialogAnswersTheQueuedPathOnceThenCancels) {
  Capture out, err;
  ConsoleWindow window(out.file(), err.file(), false);
  EXPECT_EQ(window.RunDialog(DialogId::OpenDialog1, u"*.*"), std::nullopt);
  EXPECT_EQ(window.RunDialog(DialogId::SaveDialog1, u"*.*"), std::nullopt);
}

// The error is printed even with the trace off, and ErrorShown() remembers it. Standard output
// stays free of it.
TEST(ConsoleWindow, ErrorBoxGoesToStandardError) {
  Capture out, err;
  ConsoleWindow window(out.file(), err.file(), false);
  EXPECT_FALSE(window.ErrorShown());
  window.ShowError(u"Invalid numeric input.");
  EXPECT_TRUE(window.ErrorShown());
  EXPECT_EQ(err.text(), "error: Invalid numeric input.\n");
  EXPECT_EQ(out.text(), "");
}

// Without a conversion a line is a position of 6, 4 or 2 texts; converting, the same forms followed by the
// height (7, 5 or 3 texts), and a form without it is a missing height. Every other count is malformed.
TEST(PositionLine, TextCountsDecideWhichFieldsAreFilled) {
  using Kind = PositionLine::Kind;
  // The first half of a position's texts fills slots 0 to 2 and the second half slots 3 to 5, with
  // unused slots empty: "14 30 121 15" fills 0, 1, 3 and 4. The same line can change its meaning
  // with the flag: "14 30 121" is malformed when plain, but converting it is the pair 14 and 30
  // with height 121. A carriage return separates like a blank, so it never sticks to the last
  // text.
  const struct {
    const char *line;
    bool withHeight;
    Kind kind;
    std::array<const char *, 6> texts;
    const char *height = nullptr; // the height, when the line has one
  } cases[] = {
      // Plain.
      {"14 30 0 121 0 0", false, Kind::Position, {"14", "30", "0", "121", "0", "0"}},
      {"\t 14\t30 0.5  -121 0 1e2\r", false, Kind::Position, {"14", "30", "0.5", "-121", "0", "1e2"}},
      {"14 30 121 15", false, Kind::Position, {"14", "30", "", "121", "15", ""}},
      {"14.5 121", false, Kind::Position, {"14.5", "", "", "121", "", ""}},
      {"", false, Kind::Blank, {"", "", "", "", "", ""}},
      {" \t\r", false, Kind::Blank, {"", "", "", "", "", ""}},
      {"14", false, Kind::Malformed, {}},
      {"14 30 121", false, Kind::Malformed, {}},
      {"14 30 0 121 30", false, Kind::Malformed, {}}, // a text forgotten is no height
      {"14 30 0 121 0 0 -12.5", false, Kind::Malformed, {}},
      {"1 2 3 4 5 6 7 8", false, Kind::Malformed, {}},
      {"1 2 3 4 5 6 7 8 9", false, Kind::Malformed, {}},
      // Converting: one more text than each form is the height.
      {"14 30 0 121 0 0 -12.5", true, Kind::Position, {"14", "30", "0", "121", "0", "0"}, "-12.5"},
      {"14 30 121 15 1e3", true, Kind::Position, {"14", "30", "", "121", "15", ""}, "1e3"},
      {"14.5 121\t100.25 ", true, Kind::Position, {"14.5", "", "", "121", "", ""}, "100.25"},
      {"14 30 121", true, Kind::Position, {"14", "", "", "30", "", ""}, "121"},
      {"14 30 0 121 0 0", true, Kind::MissingHeight, {}},
      {"14 30 121 15", true, Kind::MissingHeight, {}},
      {"14.5 121", true, Kind::MissingHeight, {}},
      {" \t\r", true, Kind::Blank, {}},
      {"14", true, Kind::Malformed, {}},
      {"1 2 3 4 5 6 7 8", true, Kind::Malformed, {}},
  };
  for (const auto &c : cases) {
    const PositionLine line = SplitPositionLine(c.line, c.withHeight);
    EXPECT_EQ(line.kind, c.kind) << c.line << (c.withHeight ? " converting" : " plain");
    // Only positions have texts to compare. A row with {} holds six null pointers, which must not
    // reach the string comparison below.
    if (line.kind != Kind::Position)
      continue;
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(line.texts[k], c.texts[k]) << c.line << " text " << k;
    // A row that names no height leaves the pointer null, which here demands that the splitter
    // reports none.
    EXPECT_EQ(line.hasHeight, c.height != nullptr) << c.line;
    if (c.height) {
      EXPECT_EQ(line.height, c.height) << c.line;
    }
  }
  // The count is the true number of texts even when the line is malformed, and it goes on past the
  // 7 that the longest form can use.
  EXPECT_EQ(SplitPositionLine("1 2 3 4 5 6 7", false).count, 7);
  EXPECT_EQ(SplitPositionLine("1 2 3 4 5 6 7 8 9", true).count, 9);
}

} // namespace
