// SPDX-License-Identifier: MIT
// The real EGM96 grid of Debian's proj-data: every node of an imported window equals the GTX file's own
// value, and heights interpolated by gridinterp-cli agree with PROJ's cct within 0.0002 m. Skipped when
// proj-data or proj-bin is not installed.
#include "import_fixture.h"
#include "support/egm96_gtx.h"

#include "grid/interpolate.h"
#include "import/numbertext.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

constexpr const char *kCct = "/usr/bin/cct";

std::string PointName(std::size_t k) {
  std::string name(1, 'P');
  return name.append(std::to_string(k));
}

class Egm96 : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::filesystem::exists(kEgm96))
      return;
    // A CI run installs every package the tests use (tools/deps.sh): there a missing grid is a fault of
    // the set-up, not a reason to pass without comparing.
    if (std::getenv("CI"))
      FAIL() << kEgm96 << " is missing (Debian package proj-data) and CI is set";
    GTEST_SKIP() << kEgm96 << " is missing (Debian package proj-data)";
  }
  ScratchFolder folder;
};

// Windows that fit, one across the seam, one cut at -180, and the whole grid (cut at the poles).
TEST_F(Egm96, EveryNodeEqualsTheGtxValue) {
  const Gtx gtx = ReadGtx(kEgm96);
  ASSERT_EQ(gtx.rows, 721);
  ASSERT_EQ(gtx.columns, 1440);
  const std::vector<std::vector<std::string>> boxes = {
      {"4", "21", "116", "127"},       {"-30", "30", "170", "190"},        {"-10", "10", "-10", "10"},
      {"60", "89.75", "-180", "-100"}, {"-89.9", "-80.1", "0.1", "359.9"}, {}};
  for (const auto &box : boxes) {
    SCOPED_TRACE(box.empty() ? std::string("whole grid")
                             : box[0] + " " + box[1] + " " + box[2] + " " + box[3]);
    std::vector<std::string> args{kEgm96, folder.File("egm96.txt")};
    if (!box.empty()) {
      args.push_back("--bbox");
      args.insert(args.end(), box.begin(), box.end());
    }
    const ProgramResult result = Import(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const LoadedGrid grid = LoadGrid(folder.File("egm96.txt"));
    ASSERT_EQ(grid.error, "");
    ExpectNodes(grid, [&](int32_t o, int32_t j) {
      const double lat = grid.area.lat1 + (grid.nlat - 1 - o) * grid.area.dlat;
      const double lon = grid.area.lon1 + j * grid.area.dlon;
      return gtx.At(std::llround((lat - gtx.south) / gtx.dlat), std::llround((lon - gtx.west) / gtx.dlon));
    });
  }
}

// 1000 points in four windows: gridinterp-cli's results against cct +proj=vgridshift on the same 32-bit
// positions. The heights Select grid's interpolation gives agree with PROJ's within 0.0002 m; the result
// file shows exactly those heights with 3 decimals.
TEST_F(Egm96, CliAgreesWithCct) {
  if (!std::filesystem::exists(kCct)) {
    if (std::getenv("CI"))
      FAIL() << kCct << " is missing (Debian package proj-bin) and CI is set";
    GTEST_SKIP() << kCct << " is missing (Debian package proj-bin)";
  }
  const std::vector<std::vector<std::string>> boxes = {{"4", "21", "116", "127"},
                                                       {"-30", "30", "170", "190"},
                                                       {"-10", "10", "-10", "10"},
                                                       {"40", "75", "-130", "-60"}};
  std::mt19937 random(12);
  double worst = 0;
  int points = 0;
  for (const auto &box : boxes) {
    SCOPED_TRACE(box[0] + " " + box[1] + " " + box[2] + " " + box[3]);
    const std::string gridPath = folder.File("window.txt");
    ProgramResult result = Import({kEgm96, gridPath, "--bbox", box[0], box[1], box[2], box[3]});
    ASSERT_EQ(result.status, 0) << result.err;
    const SelectGridOutcome loaded = LoadWithSelectGrid(gridPath);
    ASSERT_TRUE(loaded.state->GridValid);
    const AppState &state = *loaded.state;
    const GridAreaRecord &area = state.GridArea;

    // 250 positions inside the window, as 32-bit floats, written with digits that load back to them.
    std::uniform_real_distribution<double> u(0, 1);
    std::string pointFile, cctInput;
    std::vector<float> lats, lons;
    char text[kNumberTextCapacity];
    for (int k = 0; k < 250; ++k) {
      const float lat = static_cast<float>(area.lat1 + u(random) * (area.lat2 - area.lat1));
      const float lon = static_cast<float>(area.lon1 + u(random) * (area.lon2 - area.lon1));
      lats.push_back(lat);
      lons.push_back(lon);
      const std::string name = PointName(k);
      pointFile.append(name).append(" ").append(text, HeightText(lat, text)).append(" ");
      pointFile.append(text, HeightText(lon, text)).append("\n");
      char line[100];
      std::snprintf(line, sizeof line, "%.17g %.17g 0\n", static_cast<double>(lon), static_cast<double>(lat));
      cctInput += line;
    }
    const std::string pointsPath = folder.Write("points.txt", pointFile);
    result = RunProgram(CLI_PROGRAM,
                        {"--grid", gridPath, "--points", pointsPath, "--output", folder.File("out.txt")});
    ASSERT_EQ(result.status, 0) << result.err;
    // cct reads the positions from a file: a long input through a pipe could fill both pipes.
    const ProgramResult cct = RunProgram(kCct, {"-d", "9", "+proj=vgridshift", "+grids=egm96_15.gtx",
                                                "+multiplier=1", folder.Write("cct.txt", cctInput)});
    ASSERT_EQ(cct.status, 0) << cct.err;

    std::istringstream results(ReadBytes(folder.File("out.txt"))), proj(cct.out);
    for (std::size_t k = 0; k < lats.size(); ++k) {
      std::string name, lat, lon, shown, cctLine;
      results >> name >> lat >> lon >> shown;
      std::getline(proj >> std::ws, cctLine);
      double cctLon, cctLat, cctHeight;
      ASSERT_EQ(std::sscanf(cctLine.c_str(), "%lf %lf %lf", &cctLon, &cctLat, &cctHeight), 3) << cctLine;
      const float height =
          InterpolateGrid(state.GridValues, state.nlat, state.nlon, ToSingle(area.lat1), ToSingle(area.lat2),
                          ToSingle(area.lon1), ToSingle(area.lon2), lats[k], lons[k]);
      const double difference = std::fabs(height - cctHeight);
      worst = std::max(worst, difference);
      EXPECT_LE(difference, 0.0002) << "point " << name << " " << lat << " " << lon;
      EXPECT_EQ(name, PointName(k));
      EXPECT_EQ(shown, EncodeText(FormatFixed(height, 0, 3))) << name;
      ++points;
    }
  }
  EXPECT_EQ(points, 1000);
  std::printf("largest difference from cct: %.3g m over %d points\n", worst, points);
}

// The accuracy the manual quotes, measured as its own recipe measures it: positions typed with 5 decimals,
// given to cct as typed and to the program's interpolation as the program reads them (rounded to 32-bit
// floats). Prints the largest difference per window; each stays within 0.0005 m.
TEST_F(Egm96, CctAtTypedPositions) {
  if (!std::filesystem::exists(kCct))
    GTEST_SKIP() << kCct << " is missing (Debian package proj-bin)";
  const struct {
    const char *name;
    std::vector<std::string> box;
    int points;
  } kWindows[] = {
      {"4 21 116 127 (69 x 45)", {"4", "21", "116", "127"}, 1000},
      {"-30 30 170 190 (241 x 81)", {"-30", "30", "170", "190"}, 1000},
      {"-10 10 -10 10 (81 x 81)", {"-10", "10", "-10", "10"}, 1000},
      {"40 75 -130 -60 (141 x 281)", {"40", "75", "-130", "-60"}, 1000},
      {"-20 20 0 127.75 (161 x 512)", {"-20", "20", "0", "127.75"}, 2000},
      {"-20 20 -100 155.5 (161 x 1023)", {"-20", "20", "-100", "155.5"}, 2000},
      {"whole grid (719 x 1440)", {}, 4000},
  };
  std::mt19937 random(19);
  for (const auto &w : kWindows) {
    SCOPED_TRACE(w.name);
    const std::string gridPath = folder.File("window.txt");
    std::vector<std::string> args{kEgm96, gridPath};
    if (!w.box.empty()) {
      args.push_back("--bbox");
      args.insert(args.end(), w.box.begin(), w.box.end());
    }
    const ProgramResult result = Import(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const SelectGridOutcome loaded = LoadWithSelectGrid(gridPath);
    ASSERT_TRUE(loaded.state->GridValid);
    const AppState &state = *loaded.state;
    const GridAreaRecord &area = state.GridArea;

    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::string> typedLats, typedLons;
    std::string cctInput;
    for (int k = 0; k < w.points; ++k) {
      char lat[40], lon[40];
      std::snprintf(lat, sizeof lat, "%.5f", area.lat1 + u(random) * (area.lat2 - area.lat1));
      std::snprintf(lon, sizeof lon, "%.5f", area.lon1 + u(random) * (area.lon2 - area.lon1));
      typedLats.emplace_back(lat);
      typedLons.emplace_back(lon);
      cctInput.append(lon).append(" ").append(lat).append(" 0\n");
    }
    const ProgramResult cct = RunProgram(kCct, {"-d", "9", "+proj=vgridshift", "+grids=egm96_15.gtx",
                                                "+multiplier=1", folder.Write("cct.txt", cctInput)});
    ASSERT_EQ(cct.status, 0) << cct.err;
    std::istringstream proj(cct.out);
    double worst = 0;
    int compared = 0;
    for (int k = 0; k < w.points; ++k) {
      std::string cctLine;
      std::getline(proj >> std::ws, cctLine);
      double cctLon, cctLat, cctHeight;
      ASSERT_EQ(std::sscanf(cctLine.c_str(), "%lf %lf %lf", &cctLon, &cctLat, &cctHeight), 3) << cctLine;
      const float lat = ToSingle(ParseNumber(DecodeText(typedLats[k])).value);
      const float lon = ToSingle(ParseNumber(DecodeText(typedLons[k])).value);
      const float height =
          InterpolateGrid(state.GridValues, state.nlat, state.nlon, ToSingle(area.lat1), ToSingle(area.lat2),
                          ToSingle(area.lon1), ToSingle(area.lon2), lat, lon);
      if (height <= -9e8f) // a typed position that rounds to beyond the window's bounds
        continue;
      const double difference = std::fabs(height - cctHeight);
      worst = std::max(worst, difference);
      EXPECT_LE(difference, 0.0005) << typedLats[k] << " " << typedLons[k];
      ++compared;
    }
    std::printf("%-32s %5d points typed with 5 decimals: largest difference from cct %.5f m\n", w.name,
                compared, worst);
  }
}

} // namespace
