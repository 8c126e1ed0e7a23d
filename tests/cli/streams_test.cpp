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

// Results for standard output ("-", or a path naming the file standard output is open on) join what the
// program prints, in order, through the same open file: neither truncated nor written from its start.
TEST_F(CliStreams, ResultsOnStandardOutputKeepTheirPlace) {
  const std::string log = folder.File("log.txt");
  const std::string height = "     2.500\n";
  const struct {
    const char *name;
    std::string output;
    StandardOutput stdoutTo;
    std::string before; // the log's bytes before the run
  } cases[] = {
      {"- to a pipe", "-", StandardOutput::Pipe(), ""},
      {"/dev/stdout to a pipe", "/dev/stdout", StandardOutput::Pipe(), ""},
      {"- appended to a log", "-", StandardOutput::Appending(log), "log line\n"},
      {"/dev/stdout appended to a log", "/dev/stdout", StandardOutput::Appending(log), "log line\n"},
      {"/dev/stdout into a fresh file", "/dev/stdout", StandardOutput::Truncating(log), "old\n"},
      {"the log's own path appended to", log, StandardOutput::Appending(log), "log line\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("log.txt", c.before);
    const ProgramResult run =
        Cli({"--grid", grid,       "--points", points,       "--position", "10", "30", "0",   "120", "30",
             "0",      "--output", c.output,   "--position", "10",         "30", "0",  "120", "30",  "0"},
            c.stdoutTo);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string expected = height + kResults + height;
    if (c.stdoutTo.kind == StandardOutput::Kind::Pipe) {
      EXPECT_EQ(run.out, expected);
    } else {
      const bool appends = (c.stdoutTo.flags & O_APPEND) != 0;
      EXPECT_EQ(ReadBytes(log), (appends ? c.before : "") + expected);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("-")));
  }
}

// Trace lines of Output to file stand before and after its results, as they were set.
TEST_F(CliStreams, TraceLinesAroundResultsOnStandardOutput) {
  const ProgramResult run = Cli({"--trace", "--points", points, "--grid", grid, "--output", "-"});
  EXPECT_EQ(run.status, 0);
  const std::size_t at = run.out.find("Label12\t-\n");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(at), "Label12\t-\nLabel17\t\n" + kResults + "Label17\t\n");
}

// A failed write to standard output ends the run with an "error:" line and exit status 1.
TEST_F(CliStreams, FullStandardOutputIsAFailure) {
  std::string lines;
  for (int k = 0; k < 20000; ++k)
    lines += "10 30 0 120 30 0\n";
  const std::string positions = folder.Write("positions.txt", lines);
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"one height",
       {"--grid", grid, "--position", "10", "30", "0", "120", "30", "0"},
       "error: cannot write standard output: No space left on device\n"},
      {"20000 heights",
       {"--grid", grid, "--positions", positions},
       "error: cannot write standard output: No space left on device\n"},
      {"results", {"--grid", grid, "--points", points, "--output", "-"}, "error: I/O error 1028.\n"},
      {"the version", {"--version"}, "error: cannot write standard output: No space left on device\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult run = Cli(c.args, StandardOutput::Appending("/dev/full"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
  }
}

// With standard output closed, no file of the run takes its descriptor: here the results file stays
// open after a failure, and the lines printed so far must not land in it.
TEST_F(CliStreams, ClosedStandardOutputIsNotAFileOfTheRun) {
  // A node too large for the extended format reads as infinity; a point on its row makes the interpolation
  // multiply it by zero, an invalid operation that abandons Output to file with its file open.
  const std::string infinite = folder.Write("infinite.txt", "10 11 120 121 1 1\r\n1e99999 4\r\n1 2\r\n");
  const std::string onTheRow = folder.Write("row.txt", "P1 10 120 x\r\n");
  const ProgramResult run = Cli({"--trace", "--grid", infinite, "--points", onTheRow, "--position", "10", "0",
                                 "0", "121", "0", "0", "--output", results},
                                StandardOutput::Closed());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: Invalid floating point operation.\n");
  EXPECT_EQ(ReadBytes(results), "");
}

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
  EXPECT_EQ(named.err, "error: Invalid numeric input.\nnot a valid grid file\n");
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

// A positions file is read under the sharing lock: while another run writes it, it is refused.
TEST_F(CliStreams, PositionsFileHeldByAWriterIsRefused) {
  const std::string positions = folder.Write("positions.txt", "10 120\n");
  const int fd = open(positions.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  const ProgramResult run = Cli({"--grid", grid, "--positions", positions});
  close(fd);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "error: cannot read positions file '" + positions + "': Resource temporarily unavailable\n");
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

// Under a file-size limit the program is not killed by SIGXFSZ: the write that crosses the limit fails
// with "I/O error 1027" (EFBIG), exit 1, and what was written before stays.
TEST_F(CliStreams, FileSizeLimitIsAFailedWrite) {
  std::string many;
  char line[80];
  for (int k = 0; k < 60; ++k) {
    std::snprintf(line, sizeof line, "P%d 10.5 120.5 some free text to make the line longer\n", k);
    many += line;
  }
  const std::string manyPoints = folder.Write("many.txt", many);
  const std::string cells = folder.File("cells.csv");
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::string file; // the file that meets the limit
  } cases[] = {
      {"results file", {"--output", results}, results},
      {"explanation file (results to a pipe)", {"--output", "-", "--explain-to", cells}, cells},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--grid", grid, "--points", manyPoints};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult run = CliAfter("ulimit -f 2 &&", args); // 2 blocks of 512 bytes
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: I/O error 1027.\n");
    EXPECT_EQ(std::filesystem::file_size(c.file), 1024u); // whole 128-byte hand-overs up to the limit
  }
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

// A --positions line longer than 65536 bytes is refused with its number; the line is never held whole.
TEST_F(CliStreams, OverlongPositionsLineIsRefused) {
  const std::string limit(65536, 'x');
  const struct {
    const char *name;
    std::string input;
    std::string err;
  } cases[] = {
      {"one unending line", std::string(1 << 20, '1'), "standard input line 1 is longer than 65536 bytes"},
      {"the second line", "10 120\n" + limit + "x\n", "standard input line 2 is longer than 65536 bytes"},
      {"the longest line accepted", "10 120\n" + limit + "\n",
       "standard input line 2 holds 1 texts, expected 6 (LATD LATM LATS LOND LONM LONS), 4 or 2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult run = Cli({"--grid", grid, "--positions", "-"}, {}, c.input);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "gridinterp-cli: " + c.err + "; try 'gridinterp-cli --help'\n");
  }
  // An endless line of NUL bytes; under a memory limit, so that a reader holding the line whole fails
  // quickly instead of taking the machine's memory.
  if (!kAddressSanitizer) {
    const ProgramResult zeros = CliWithMemoryLimit(512 * 1024, {"--grid", grid, "--positions", "/dev/zero"});
    EXPECT_EQ(zeros.status, 2);
    EXPECT_EQ(zeros.err,
              "gridinterp-cli: /dev/zero line 1 is longer than 65536 bytes; try 'gridinterp-cli --help'\n");
  }
}

// A real error of a device (EIO, 5) is no "File access denied": system errors show their number plus 1000.
TEST_F(CliStreams, DeviceErrorShowsItsOwnNumber) {
  // Reading the process's own memory at address 0, never mapped, fails with EIO.
  const ProgramResult run = Cli({"--grid", "/proc/self/mem"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: I/O error 1005.\nnot a valid grid file\n");
}

// Too little memory for the grid store at start: one line and exit status 1.
TEST_F(CliStreams, GridStoreThatCannotBeReserved) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "address space limits do not apply under AddressSanitizer";
  const ProgramResult run = CliWithMemoryLimit(24 * 1024, {"--grid", grid});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "error: Out of memory: the grid store cannot be reserved.\n");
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
