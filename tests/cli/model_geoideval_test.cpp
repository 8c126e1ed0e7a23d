// SPDX-License-Identifier: MIT
// gridinterp-cli --model on a whole-globe PGM against GeographicLib's GeoidEval (Debian package
// geographiclib-tools) reading the same file: EGM96's 15' nodes from proj-data, quantized as GeographicLib
// quantizes them, answered everywhere, across the seam and at the poles, by bilinear (GeoidEval -l) and
// cubic. Skipped when the tool or the model file is missing, except under CI (environment variable CI
// set), where that is a failure.
#include "cli/run_program.h"
#include "support/egm96_gtx.h"
#include "support/model_files.h"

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

// EGM96's 15' nodes as GeographicLib's PGM holds them: 16-bit values, rows from 90 N, columns from 0 E.
// Heights in millimetres (Offset -108000, Scale 3: the published files' -108 m and 0.003 m), so that the
// nodes Offset + Scale x value are whole and exact as floats, and GeoidEval's four printed decimals resolve
// 0.0001 mm. Skips (or fails under CI) without the tool or the model file.
struct Egm96Pixels {
  static constexpr int width = 1440, height = 721;
  std::vector<uint16_t> pixels;
  double Node(int rowFromNorth, int column) const {
    return -108000.0 + 3 * pixels[static_cast<std::size_t>(rowFromNorth) * width + column % width];
  }
  std::string Pgm() const {
    std::string pgm = "P5\n# Offset -108000\n# Scale 3\n1440 721\n65535\n";
    for (const uint16_t p : pixels) {
      pgm += static_cast<char>(p >> 8);
      pgm += static_cast<char>(p & 0xff);
    }
    return pgm;
  }
};

bool NeedsMissing() {
  for (const char *needed : {kGeoidEval, kEgm96})
    if (!std::filesystem::exists(needed))
      return true;
  return false;
}

Egm96Pixels ReadEgm96() {
  const Gtx gtx = ReadGtx(kEgm96);
  Egm96Pixels egm;
  if (gtx.rows != 721 || gtx.columns != 1440 || gtx.values.size() != 721u * 1440u)
    return egm;
  egm.pixels.resize(static_cast<std::size_t>(Egm96Pixels::width) * Egm96Pixels::height);
  for (int r = 0; r < Egm96Pixels::height; ++r)
    for (int c = 0; c < Egm96Pixels::width; ++c) {
      // GTX rows from the south, columns from 180 W.
      const float metres = gtx.values[static_cast<std::size_t>(720 - r) * 1440 + (c + 720) % 1440];
      const long p = std::lround((static_cast<double>(metres) + 108) / 0.003);
      egm.pixels[static_cast<std::size_t>(r) * Egm96Pixels::width + c] =
          static_cast<uint16_t>(std::clamp<long>(p, 0, 65535));
    }
  return egm;
}

#define SKIP_WITHOUT_TOOLS()                                                                                 \
  if (NeedsMissing()) {                                                                                      \
    if (std::getenv("CI"))                                                                                   \
      FAIL() << "GeoidEval or the EGM96 file is missing (Debian packages geographiclib-tools, proj-data)";   \
    GTEST_SKIP()                                                                                             \
        << "GeoidEval or the EGM96 file is missing (Debian packages geographiclib-tools, proj-data)";        \
  }

TEST(ModelGeoidEval, WholeGlobeSeamAndPolesAgreeWithGeographicLib) {
  SKIP_WITHOUT_TOOLS();
  const Egm96Pixels egm = ReadEgm96();
  ASSERT_FALSE(egm.pixels.empty());
  const int width = Egm96Pixels::width;
  const std::vector<uint16_t> &pixels = egm.pixels;
  ScratchFolder folder;
  const std::string model = folder.Write("egm96mm.pgm", egm.Pgm());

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

// Models of GEOID18's and AUSGeoid2020's shapes, as NGS .bin (230..300 E, 24..58 N, asked with the
// longitudes of -130..-60) and NTv2 (108..160 E, 45..8 S), holding the same EGM96 nodes, answer as
// GeoidEval does on the whole-globe PGM: cubic within 0.01 mm, bilinear within its position's rounding.
TEST(ModelGeoidEval, RegionalModelsAgreeWithGeographicLib) {
  SKIP_WITHOUT_TOOLS();
  const Egm96Pixels egm = ReadEgm96();
  ASSERT_FALSE(egm.pixels.empty());
  ScratchFolder folder;
  folder.Write("egm96mm.pgm", egm.Pgm());
  struct Region {
    const char *name;
    double south, north, west, east, asked; // asked: added to the longitudes given
  };
  for (const Region &region : {Region{"geoid18-shape.bin", 24, 58, 230, 300, -360},
                               Region{"ausgeoid-shape.gsb", -45, -8, 108, 160, 0}}) {
    NodeWindow w{region.south,
                 region.west,
                 0.25,
                 0.25,
                 static_cast<int>((region.north - region.south) * 4) + 1,
                 static_cast<int>((region.east - region.west) * 4) + 1,
                 {}};
    for (int r = 0; r < w.rows; ++r)
      for (int c = 0; c < w.columns; ++c)
        w.nodes.push_back(static_cast<float>(
            egm.Node(static_cast<int>((90 - region.south) * 4) - r, static_cast<int>(region.west * 4) + c)));
    const std::string name = region.name;
    const std::string path =
        folder.Write(name, name.ends_with(".bin") ? NgsBinBytes(w, false) : Ntv2Bytes(w, false, false));
    std::mt19937 random(18);
    std::uniform_real_distribution<double> unit(0, 1);
    std::string positions;
    std::vector<double> spreads;
    for (int k = 0; k < 1000; ++k) {
      // One cell in from every edge, where the cubic's stencil fits.
      const float lat =
          static_cast<float>(region.south + 0.25 + unit(random) * (region.north - region.south - 0.5));
      const float lon = static_cast<float>(region.west + 0.25 +
                                           unit(random) * (region.east - region.west - 0.5) + region.asked);
      char line[80];
      std::snprintf(line, sizeof line, "%.9g %.9g\n", static_cast<double>(lat), static_cast<double>(lon));
      positions += line;
      const int i = static_cast<int>((lat - region.south) * 4),
                j = static_cast<int>((lon - region.asked - region.west) * 4);
      const double cell[] = {w.At(i, j), w.At(i, j + 1), w.At(i + 1, j), w.At(i + 1, j + 1)};
      spreads.push_back(*std::max_element(cell, cell + 4) - *std::min_element(cell, cell + 4));
    }
    const std::string positionsPath = folder.Write("positions.txt", positions);
    const ProgramResult ours =
        RunProgram(CLI_PROGRAM, {"--model", path, "--method", "cubic", "--positions", positionsPath,
                                 "--method", "bilinear", "--positions", positionsPath});
    ASSERT_EQ(ours.status, 0) << ours.err;
    const std::vector<double> heights = Numbers(ours.out);
    ASSERT_EQ(heights.size(), 2000u);
    for (const bool cubic : {true, false}) {
      std::vector<std::string> args = {"-n", "egm96mm", "-d", folder.File(""), "--input-file", positionsPath};
      if (!cubic)
        args.push_back("-l");
      const ProgramResult reference = RunProgram(kGeoidEval, args);
      ASSERT_EQ(reference.status, 0) << reference.err;
      const std::vector<double> expected = Numbers(reference.out);
      ASSERT_EQ(expected.size(), 1000u);
      double worst = 0;
      for (std::size_t k = 0; k < 1000; ++k) {
        const double difference = std::fabs(heights[(cubic ? 0 : 1000) + k] - expected[k]);
        worst = std::max(worst, difference);
        // The bilinear rule takes the longitude as a single in the model's own range, 230..300 for the
        // .bin (a step of 2^-15 degree, 2^-13 of a cell): within 2^-14 of a cell, and the grid position's
        // rounding besides.
        ASSERT_LE(difference, cubic ? 0.01 : 0.005 + std::ldexp(spreads[k], -13))
            << name << (cubic ? " cubic" : " bilinear") << " point " << k;
      }
      std::printf("%s %s: largest difference from GeoidEval %.4f mm\n", name.c_str(),
                  cubic ? "cubic" : "bilinear", worst);
    }
  }
}

} // namespace
