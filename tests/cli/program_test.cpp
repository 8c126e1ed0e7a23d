// SPDX-License-Identifier: MIT
// End-to-end runs of the built gridinterp-cli that need more than a case of tests/cases: examples read
// from --help and the documents, a run against the window's own command, a program fed line by line.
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

class CliProgram : public CliTest {
protected:
  std::string results = folder.File("results.txt");
};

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

} // namespace
