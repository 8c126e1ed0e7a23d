// SPDX-License-Identifier: MIT
// The program under attack from its surroundings: standard output that is a file, a pipe, full or closed;
// an output that is one of the run's inputs; a results file another run is writing; too little memory;
// errors of devices.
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

// An output that is one of the run's input files (same device and inode, however it is spelt) is a usage
// error found before anything runs: no file is touched.
TEST_F(CliStreams, OutputOverAnInputIsRefused) {
  const std::string positions = folder.Write("positions.txt", "10 120\n");
  const std::string linked = folder.File("linked.txt");
  ASSERT_EQ(link(points.c_str(), linked.c_str()), 0);
  const std::string dotted = folder.File("./points.txt");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--points", points, "--output", points},
       "--output '" + points + "' is the same file as --points '" + points + "'"},
      {{"--grid", grid, "--output", dotted, "--points", points},
       "--output '" + dotted + "' is the same file as --points '" + points + "'"},
      {{"--output", linked, "--grid", grid, "--points", points},
       "--output '" + linked + "' is the same file as --points '" + points + "'"},
      {{"--grid", grid, "--output", grid},
       "--output '" + grid + "' is the same file as --grid '" + grid + "'"},
      {{"--grid", grid, "--positions", positions, "--output", positions},
       "--output '" + positions + "' is the same file as --positions '" + positions + "'"},
  };
  for (const auto &c : cases) {
    const ProgramResult run = Cli(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "gridinterp-cli: " + c.err + "; try 'gridinterp-cli --help'\n");
    EXPECT_EQ(ReadBytes(points), kPoints);
    EXPECT_EQ(ReadBytes(grid), kGrid);
    EXPECT_EQ(ReadBytes(positions), "10 120\n");
  }
}

// Standard input read as positions is an input like a named positions file: an --output naming the file it
// reads is refused before anything runs. A terminal or pipe that is both read and written is no conflict.
TEST_F(CliStreams, OutputOverStandardInputIsRefused) {
  const std::string positions = folder.Write("positions.txt", "10 120\n");
  const ProgramResult run =
      CliAfter("exec < '" + positions + "';", {"--grid", grid, "--positions", "-", "--output", positions});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "gridinterp-cli: --output '" + positions +
                "' is the same file as --positions '-' (standard input); try 'gridinterp-cli --help'\n");
  EXPECT_EQ(ReadBytes(positions), "10 120\n");

  // Standard input and output both pipes: no conflict.
  const ProgramResult apart = Cli({"--grid", grid, "--positions", "-", "--output", "-"}, {}, "10 120\n");
  EXPECT_EQ(apart.status, 3); // no point list: "No points inside grid area"
  EXPECT_EQ(apart.out, "     1.000\n");
}

// The explanation file is a file of the run like the results file: refused before anything runs when it is
// any other file of the run (an input, a results file, or standard output while results go there), and
// written through standard output for "-".
TEST_F(CliStreams, ExplanationFileOverAnotherFileOfTheRunIsRefused) {
  const std::string positions = folder.Write("positions.txt", "10 120\n");
  const std::string log = folder.File("log.txt");
  const std::string fresh = folder.File("fresh.txt"); // named twice, created by neither
  const struct {
    const char *name;
    std::vector<std::string> args;
    StandardOutput stdoutTo;
    std::string err;
  } cases[] = {
      {"the grid",
       {"--explain-to", grid},
       StandardOutput::Pipe(),
       "--explain-to '" + grid + "' is the same file as --grid '" + grid + "'"},
      {"the point file",
       {"--explain-to", points},
       StandardOutput::Pipe(),
       "--explain-to '" + points + "' is the same file as --points '" + points + "'"},
      {"the positions file",
       {"--positions", positions, "--explain-to", positions},
       StandardOutput::Pipe(),
       "--explain-to '" + positions + "' is the same file as --positions '" + positions + "'"},
      {"the results file",
       {"--explain-to", results},
       StandardOutput::Pipe(),
       "--explain-to '" + results + "' is the same file as --output '" + results + "'"},
      {"a results file not there yet",
       {"--output", fresh, "--explain-to", fresh},
       StandardOutput::Pipe(),
       "--explain-to '" + fresh + "' is the same file as --output '" + fresh + "'"},
      {"standard output named, results there",
       {"--output", "-", "--explain-to", "/dev/stdout"},
       StandardOutput::Truncating(log),
       "--explain-to '/dev/stdout' is the same file as --output '-' (standard output)"},
      {"standard output twice",
       {"--output", "-", "--explain-to", "-"},
       StandardOutput::Pipe(),
       "--explain-to '-' (standard output) is the same file as --output '-' (standard output)"},
      {"the file standard output is",
       {"--output", "-", "--explain-to", log},
       StandardOutput::Appending(log),
       "--explain-to '" + log + "' is the same file as --output '-' (standard output)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("results.txt", "old results\n");
    folder.Write("log.txt", "log line\n");
    std::vector<std::string> args = {"--grid", grid, "--points", points, "--output", results};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult run = Cli(args, c.stdoutTo);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "gridinterp-cli: " + c.err + "; try 'gridinterp-cli --help'\n");
    EXPECT_EQ(ReadBytes(grid), kGrid);
    EXPECT_EQ(ReadBytes(points), kPoints);
    EXPECT_EQ(ReadBytes(positions), "10 120\n");
    EXPECT_EQ(ReadBytes(results), "old results\n");
    EXPECT_EQ(ReadBytes(log), (c.stdoutTo.flags & O_TRUNC) != 0 ? "" : "log line\n");
    EXPECT_FALSE(std::filesystem::exists(fresh));
  }

  // "-": the rows go to standard output after the lines printed before, CR LF like the file.
  const ProgramResult toOutput = Cli({"--grid", grid, "--points", points, "--position", "10", "30", "0",
                                      "120", "30", "0", "--output", results, "--explain-to", "-"});
  EXPECT_EQ(toOutput.status, 0);
  EXPECT_EQ(toOutput.err, "");
  EXPECT_EQ(toOutput.out, "     2.500\n"
                          "name,row,column,sw,se,nw,ne,north,east,spread,value\r\n"
                          "P1,1,1,1,2,3,4,0.5,0.5,3,2.5\r\n"
                          "P2,1,1,1,2,3,4,0.25,0.75,3,2.25\r\n");
  EXPECT_EQ(ReadBytes(results), kResults);
}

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

} // namespace
