// SPDX-License-Identifier: MIT
// OUTPUT keeps its owner when replaced, nothing is left behind by any signal, OUTPUT is replaced exactly
// when the exit status is 0, and the named temporary file where unnamed ones are refused. (The kinds of
// OUTPUT, the files of the source's dataset and a report that cannot be written are cases of
// tests/cases/import.)
#include "import_fixture.h"
#include "support/child_process.h"
#include "support/refuse_unnamed_files.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ImportOutput : public ::testing::Test {
protected:
  ScratchFolder scratch;
  std::string folder = scratch.root().string();
  std::string source = scratch.File("model.tif");

  void SetUp() override { MakeRaster(source, SmallGeoTiff()); }
};

constexpr const char *kWritten = "1 2 1 3 1 1  model.tif, PixelIsArea\r\n1 2 3\r\n4 5 6\r\n";

// As root, the replaced file keeps its owner and group as well as its mode.
TEST_F(ImportOutput, ReplacedFileKeepsItsOwner) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root may give a file to another owner";
  const std::string output = scratch.Write("out.txt", "old\n");
  ASSERT_EQ(chown(output.c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(output.c_str(), 0604), 0);
  ASSERT_EQ(Import({source, output}).status, 0);
  struct stat info;
  ASSERT_EQ(stat(output.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 5678u);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadBytes(output), kWritten);
}

// A started importer whose standard streams go nowhere (or to a pipe nobody reads), with the process's
// signal dispositions and limits set up before it starts.
struct Started {
  pid_t pid = -1;
  int status = 0;

  Started(const std::vector<std::string> &args, const std::function<void()> &setup) {
    int closedPipe[2];
    if (pipe(closedPipe) != 0)
      std::abort();
    pid = fork();
    if (pid == 0) {
      setup();
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(closedPipe[1], 1);
      dup2(closedPipe[1], 2);
      close(closedPipe[0]);
      std::vector<char *> argv{const_cast<char *>(IMPORT_PROGRAM)};
      for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
      argv.push_back(nullptr);
      execv(IMPORT_PROGRAM, argv.data());
      _exit(127);
    }
    close(closedPipe[1]);
    readEnd = closedPipe[0];
  }
  // Stops reading its output: the next write to it fails (or raises SIGPIPE).
  void CloseOutput() {
    close(readEnd);
    readEnd = -1;
  }
  // True once the program holds a file of folder open other than those of skip (the grid file being
  // written; skip names the source and OUTPUT, which is held open for its sharing lock).
  bool Writing(const std::string &folder, const std::vector<std::string> &skip) const {
    return !OpenFile(folder, skip).empty();
  }
  // The path of a file of folder the program holds open other than those of skip, as /proc shows it (an
  // unnamed file as "/#inode (deleted)"), or empty.
  std::string OpenFile(const std::string &folder, const std::vector<std::string> &skip) const {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *dir = opendir(fds.c_str());
    if (!dir)
      return {};
    std::string found;
    while (dirent *entry = readdir(dir)) {
      char target[4096];
      const ssize_t n = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0)
        continue;
      const std::string path(target, static_cast<std::size_t>(n));
      if (path.rfind(folder + "/", 0) == 0 && std::find(skip.begin(), skip.end(), path) == skip.end())
        found = path;
    }
    closedir(dir);
    return found;
  }
  // False once the program has ended (a zombie not yet waited for).
  bool Running() const {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t state = text.rfind(") ");
    return state != std::string::npos && state + 2 < text.size() && text[state + 2] != 'Z';
  }
  void Wait() {
    waitpid(pid, &status, 0);
    if (readEnd >= 0)
      close(readEnd);
  }
  int readEnd = -1;
};

// Signals while the grid file is being written: nothing is left behind and OUTPUT keeps its bytes; a
// signal the caller ignores stays ignored (the run completes); a closed pipe and the file size limit are
// failures with a message, never a leftover.
TEST_F(ImportOutput, Signals) {
  // 1400 x 700 nodes: a grid file of some megabytes, written over a good part of a second.
  const std::string big =
      scratch.Write("big.gtx", GtxBytes(-80, -170, 0.2, 0.2, 700, 1400, [](int32_t r, int32_t c) {
                      return static_cast<float>(r * 0.001 + c * 0.01);
                    }));
  const std::string output = scratch.Write("out.txt", "old\n");
  const struct {
    const char *name;
    int signal;                  // sent once the grid file is being written (0: none)
    std::function<void()> setup; // in the child, before the program starts
    bool closeOutput;            // its standard output and error read by nobody
    bool replaced;               // OUTPUT replaced, exit status 0
  } kCases[] = {
      {"SIGTERM", SIGTERM, [] {}, false, false},
      {"SIGINT", SIGINT, [] {}, false, false},
      {"SIGHUP", SIGHUP, [] {}, false, false},
      {"SIGALRM", SIGALRM, [] {}, false, false},
      {"SIGUSR1", SIGUSR1, [] {}, false, false},
      {"SIGKILL", SIGKILL, [] {}, false, false},
      {"SIGINT ignored by the caller (trap '' INT)", SIGINT, [] { std::signal(SIGINT, SIG_IGN); }, false,
       true},
      {"SIGHUP ignored by the caller (nohup)", SIGHUP, [] { std::signal(SIGHUP, SIG_IGN); }, false, true},
      {"output and progress to a closed pipe", 0, [] {}, true, false},
      {"file size limit", 0,
       [] {
         std::signal(SIGXFSZ, SIG_DFL);
         const rlimit limit{1 << 20, 1 << 20};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       false, false},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    Started run({big, output}, c.setup);
    if (c.closeOutput)
      run.CloseOutput();
    if (c.signal != 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!run.Writing(folder, {big, output}) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      kill(run.pid, c.signal);
    }
    run.Wait();
    if (c.replaced) {
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
      EXPECT_EQ(ReadBytes(output).substr(0, 6), "-80 59");
    } else {
      EXPECT_FALSE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
      if (c.signal == 0) // a failure with a message, not the end by a signal
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
      else
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal) << run.status;
      EXPECT_EQ(ReadBytes(output), "old\n");
    }
    EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"big.gtx", "model.tif", "out.txt"}));
    scratch.Write("out.txt", "old\n");
  }
}

// Where the file system cannot hold an unnamed file, the grid file is written under a hidden name beside
// OUTPUT (".OUTPUT.XXXXXX") and renamed over it: the same bytes as the unnamed way, and the name is gone
// after a success, a failure and a signal.
TEST_F(ImportOutput, NamedTemporaryFileWhereUnnamedOnesAreRefused) {
  const ChildResult probe =
      RunInChild([] { return RefuseUnnamedFiles() ? std::string() : "the seccomp filter was refused"; },
                 [&] {
                   const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
                   return fd < 0 && errno == EOPNOTSUPP ? std::string("refused") : "not refused";
                 });
  // A kernel or container that refuses seccomp filters cannot run this test: a skip, wherever it runs (no
  // package can bring the feature, and the unnamed way is tested everywhere).
  if (!probe.exitedNormally)
    GTEST_SKIP() << probe.report;
  ASSERT_EQ(probe.report, "refused");

  const std::string big =
      scratch.Write("big.gtx", GtxBytes(-80, -170, 0.2, 0.2, 700, 1400, [](int32_t r, int32_t c) {
                      return static_cast<float>(r * 0.001 + c * 0.01);
                    }));
  ScratchFolder unnamedWay;
  ASSERT_EQ(Import({big, unnamedWay.File("out.txt")}).status, 0);
  const std::string expected = ReadBytes(unnamedWay.File("out.txt"));
  const std::string output = scratch.Write("out.txt", "old\n");
  const struct {
    const char *name;
    int signal;                  // sent once the grid file is being written (0: none)
    std::function<void()> setup; // in the child, before the program starts
    bool replaced;               // OUTPUT replaced, exit status 0
  } kCases[] = {
      {"completed", 0, [] {}, true},
      {"SIGTERM", SIGTERM, [] {}, false},
      {"file size limit", 0,
       [] {
         std::signal(SIGXFSZ, SIG_DFL);
         const rlimit limit{1 << 20, 1 << 20};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       false},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    Started run({big, output}, [&] {
      if (!RefuseUnnamedFiles())
        _exit(125);
      c.setup();
    });
    if (c.replaced || c.signal != 0) {
      // The file being written has the hidden name.
      std::string written;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (written.empty() && run.Running() && std::chrono::steady_clock::now() < deadline) {
        written = run.OpenFile(folder, {big, output});
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      EXPECT_EQ(written.rfind(folder + "/.out.txt.", 0), 0u) << written;
      EXPECT_EQ(written.size(), folder.size() + 16) << written;
      if (c.signal != 0)
        kill(run.pid, c.signal);
    }
    run.Wait();
    if (c.replaced) {
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
      EXPECT_TRUE(ReadBytes(output) == expected);
    } else {
      if (c.signal == 0)
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
      else
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal) << run.status;
      EXPECT_EQ(ReadBytes(output), "old\n");
    }
    EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"big.gtx", "model.tif", "out.txt"}));
    scratch.Write("out.txt", "old\n");
  }
}

// A started importer whose standard output is a pipe filled to the brim before it starts: it does all its
// work, then waits in the report's write, its files to be replaced locked and not yet renamed, until the
// test reads the pipe (Finish).
struct HeldAtTheReport {
  pid_t pid = -1;
  int readEnd = -1;

  HeldAtTheReport(const std::vector<std::string> &args, const std::function<void()> &setup) {
    int fds[2];
    if (pipe(fds) != 0)
      std::abort();
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(fds[1], block.data(), block.size()) > 0) {
    }
    fcntl(fds[1], F_SETFL, 0);
    pid = fork();
    if (pid == 0) {
      setup();
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(fds[1], 1);
      dup2(null, 2);
      close(fds[0]);
      std::vector<char *> argv{const_cast<char *>(IMPORT_PROGRAM)};
      for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
      argv.push_back(nullptr);
      execv(IMPORT_PROGRAM, argv.data());
      _exit(127);
    }
    close(fds[1]);
    readEnd = fds[0];
  }
  // Reads the pipe to its end and waits for the program: its wait status.
  int Finish() {
    char buffer[4096];
    while (read(readEnd, buffer, sizeof buffer) > 0) {
    }
    close(readEnd);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
};

// Waits until the folder holds every name of names (at most 30 s; the test fails after that).
bool FolderHolds(const std::string &folder, const std::vector<std::string> &prefixes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const std::vector<std::string> names = FileNames(folder);
    const bool all = std::all_of(prefixes.begin(), prefixes.end(), [&](const std::string &prefix) {
      return std::any_of(names.begin(), names.end(),
                         [&](const std::string &name) { return name.rfind(prefix, 0) == 0; });
    });
    if (all)
      return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// With OUTPUT and PICTURE both written under hidden names (no unnamed files), a signal removes both, not
// only the one created last; a run let go after them still replaces both.
TEST_F(ImportOutput, SignalRemovesEveryNamedTemporaryFile) {
  const ChildResult probe =
      RunInChild([] { return RefuseUnnamedFiles() ? std::string() : "the seccomp filter was refused"; },
                 [&] { return std::string(); });
  if (!probe.exitedNormally)
    GTEST_SKIP() << probe.report;
  const std::string output = scratch.Write("out.txt", "old\n");
  const std::string picture = scratch.Write("pic.png", "old picture\n");
  const std::vector<std::string> args{source, output, "--picture", picture};
  const auto unnamedRefused = [] {
    if (!RefuseUnnamedFiles())
      _exit(125);
  };
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    HeldAtTheReport run(args, unnamedRefused);
    ASSERT_TRUE(FolderHolds(folder, {".out.txt.", ".pic.png."}))
        << ::testing::PrintToString(FileNames(folder));
    kill(run.pid, signal);
    const int status = run.Finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"model.tif", "out.txt", "pic.png"}));
    EXPECT_EQ(ReadBytes(output), "old\n");
    EXPECT_TRUE(ReadBytes(picture) == "old picture\n");
  }
  HeldAtTheReport run(args, unnamedRefused);
  ASSERT_TRUE(FolderHolds(folder, {".out.txt.", ".pic.png."}));
  const int status = run.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadBytes(output), kWritten);
  EXPECT_EQ(ReadBytes(picture).substr(1, 3), "PNG");
  EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"model.tif", "out.txt", "pic.png"}));
}

// The importer takes the console program's sharing lock on every file it replaces. A file a console run
// holds (here the test, with the same lock: a writer's or a reader's) is refused with the console's words
// for a grid file held elsewhere, before anything is read, and stays as it was; OUTPUT too when only
// PICTURE is held.
TEST_F(ImportOutput, FileAConsoleRunHoldsIsRefused) {
  const struct {
    const char *name;
    short lock;       // what the console run holds
    bool heldPicture; // on PICTURE (otherwise on OUTPUT)
  } kCases[] = {
      {"OUTPUT held by a writer", F_WRLCK, false},
      {"OUTPUT held by a reader", F_RDLCK, false},
      {"PICTURE held by a writer", F_WRLCK, true},
      {"PICTURE held by a reader", F_RDLCK, true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string output = scratch.Write("out.txt", "old\n");
    const std::string picture = scratch.Write("pic.png", "old picture\n");
    const std::string &held = c.heldPicture ? picture : output;
    const int fd = open(held.c_str(), c.lock == F_WRLCK ? O_RDWR : O_RDONLY);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = c.lock;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    const ProgramResult run = Import({source, output, "--picture", picture});
    const ProgramResult info = Import({"--info", source, "--picture", picture});
    close(fd);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: I/O error 1011.\n");
    if (c.heldPicture) {
      EXPECT_EQ(info.status, 1);
      EXPECT_EQ(info.err, "error: I/O error 1011.\n");
    } else {
      EXPECT_EQ(info.status, 0);
    }
    EXPECT_EQ(ReadBytes(output), "old\n");
    if (c.heldPicture) {
      EXPECT_TRUE(ReadBytes(picture) == "old picture\n");
    }
    EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"model.tif", "out.txt", "pic.png"}));
  }
}

#ifdef CLI_PROGRAM
// The other way round: while the importer works on OUTPUT and PICTURE (here held in its report's write,
// before the renames), the console program refuses to write either, or to read OUTPUT, as it refuses any
// file another run holds; once the importer has ended, both are the importer's.
TEST_F(ImportOutput, ConsoleRunRefusesWhatTheImporterHolds) {
  const std::string output = scratch.Write("out.txt", "old\n");
  const std::string picture = scratch.Write("pic.png", "old picture\n");
  const std::string grid = scratch.Write("grid.txt", "1 2 1 3 1 1\n1 2 3\n4 5 6\n");
  const std::string points = scratch.Write("points.txt", "P1 1.5 1.5\n");
  HeldAtTheReport run({source, output, "--picture", picture}, [] {});
  // The temporary files exist (unnamed, seen through the importer's descriptors) once it has read SOURCE.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int deleted = 0;
  while (deleted < 2 && std::chrono::steady_clock::now() < deadline) {
    deleted = 0;
    const std::string fds = "/proc/" + std::to_string(run.pid) + "/fd";
    if (DIR *dir = opendir(fds.c_str())) {
      while (dirent *entry = readdir(dir)) {
        char target[4096];
        const ssize_t n = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)).find("(deleted)") != std::string::npos)
          ++deleted;
      }
      closedir(dir);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(deleted, 2);
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::string err;
  } kCases[] = {
      {"--output OUTPUT",
       {"--grid", grid, "--points", points, "--output", output},
       "error: I/O error 1011.\n"},
      {"--output PICTURE",
       {"--grid", grid, "--points", points, "--output", picture},
       "error: I/O error 1011.\n"},
      {"--grid OUTPUT", {"--grid", output}, "error: I/O error 1011.\nnot a valid grid file\n"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    const ProgramResult cli = RunProgram(CLI_PROGRAM, c.args);
    EXPECT_EQ(cli.status, 1);
    EXPECT_EQ(cli.err, c.err);
  }
  EXPECT_EQ(ReadBytes(output), "old\n");
  EXPECT_TRUE(ReadBytes(picture) == "old picture\n");
  const int status = run.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadBytes(output), kWritten);
  EXPECT_EQ(ReadBytes(picture).substr(1, 3), "PNG");
}
#endif

// SOURCE.aux.xml, which GDAL reads as SOURCE's metadata, is never written while it does not exist yet:
// not as OUTPUT, not as PICTURE (also with --info), by its name, another spelling of it or a link.
TEST_F(ImportOutput, SourceMetadataNameIsRefused) {
  const std::string metadata = source + ".aux.xml";
  fs::create_symlink(fs::path(metadata).filename(), scratch.File("link.txt"));
  const std::string dotted = (fs::path(scratch.File("")) / "." / fs::path(metadata).filename()).string();
  const struct {
    std::vector<std::string> args;
    std::string role, named;
  } kCases[] = {
      {{source, metadata}, "OUTPUT", metadata},
      {{source, dotted}, "OUTPUT", dotted},
      {{source, scratch.File("link.txt")}, "OUTPUT", scratch.File("link.txt")},
      {{source, scratch.File("out.txt"), "--picture", metadata}, "PICTURE", metadata},
      {{"--info", source, "--picture", scratch.File("link.txt")}, "PICTURE", scratch.File("link.txt")},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.named);
    const std::vector<std::string> before = FileNames(scratch.File(""));
    const ProgramResult result = Import(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "error: " + c.role + " " + c.named + " is " + metadata +
                              ", the file GDAL reads as the metadata of SOURCE; it is never written\n");
    EXPECT_EQ(FileNames(scratch.File("")), before);
  }
}

} // namespace
