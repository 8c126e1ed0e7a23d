// SPDX-License-Identifier: MIT
// --table-to and --explain-to written as a whole: a regular file (or none yet) gets its new bytes only when
// the step is done, through a temporary file beside it; a usage error found after the output was opened, a
// failed write or a signal leaves the old file whole and no temporary file behind. A pipe or a device is
// still streamed.
#include "cli/cli_support.h"
#include "support/refuse_unnamed_files.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A table of count rows inside the 2 x 2 grid, after a header line.
std::string Rows(int count) {
  std::string table = "name,lat,lon\n";
  for (int k = 0; k < count; ++k)
    table += "P" + std::to_string(k) + ",10.5,120.5\n";
  return table;
}

class WrittenWhole : public CliTest {};

TEST_F(WrittenWhole, ADoneStepReplacesTheFileKeepingItsModeAndLink) {
  const std::string table = folder.Write("t.csv", "name,lat,lon\nA,10.5,120.5\n");
  const std::string real = folder.Write("real.csv", "old\n");
  chmod(real.c_str(), 0640);
  fs::create_symlink("real.csv", folder.File("out.csv"));
  const std::string cells = folder.Write("cells.csv", "old cells\n");
  const std::string points = folder.Write("p.txt", "A 10.5 120.5\n");

  const ProgramResult tableRun =
      Cli({"--grid", grid, "--table-to", folder.File("out.csv"), "--table", table});
  EXPECT_EQ(tableRun.status, 0) << tableRun.err;
  EXPECT_EQ(ReadBytes(real), "name,lat,lon,N\nA,10.5,120.5,2.500\n");
  EXPECT_TRUE(fs::is_symlink(folder.File("out.csv")));
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));

  const ProgramResult explainRun =
      Cli({"--grid", grid, "--points", points, "--output", "-", "--explain-to", cells});
  EXPECT_EQ(explainRun.status, 0) << explainRun.err;
  EXPECT_EQ(ReadBytes(cells).rfind("name,row,column,", 0), 0u) << ReadBytes(cells);
  EXPECT_EQ(Names(folder.root()),
            (std::vector<std::string>{"cells.csv", "grid.txt", "out.csv", "p.txt", "real.csv", "t.csv"}));
}

// A table read from standard input is not read ahead: with more than 64 KiB of comments before its header,
// the output is opened before the header's usage error is found. The old file stays as it was.
TEST_F(WrittenWhole, AUsageErrorAfterTheOutputOpenedLeavesTheOldFile) {
  const std::string old = folder.Write("out.csv", "the old table\n");
  std::string input;
  while (input.size() < 70000)
    input += "# a comment line before the header, held and then written\n";
  input += "Name,Lat,Lon,Elevation\nBM1,10.5,120.5,55.683\n";
  const ProgramResult run =
      Cli({"--grid", grid, "--to-orthometric", "--table-to", old, "--table", "-"}, input);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(ReadBytes(old), "the old table\n");
  EXPECT_EQ(Names(folder.root()), (std::vector<std::string>{"grid.txt", "out.csv"}));
}

// A write that fails (the file-size limit) fails the run, with the old file whole and nothing beside it.
TEST_F(WrittenWhole, AFailedWriteLeavesTheOldFile) {
  const std::string table = folder.Write("t.csv", Rows(200));
  std::string many;
  for (int k = 0; k < 200; ++k)
    many += "P" + std::to_string(k) + " 10.5 120.5\n";
  const std::string points = folder.Write("p.txt", many);
  const std::string old = folder.Write("out.csv", "the old file\n");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--grid", grid, "--table-to", old, "--table", table},
        std::vector<std::string>{"--grid", grid, "--points", points, "--output", "-", "--explain-to", old}}) {
    SCOPED_TRACE(args[2]);
    const ProgramResult run = CliAfter("ulimit -f 1;", args); // 512 bytes
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "error: I/O error 1027.\n");
    EXPECT_EQ(ReadBytes(old), "the old file\n");
    EXPECT_EQ(Names(folder.root()), (std::vector<std::string>{"grid.txt", "out.csv", "p.txt", "t.csv"}));
  }
}

// The program started with standard input from a pipe the test writes, where the process refuses unnamed
// files when named (so that the temporary file is named beside its target, as on a file system without
// unnamed files). Returns its process id and the pipe's writing end.
pid_t StartOnPipe(const std::vector<std::string> &args, bool named, int &input) {
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[0], 0);
    close(fds[0]);
    close(fds[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (named && !RefuseUnnamedFiles())
      _exit(125);
    std::vector<char *> argv{const_cast<char *>(CLI_PROGRAM)};
    for (const std::string &arg : args)
      argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(CLI_PROGRAM, argv.data());
    _exit(126);
  }
  close(fds[0]);
  input = fds[1];
  return pid;
}

// A signal while the table is being read from a pipe ends the run by that signal; the old file stays and no
// temporary file is left, whether it was unnamed or named beside the old file.
TEST_F(WrittenWhole, ASignalLeavesTheOldFile) {
  const std::string old = folder.Write("out.csv", "the old file\n");
  const std::string part = Rows(50);
  for (const bool named : {false, true}) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") + std::to_string(signal));
      int input = -1;
      const pid_t pid = StartOnPipe({"--grid", grid, "--table-to", old, "--table", "-"}, named, input);
      ASSERT_GT(pid, 0);
      ASSERT_EQ(write(input, part.data(), part.size()), static_cast<ssize_t>(part.size()));
      if (named) {
        // The named temporary file beside the old one: the run is writing it.
        bool seen = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!seen && std::chrono::steady_clock::now() < deadline) {
          for (const std::string &name : Names(folder.root()))
            seen = seen || name.rfind(".out.csv.", 0) == 0;
          if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(seen);
      }
      kill(pid, signal);
      int status = 0;
      waitpid(pid, &status, 0);
      close(input);
      if (named && WIFEXITED(status) && WEXITSTATUS(status) == 125)
        GTEST_SKIP() << "the seccomp filter was refused: the named way cannot be forced";
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(ReadBytes(old), "the old file\n");
      EXPECT_EQ(Names(folder.root()), (std::vector<std::string>{"grid.txt", "out.csv"}));
    }
  }
}

// A pipe and a device are written as they are, streamed: no temporary file beside them.
TEST_F(WrittenWhole, APipeOrADeviceIsStreamed) {
  const std::string table = folder.Write("t.csv", "name,lat,lon\nA,10.5,120.5\n");
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // so that the program's opening goes on
  ASSERT_GE(reader, 0);
  const ProgramResult run = Cli({"--grid", grid, "--table-to", fifo, "--table", table});
  EXPECT_EQ(run.status, 0) << run.err;
  char bytes[256];
  const ssize_t got = read(reader, bytes, sizeof bytes);
  close(reader);
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
            "name,lat,lon,N\nA,10.5,120.5,2.500\n");

  const ProgramResult device = Cli({"--grid", grid, "--table-to", "/dev/null", "--table", table});
  EXPECT_EQ(device.status, 0) << device.err;
  EXPECT_EQ(Names(folder.root()), (std::vector<std::string>{"fifo", "grid.txt", "t.csv"}));
}

} // namespace
