// SPDX-License-Identifier: MIT
// The three commands under faults of the file system: a results file whose disk fills, and files the
// operating system refuses (a folder given as the file, a file or folder the user may not use). Refusals by
// file mode are made real in a child process that runs as an unprivileged user, since root passes every
// mode test.
#include "batch_fixture.h"
#include "support/child_process.h"

#include <sys/stat.h>

#include <string>

namespace {

using FaultTest = BatchTest;

enum class Command { SelectGrid, SelectPoints, Output };

// What a command left behind: the error box, the labels its failure table names and the flags that would
// claim a good grid, list or file.
std::string Outcome(const AppState &state, const FakeWindow &window, Command command) {
  const auto label = [&](LabelId id) { return Utf8(window.Label(id).value_or(u"<unset>")); };
  std::string out = "error=" + (window.errors.empty() ? std::string("<none>") : Utf8(window.errors.back()));
  switch (command) {
  case Command::SelectGrid:
    out += " Label7=" + label(LabelId::Label7) + " Label8=" + label(LabelId::Label8) +
           " Label1=" + label(LabelId::Label1) + " GridValid=" + std::to_string(state.GridValid) +
           " open=" + std::to_string(state.gridFile.IsOpen());
    break;
  case Command::SelectPoints:
    out += " Label11=" + label(LabelId::Label11) + " Label18=" + label(LabelId::Label18) +
           " PointsValid=" + std::to_string(state.PointsValid) +
           " PointFileOpen=" + std::to_string(state.PointFileOpen) +
           " open=" + std::to_string(state.pointFile.IsOpen()) +
           " count=" + std::to_string(state.PointList.pointCount);
    break;
  case Command::Output:
    out += " Label12=" + label(LabelId::Label12) + " Label17=" + label(LabelId::Label17) +
           " OutputFileOpen=" + std::to_string(state.OutputFileOpen) +
           " open=" + std::to_string(state.resultFile.IsOpen());
    break;
  }
  return out;
}

TEST_F(FaultTest, DiskFullKeepsTheBlocksThatLeftTheBufferAndAbandonsTheRun) {
  UseGrid();
  std::string points;
  for (int i = 0; i < 10; ++i)
    points.append("P").append(std::to_string(i)).append(" 10.5 120.5\r\n");
  ASSERT_TRUE(SelectPoints(points)) << LastError();
  ASSERT_TRUE(Output("full.txt")) << LastError();
  const std::string full = ReadFile("full.txt");
  ASSERT_EQ(full.size(), 460u); // ten lines of 46 bytes

  // Files may grow to 300 bytes: two 128-byte blocks pass, the third is cut after 44 bytes and fails
  // with EFBIG (27, shown as 1027) while the ninth line is being written.
  const ChildResult child = RunInChild(FileSizeLimit(300), [&] {
    window.errors.clear();
    Output("result.txt");
    return Outcome(*state, window, Command::Output);
  });
  ASSERT_TRUE(child.exitedNormally) << child.report;
  EXPECT_EQ(child.report, "error=I/O error 1027. Label12=" + Utf8(PathOf("result.txt")) +
                              " Label17= OutputFileOpen=1 open=1");
  EXPECT_EQ(ReadFile("result.txt"), full.substr(0, 300));
}

TEST_F(FaultTest, FolderGivenAsTheFileIsRefusedWithNothingClaimed) {
  std::filesystem::create_directory(dir / "folder");
  const std::string folder = Utf8(PathOf("folder"));
  ASSERT_TRUE(SelectGrid("10 11 120 121 1 1\r\n3 4\r\n1 2\r\n")) << LastError();
  ASSERT_TRUE(SelectPoints("A 10.5 120.5\r\n")) << LastError();
  const std::string points = Utf8(PathOf("points.txt"));

  window.Choose(PathOf("folder"));
  EXPECT_FALSE(RunCommand(window, [&] { Button3Click(*state, window); }));
  EXPECT_EQ(Outcome(*state, window, Command::Output),
            "error=File access denied. Label12=" + folder + " Label17= OutputFileOpen=1 open=0");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));

  window.Choose(PathOf("folder"));
  EXPECT_FALSE(RunCommand(window, [&] { Button2Click(*state, window); }));
  EXPECT_EQ(Outcome(*state, window, Command::SelectPoints),
            "error=File access denied. Label11=" + points +
                " Label18=not a valid point file PointsValid=0 PointFileOpen=1 open=0 count=1");

  window.Choose(PathOf("folder"));
  EXPECT_FALSE(RunCommand(window, [&] { Button1Click(*state, window); }));
  EXPECT_EQ(Outcome(*state, window, Command::SelectGrid),
            "error=File access denied. Label7=" + folder +
                " Label8=not a valid grid file Label1=   11.00 GridValid=0 open=0");

  // With neither a grid nor a list, a run claims nothing and creates nothing.
  window.errors.clear();
  ASSERT_TRUE(Output("after.txt"));
  EXPECT_EQ(Label(LabelId::Label17), "no valid grid selected");
  EXPECT_FALSE(Exists("after.txt"));
}

TEST_F(FaultTest, PermissionRefusalsForAnUnprivilegedUser) {
  ASSERT_TRUE(SelectGrid("10 11 120 121 1 1\r\n3 4\r\n1 2\r\n")) << LastError();
  ASSERT_TRUE(SelectPoints("A 10.5 120.5\r\n")) << LastError();
  const std::string points = Utf8(PathOf("points.txt"));
  // The unprivileged user may pass through the test's folder; the refused files are the ones below.
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  WriteFile("locked.txt", "10 11 120 121 1 1\r\n");
  std::filesystem::permissions(dir / "locked.txt", std::filesystem::perms::none);
  std::filesystem::create_directory(dir / "readonly");
  std::filesystem::permissions(dir / "readonly",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  const std::string locked = Utf8(PathOf("locked.txt"));
  const std::string inReadOnly = Utf8(PathOf("readonly/result.txt"));

  const struct {
    const char *what;
    Command command;
    std::string path;
    std::string outcome;
  } cases[] = {
      {"grid file mode 000", Command::SelectGrid, locked,
       "error=File access denied. Label7=" + locked +
           " Label8=not a valid grid file Label1=   11.00 GridValid=0 open=0"},
      {"point file mode 000", Command::SelectPoints, locked,
       "error=File access denied. Label11=" + points +
           " Label18=not a valid point file PointsValid=0 PointFileOpen=1 open=0 count=1"},
      {"results file mode 000", Command::Output, locked,
       "error=File access denied. Label12=" + locked + " Label17= OutputFileOpen=1 open=0"},
      {"results in a read-only folder", Command::Output, inReadOnly,
       "error=File access denied. Label12=" + inReadOnly + " Label17= OutputFileOpen=1 open=0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const ChildResult child = RunInChild(DropPrivileges, [&] {
      window.errors.clear();
      window.Choose(U16(c.path));
      switch (c.command) {
      case Command::SelectGrid:
        RunCommand(window, [&] { Button1Click(*state, window); });
        break;
      case Command::SelectPoints:
        RunCommand(window, [&] { Button2Click(*state, window); });
        break;
      case Command::Output:
        RunCommand(window, [&] { Button3Click(*state, window); });
        break;
      }
      return Outcome(*state, window, c.command);
    });
    ASSERT_TRUE(child.exitedNormally) << child.report;
    EXPECT_EQ(child.report, c.outcome);
  }
  // The refused files are untouched: the locked one keeps its bytes, the read-only folder stays empty.
  EXPECT_EQ(ReadFile("locked.txt"), "10 11 120 121 1 1\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "readonly"));
}

} // namespace
