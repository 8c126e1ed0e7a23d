// SPDX-License-Identifier: MIT
// gridinterp-cli --model on a whole-globe PGM against GeographicLib's GeoidEval (Debian package
// geographiclib-tools) reading the same file: EGM96's 15' nodes from proj-data, quantized as GeographicLib
// quantizes them, answered everywhere, across the seam and at the poles, by bilinear (GeoidEval -l) and
// cubic. Skipped when the tool or the model file is missing, except under CI (environment variable CI
// set), where that is a failure.
#include "cli/run_program.h"
#include "support/egm96_gtx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char *kGeoidEval = "/usr/bin/GeoidEval";

std::vector<double> Numbers(const std::string &text) {
  std::vector<double> numbers;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    numbers.push_back(std::strtod(line.c_str(), nullptr));
  return numbers;
}

// Heights in millimetres (Offset -108000, Scale 3: the published files' -108 m and 0.003 m), so that the
// nodes Offset + Scale x value are whole and exact as floats, and GeoidEval's four printed decimals resolve
// 0.0001 mm.
TEST(ModelGeoidEval, WholeGlobeSeamAndPolesAgreeWithGeographicLib) {
  for (const char *needed : {kGeoidEval, kEgm96})
    if (!std::filesystem::exists(needed)) {
      if (std::getenv("CI"))
        FAIL() << needed << " is missing (Debian packages geographiclib-tools, proj-data)";
      GTEST_SKIP() << needed << " is missing (Debian packages geographiclib-tools, proj-data)";
    }
  const Gtx gtx = ReadGtx(kEgm96);
  ASSERT_EQ(gtx.rows, 721);
  ASSERT_EQ(gtx.columns, 1440);
  const int width = 1440, height = 721;
  std::vector<uint16_t> pixels(static_cast<std::size_t>(width) * height);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      // GTX rows from the south, columns from 180 W; PGM rows from the north, columns from 0 E.
      const float metres = gtx.values[static_cast<std::size_t>(720 - r) * 1440 + (c + 720) % 1440];
      const long p = std::lround((static_cast<double>(metres) + 108) / 0.003);
      ASSERT_TRUE(p >= 0 && p <= 65535) << metres;
      pixels[static_cast<std::size_t>(r) * width + c] = static_cast<uint16_t>(p);
    }
  ScratchFolder folder;
  std::string pgm = "P5\n# Offset -108000\n# Scale 3\n1440 721\n65535\n";
  for (const uint16_t p : pixels) {
    pgm += static_cast<char>(p >> 8);
    pgm += static_cast<char>(p & 0xff);
  }
  const std::string model = folder.Write("egm96mm.pgm", pgm);

  // Positions as 32-bit floats written exactly (the bilinear rule's rounding to single leaves them as they
  // are): 2000 anywhere on the globe with longitudes from -540 to 540, then the seam (0 E and the columns
  // on either side of it), the poles and the rows next to them, the antimeridian.
  std::mt19937 random(2008);
  std::uniform_real_distribution<double> latitude(-90, 90), longitude(-540, 540), unit(0, 1);
  std::vector<std::pair<float, float>> at;
  for (int k = 0; k < 2000; ++k)
    at.emplace_back(static_cast<float>(latitude(random)), static_cast<float>(longitude(random)));
  for (int k = 0; k < 200; ++k) {
    const float lat = static_cast<float>(latitude(random));
    const float seam[] = {0.0f,
                          360.0f,
                          -0.0625f,
                          359.9375f,
                          static_cast<float>(-0.25 + 0.5 * unit(random)),
                          static_cast<float>(359.75 + 0.5 * unit(random)),
                          180.0f,
                          -180.0f};
    at.emplace_back(lat, seam[k % 8]);
    const float pole[] = {90.0f,
                          -90.0f,
                          89.875f,
                          -89.875f,
                          static_cast<float>(89.5 + 0.5 * unit(random)),
                          static_cast<float>(-90 + 0.5 * unit(random))};
    at.emplace_back(pole[k % 6], static_cast<float>(longitude(random)));
  }
  std::string positions;
  std::vector<double> spreads; // highest minus lowest node of each position's bilinear cell, mm
  for (const auto &[lat, lon] : at) {
    char line[80];
    std::snprintf(line, sizeof line, "%.9g %.9g\n", static_cast<double>(lat), static_cast<double>(lon));
    positions += line;
    const double east = std::fmod(std::fmod(static_cast<double>(lon), 360) + 360, 360);
    const int row = std::min(static_cast<int>((90 - static_cast<double>(lat)) * 4), 719);
    const int column = static_cast<int>(east * 4) % 1440;
    std::vector<double> cell;
    for (const int r : {row, row + 1})
      for (const int c : {column, (column + 1) % 1440})
        cell.push_back(-108000.0 + 3 * pixels[static_cast<std::size_t>(r) * width + c]);
    spreads.push_back(*std::max_element(cell.begin(), cell.end()) -
                      *std::min_element(cell.begin(), cell.end()));
  }
  const std::string positionsPath = folder.Write("positions.txt", positions);
  const std::size_t count = at.size();

  const ProgramResult ours =
      RunProgram(CLI_PROGRAM, {"--model", model, "--method", "cubic", "--positions", positionsPath,
                               "--method", "bilinear", "--positions", positionsPath});
  ASSERT_EQ(ours.status, 0) << ours.err;
  const std::vector<double> heights = Numbers(ours.out);
  ASSERT_EQ(heights.size(), 2 * count);

  for (const bool cubic : {true, false}) {
    std::vector<std::string> args = {"-n", "egm96mm", "-d", folder.File(""), "--input-file", positionsPath};
    if (!cubic)
      args.push_back("-l");
    const ProgramResult reference = RunProgram(kGeoidEval, args);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::vector<double> expected = Numbers(reference.out);
    ASSERT_EQ(expected.size(), count) << reference.out.substr(0, 200);
    double worst = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const double ours_ = heights[(cubic ? 0 : count) + k];
      const double difference = std::fabs(ours_ - expected[k]);
      worst = std::max(worst, difference);
      // Cubic: 0.01 mm (the result's rounding to single and both printed roundings). Bilinear: the
      // position's rounding to single in the grid too (half a unit of up to 1441 columns is 2^-14 of a
      // cell in each direction).
      const double bound = cubic ? 0.01 : 0.005 + std::ldexp(spreads[k], -13);
      ASSERT_LE(difference, bound) << (cubic ? "cubic" : "bilinear") << " at " << at[k].first << " "
                                   << at[k].second << ": " << ours_ << " mm, GeoidEval " << expected[k];
    }
    std::printf("%s: largest difference from GeoidEval %.4f mm over %zu positions\n",
                cubic ? "cubic" : "bilinear", worst, count);
  }
}

} // namespace
