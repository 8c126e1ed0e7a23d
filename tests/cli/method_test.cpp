// SPDX-License-Identifier: MIT
// gridinterp-cli --method: bilinear (and no --method) byte for byte as before, cubic and biquadratic in
// every step after the option (--position, --positions, --output) against the engine's heights. (The
// explanation's nodes and weights and the usage errors are cases of tests/cases/cli.)
#include "cli/run_program.h"

#include "base/texts.h"
#include "grid/gridfile.h"
#include "grid/methods.h"
#include "state/command.h"
#include "support/fake_window.h"
#include "support/text.h"
#include "textio/numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 6 x 6 nodes at whole degrees, 10..15 N and 120..125 E, curved in both directions, north row first.
const std::string kGrid = "10 15 120 125 1 1\n"
                          "36 40 45 51 58 66\n"
                          "25 28 32 37 43 50\n"
                          "16 18 21 25 30 36\n"
                          "9 10 12 15 19 24\n"
                          "4 4 5 7 10 14\n"
                          "1 0 0 1 3 6\n";

// Positions as decimal degrees, each exact in binary: inner points (both methods apply), points near the
// edges (cubic falls back, biquadratic applies or falls back), a node, and one outside.
const std::vector<std::pair<std::string, std::string>> kPositions = {
    {"12.25", "122.75"}, {"11.5", "123.125"}, {"13", "122"},   {"10.5", "120.25"},
    {"14.75", "122.5"},  {"12.5", "124.875"}, {"15.5", "121"}, {"11.0625", "121.9375"},
};

// "P" and k (built in two steps: GCC 12 warns wrongly on "P" + std::to_string(k)).
std::string PointName(std::size_t k) {
  std::string name(1, 'P');
  return name.append(std::to_string(k));
}

ProgramResult Cli(const std::vector<std::string> &args, const std::string &input = "") {
  return RunProgram(CLI_PROGRAM, args, input);
}

class CliMethod : public ::testing::Test {
protected:
  void SetUp() override {
    state = CreateAppState();
    initbool(*state);
    FakeWindow window;
    window.Choose(U16(grid));
    ASSERT_TRUE(RunCommand(window, [&] { Button1Click(*state, window); }));
    ASSERT_TRUE(state->GridValid);
  }
  // The height the engine gives, as the Geoid Value line shows it.
  std::string Line(Method method, double lat, double lon) const {
    const float value =
        InterpolateMethod(method, state->GridValues, state->nlat, state->nlon, state->GridArea, lat, lon);
    if (value < -8e9f)
      return Utf8(kPointOutsideText);
    return Utf8(FormatFixed(value, kHeightFormat.width, kHeightFormat.decimals));
  }

  ScratchFolder folder;
  std::string grid = folder.Write("grid.txt", kGrid);
  std::unique_ptr<AppState> state;
};

// Every kind of step, with --explain and --explain-to, with and without a conversion: "--method bilinear"
// in front changes not a byte of standard output, standard error, the results or the explanation file.
TEST_F(CliMethod, BilinearIsTheDefaultByteForByte) {
  std::string positions, heightPositions, points;
  for (std::size_t k = 0; k < kPositions.size(); ++k) {
    positions += kPositions[k].first + " " + kPositions[k].second + "\n";
    heightPositions += kPositions[k].first + " " + kPositions[k].second + " 100.5\n";
    points += PointName(k) + " " + kPositions[k].first + " " + kPositions[k].second + " 100.5 x\n";
  }
  const std::string positionsFile = folder.Write("positions.txt", positions);
  const std::string heightPositionsFile = folder.Write("heights.txt", heightPositions);
  const std::string pointsFile = folder.Write("points.txt", points);
  for (const bool convert : {false, true}) {
    std::vector<std::string> args = {"--grid", grid, "--explain", "--explain-to", folder.File("why.csv")};
    if (convert)
      args.push_back("--to-orthometric");
    // A height after a position only with a conversion (otherwise a usage error).
    args.insert(args.end(),
                {"--positions", convert ? heightPositionsFile : positionsFile, "--points", pointsFile,
                 "--output", folder.File("results.txt"), "--position", "12", "15", "0", "122", "45", "0"});
    if (convert)
      args.push_back("7.25");
    const ProgramResult plain = Cli(args);
    const std::string results = ReadBytes(folder.File("results.txt")),
                      why = ReadBytes(folder.File("why.csv"));
    args.insert(args.begin(), {"--method", "bilinear"});
    const ProgramResult named = Cli(args);
    SCOPED_TRACE(convert ? "converting" : "plain");
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(named.status, plain.status);
    EXPECT_EQ(named.out, plain.out);
    EXPECT_EQ(named.err, plain.err);
    EXPECT_EQ(ReadBytes(folder.File("results.txt")), results);
    EXPECT_EQ(ReadBytes(folder.File("why.csv")), why);
    EXPECT_NE(plain.out.find("row 3 column 3 sw 12 se 15 nw 21 ne 25 north 0.25 east 0.75"),
              std::string::npos)
        << plain.out;
  }
}

// --method takes effect for the steps after it, in order: the same positions file three times gives the
// engine's bilinear, cubic and biquadratic heights; so does --position, and --output writes them.
TEST_F(CliMethod, EachStepUsesTheMethodBeforeIt) {
  std::string positions, points;
  for (std::size_t k = 0; k < kPositions.size(); ++k) {
    positions += kPositions[k].first + " " + kPositions[k].second + "\n";
    points += PointName(k) + " " + kPositions[k].first + " " + kPositions[k].second + "\n";
  }
  const std::string positionsFile = folder.Write("positions.txt", positions);
  const std::string pointsFile = folder.Write("points.txt", points);
  std::vector<std::string> args = {"--grid", grid, "--points", pointsFile};
  std::string expected;
  std::string expectedResults[3];
  for (const Method method : {Method::Bilinear, Method::Cubic, Method::Biquadratic}) {
    if (method != Method::Bilinear)
      args.insert(args.end(), {"--method", std::string(MethodName(method))});
    const std::string results = folder.File(std::string(MethodName(method)) + ".txt");
    args.insert(args.end(), {"--positions", positionsFile, "--position", "12", "15", "", "122", "45", "",
                             "--output", results});
    for (const auto &[lat, lon] : kPositions)
      expected += Line(method, std::stod(lat), std::stod(lon)) + "\n";
    expected += Line(method, 12.25, 122.75) + "\n";
    for (std::size_t k = 0; k < kPositions.size(); ++k) {
      const float lat = std::stof(kPositions[k].first), lon = std::stof(kPositions[k].second);
      const std::string height = Line(method, lat, lon);
      if (height == Utf8(kPointOutsideText))
        continue;
      char line[100];
      std::snprintf(line, sizeof line, "  %10s%11s%11s%s\r\n", (PointName(k)).c_str(),
                    Utf8(FormatFixed(lat, 11, 5)).c_str(), Utf8(FormatFixed(lon, 11, 5)).c_str(),
                    height.c_str());
      expectedResults[static_cast<int>(method)] += line;
    }
  }
  // The methods do change the heights (17.875 and 21.906 at these two points: the case
  // cli/method-explanation-conversion-and-stale-lines).
  EXPECT_NE(Line(Method::Cubic, 12.5, 122.5), Line(Method::Bilinear, 12.5, 122.5));
  EXPECT_NE(Line(Method::Biquadratic, 13, 122.25), Line(Method::Bilinear, 13, 122.25));
  const ProgramResult run = Cli(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  // Each --output step reports its status (a later one follows).
  EXPECT_EQ(run.err,
            "Some points outside grid area\nSome points outside grid area\nSome points outside grid area\n");
  for (const Method method : {Method::Bilinear, Method::Cubic, Method::Biquadratic})
    EXPECT_EQ(ReadBytes(folder.File(std::string(MethodName(method)) + ".txt")),
              expectedResults[static_cast<int>(method)])
        << MethodName(method);
}

// A node written 1e9999 loads as an infinity. Under cubic and biquadratic a point with it among the nodes
// around it ends every step alike: the batch (--output, --explain-to), --positions, --position and
// --explain all fail with "Invalid floating point operation" and write no infinite height; a point away
// from it gets the same finite height in every step.
TEST_F(CliMethod, InfiniteNodeHasOneOutcomeInEveryStep) {
  std::string text = kGrid;
  text.replace(text.find("21", text.find("25 28")), 2, "1e9999"); // lat 13, lon 122
  const std::string infinite = folder.Write("infinite.txt", text);
  const struct {
    const char *lat, *lon;
    bool fails;
  } kCases[] = {
      {"13.25", "122.75", true}, // in the cell; the window's bilinear label shows +Inf
      {"14", "122.5", true},     // on a latitude line: the cubic's cell south of it holds the node
      {"12", "122", true},       // a node: the bilinear label gives the infinite node weight 0
      {"14.25", "124.5", false}, // a fall-back at the edge, away from it
  };
  for (const char *method : {"cubic", "biquadratic"})
    for (const auto &c : kCases) {
      SCOPED_TRACE(std::string(method) + " at " + c.lat + " " + c.lon);
      const std::string points = folder.Write("p.txt", std::string("P ") + c.lat + " " + c.lon + "\n");
      const std::string positions = folder.Write("q.txt", std::string(c.lat) + " " + c.lon + "\n");
      const std::string results = folder.File("r.txt"), why = folder.File("why.csv");
      const std::vector<std::vector<std::string>> steps = {
          {"--points", points, "--output", results},
          {"--points", points, "--output", results, "--explain-to", why},
          {"--positions", positions},
          {"--position", c.lat, "0", "0", c.lon, "0", "0"},
          {"--explain", "--position", c.lat, "0", "0", c.lon, "0", "0"},
      };
      std::vector<std::string> heights;
      for (const auto &step : steps) {
        SCOPED_TRACE(step[0] + " " + step[step.size() > 4 ? 2 : 1]);
        std::vector<std::string> args = {"--grid", infinite, "--method", method};
        args.insert(args.end(), step.begin(), step.end());
        std::filesystem::remove(results);
        const ProgramResult result = Cli(args);
        if (c.fails) {
          EXPECT_EQ(result.status, 1);
          EXPECT_EQ(result.err, "error: Invalid floating point operation.\n");
          EXPECT_EQ(result.out.find("Inf"), std::string::npos) << result.out;
          EXPECT_EQ(ReadBytes(results).find("Inf"), std::string::npos);
          continue;
        }
        EXPECT_EQ(result.status, 0) << result.err;
        const std::string shown = step[0] == "--points" ? ReadBytes(results) : result.out;
        ASSERT_GE(shown.size(), 10u);
        heights.push_back(shown.substr(step[0] == "--points" ? shown.size() - 12 : 0, 10));
        EXPECT_EQ(heights.back(), heights.front());
      }
    }
}

} // namespace
