// SPDX-License-Identifier: MIT
// The console window and the positions line splitter, without the commands.
#include "cli/console_window.h"
#include "cli/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A FILE that collects what is written to it.
class Capture {
public:
  Capture() : file_(open_memstream(&data_, &size_)) {}
  ~Capture() {
    std::fclose(file_);
    std::free(data_);
  }
  std::FILE *file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

private:
  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE *file_;
};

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

TEST(ConsoleWindow, DialogAnswersTheQueuedPathOnceThenCancels) {
  Capture out, err;
  ConsoleWindow window(out.file(), err.file(), false);
  EXPECT_EQ(window.RunDialog(DialogId::OpenDialog1, u"*.*"), std::nullopt);
  window.QueueDialogAnswer(u"a b.txt");
  EXPECT_EQ(window.RunDialog(DialogId::SaveDialog1, u"*.*"), u"a b.txt");
  EXPECT_EQ(window.RunDialog(DialogId::SaveDialog1, u"*.*"), std::nullopt);
}

TEST(ConsoleWindow, ErrorBoxGoesToStandardError) {
  Capture out, err;
  ConsoleWindow window(out.file(), err.file(), false);
  EXPECT_FALSE(window.ErrorShown());
  window.ShowError(u"Invalid numeric input.");
  EXPECT_TRUE(window.ErrorShown());
  EXPECT_EQ(err.text(), "error: Invalid numeric input.\n");
  EXPECT_EQ(out.text(), "");
}

TEST(PositionLine, TextCountsDecideWhichFieldsAreFilled) {
  using Kind = PositionLine::Kind;
  const struct {
    const char *line;
    Kind kind;
    std::array<const char *, 6> texts;
    const char *height = nullptr; // the text after a form, if any
  } cases[] = {
      {"14 30 0 121 0 0", Kind::Position, {"14", "30", "0", "121", "0", "0"}},
      {"\t 14\t30 0.5  -121 0 1e2\r", Kind::Position, {"14", "30", "0.5", "-121", "0", "1e2"}},
      {"14 30 121 15", Kind::Position, {"14", "30", "", "121", "15", ""}},
      {"14.5 121", Kind::Position, {"14.5", "", "", "121", "", ""}},
      {"", Kind::Blank, {"", "", "", "", "", ""}},
      {" \t\r", Kind::Blank, {"", "", "", "", "", ""}},
      {"14", Kind::Malformed, {"", "", "", "", "", ""}},
      {"1 2 3 4 5 6 7 8", Kind::Malformed, {"", "", "", "", "", ""}},
      {"1 2 3 4 5 6 7 8 9", Kind::Malformed, {"", "", "", "", "", ""}},
      // One more text than each form: the height.
      {"14 30 0 121 0 0 -12.5", Kind::Position, {"14", "30", "0", "121", "0", "0"}, "-12.5"},
      {"14 30 121 15 1e3", Kind::Position, {"14", "30", "", "121", "15", ""}, "1e3"},
      {"14.5 121\t100.25 ", Kind::Position, {"14.5", "", "", "121", "", ""}, "100.25"},
      {"14 30 121", Kind::Position, {"14", "", "", "30", "", ""}, "121"},
  };
  for (const auto &c : cases) {
    const PositionLine line = SplitPositionLine(c.line);
    EXPECT_EQ(line.kind, c.kind) << c.line;
    if (line.kind != Kind::Position)
      continue;
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(line.texts[k], c.texts[k]) << c.line << " text " << k;
    EXPECT_EQ(line.hasHeight, c.height != nullptr) << c.line;
    if (c.height) {
      EXPECT_EQ(line.height, c.height) << c.line;
    }
  }
  EXPECT_EQ(SplitPositionLine("1 2 3 4 5 6 7").count, 7);
}

} // namespace
