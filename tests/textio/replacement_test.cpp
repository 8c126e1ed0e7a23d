// SPDX-License-Identifier: MIT
// A file replaced as a whole (textio/replacement.h): the new bytes take the old file's place only at
// Commit; before it, a failure, a destruction or a signal leaves the old file whole and no temporary file
// behind, whether the file system holds unnamed files or the named companion ".NAME.XXXXXX" is used.
#include "textio/replacement.h"

#include "base/platform.h"
#include "support/child_process.h"
#include "support/refuse_unnamed_files.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Reason = ReplacementFailure::Reason;

std::vector<std::string> Names(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteAll(int fd, const std::string &bytes) {
  ASSERT_EQ(platform::WriteFile(fd, bytes.data(), bytes.size()), static_cast<std::ptrdiff_t>(bytes.size()));
}

// The name of the file fd has open in folder, where it has one there (the named companion): empty for an
// unnamed file.
std::string NameInFolder(int fd, const fs::path &folder) {
  std::error_code error;
  const fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (error || target.parent_path() != folder)
    return {};
  return target.filename().string();
}

mode_t ModeOf(const std::string &path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// Whether this process (and the children it forks) can be made to refuse unnamed files.
bool CanRefuseUnnamedFiles() {
  const ChildResult probe = RunInChild([] { return std::string(); },
                                       [] { return RefuseUnnamedFiles() ? std::string("yes") : "no"; });
  return probe.exitedNormally && probe.report == "yes";
}

// The two ways the new file is held: unnamed, and named beside the old one (the process refuses unnamed
// files, as a file system without them would). Each case runs in a child so that the filter stays there.
struct Way {
  const char *name;
  bool named;
};
constexpr Way kWays[] = {{"unnamed", false}, {"named", true}};

// Runs body in a child set up for way; its report must be "ok".
void InChild(const Way &way, const std::function<std::string()> &body) {
  const ChildResult result = RunInChild(
      [&] { return !way.named || RefuseUnnamedFiles() ? std::string() : "the seccomp filter was refused"; },
      body);
  EXPECT_TRUE(result.exitedNormally) << result.report;
  EXPECT_EQ(result.report, "ok");
}

TEST(Replacement, CommitPutsTheNewBytesInPlaceKeepingTheMode) {
  const bool named = CanRefuseUnnamedFiles();
  for (const Way &way : kWays) {
    if (way.named && !named)
      continue;
    SCOPED_TRACE(way.name);
    ScratchFolder scratch;
    const std::string old = scratch.Write("out.txt", "old bytes\n");
    chmod(old.c_str(), 0640);
    InChild(way, [&] {
      ReplacingFile file(old, "--table-to");
      if (!file.target().exists || file.target().path != old)
        return std::string("not resolved to the existing file");
      const std::string companion = NameInFolder(file.fd(), scratch.root());
      if (way.named != (companion.rfind(".out.txt.", 0) == 0 && companion.size() == 15))
        return "the new file is named \"" + companion + "\"";
      const std::string bytes = "new bytes, longer than the old\n";
      if (platform::WriteFile(file.fd(), bytes.data(), bytes.size()) !=
          static_cast<std::ptrdiff_t>(bytes.size()))
        return std::string("write failed");
      if (ScratchFolder::Read(old) != "old bytes\n")
        return std::string("replaced before Commit");
      file.Commit();
      return file.committed() ? std::string("ok") : "not committed";
    });
    EXPECT_EQ(ScratchFolder::Read(old), "new bytes, longer than the old\n");
    EXPECT_EQ(ModeOf(old), 0640u);
    EXPECT_EQ(Names(scratch.root()), (std::vector<std::string>{"out.txt"}));
  }
}

TEST(Replacement, AFileThatDidNotExistIsCreatedWithANewFilesMode) {
  ScratchFolder scratch;
  const std::string path = scratch.File("new.txt");
  const mode_t mask = umask(022);
  {
    ReplacingFile file(path, "--explain-to");
    EXPECT_FALSE(file.target().exists);
    WriteAll(file.fd(), "explained\n");
    EXPECT_FALSE(fs::exists(path));
    file.Commit();
  }
  umask(mask);
  EXPECT_EQ(ScratchFolder::Read(path), "explained\n");
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_EQ(Names(scratch.root()), (std::vector<std::string>{"new.txt"}));
}

TEST(Replacement, ALinkIsFollowedAndStays) {
  ScratchFolder scratch;
  const std::string real = scratch.Write("real.txt", "old\n");
  const std::string link = scratch.File("link.txt");
  fs::create_symlink("real.txt", link);
  {
    ReplacingFile file(link, "--table-to");
    EXPECT_EQ(file.target().path, real);
    WriteAll(file.fd(), "new\n");
    file.Commit();
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ScratchFolder::Read(real), "new\n");
}

// Without Commit (a usage error found after the opening, a failed write that ends the run), the old file
// stays whole and the new one goes, in both ways.
TEST(Replacement, NoCommitLeavesTheOldFileWholeAndNothingBehind) {
  const bool named = CanRefuseUnnamedFiles();
  for (const Way &way : kWays) {
    if (way.named && !named)
      continue;
    SCOPED_TRACE(way.name);
    for (const bool existed : {true, false}) {
      ScratchFolder scratch;
      const std::string path = existed ? scratch.Write("out.txt", "old\n") : scratch.File("out.txt");
      InChild(way, [&] {
        ReplacingFile file(path, "--table-to");
        const std::string bytes = "half a table";
        platform::WriteFile(file.fd(), bytes.data(), bytes.size());
        return std::string("ok");
      });
      if (existed) {
        EXPECT_EQ(ScratchFolder::Read(path), "old\n");
        EXPECT_EQ(Names(scratch.root()), (std::vector<std::string>{"out.txt"}));
      } else {
        EXPECT_EQ(Names(scratch.root()), (std::vector<std::string>{}));
      }
    }
  }
}

// A signal that ends the process while the new file is written removes the named companion, and the old
// file stays whole; the process still ends by that signal.
TEST(Replacement, ASignalLeavesTheOldFileWholeAndNoTemporaryFile) {
  if (!CanRefuseUnnamedFiles())
    GTEST_SKIP() << "the seccomp filter was refused: the named way cannot be forced";
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    ScratchFolder scratch;
    const std::string old = scratch.Write("out.txt", "old\n");
    const ChildResult result =
        RunInChild([] { return RefuseUnnamedFiles() ? std::string() : "the seccomp filter was refused"; },
                   [&] {
                     ReplacingFile file(old, "--table-to");
                     const std::string bytes = "half a table";
                     platform::WriteFile(file.fd(), bytes.data(), bytes.size());
                     if (Names(scratch.root()).size() != 2)
                       return std::string("no named companion");
                     std::raise(signal);
                     return std::string("the signal did not end the process");
                   });
    EXPECT_FALSE(result.exitedNormally);
    EXPECT_NE(result.report.find("(child ended by signal " + std::to_string(signal) + ")"), std::string::npos)
        << result.report;
    EXPECT_EQ(ScratchFolder::Read(old), "old\n");
    EXPECT_EQ(Names(scratch.root()), (std::vector<std::string>{"out.txt"}));
  }
}

// What is never replaced, refused before any temporary file is made, with the reason a program words
// itself and the importer's words.
TEST(Replacement, RefusalsComeBeforeAnythingIsWritten) {
  ScratchFolder scratch;
  const std::string regular = scratch.Write("regular.txt", "old\n");
  fs::create_directory(scratch.File("folder"));
  mkfifo(scratch.File("pipe").c_str(), 0600);
  const std::string linked = scratch.Write("linked.txt", "old\n");
  fs::create_hard_link(linked, scratch.File("other-name.txt"));
  const std::string tooLong = scratch.File(std::string(250, 'n'));
  fs::create_symlink("loop-b", scratch.File("loop-a"));
  fs::create_symlink("loop-a", scratch.File("loop-b"));
  // Another run writing regular.txt: the console program's sharing lock, from another opening.
  const int holder = platform::OpenFile(regular, true);
  int lockError = 0;
  ASSERT_TRUE(platform::LockForSharing(holder, true, lockError));

  const struct {
    std::string path;
    Reason reason;
    std::string message;
  } kCases[] = {
      {regular, Reason::Locked, "I/O error 1011."},
      {scratch.File("folder"), Reason::Folder, "--table-to " + scratch.File("folder") + " is a folder"},
      {scratch.File("pipe"), Reason::NotRegular,
       "--table-to " + scratch.File("pipe") + " is a pipe (FIFO); only a regular file is replaced"},
      {linked, Reason::HardLinks,
       "--table-to " + linked + " has 2 names (hard links); replacing it would part it from the others"},
      {tooLong, Reason::NameTooLong,
       "--table-to " + tooLong +
           " is too long a name: the temporary file written beside it (258 bytes, 8 more) would pass the "
           "longest name its folder allows; choose a shorter name"},
      {scratch.File("loop-a"), Reason::LinkLoop,
       "--table-to " + scratch.File("loop-a") + " is a chain of more than 40 symbolic links"},
      {scratch.File("no-folder/out.txt"), Reason::CannotCreate,
       "cannot create a temporary file in " + scratch.File("no-folder") + ": No such file or directory"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.path);
    try {
      ReplacingFile file(c.path, "--table-to");
      ADD_FAILURE() << "not refused";
    } catch (const ReplacementFailure &failure) {
      EXPECT_EQ(failure.reason(), c.reason);
      EXPECT_EQ(std::string(failure.what()), c.message);
    }
  }
  platform::CloseFile(holder);
  EXPECT_EQ(ScratchFolder::Read(regular), "old\n");
  EXPECT_EQ(ScratchFolder::Read(linked), "old\n");
  EXPECT_EQ(Names(scratch.root()), (std::vector<std::string>{"folder", "linked.txt", "loop-a", "loop-b",
                                                             "other-name.txt", "pipe", "regular.txt"}));
}

// While a replacement holds its file, another run's opening for writing meets the lock, as the console
// program's own openings do.
TEST(Replacement, TheOldFileIsHeldUntilReplaced) {
  ScratchFolder scratch;
  const std::string path = scratch.Write("out.txt", "old\n");
  ReplacingFile file(path, "OUTPUT");
  const int other = platform::OpenFile(path, true);
  ASSERT_GE(other, 0);
  int error = 0;
  EXPECT_FALSE(platform::LockForSharing(other, true, error));
  EXPECT_EQ(error, EAGAIN);
  platform::CloseFile(other);
}

TEST(Replacement, OnlyARegularFileOrNoneIsReplacedThroughATemporaryFile) {
  ScratchFolder scratch;
  mkfifo(scratch.File("pipe").c_str(), 0600);
  fs::create_symlink("/dev/null", scratch.File("null-link"));
  const struct {
    std::string path;
    bool replaced;
  } kCases[] = {
      {scratch.Write("regular.txt", "x"), true},
      {scratch.File("absent.txt"), true},
      {scratch.File("pipe"), false},
      {"/dev/null", false},
      {scratch.File("null-link"), false},
  };
  for (const auto &c : kCases)
    EXPECT_EQ(ReplacedThroughTemporary(c.path), c.replaced) << c.path;
}

} // namespace
