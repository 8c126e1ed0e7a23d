// SPDX-License-Identifier: MIT
// gridinterp-cli --method cubic and --method bilinear against GeographicLib's GeoidEval (Debian package
// geographiclib-tools), on the same quantized EGM96 nodes (proj-data's 15' GTX file). Skipped when the tool
// or the file is missing, except under CI (environment variable CI set), where that is a failure.
#include "cli/run_program.h"
#include "support/egm96_gtx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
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

// The global EGM96 grid at 15' quantized as GeographicLib's PGM geoid files hold it: 16-bit pixels p, the
// height offset + scale x p. Heights are in millimetres here (offset -108000, scale 3, the published
// files' -108 m and 0.003 m), so that GeoidEval's four printed decimals and gridinterp-cli's three resolve
// 0.0001 mm and 0.001 mm; the interpolation is linear in the heights, so the comparison loses nothing.
// A window 0..30 N, 60..100 E (the deepest low of the geoid, off India, and the Himalaya's steep rise) of
// the same pixels becomes a grid file.
TEST(GeoidEval, CubicAndBilinearAgreeWithGeographicLib) {
  for (const char *needed : {kGeoidEval, kEgm96})
    if (!std::filesystem::exists(needed)) {
      if (std::getenv("CI"))
        FAIL() << needed << " is missing (Debian packages geographiclib-tools, proj-data)";
      GTEST_SKIP() << needed << " is missing (Debian packages geographiclib-tools, proj-data)";
    }
  const Gtx gtx = ReadGtx(kEgm96);
  ASSERT_EQ(gtx.rows, 721);
  ASSERT_EQ(gtx.columns, 1440);
  ASSERT_EQ(gtx.values.size(), 721u * 1440u);

  // PGM rows from 90 N southwards, columns from 0 E eastwards.
  const int width = 1440, height = 721;
  std::vector<uint16_t> pixels(static_cast<std::size_t>(width) * height);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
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
  folder.Write("egm96window.pgm", pgm);

  const double south = 0, north = 30, west = 60, east = 100;
  std::string grid = "0 30 60 100 0.25 0.25\n";
  for (int r = static_cast<int>((90 - north) * 4); r <= static_cast<int>((90 - south) * 4); ++r) {
    for (int c = static_cast<int>(west * 4); c <= static_cast<int>(east * 4); ++c)
      grid += std::to_string(-108000 + 3 * pixels[static_cast<std::size_t>(r) * width + c]) + " ";
    grid += "\n";
  }
  const std::string gridPath = folder.Write("window.txt", grid);

  // 3000 positions where the cubic's stencil fits (one cell in from each bound), as 32-bit floats, written
  // exactly, so that the bilinear rule's rounding to single leaves them unchanged and both programs take
  // the same position: 2400 anywhere, then 200 on latitude lines, 200 on longitude lines and 200 on nodes,
  // where the cubic's cell is chosen by the rule for grid lines (on a latitude line the cell south of it,
  // GeographicLib counting rows from the north; on a longitude line the cell east of it). Lines from the
  // second row from the north (29.75) to the third from the south (0.5), and from the second column from
  // the west (60.25) to the third from the east (99.5): on the second row from the south and the second
  // column from the east the cell's stencil would reach beyond the window (the value falls back).
  std::mt19937 random(96);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> latLine(2, 119), lonLine(241, 398); // quarter degrees
  std::string positions;
  std::vector<double> spreads; // highest minus lowest node of each position's bilinear cell, mm
  const auto node = [&](int row, int column) { // from the window's south-west node, from 0
    return -108000.0 + 3 * pixels[static_cast<std::size_t>((90 - south) * 4 - row) * width +
                                  static_cast<std::size_t>(west * 4 + column)];
  };
  for (int k = 0; k < 3000; ++k) {
    float lat = static_cast<float>(south + 0.25 + unit(random) * (north - south - 0.5));
    float lon = static_cast<float>(west + 0.25 + unit(random) * (east - west - 0.5));
    if (k >= 2400 && k < 2600) {
      lat = static_cast<float>(latLine(random) / 4.0);
    } else if (k >= 2600 && k < 2800) {
      lon = static_cast<float>(lonLine(random) / 4.0);
    } else if (k >= 2800) {
      lat = static_cast<float>(latLine(random) / 4.0);
      lon = static_cast<float>(lonLine(random) / 4.0);
    }
    char line[80];
    std::snprintf(line, sizeof line, "%.17g %.17g\n", static_cast<double>(lat), static_cast<double>(lon));
    positions += line;
    const int i = std::min(static_cast<int>((lat - south) * 4), 119);
    const int j = std::min(static_cast<int>((lon - west) * 4), 159);
    const double cell[] = {node(i, j), node(i, j + 1), node(i + 1, j), node(i + 1, j + 1)};
    spreads.push_back(*std::max_element(cell, cell + 4) - *std::min_element(cell, cell + 4));
  }
  const std::string positionsPath = folder.Write("positions.txt", positions);

  const ProgramResult ours =
      RunProgram(CLI_PROGRAM, {"--grid", gridPath, "--method", "cubic", "--positions", positionsPath,
                               "--method", "bilinear", "--positions", positionsPath});
  ASSERT_EQ(ours.status, 0) << ours.err;
  const std::vector<double> heights = Numbers(ours.out);
  ASSERT_EQ(heights.size(), 6000u);

  const std::string dir = folder.File("");
  for (const bool cubic : {true, false}) {
    std::vector<std::string> args = {"-n", "egm96window", "-d", dir, "--input-file", positionsPath};
    if (!cubic)
      args.push_back("-l");
    const ProgramResult reference = RunProgram(kGeoidEval, args);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::vector<double> expected = Numbers(reference.out);
    ASSERT_EQ(expected.size(), 3000u) << reference.out.substr(0, 200);
    double worst = 0, worstOnLines = 0;
    for (std::size_t k = 0; k < 3000; ++k) {
      const double difference = std::fabs(heights[(cubic ? 0 : 3000) + k] - expected[k]);
      (k < 2400 ? worst : worstOnLines) = std::max(k < 2400 ? worst : worstOnLines, difference);
      // 0.01 mm (0.00001 m): the single-precision rounding of the result (half a unit in the last place
      // of heights up to 100 000 mm is 0.004 mm) and both printed roundings. The bilinear rule also
      // rounds the grid position to single (half a unit: 2^-17 of a spacing in each direction, for
      // positions up to 256 spacings), which moves its value by up to 2^-16 of the cell's spread.
      const double bound = cubic ? 0.01 : 0.005 + std::ldexp(spreads[k], -16);
      ASSERT_LE(difference, bound) << (cubic ? "cubic" : "bilinear") << " point " << k << ": "
                                   << heights[(cubic ? 0 : 3000) + k] << " mm, GeoidEval " << expected[k];
    }
    std::printf("%s: largest difference from GeoidEval %.4f mm, on grid lines and nodes %.4f mm\n",
                cubic ? "cubic" : "bilinear", worst, worstOnLines);
  }
}

} // namespace
