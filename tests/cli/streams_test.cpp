// SPDX-License-Identifier: MIT
// The program under attack from its surroundings where the test itself must act while it runs: files
// another run holds locked, a pipe fed without end under a memory limit. (The plain runs against their
// surroundings are cases of tests/cases/cli.)
#include "cli/cli_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kPoints = "P1 10.5 120.5 pillar on the quay\nP2 10.25 120.75 bridge\n";
const std::string kResults = "          P1   10.50000  120.50000     2.500 pillar on the quay\r\n"
                             "          P2   10.25000  120.75000     2.250 bridge\r\n";

// A run under a limit on its address space (KiB), set by the shell that then becomes the program.
ProgramResult CliWithMemoryLimit(long kib, const std::vector<std::string> &args) {
  return CliAfter("ulimit -v " + std::to_string(kib) + " &&", args);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true; // reserves far more address space than any limit below
#else
constexpr bool kAddressSanitizer = false;
#endif

class CliStreams : public CliTest {
protected:
  std::string points = folder.Write("points.txt", kPoints);
  std::string results = folder.File("results.txt");
};

// The explanation file is shared for reading only, like a results file: one that another run holds is
// refused with the sharing error, its bytes unchanged, after the results were written.
TEST_F(CliStreams, ExplanationFileHeldByAnotherRunIsRefused) {
  const std::string cells = folder.Write("cells.csv", "held\n");
  const int fd = open(cells.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  const ProgramResult run =
      Cli({"--grid", grid, "--points", points, "--output", results, "--explain-to", cells});
  close(fd);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: I/O error 1011.\n");
  EXPECT_EQ(ReadBytes(cells), "held\n");
  EXPECT_EQ(ReadBytes(results), kResults);
}

// Others may read a file being read or written, none may write it: a results file that another run holds
// (here the test, with the same kind of lock) is refused with the system's sharing error before anything
// in it changes, while readers do not hold back readers.
TEST_F(CliStreams, ResultsFileHeldByAnotherRunIsRefused) {
  const struct {
    const char *name;
    short lock;  // what the other run holds on the file
    bool output; // this run writes the file (or only reads it as its point file)
    int status;
    std::string err;
  } cases[] = {
      {"writer held by a writer", F_WRLCK, true, 1, "error: I/O error 1011.\n"},
      {"writer held by a reader", F_RDLCK, true, 1, "error: I/O error 1011.\n"},
      {"reader held by a writer", F_WRLCK, false, 1, "error: I/O error 1011.\nnot a valid point file\n"},
      {"reader held by a reader", F_RDLCK, false, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string held = folder.Write("held.txt", kPoints);
    const int fd = open(held.c_str(), c.lock == F_WRLCK ? O_RDWR : O_RDONLY);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = c.lock;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    const ProgramResult run = c.output ? Cli({"--grid", grid, "--points", points, "--output", held})
                                       : Cli({"--grid", grid, "--points", held});
    close(fd);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadBytes(held), kPoints);
  }
}

// Running out of memory in a command is a failure like the others: a point whose free text never ends,
// fed through a pipe, ends the run with "error: Out of memory." instead of an abort.
TEST_F(CliStreams, OutOfMemoryInACommandIsAFailure) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "address space limits do not apply under AddressSanitizer";
  const std::string fifo = folder.File("endless.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread feeder([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0)
      return;
    const std::string start = "P1 10.5 120.5 ";
    const std::string text(1 << 20, 'x');
    bool ok = write(fd, start.data(), start.size()) > 0;
    while (ok) // until the reader is gone (SIGPIPE is ignored)
      ok = write(fd, text.data(), text.size()) > 0;
    close(fd);
  });
  const ProgramResult run = CliWithMemoryLimit(160 * 1024, {"--grid", grid, "--points", fifo});
  // A feeder still waiting for its reader (the program ended before it opened the pipe) is let go.
  close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  feeder.join();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: Out of memory.\nnot a valid point file\n");
}

// Every name of a file is that file: links to files not yet created (a dangling link is where it points,
// through a chain of links too), and "-" only where the option reads or writes standard streams with it.
TEST_F(CliStreams, EveryNameOfAFileIsThatFile) {
  const std::string fresh = folder.File("new.txt");
  const std::string dangling = folder.File("dang");
  const std::string chain = folder.File("chain");
  ASSERT_EQ(symlink("new.txt", dangling.c_str()), 0);
  ASSERT_EQ(symlink("dang", chain.c_str()), 0);
  const std::string dash = folder.Write("-", kPoints);
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"an explanation through a dangling link to the results",
       {"--grid", grid, "--points", points, "--output", fresh, "--explain-to", dangling},
       "--explain-to '" + dangling + "' is the same file as --output '" + fresh + "'"},
      {"results through a dangling link to the explanation",
       {"--grid", grid, "--points", points, "--output", dangling, "--explain-to", fresh},
       "--explain-to '" + fresh + "' is the same file as --output '" + dangling + "'"},
      {"a chain of links",
       {"--grid", grid, "--points", points, "--output", chain, "--explain-to", fresh},
       "--explain-to '" + fresh + "' is the same file as --output '" + chain + "'"},
      {"a point file named -",
       {"--grid", grid, "--points", "-", "--output", results, "--explain-to", "./-"},
       "--explain-to './-' is the same file as --points '-'"},
      {"a device as the grid",
       {"--grid", "/dev/zero", "--position", "10", "0", "0", "120", "0", "0"},
       "--grid '/dev/zero' is not a regular file"},
      {"a device as the points",
       {"--grid", grid, "--points", "/dev/zero"},
       "--points '/dev/zero' is not a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult run = CliAfter("cd '" + folder.root().string() + "' &&", c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "gridinterp-cli: " + c.err + "; try 'gridinterp-cli --help'\n");
    EXPECT_EQ(ReadBytes(dash), kPoints);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_FALSE(std::filesystem::exists(results));
  }

  // A grid named "-" is that file (here the point file of that name, so not a grid), not standard input: no
  // conflict with results that standard input reads.
  folder.Write("results.txt", "old\n");
  const ProgramResult named = CliAfter("cd '" + folder.root().string() + "' && exec < '" + results + "';",
                                       {"--grid", "-", "--output", results});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err,
            "error: Invalid numeric input.\ngridinterp-cli: - line 1 column 1: 'P1' is not a number\n"
            "not a valid grid file\n");
  EXPECT_EQ(ReadBytes(results), "old\n");
}

// A closed pipe on standard output is a failed write: reported, exit status 1, and the later steps (here
// the results file) do not run.
TEST_F(CliStreams, ClosedPipeIsAFailedWrite) {
  const std::string sync = folder.File("sync");
  ASSERT_EQ(mkfifo(sync.c_str(), 0600), 0);
  // The reader closes its end of the pipe before the program starts: no race with the first write.
  const std::string script = "{ read _ < '" + sync + "'; \"$0\" \"$@\"; echo \"status $?\" >&2; } | " +
                             "{ exec 0<&-; echo > '" + sync + "'; }";
  std::vector<std::string> args = {"-c",   script,       CLI_PROGRAM, "--grid", grid, "--points",
                                   points, "--position", "10",        "30",     "0",  "120",
                                   "30",   "0",          "--output",  results};
  const ProgramResult run = RunProgram("/bin/sh", args);
  EXPECT_EQ(run.err, "error: cannot write standard output: Broken pipe\nstatus 1\n");
  EXPECT_FALSE(std::filesystem::exists(results));
}

// Every file the run reads is read under the sharing lock: while another run writes it, it is refused, in
// the same words whichever option names it.
TEST_F(CliStreams, FileHeldByAWriterIsRefusedInOneWording) {
  const std::string positions = folder.Write("positions.txt", "10 120\n");
  const std::string table = folder.Write("table.csv", "lat,lon\n10,120\n");
  const std::string locked = folder.Write("locked.txt", "10 11 120 121 1 1\n3 4\n1 2\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--grid", locked}, "error: I/O error 1011.\nnot a valid grid file\n"},
      {{"--grid", grid, "--points", locked}, "error: I/O error 1011.\nnot a valid point file\n"},
      {{"--grid", grid, "--positions", locked}, "error: I/O error 1011.\n"},
      {{"--grid", grid, "--table", locked}, "error: I/O error 1011.\n"},
  };
  const int fd = open(locked.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  for (const auto &c : cases) {
    const ProgramResult run = Cli(c.args);
    EXPECT_EQ(run.status, 1) << c.args.back();
    EXPECT_EQ(run.out, "") << c.args.back();
    EXPECT_EQ(run.err, c.err) << c.args.back();
  }
  close(fd);
  EXPECT_EQ(Cli({"--grid", grid, "--positions", positions}).status, 0);
  EXPECT_EQ(Cli({"--grid", grid, "--table", table}).status, 0);
}

} // namespace
