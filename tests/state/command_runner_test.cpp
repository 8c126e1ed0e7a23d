// SPDX-License-Identifier: MIT
// The command runner: what a failure leaves behind for the commands after it.
#include "state/command.h"

#include "grid/gridfile.h"
#include "support/fake_window.h"
#include "support/scratch_folder.h"
#include "support/text.h"
#include "textio/textchannel.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

class CommandRunnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetIoError(0);
    initbool(*state);
  }
  void TearDown() override { SetIoError(0); }

  bool SelectGrid(const std::string &path) {
    window.Choose(U16(path));
    return RunCommand(window, [&] { Button1Click(*state, window); });
  }

  ScratchFolder folder;
  std::unique_ptr<AppState> state = CreateAppState();
  FakeWindow window;
};

// A failure shown in the box takes the abandoned command's pending code with it, whatever raised it.
TEST_F(CommandRunnerTest, TheBoxTakesThePendingCodeWithIt) {
  const struct {
    const char *name;
    void (*raise)();
    const char *box;
  } cases[] = {
      {"overflow", [] { RaiseOverflow(); }, "Floating point overflow."},
      {"division by zero", [] { RaiseDivisionByZero(); }, "Floating point division by zero."},
      {"I/O failure", [] { throw IoFailure(5, "File access denied"); }, "File access denied."},
      {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    window.errors.clear();
    EXPECT_FALSE(RunCommand(window, [&] {
      SetIoError(106);
      c.raise();
    }));
    EXPECT_EQ(window.errors, std::vector<std::u16string>{U16(c.box)});
    EXPECT_EQ(PendingIoError(), 0);
  }
}

// Running out of memory abandons the command like any failure, and the next command runs as usual.
TEST_F(CommandRunnerTest, OutOfMemoryIsAFailureLikeTheOthers) {
  EXPECT_FALSE(RunCommand(window, [] { throw std::bad_alloc(); }));
  EXPECT_EQ(window.errors, std::vector<std::u16string>{u"Out of memory."});
  EXPECT_TRUE(SelectGrid(folder.Write("good.txt", "10 11 120 121 1 1\r\n3 4\r\n1 2\r\n")));
  EXPECT_TRUE(state->GridValid);
  EXPECT_EQ(window.errors.size(), 1u);
}

// The grid header "1x 1e400": the malformed first number leaves 106 pending, the second overflows a
// 64-bit float before any check. The next Select grid of a good file loads it and closes it; a missing
// file after that still reports its own failure.
TEST_F(CommandRunnerTest, AGoodGridLoadsAfterAHeaderThatOverflowedAfterAMalformedNumber) {
  EXPECT_FALSE(SelectGrid(folder.Write("bad.txt", "1x 1e400 120 121 1 1\r\n3 4\r\n1 2\r\n")));
  EXPECT_EQ(window.errors, std::vector<std::u16string>{u"Floating point overflow."});

  window.errors.clear();
  EXPECT_TRUE(SelectGrid(folder.Write("good.txt", "10 11 120 121 1 1\r\n3 4\r\n1 2\r\n")));
  EXPECT_TRUE(window.errors.empty()) << Utf8(window.errors.front());
  EXPECT_TRUE(state->GridValid);
  EXPECT_FALSE(state->gridFile.IsOpen());

  EXPECT_FALSE(SelectGrid((folder.root() / "missing.txt").string()));
  EXPECT_EQ(window.errors, std::vector<std::u16string>{u"The specified file was not found."});
}

} // namespace
