// SPDX-License-Identifier: MIT
// Reading never changes an input: the grid and point files keep their bytes and times through a load and
// a batch run, also when a read is abandoned, and they are opened for reading only.
#include "batch_fixture.h"
#include "support/scratch_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using InputsTest = BatchTest;

struct Snapshot {
  std::string bytes;
  timespec modified{}, changed{};
  bool operator==(const Snapshot &o) const {
    return bytes == o.bytes && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

// Writes the file and moves its modification time a day back, so that any later write would show.
std::filesystem::path Prepare(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  struct stat info;
  stat(path.c_str(), &info);
  const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec - 86400, info.st_mtim.tv_nsec}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
  return path;
}

Snapshot Take(const std::filesystem::path &path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {ScratchFolder::Read(path), info.st_mtim, info.st_ctim};
}

// The access mode of every descriptor of this process open on path ("none" when there is none).
std::string AccessModes(const std::filesystem::path &path) {
  std::string modes;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) != path)
      continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    long flags = -1;
    while (info >> key)
      if (key == "flags:" && (info >> std::oct >> flags))
        break;
    const long mode = flags & O_ACCMODE;
    modes += mode == O_RDONLY ? "read " : mode == O_WRONLY ? "write " : "read-write ";
  }
  return modes.empty() ? "none" : modes;
}

TEST_F(InputsTest, LoadingAndRunningLeaveTheInputsAsTheyWere) {
  const auto grid = Prepare(dir / "grid.txt", "10 11 120 121 1 1\r\n3 4\r\n1 2\r\n");
  const auto points = Prepare(dir / "points.txt", "P1 10.5 120.5 tail\r\nP2 12 120\r\n");
  const Snapshot gridBefore = Take(grid), pointsBefore = Take(points);

  window.Choose(U16(grid.string()));
  ASSERT_TRUE(RunCommand(window, [&] { Button1Click(*state, window); })) << LastError();
  window.Choose(U16(points.string()));
  ASSERT_TRUE(RunCommand(window, [&] { Button2Click(*state, window); })) << LastError();
  ASSERT_TRUE(Output()) << LastError();
  ASSERT_TRUE(Output()) << LastError(); // the same list again

  EXPECT_TRUE(Take(grid) == gridBefore);
  EXPECT_TRUE(Take(points) == pointsBefore);
}

TEST_F(InputsTest, FilesLeftOpenByAnAbandonedReadAreOpenForReadingOnly) {
  const auto grid = Prepare(dir / "grid.txt", "10 11 120 x121 1 1\r\n");
  const auto points = Prepare(dir / "points.txt", "P1 10.5 120,5\r\n");
  const Snapshot gridBefore = Take(grid), pointsBefore = Take(points);

  window.Choose(U16(grid.string()));
  EXPECT_FALSE(RunCommand(window, [&] { Button1Click(*state, window); }));
  EXPECT_EQ(LastError(), "Invalid numeric input.");
  window.Choose(U16(points.string()));
  EXPECT_FALSE(RunCommand(window, [&] { Button2Click(*state, window); }));
  EXPECT_EQ(LastError(), "Invalid numeric input.");

  EXPECT_EQ(AccessModes(grid), "read ");
  EXPECT_EQ(AccessModes(points), "read ");
  window.Cancel(); // Select grid closes the point file left open, and the bytes are still the same
  ASSERT_TRUE(RunCommand(window, [&] { Button1Click(*state, window); })) << LastError();
  EXPECT_EQ(AccessModes(points), "none");

  EXPECT_TRUE(Take(grid) == gridBefore);
  EXPECT_TRUE(Take(points) == pointsBefore);
}

// Output to file refuses the grid file and the point file the window names, however the chosen path spells
// them: an error box names the file, and nothing changes (no label, no flag, no byte, no time).
TEST_F(InputsTest, OutputToFileRefusesTheGridAndPointFilesInUse) {
  const auto grid = Prepare(dir / "grid.txt", "10 11 120 121 1 1\r\n3 4\r\n1 2\r\n");
  const auto points = Prepare(dir / "points.txt", "P1 10.5 120.5 tail\r\n");
  std::filesystem::create_hard_link(grid, dir / "grid-link.txt");
  std::filesystem::create_symlink(points, dir / "points-link.txt");
  window.Choose(U16(grid.string()));
  ASSERT_TRUE(RunCommand(window, [&] { Button1Click(*state, window); })) << LastError();
  window.Choose(U16(points.string()));
  ASSERT_TRUE(RunCommand(window, [&] { Button2Click(*state, window); })) << LastError();
  const Snapshot gridBefore = Take(grid), pointsBefore = Take(points);
  state->outputFileName = u"earlier.txt";
  state->SomeOutside = true;

  const struct {
    const char *name;  // the path chosen, in the test's folder
    const char *input; // the file it is
  } cases[] = {
      {"grid.txt", "grid"},         {"points.txt", "point"}, {"grid-link.txt", "grid"},
      {"points-link.txt", "point"}, {"./grid.txt", "grid"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    window.setLog.clear();
    window.errors.clear();
    EXPECT_FALSE(Output(c.name));
    EXPECT_EQ(LastError(),
              "Output file is the " + std::string(c.input) + " file in use - " + Utf8(PathOf(c.name)) + ".");
    EXPECT_TRUE(window.setLog.empty());
    EXPECT_FALSE(state->OutputFileOpen);
    EXPECT_EQ(Utf8(state->outputFileName), "earlier.txt");
    EXPECT_TRUE(state->SomeOutside && !state->NoneInside);
    EXPECT_FALSE(state->resultFile.IsOpen());
  }
  EXPECT_TRUE(Take(grid) == gridBefore);
  EXPECT_TRUE(Take(points) == pointsBefore);
}

// Every other file is replaced without a question: a copy of an input with the same bytes, and a file that
// was the grid file until another one was selected.
TEST_F(InputsTest, OutputToFileReplacesAnyOtherFileWithoutAsking) {
  const std::string gridBytes = "10 11 120 121 1 1\r\n3 4\r\n1 2\r\n";
  window.Choose(WriteFile("earlier-grid.txt", gridBytes));
  ASSERT_TRUE(RunCommand(window, [&] { Button1Click(*state, window); })) << LastError();
  ASSERT_TRUE(SelectGrid(gridBytes)) << LastError();
  ASSERT_TRUE(SelectPoints("P1 10.5 120.5 tail\r\n")) << LastError();
  WriteFile("grid-copy.txt", gridBytes);
  const std::string results = "          P1   10.50000  120.50000     2.500 tail\r\n";
  for (const char *name : {"grid-copy.txt", "earlier-grid.txt"}) {
    SCOPED_TRACE(name);
    window.dialogCalls.clear();
    ASSERT_TRUE(Output(name)) << LastError();
    EXPECT_EQ(ReadFile(name), results);
    EXPECT_EQ(window.dialogCalls.size(), 1u); // the save dialog, and nothing asked after it
  }
}

} // namespace
