// SPDX-License-Identifier: MIT
// The fast way of --positions (the six changes of a line at once, Label15 set once) against the step-by-step
// way (six EditChange calls, each through the command runner): on the same grid and lines, the same output
// bytes, error text, step result, state (bit for bit) and window texts. Random lines and adversarial ones:
// grids with infinite and huge nodes and with bounds that coincide as singles, fields that overflow, texts
// that fail to parse and leave their value, empty texts, lines with a height (the step-by-step way amid
// fast lines).
#include "cli/console_window.h"
#include "cli/positions.h"
#include "cli/positions_outcome.h"
#include "entry/typing.h"
#include "grid/gridfile.h"
#include "state/command.h"
#include "support/capture.h"
#include "support/scratch_folder.h"
#include "textio/codepage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Loads grid and runs the positions file one way, after the lines of before typed the same way.
PositionsOutcome RunWay(const std::filesystem::path &grid, const std::filesystem::path &before,
                        const std::filesystem::path &positions, bool stepByStep,
                        Method method = Method::Bilinear) {
  Capture out, err;
  auto state = CreateAppState();
  initbool(*state);
  ConsoleWindow window(out.file(), err.file(), false);
  RunCommand(window, [&] { SelectGrid(*state, window, DecodeText(grid.string())); });
  PositionsOutcome outcome;
  MethodLineMemory memory;
  bool allRead = true;
  for (const auto &path : {before, positions}) {
    CliStep step{CliStep::Kind::Positions, path.string(), {}, false, {}};
    const PositionExtras extras{HeightConversion::None, false, method, &memory, &allRead};
    outcome.result = RunPositions(step, extras, *state, window, nullptr, out.file(), err.file(), stepByStep);
    if (outcome.result != StepResult::Done)
      break;
  }
  outcome.out = out.text();
  outcome.err = err.text();
  outcome.Record(*state, window);
  return outcome;
}

// Grids of 4 x 5 nodes over 10..13 N, 120..124 E, and the adversarial ones.
struct GridCase {
  const char *name;
  std::string text;
};

// 9 x 11 nodes at half degrees over 10..14 N, 120..125 E, curved in both directions, so that the cubic and
// the biquadratic heights differ from the bilinear ones inside (and fall back to them near the edges).
std::string Curved() {
  std::string text = "10 14 120 125 0.5 0.5\n";
  for (int row = 8; row >= 0; --row) {
    for (int column = 0; column <= 10; ++column)
      text += std::to_string(row * row * 0.75 + column * column * column * 0.125 - row * column * 0.5) + " ";
    text += "\n";
  }
  return text;
}

std::vector<GridCase> Grids() {
  const std::string header = "10 13 120 124 1 1\n";
  return {
      {"plain", header + "1.5 -2.25 3 4 5\n6 7 -8.125 9 10\n11 12 13 14.5 15\n16 17 18 19 20.75\n"},
      {"infinite nodes", header + "1 2 3 4 5\n6 1e9999 8 9 10\n11 12 -1e9999 14 15\n16 17 18 19 20\n"},
      {"huge nodes",
       header + "3e38 3e38 3e38 3e38 3e38\n3e38 3e38 3e38 3e38 3e38\n-3e38 1 2 3 4\n5 6 7 8 9\n"},
      {"bounds equal as singles", "10 10.0000002 120 121 0.0000002 1\n1 2\n3 4\n"},
      {"one node", "10 10.5 120 120.5 1 1\n7.25\n"},
      {"curved", Curved()},
  };
}

// A field text: mostly numbers near the grid, now and then one of the texts where the state after a field
// matters.
std::string RandomText(std::mt19937_64 &random) {
  static const char *const kSpecial[] = {
      "",        "",       "",        "-",      "+",    ".",    "1.5x",
      "12,5",    "1e9999", "-1e9999", "1e-400", "0x10",
      "\u00e91", // a letter outside ASCII, then a digit
      "5e",      "--1",    "1e38",    "-3e38",  "13",   "10",   "124",
      "120",     "0",      "30",      "59.999", "3600", "1..2", "1.000000000000000000001",
  };
  static const char *const kOverflow[] = {"1e400", "-1e400", "1.7e308"}; // beyond a double, alone or summed
  const unsigned pick = random() % 400;
  if (pick < 2)
    return kOverflow[random() % std::size(kOverflow)];
  if (pick < 100)
    return kSpecial[random() % std::size(kSpecial)];
  char text[32];
  const int decimals = static_cast<int>(random() % 6);
  if (pick < 250)
    std::snprintf(text, sizeof text, "%.*f", decimals, 9.5 + static_cast<double>(random() % 4500) / 1000.0);
  else
    std::snprintf(text, sizeof text, "%.*f", decimals, 119.5 + static_cast<double>(random() % 5500) / 1000.0);
  return text;
}

std::string RandomLine(std::mt19937_64 &random) {
  const unsigned shape = random() % 16;
  if (shape == 0)
    return random() % 2 ? "" : " \t ";
  const int count = shape < 9 ? 2 : shape < 13 ? 4 : 6;
  std::string line;
  line.append(random() % 4 == 0 ? 2 : 0, ' ');
  for (int k = 0; k < count; ++k) {
    std::string text = RandomText(random);
    if (text.empty())
      text.push_back('0'); // an empty text cannot be given in a line; 2 and 4 texts leave the others empty
    line.append(text);
    line.push_back(random() % 3 == 0 ? '\t' : ' ');
  }
  if (random() % 12 == 0)
    line.append(random() % 8 ? "12.5" : "x"); // a height: the step-by-step way, or a usage error
  if (random() % 10 == 0)
    line.push_back('\r');
  return line;
}

TEST(PositionsFastWay, SameOutputStateAndFailuresAsTypingEachField) {
  ScratchFolder folder;
  std::mt19937_64 random(22);
  int runs = 0, failed = 0;
  // Each method: bilinear prints Label15, the others their own height and, where a line leaves the
  // position stale, the line remembered.
  for (const GridCase &grid : Grids())
    for (const Method method : {Method::Bilinear, Method::Cubic, Method::Biquadratic}) {
      const auto gridPath = folder.Write("grid.txt", grid.text);
      for (int file = 0; file < (method == Method::Bilinear ? 150 : 60); ++file) {
        std::string before, lines;
        for (int k = 0; k < 2; ++k)
          before += RandomLine(random) + "\n";
        const int count = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < count; ++k)
          lines += RandomLine(random) + (k + 1 < count || random() % 2 ? "\n" : "");
        const auto beforePath = folder.Write("before.txt", before);
        const auto positionsPath = folder.Write("positions.txt", lines);
        const PositionsOutcome fast = RunWay(gridPath, beforePath, positionsPath, false, method);
        const PositionsOutcome steps = RunWay(gridPath, beforePath, positionsPath, true, method);
        ++runs;
        failed += steps.result != StepResult::Done;
        ASSERT_EQ(fast.out, steps.out) << grid.name << " " << MethodName(method) << "\n" << before << lines;
        ASSERT_EQ(fast.err, steps.err) << grid.name << " " << MethodName(method) << "\n" << before << lines;
        ASSERT_TRUE(fast == steps) << grid.name << " " << MethodName(method) << "\n" << before << lines;
      }
    }
  // Both ends of the comparison were exercised: runs that end in a failure and runs that do not.
  EXPECT_GT(failed, runs / 10);
  EXPECT_LT(failed, runs * 9 / 10);
}

// Lines where the label of an earlier change is what the line prints, or where only an earlier change
// raises; each against the step-by-step way, and with the printed text that shows the case.
TEST(PositionsFastWay, IntermediateChangesThatDecideTheOutcome) {
  ScratchFolder folder;
  struct Case {
    const char *name;
    const char *grid;
    const char *lines;
    const char *out;
    bool done;
  };
  const std::string plain = "10 13 120 124 1 1\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n16 17 18 19 20\n";
  const std::string infinite =
      "10 13 120 124 1 1\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n16 17 1e9999 19 20\n";
  const Case cases[] = {
      // The last field fails: the line prints the label of the change before it, made with the earlier
      // line's seconds.
      {"failed seconds", plain.c_str(), "11 0 0 121 0 0\n11 0 0 121 30 1.5x\n", "    12.000\n    12.500\n",
       true},
      // The latitude's change meets the earlier line's longitude at (10.5, 121), where the infinite node has
      // weight 0: it raises, although the line's own position (10.5, 123) is fine.
      {"raise before the end", infinite.c_str(), "12 121\n10.5 123\n", "     7.000\n", false},
      // The minutes and seconds left empty count as 0, not as the earlier line's.
      {"empty texts", plain.c_str(), "11 30 0 121 30 0\n11 121\n", "    10.000\n    12.000\n", true},
      // An overflowing field ends the run after the latitude's change set the label.
      {"overflow", plain.c_str(), "11 121\n12 1e400\n", "    12.000\n", false},
  };
  for (const Case &c : cases) {
    const auto gridPath = folder.Write("grid.txt", c.grid);
    const auto empty = folder.Write("empty.txt", "");
    const auto lines = folder.Write("lines.txt", c.lines);
    const PositionsOutcome fast = RunWay(gridPath, empty, lines, false);
    const PositionsOutcome steps = RunWay(gridPath, empty, lines, true);
    EXPECT_TRUE(fast == steps) << c.name << "\n" << fast.out << "--\n" << steps.out << fast.err << steps.err;
    EXPECT_EQ(fast.out, c.out) << c.name;
    EXPECT_EQ(fast.result, c.done ? StepResult::Done : StepResult::Failed) << c.name;
  }
}

// Under a method, a line whose last text fails leaves Label15 as the line before left it: it prints the
// method's line remembered from then, not the bilinear label; a line whose texts leave the label changed
// prints the label. The line remembered may come from the step before (the first line a step of its own),
// whose label the fast way makes only when something reads it.
TEST(PositionsFastWay, MethodLinesRememberedForStalePositions) {
  ScratchFolder folder;
  const auto gridPath = folder.Write("grid.txt", Curved());
  const auto empty = folder.Write("empty.txt", "");
  const std::string first = "11 20 0 121 20 0\n", rest = "11 20 0 121 20 1.5x\n12 10 0 122 10 x\n";
  const auto whole = folder.Write("lines.txt", first + rest);
  const auto firstPath = folder.Write("first.txt", first), restPath = folder.Write("rest.txt", rest);
  for (const Method method : {Method::Cubic, Method::Biquadratic})
    for (const bool split : {false, true}) {
      const auto &before = split ? firstPath : empty;
      const auto &lines = split ? restPath : whole;
      const PositionsOutcome fast = RunWay(gridPath, before, lines, false, method);
      const PositionsOutcome steps = RunWay(gridPath, before, lines, true, method);
      const std::string where = std::string(MethodName(method)) + (split ? ", split" : "");
      EXPECT_TRUE(fast == steps) << where << "\n" << fast.out << "--\n" << steps.out;
      const std::string line = fast.out.substr(0, fast.out.find('\n') + 1);
      EXPECT_EQ(fast.out.substr(line.size(), line.size()), line) << where;
      EXPECT_NE(fast.out.substr(2 * line.size()), line) << where;
      // The method's height, not the bilinear label.
      EXPECT_NE(line, RunWay(gridPath, empty, firstPath, false).out) << where;
    }
}

} // namespace
