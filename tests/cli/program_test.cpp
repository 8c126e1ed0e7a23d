// SPDX-License-Identifier: MIT
// End-to-end runs of the built gridinterp-cli on small fixtures.
#include "cli/cli_support.h"
#include "cli/readme_example.h"

#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "grid/gridfile.h"
#include "state/command.h"
#include "support/fake_window.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// lat1 equals lat2: the header is rejected.
const std::string kInvalidGrid = "10 10 120 121 1 1\n3 4\n1 2\n";
// P1 inside, P2 outside the grid.
const std::string kPoints = "P1 10.5 120.5 pillar on the quay\nP2 12 120 beyond the grid\n";

// The line Label15 shows for a height: FormatFixed(value, 10, 3).
const std::string kBlankHeight(18, ' ');

class CliProgram : public CliTest {
protected:
  std::string invalidGrid = folder.Write("invalid.txt", kInvalidGrid);
  std::string points = folder.Write("points.txt", kPoints);
  std::string results = folder.File("results.txt");
};

TEST_F(CliProgram, VersionAndHelp) {
  const ProgramResult version = Cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "gridinterp-cli " GRIDINTERP_VERSION "\n");
  EXPECT_EQ(version.err, "");

  const ProgramResult help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: gridinterp-cli [--trace] [--grid FILE]", 0), 0u) << help.out;
}

// The file examples of --help are real: its grid and point file give its result line.
TEST_F(CliProgram, HelpExamplesAgreeWithTheProgram) {
  const std::string help = Cli({"--help"}).out;
  auto example = [&](const std::string &heading) {
    std::size_t at = help.find(heading);
    EXPECT_NE(at, std::string::npos) << heading;
    while (help.compare(at, 4, "    ") != 0) // the rest of the paragraph
      at = help.find('\n', at) + 1;
    std::string text;
    while (help.compare(at, 4, "    ") == 0) {
      const std::size_t end = help.find('\n', at);
      text += help.substr(at + 4, end - at - 4) + "\n";
      at = end + 1;
    }
    return text;
  };
  const std::string gridText = example("Grid file:");
  const std::string pointText = example("Point file:");
  const std::string resultLine = example("Result file");
  ASSERT_FALSE(resultLine.empty());
  // The result file ends its lines with CR LF.
  const std::string resultText = resultLine.substr(0, resultLine.size() - 1) + "\r\n";

  const ProgramResult run = Cli(
      {"--grid", folder.Write("g", gridText), "--points", folder.Write("p", pointText), "--output", results});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(results), resultText);
}

TEST_F(CliProgram, UsageErrorsExitWithTwoAndAOneLineHint) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--frobnicate"},
      {"--grid"},
      {"--position", "10", "30", "0", "120", "30"},
      {"--help", "--trace"},
      {"--trace"},
  };
  for (const auto &args : cases) {
    const ProgramResult run = Cli(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("gridinterp-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("try 'gridinterp-cli --help'\n"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST_F(CliProgram, WholeRunInTheOrderGiven) {
  const ProgramResult run =
      Cli({"--position", "10",   "30",         "0",     "120",        "30", "0",   "--grid", grid,
           "--points",   points, "--output",   results, "--position", "10", "30",  "0",      "120",
           "30",         "0",    "--position", "12",    "",           "",   "120", "",       ""});
  EXPECT_EQ(run.status, 0);
  // No grid at the first position: Label15 still holds its eighteen spaces.
  EXPECT_EQ(run.out, kBlankHeight + "\n     2.500\npoint outside grid\n");
  EXPECT_EQ(run.err, "Some points outside grid area\n");
  EXPECT_EQ(ReadBytes(results), "          P1   10.50000  120.50000     2.500 pillar on the quay\r\n");
}

// A grid file that ends before its last node loads with the rest as 0, as the window loads it; the
// console program says so on standard error and changes neither its output nor its exit status. Cut in
// a row, at a row's end, before the first node and at an end-of-file byte; a whole file says nothing.
TEST_F(CliProgram, GridFileThatEndsEarlyIsReported) {
  const struct {
    const char *text;
    const char *height; // at 10 30 0, 120 30 0: the mean of the four nodes
    int nodes;          // -1: all four there
  } kCases[] = {
      {"10 11 120 121 1 1\r\n3 4\r\n1 2\r\n", "     2.500", -1},
      {"10 11 120 121 1 1\r\n3 4\r\n1 2", "     2.500", -1},
      {"10 11 120 121 1 1\r\n3 4\r\n1", "     2.000", 3},
      {"10 11 120 121 1 1\r\n3 4\r\n", "     1.750", 2},
      {"10 11 120 121 1 1\r\n3 4\r\n\x1a"
       "1 2\r\n",
       "     1.750", 2},
      {"10 11 120 121 1 1\r\n", "     0.000", 0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string path = folder.Write("short.txt", c.text);
    const ProgramResult run = Cli({"--grid", path, "--position", "10", "30", "0", "120", "30", "0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string(c.height) + "\n");
    EXPECT_EQ(run.err, c.nodes < 0 ? std::string()
                                   : "gridinterp-cli: " + path + ": grid file ends after " +
                                         std::to_string(c.nodes) + " of 4 nodes; the rest read as 0\n");
  }
}

TEST_F(CliProgram, TraceOfAValidGrid) {
  const ProgramResult run = Cli({"--trace", "--grid", grid, "--position", "10.25", "", "", "120.75", "", ""});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "Label8\tnot a valid grid file\n"
                     "Label7\t" +
                         grid +
                         "\n"
                         "Label2\t   10.00\n"
                         "Label1\t   11.00\n"
                         "Label3\t  120.00\n"
                         "Label4\t  121.00\n"
                         "Label5\t   1.000\n"
                         "Label6\t   1.000\n"
                         "Label8\t\n"
                         "Label17\t\n"
                         // Edit1 alone gives no height: the longitude has not been typed yet.
                         "Label15\t     2.250\n" // after Edit2, with minutes and seconds still 0
                         "Label15\t     2.250\n"
                         "Label15\t     2.250\n"
                         "     2.250\n");
}

TEST_F(CliProgram, TraceOfAnInvalidGrid) {
  const ProgramResult run = Cli({"--trace", "--grid", invalidGrid});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "Label8\tnot a valid grid file\n"
                     "Label7\t" +
                         invalidGrid +
                         "\n"
                         "Label8\tnot a valid grid file\n"
                         "Label1\t ?\n"
                         "Label2\t ?\n"
                         "Label3\t ?\n"
                         "Label4\t ?\n"
                         "Label5\t ?\n"
                         "Label6\t ?\n");
  EXPECT_EQ(run.err, "not a valid grid file\n");
}

TEST_F(CliProgram, StatusLinesAndExitStatuses) {
  const std::string empty = folder.Write("empty.txt", "");
  const std::string outside = folder.Write("outside.txt", "Q 50 50 far away\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
    bool resultFile;
  } cases[] = {
      {{"--grid", grid, "--output", results}, 3, "No points inside grid area\n", true},
      {{"--points", points, "--output", results}, 3, "no valid grid selected\n", false},
      {{"--points", empty}, 3, "not a valid point file\n", false},
      {{"--grid", grid, "--points", empty, "--output", results},
       3,
       "not a valid pointfile\nNo points inside grid area\n",
       false},
      {{"--grid", grid, "--points", outside, "--output", results}, 3, "No points inside grid area\n", true},
      {{"--grid", grid, "--points", points, "--output", results}, 0, "Some points outside grid area\n", true},
      // The status lines tell the state at the end: a later valid grid clears the grid status.
      {{"--grid", invalidGrid, "--grid", grid}, 0, "", false},
      {{"--grid", grid, "--grid", invalidGrid, "--points", points}, 3, "not a valid grid file\n", false},
  };
  for (const auto &c : cases) {
    std::filesystem::remove(results);
    const ProgramResult run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::filesystem::exists(results), c.resultFile) << c.err;
  }
}

// Each --output step counts: the exit status is the worst of the run's steps, and a step's status is
// reported when a later step may change the status labels (else with the labels at the end).
TEST_F(CliProgram, EveryOutputStepCounts) {
  const std::string far = folder.Write("far.txt", "Q 50 50 far away\n");
  const std::string near = folder.Write("near.txt", "N 10.5 120.5 near\n");
  const std::string r1 = folder.File("r1.txt"), r2 = folder.File("r2.txt");
  const struct {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"none inside, then all inside",
       {"--grid", grid, "--points", far, "--output", r1, "--points", near, "--output", r2},
       3,
       "No points inside grid area\n"},
      {"all inside, then none inside",
       {"--grid", grid, "--points", near, "--output", r1, "--points", far, "--output", r2},
       3,
       "No points inside grid area\n"},
      {"none inside, then a grid selected again",
       {"--grid", grid, "--points", far, "--output", r1, "--grid", grid},
       3,
       "No points inside grid area\n"},
      {"some outside, then all inside",
       {"--grid", grid, "--points", points, "--output", r1, "--points", near, "--output", r2},
       0,
       "Some points outside grid area\n"},
      {"no valid grid, twice",
       {"--grid", invalidGrid, "--points", near, "--output", r1, "--output", r2},
       3,
       "no valid grid selected\nnot a valid grid file\nno valid grid selected\n"},
      {"all inside twice", {"--grid", grid, "--points", near, "--output", r1, "--output", r2}, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult run = Cli(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(CliProgram, AFailureEndsTheRunWithItsMessage) {
  const std::string missing = folder.File("missing.txt");
  const std::string malformed = folder.Write("malformed.txt", "P1 10.5 12x0.5 text\n");
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--grid", missing, "--position", "10", "", "", "120", "", ""},
       "",
       "error: The specified file was not found.\nnot a valid grid file\n"},
      {{"--grid", grid, "--points", malformed, "--output", results},
       "",
       "error: Invalid numeric input.\nnot a valid point file\n"},
      {{"--grid", grid,  "--position", "10", "",           "",   "120", "", "",    "--position", "1e400", "",
        "",       "120", "",           "",   "--position", "10", "",    "", "120", "",           ""},
       "     1.000\n",
       "error: Floating point overflow.\n"},
      {{"--grid", grid, "--positions", missing, "--position", "10", "", "", "120", "", ""},
       "",
       "error: cannot read positions file '" + missing + "': No such file or directory\n"},
  };
  for (const auto &c : cases) {
    const ProgramResult run = Cli(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_FALSE(std::filesystem::exists(results));
}

TEST_F(CliProgram, PositionsFromAFile) {
  const std::string positions = folder.Write(
      "positions.txt", "10 30 0 120 30 0\r\n\n10.5 120.5\n  10 15 120 45\n50 0 0 120 0 0\n10 30 x 120 0 0");
  const ProgramResult run = Cli({"--grid", grid, "--positions", positions});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The last line's latitude seconds do not parse: the display freezes at the height shown after its
  // minutes were typed (latitude 10.5, longitude still 120 from the line before).
  EXPECT_EQ(run.out, "     2.500\n\n     2.500\n     2.250\npoint outside grid\n     2.000\n");
}

TEST_F(CliProgram, MalformedPositionsLineIsAUsageError) {
  const std::string positions =
      folder.Write("positions.txt", "10 30 0 120 30 0\n10 30 0 120 30 0 5 6\n10 120\n");
  const ProgramResult run = Cli({"--grid", grid, "--positions", positions});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "     2.500\n");
  EXPECT_EQ(run.err, "gridinterp-cli: " + positions +
                         " line 2 holds 8 texts, expected 6 (LATD LATM LATS LOND LONM LONS), 4 or 2; try "
                         "'gridinterp-cli --help'\n");
}

// Without a conversion a position is 6, 4 or 2 texts. Any other count, a height included, is a usage error
// with the line's number, after the lines before it were answered; --position takes six texts, no more.
TEST_F(CliProgram, PositionsWithoutAConversionByTextCount) {
  const struct {
    const char *name;
    std::string lines; // the positions file; empty: args alone
    std::vector<std::string> args;
    int status;
    std::string out, err; // "FILE" stands for the positions file
  } cases[] = {
      {"six texts", "10 30 0 120 30 0\n", {}, 0, "     2.500\n", ""},
      {"four texts", "10 30 120 30\n", {}, 0, "     2.500\n", ""},
      {"two texts", "10.5 120.5\n", {}, 0, "     2.500\n", ""},
      {"blank lines", "\n \t\r\n", {}, 0, "\n\n", ""},
      {"one text",
       "10.5 120.5\n10\n",
       {},
       2,
       "     2.500\n",
       "gridinterp-cli: FILE line 2 holds 1 texts, expected 6 (LATD LATM LATS LOND LONM LONS), 4 or 2; try "
       "'gridinterp-cli --help'\n"},
      {"three texts",
       "10.5 120.5 7\n",
       {},
       2,
       "",
       "gridinterp-cli: FILE line 1 holds 3 texts, expected 6 (LATD LATM LATS LOND LONM LONS), 4 or 2; try "
       "'gridinterp-cli --help'\n"},
      {"five texts: the last one forgotten, not a height",
       "\n10 30 0 120 30\n",
       {},
       2,
       "\n",
       "gridinterp-cli: FILE line 2 holds 5 texts, expected 6 (LATD LATM LATS LOND LONM LONS), 4 or 2; try "
       "'gridinterp-cli --help'\n"},
      {"seven texts",
       "10 30 0 120 30 0 5\n",
       {},
       2,
       "",
       "gridinterp-cli: FILE line 1 holds 7 texts, expected 6 (LATD LATM LATS LOND LONM LONS), 4 or 2; try "
       "'gridinterp-cli --help'\n"},
      {"--position of six texts",
       "",
       {"--position", "10", "30", "0", "120", "30", "0"},
       0,
       "     2.500\n",
       ""},
      {"--position with a seventh text",
       "",
       {"--position", "10", "30", "0", "120", "30", "0", "5"},
       2,
       "",
       "gridinterp-cli: --position takes six texts without --to-orthometric or --to-ellipsoidal: '5' is a "
       "seventh; try 'gridinterp-cli --help'\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--grid", grid};
    std::string positions;
    if (!c.lines.empty()) {
      positions = folder.Write("positions.txt", c.lines);
      args.insert(args.end(), {"--positions", positions});
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult run = Cli(args);
    const std::string err = WithFile(c.err, positions);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, err);
  }
}

// Each answer arrives before the next line is written, so the program streams its standard input.
TEST_F(CliProgram, PositionsFromStandardInputStream) {
  RunningProgram running(CLI_PROGRAM, {"--grid", grid, "--positions", "-"});
  const char *lines[][2] = {{"10 30 0 120 30 0\n", "     2.500\n"},
                            {"11 0 0 121 0 0\n", "     4.000\n"},
                            {"\n", "\n"},
                            {"9 120\n", "point outside grid\n"}};
  for (const auto &line : lines) {
    running.Write(line[0]);
    EXPECT_EQ(running.ReadLine(20000), line[1]);
  }
  const ProgramResult rest = running.Finish();
  EXPECT_EQ(rest.status, 0);
  EXPECT_EQ(rest.out, "");
  EXPECT_EQ(rest.err, "");
}

TEST_F(CliProgram, PathsAreBytes) {
  // Not valid UTF-8: the path must reach the file system unchanged.
  const std::string odd = folder.Write("gr\xff\xfe id.txt", kGrid);
  const std::string out = folder.File("r\xe9sultat.txt");
  const ProgramResult run = Cli({"--trace", "--grid", odd, "--output", out});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.out.find("Label7\t" + odd + "\n"), std::string::npos);
  EXPECT_NE(run.out.find("Label12\t" + out + "\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(out));
}

// The results file of the shipped samples is the very file the window's Output to file writes.
TEST_F(CliProgram, ResultsFileIsTheWindowsResultsFile) {
  const std::string sampleGrid = SAMPLES_DIR "/grid.txt";
  const std::string samplePoints = SAMPLES_DIR "/points.txt";
  const std::string windowResults = folder.File("window.txt");

  auto state = CreateAppState();
  initbool(*state);
  FakeWindow window;
  window.Choose(U16(sampleGrid));
  window.Choose(U16(samplePoints));
  window.Choose(U16(windowResults));
  ASSERT_TRUE(RunCommand(window, [&] { Button1Click(*state, window); }));
  ASSERT_TRUE(RunCommand(window, [&] { Button2Click(*state, window); }));
  ASSERT_TRUE(RunCommand(window, [&] { Button3Click(*state, window); }));

  const ProgramResult run = Cli({"--grid", sampleGrid, "--points", samplePoints, "--output", results});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string expected = ReadBytes(windowResults);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 12);
  EXPECT_EQ(ReadBytes(results), expected);
}

// The one-line example of the README's quick start and of the manual, run as printed (with the samples and
// a scratch results file): it prints exactly what is shown, and writes the lines shown (the README leaves
// them out, the manual shows them).
TEST_F(CliProgram, ReadmeExampleIsTrue) {
  const struct {
    std::string document, heading;
    int blocks;
  } cases[] = {{"README.md", "### The console program", 1}, {"docs/console.md", "## A first run", 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.document);
    std::filesystem::remove(results);
    const auto example = ReadReadmeExample(c.document, c.heading, {{"results.txt", results}}, c.blocks);
    ASSERT_TRUE(example.has_value());
    // The printed height, then the file's lines when shown.
    const std::string &printed = example->blocks[0];

    const ProgramResult run = Cli(example->args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, printed);
    std::string file = ReadBytes(results);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\r'), 12);
    std::erase(file, '\r');
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 12);
    if (c.blocks > 1) {
      EXPECT_EQ(file, example->blocks[1]);
    }
  }
}

} // namespace
