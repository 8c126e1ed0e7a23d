// SPDX-License-Identifier: MIT
// gridinterp-cli converting heights (--to-orthometric, --to-ellipsoidal) and explaining values (--explain,
// --explain-to), run as the built program on small fixtures.
#include "cli/cli_support.h"
#include "cli/readme_example.h"

#include "support/text.h"
#include "textio/numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The same area with negative heights: N is -32.625 in the middle.
const std::string kNegativeGrid = "10 11 120 121 1 1\n-33.5 -34\n-31 -32\n";

class CliConversion : public CliTest {
protected:
  std::string negativeGrid = folder.Write("negative.txt", kNegativeGrid);
  std::string results = folder.File("results.txt");
};

TEST_F(CliConversion, BatchLinesCarryTheGivenAndTheConvertedHeight) {
  const struct {
    const char *name;
    const char *direction;
    bool negativeGrid;
    std::string points;
    std::string lines; // the results file, CR LF
    std::string err;
  } cases[] = {
      {"positive height, rest of the free text kept", "--to-orthometric", false,
       "P1 10.5 120.5 100.25 pillar on the quay\n",
       "          P1   10.50000  120.50000     2.500    100.250     97.750 pillar on the quay\r\n", ""},
      {"negative height, no free text after it", "--to-orthometric", false, "P2 10 120 -5.5\n",
       "          P2   10.00000  120.00000     1.000     -5.500     -6.500\r\n", ""},
      {"more than three decimals", "--to-orthometric", false, "P3 10.5 120.5\t100.12345\tx\n",
       "          P3   10.50000  120.50000     2.500    100.123     97.623\tx\r\n", ""},
      {"ties at the third decimal go away from zero", "--to-orthometric", false,
       "T1 10 120 2.0005\nT2 10 120 -0.0005\n",
       "          T1   10.00000  120.00000     1.000      2.001      1.001\r\n"
       "          T2   10.00000  120.00000     1.000     -0.001     -1.001\r\n",
       ""},
      {"ellipsoidal from orthometric", "--to-ellipsoidal", false, "E 11 121 1e2 z\n",
       "           E   11.00000  121.00000     4.000    100.000    104.000 z\r\n", ""},
      {"N negative, to orthometric", "--to-orthometric", true, "Q 10.5 120.5 10\n",
       "           Q   10.50000  120.50000   -32.625     10.000     42.625\r\n", ""},
      {"N negative, to ellipsoidal", "--to-ellipsoidal", true, "Q 10.5 120.5 10\n",
       "           Q   10.50000  120.50000   -32.625     10.000    -22.625\r\n", ""},
      {"a point outside is left out and reported", "--to-orthometric", false,
       "IN 10.5 120.5 3 x\nOUT 12 120 5 beyond\n",
       "          IN   10.50000  120.50000     2.500      3.000      0.500 x\r\n",
       "Some points outside grid area\n"},
  };
  for (const auto &c : cases) {
    const std::string points = folder.Write("points.txt", c.points);
    std::filesystem::remove(results);
    const ProgramResult run = Cli({"--grid", c.negativeGrid ? negativeGrid : grid, c.direction, "--points",
                                   points, "--output", results});
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(ReadBytes(results), c.lines) << c.name;
  }
}

// A point without a height stops the run before the results file is created; an overflowing height is the
// usual failure, also before anything is written.
TEST_F(CliConversion, MissingHeightOrOverflowStopsBeforeAnythingIsWritten) {
  const struct {
    const char *name;
    std::string points;
    int status;
    std::string err; // "FILE" stands for the point file's path
  } cases[] = {
      {"free text without a height", "A 10 120 1\nB 10 120 benchmark\n", 3,
       "gridinterp-cli: FILE line 2: no height after the longitude\n"},
      {"nothing after the longitude", "A 10 120 1\nB 10.5 120.5\n", 3,
       "gridinterp-cli: FILE line 2: no height after the longitude\n"},
      {"a token that is no number in full", "A 10 120 1,5\n", 3,
       "gridinterp-cli: FILE line 1: no height after the longitude\n"},
      {"outside points need a height too", "A 10 120 1\nB 50 50 x\n", 3,
       "gridinterp-cli: FILE line 2: no height after the longitude\n"},
      // An empty line joins the next name and a longitude on the next line: the free text is on line 5.
      {"line counted as the reader reads", "A 10 120 1\r\n\r\nB 10\r\n\r\n120 x\r\n", 3,
       "gridinterp-cli: FILE line 5: no height after the longitude\n"},
      {"height beyond the extended range", "A 10 120 1\nB 10 120 1e5000 x\n", 1,
       "error: Floating point overflow.\n"},
      {"height the syntax reads as an infinity", "A 10 120 1\nB 10 120 1e9999 x\n", 1,
       "error: Floating point overflow.\n"},
      {"negative infinity", "A 10 120 -0e5120\n", 1, "error: Floating point overflow.\n"},
  };
  for (const auto &c : cases) {
    const std::string points = folder.Write("points.txt", c.points);
    std::filesystem::remove(results);
    const ProgramResult run =
        Cli({"--grid", grid, "--to-orthometric", "--points", points, "--output", results});
    const std::string err = WithFile(c.err, points);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, err) << c.name;
    EXPECT_FALSE(std::filesystem::exists(results)) << c.name;
  }
}

// An infinite given height is an overflow before any N is looked at; an infinite N with a finite height
// converts to an infinity like any other sum.
TEST_F(CliConversion, InfiniteHeightsAndInfiniteN) {
  const std::string infinite =
      folder.Write("infinite.txt", "10 11 120 121 1 1\n0e5120 0e5120\n0e5120 0e5120\n");
  const std::string points = folder.Write("points.txt", "A 10.5 120.5 0e5120\n");
  const ProgramResult run =
      Cli({"--grid", infinite, "--to-orthometric", "--points", points, "--output", results});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: Floating point overflow.\n");
  EXPECT_FALSE(std::filesystem::exists(results));

  const std::string finite = folder.Write("finite.txt", "A 10.5 120.5 5\n");
  const ProgramResult converted =
      Cli({"--grid", infinite, "--to-orthometric", "--points", finite, "--output", results});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(ReadBytes(results), "           A   10.50000  120.50000      +Inf      5.000       -Inf\r\n");
}

TEST_F(CliConversion, PositionsWithAHeight) {
  const std::string positions = folder.Write(
      "positions.txt", "10 30 0 120 30 0 100\n10.5 120.5 -1\n9 120 5\n\n10.5 120.5\n10 30 120 30 0.0005\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--grid", grid, "--to-orthometric", "--position", "10", "30", "0", "120", "30", "0", "100.25"},
       0,
       "     2.500     97.750\n",
       ""},
      {{"--grid", grid, "--to-ellipsoidal", "--position", "10", "30", "0", "120", "30", "0", "-2.0005"},
       0,
       "     2.500      0.500\n",
       ""},
      // Without a conversion a height is a usage error; converting, a position without one is not done.
      {{"--grid", grid, "--position", "10", "30", "0", "120", "30", "0", "100"},
       2,
       "",
       "gridinterp-cli: --position takes six texts without --to-orthometric or --to-ellipsoidal: '100' is a "
       "seventh; try 'gridinterp-cli --help'\n"},
      {{"--grid", grid, "--to-orthometric", "--position", "10", "30", "0", "120", "30", "0"},
       3,
       "",
       "gridinterp-cli: --position 10 30 0 120 30 0: no height after the longitude\n"},
      {{"--grid", grid, "--to-orthometric", "--positions", positions},
       3,
       "     2.500     97.500\n     2.500     -3.500\npoint outside grid\n\n",
       "gridinterp-cli: " + positions + " line 5: no height after the longitude\n"},
      {{"--grid", grid, "--to-orthometric", "--position", "10", "30", "0", "120", "30", "0", "1x"},
       2,
       "",
       "gridinterp-cli: the height '1x' is not a number; try 'gridinterp-cli --help'\n"},
      {{"--grid", grid, "--to-orthometric", "--positions", "-"},
       2,
       "     2.500      7.500\n",
       "gridinterp-cli: standard input line 2: the height 'x' is not a number\n"},
      {{"--grid", grid, "--to-orthometric", "--position", "10", "30", "0", "120", "30", "0", "1e5000"},
       1,
       "",
       "error: Floating point overflow.\n"},
      {{"--grid", grid, "--to-orthometric", "--position", "10", "30", "0", "120", "30", "0", "1e9999"},
       1,
       "",
       "error: Floating point overflow.\n"},
  };
  for (const auto &c : cases) {
    const ProgramResult run = Cli(c.args, "10.5 120.5 10\n10.5 120.5 x\n10.5 120.5 1\n");
    EXPECT_EQ(run.status, c.status) << c.args.back();
    EXPECT_EQ(run.out, c.out) << c.args.back();
    EXPECT_EQ(run.err, c.err) << c.args.back();
  }
}

// Converting, a position line is 7, 5 or 3 texts, the last the height. The same forms without it (6, 4 or 2)
// are a missing height, which stops the run (exit 3) like a point without one; any other count is a usage
// error. Each with the line's number, after the lines before it were answered.
TEST_F(CliConversion, PositionsByTextCount) {
  const struct {
    const char *name;
    std::string lines;
    int status;
    std::string out, err; // "FILE" stands for the positions file
  } cases[] = {
      {"seven texts", "10 30 0 120 30 0 100\n", 0, "     2.500     97.500\n", ""},
      {"five texts", "10 30 120 30 -1\n", 0, "     2.500     -3.500\n", ""},
      {"three texts", "10.5 120.5 0\n", 0, "     2.500     -2.500\n", ""},
      {"outside", "9 120 5\n", 0, "point outside grid\n", ""},
      {"blank line", "\n", 0, "\n", ""},
      {"six texts", "10.5 120.5 1\n10 30 0 120 30 0\n", 3, "     2.500     -1.500\n",
       "gridinterp-cli: FILE line 2: no height after the longitude\n"},
      {"four texts", "\n10 30 120 30\n", 3, "\n",
       "gridinterp-cli: FILE line 2: no height after the longitude\n"},
      {"two texts", "10.5 120.5\n10.5 120.5 1\n", 3, "",
       "gridinterp-cli: FILE line 1: no height after the longitude\n"},
      {"one text", "10.5\n", 2, "",
       "gridinterp-cli: FILE line 1 holds 1 texts, expected 7 (LATD LATM LATS LOND LONM LONS HEIGHT), 5 or "
       "3; try "
       "'gridinterp-cli --help'\n"},
      {"eight texts", "10.5 120.5 1\n1 2 3 4 5 6 7 8\n", 2, "     2.500     -1.500\n",
       "gridinterp-cli: FILE line 2 holds 8 texts, expected 7 (LATD LATM LATS LOND LONM LONS HEIGHT), 5 or "
       "3; "
       "try 'gridinterp-cli --help'\n"},
      {"a height that reads as an infinity", "10.5 120.5 1\n10.5 120.5 1e9999\n", 1,
       "     2.500     -1.500\n", "error: Floating point overflow.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string positions = folder.Write("positions.txt", c.lines);
    const ProgramResult run = Cli({"--grid", grid, "--to-orthometric", "--positions", positions});
    const std::string err = WithFile(c.err, positions);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, err);
  }
}

TEST_F(CliConversion, ExplainFollowsEachPositionLine) {
  const ProgramResult run = Cli({"--grid", grid, "--explain", "--to-orthometric", "--positions", "-"},
                                "10.25 120.75 5\n11 121 0\n\n9 120 1\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "     2.250      2.750\n"
                     "row 1 column 1 sw 1 se 2 nw 3 ne 4 north 0.25 east 0.75 spread 3 value 2.25\n"
                     "     4.000     -4.000\n"
                     "row 2 column 2 sw 4 se 4 nw 4 ne 4 north 0 east 0 spread 0 value 4\n"
                     "\n\n"
                     "point outside grid\n\n");
}

// Reads the numbers after the keys of an explanation line.
struct Explained {
  int row = 0, column = 0;
  float sw = 0, se = 0, nw = 0, ne = 0, north = 0, east = 0, value = 0;
  double spread = 0;
};
Explained ParseExplanation(const std::string &line) {
  std::istringstream words(line);
  Explained e;
  std::string key, number;
  auto parse = [](const std::string &text, auto &into) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), into);
    EXPECT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size()) << text;
  };
  while (words >> key >> number) {
    if (key == "row")
      parse(number, e.row);
    else if (key == "column")
      parse(number, e.column);
    else if (key == "sw")
      parse(number, e.sw);
    else if (key == "se")
      parse(number, e.se);
    else if (key == "nw")
      parse(number, e.nw);
    else if (key == "ne")
      parse(number, e.ne);
    else if (key == "north")
      parse(number, e.north);
    else if (key == "east")
      parse(number, e.east);
    else if (key == "spread")
      parse(number, e.spread);
    else if (key == "value")
      parse(number, e.value);
    else
      ADD_FAILURE() << "unknown key " << key << " in " << line;
  }
  return e;
}

// For random positions in a random grid, the printed cell rebuilds the printed N bit for bit with the
// blend of the interpolation: (1 - fm)(1 - fh) SW + (1 - fm) fh NW + (1 - fh) fm SE + fm fh NE, summed in
// this order in extended and stored as single.
TEST_F(CliConversion, ExplanationRebuildsThePrintedHeightBitForBit) {
  std::mt19937_64 rng(1515);
  const int rows = 37, cols = 53;
  std::string gridText = "-12.5 5.5 100.25 113.25 0.5 0.25\n";
  std::uniform_real_distribution<double> height(-110, 90);
  std::vector<float> nodes(rows * cols); // north row first, as in the file
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      char text[32];
      std::snprintf(text, sizeof text, " %.3f", height(rng));
      gridText += text;
      nodes[r * cols + c] = std::strtof(text, nullptr);
    }
    gridText += "\n";
  }
  const std::string randomGrid = folder.Write("random.txt", gridText);
  std::uniform_real_distribution<double> lat(-12.5, 5.5), lon(100.25, 113.25);
  std::string input;
  for (int k = 0; k < 3000; ++k) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9f %.9f\n", k % 50 == 0 ? 5.5 : lat(rng),
                  k % 70 == 0 ? 113.25 : lon(rng));
    input += text;
  }
  const ProgramResult run = Cli({"--grid", randomGrid, "--explain", "--positions", "-"}, input);
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string printed, explanation;
  int count = 0;
  while (std::getline(lines, printed) && std::getline(lines, explanation)) {
    const Explained e = ParseExplanation(explanation);
    ASSERT_GE(e.row, 1);
    ASSERT_GE(e.column, 1);
    // The nodes are the grid's own; on the last row or column the cell collapses onto it.
    const int row2 = std::min(e.row + 1, rows), column2 = std::min(e.column + 1, cols);
    const auto node = [&](int row, int column) { return nodes[(rows - row) * cols + (column - 1)]; };
    EXPECT_EQ(Bits(e.sw), Bits(node(e.row, e.column))) << explanation;
    EXPECT_EQ(Bits(e.se), Bits(node(e.row, column2))) << explanation;
    EXPECT_EQ(Bits(e.nw), Bits(node(row2, e.column))) << explanation;
    EXPECT_EQ(Bits(e.ne), Bits(node(row2, column2))) << explanation;
    const long double fh = e.north, fm = e.east;
    long double sum = (1 - fm) * (1 - fh) * e.sw;
    sum += (1 - fm) * fh * e.nw;
    sum += (1 - fh) * fm * e.se;
    sum += fm * fh * e.ne;
    const float rebuilt = static_cast<float>(sum);
    ASSERT_EQ(Bits(rebuilt), Bits(e.value)) << explanation;
    ASSERT_EQ(Utf8(FormatFixed(rebuilt, 10, 3)), printed) << explanation;
    const float high = std::max({e.sw, e.se, e.nw, e.ne}), low = std::min({e.sw, e.se, e.nw, e.ne});
    EXPECT_EQ(Bits(e.spread), Bits(static_cast<double>(high) - static_cast<double>(low))) << explanation;
    ++count;
  }
  EXPECT_EQ(count, 3000);
}

TEST_F(CliConversion, ExplainToWritesTheCellsOfTheBatchAsCsv) {
  const std::string points = folder.Write(
      "points.txt", "P1 10.25 120.75 7 x\nOUT 12 120 1\n\"Q,1\" 11 121 2\nLONG-NAME-12 10 120 3\n");
  const std::string cells = folder.File("cells.csv");
  const ProgramResult run = Cli(
      {"--grid", grid, "--to-ellipsoidal", "--explain-to", cells, "--points", points, "--output", results});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "Some points outside grid area\n");
  EXPECT_EQ(ReadBytes(cells), "name,row,column,sw,se,nw,ne,north,east,spread,value\r\n"
                              "P1,1,1,1,2,3,4,0.25,0.75,3,2.25\r\n"
                              "\"\"\"Q,1\"\"\",2,2,4,4,4,4,0,0,0,4\r\n"
                              "LONG-NAME-12,1,1,1,2,3,4,0,0,3,1\r\n");
  // Without a grid nothing is written, and the file is not created either.
  std::filesystem::remove(cells);
  EXPECT_EQ(Cli({"--explain-to", cells, "--points", points, "--output", results}).status, 3);
  EXPECT_FALSE(std::filesystem::exists(cells));
  // A file that cannot be created ends the run as a failure.
  const ProgramResult refused = Cli({"--grid", grid, "--explain-to", folder.File("no/such/folder.csv"),
                                     "--points", points, "--output", results});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "error: Invalid file name - " + folder.File("no/such/folder.csv") +
                             ".\nSome points outside grid area\n");
}

// The manual's conversion example, run as printed with the samples: it prints and writes what it shows.
TEST_F(CliConversion, ReadmeExampleIsTrue) {
  const std::string orthometric = folder.File("orthometric.txt"), cells = folder.File("cells.csv");
  const auto example = ReadReadmeExample("docs/console.md", "## Converting heights",
                                         {{"orthometric.txt", orthometric}, {"cells.csv", cells}}, 3);
  ASSERT_TRUE(example.has_value());
  // The three indented blocks: what it prints, the results file, the CSV file.
  const std::string &printed = example->blocks[0], &written = example->blocks[1],
                    &explained = example->blocks[2];

  const ProgramResult run = Cli(example->args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, printed);
  std::string file = ReadBytes(orthometric);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\r'), 6);
  std::erase(file, '\r');
  EXPECT_EQ(file, written);
  file = ReadBytes(cells);
  std::erase(file, '\r');
  EXPECT_EQ(file, explained);
}

} // namespace
