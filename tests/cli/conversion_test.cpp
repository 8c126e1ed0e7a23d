// SPDX-License-Identifier: MIT
// gridinterp-cli explaining values (--explain) checked bit for bit on random grids and positions, and the
// manual's conversion example run as printed. (The plain runs of the conversions and explanations are cases
// of tests/cases/cli.)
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

class CliConversion : public CliTest {
protected:
  std::string results = folder.File("results.txt");
};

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
