// SPDX-License-Identifier: MIT
// GeographicLib's geoid grids (16-bit PGM with "# Offset" and "# Scale"): EGM96's 15' nodes quantized as
// GeographicLib writes its files, imported node by node bit for bit, and gridinterp-cli's heights on the
// imported windows against GeographicLib's own GeoidEval reading the same PGM; header forms it accepts,
// hostile headers it refuses, and a 1' model cut to a country without being loaded.
#include "import_fixture.h"
#include "support/egm96_gtx.h"

#include "import/source.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char *kGeoidEval = "/usr/bin/GeoidEval";

// The quantization of GeographicLib's EGM96 and EGM2008 files: a height is -108 + 0.003 x value.
constexpr double kOffset = -108, kScale = 0.003;

// The header GeographicLib writes, with these width and height (the error figures are EGM96 15's).
std::string GeographicLibHeader(int64_t width, int64_t height) {
  return "P5\n"
         "# Geoid file in PGM format for the GeographicLib::Geoid class\n"
         "# Description WGS84 EGM96, 15-minute grid\n"
         "# URL http://earth-info.nga.mil/GandG/wgs84/gravitymod/egm96/egm96.html\n"
         "# DateTime 2009-08-29 18:45:00\n"
         "# MaxBilinearError 1.152\n"
         "# RMSBilinearError 0.040\n"
         "# MaxCubicError 0.169\n"
         "# RMSCubicError 0.005\n"
         "# Offset -108\n"
         "# Scale 0.003\n"
         "# Origin 90N 0E\n"
         "# AREA_OR_POINT Point\n"
         "# Vertical_Datum WGS84\n" +
         std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
}

// The values as big-endian 16-bit bytes.
std::string BigEndian(const std::vector<uint16_t> &values) {
  std::string bytes;
  bytes.reserve(2 * values.size());
  for (const uint16_t v : values) {
    bytes += static_cast<char>(v >> 8);
    bytes += static_cast<char>(v & 0xff);
  }
  return bytes;
}

// EGM96's 15' nodes (proj-data's GTX) as GeographicLib's PGM holds them: 1440 x 721 values, row 0 at 90 N,
// column 0 at 0 E, each round((N - Offset) / Scale).
struct QuantizedEgm96 {
  static constexpr int kWidth = 1440, kHeight = 721;
  std::vector<uint16_t> values;

  explicit QuantizedEgm96(const Gtx &gtx) {
    values.resize(static_cast<std::size_t>(kWidth) * kHeight);
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c) {
        const double n = gtx.At(720 - r, c + 720); // the GTX: south row first, from -180
        values[static_cast<std::size_t>(r) * kWidth + c] =
            static_cast<uint16_t>(std::lround((n - kOffset) / kScale));
      }
  }
  // The height the importer must write for the node at lat, lon (any longitude): Offset + Scale x value in
  // 64-bit, rounded once to 32-bit.
  float Height(double lat, double lon) const {
    const int64_t r = std::llround((90 - lat) * 4);
    const int64_t c = ((std::llround(lon * 4) % kWidth) + kWidth) % kWidth;
    return static_cast<float>(kOffset + kScale * values[static_cast<std::size_t>(r * kWidth + c)]);
  }
};

class PgmEgm96 : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(kEgm96)) {
      if (std::getenv("CI"))
        FAIL() << kEgm96 << " is missing (Debian package proj-data) and CI is set";
      GTEST_SKIP() << kEgm96 << " is missing (Debian package proj-data)";
    }
    egm96 = std::make_unique<QuantizedEgm96>(ReadGtx(kEgm96));
    pgm = folder.Write("egm96-15.pgm", GeographicLibHeader(QuantizedEgm96::kWidth, QuantizedEgm96::kHeight) +
                                           BigEndian(egm96->values));
  }
  ScratchFolder folder;
  std::unique_ptr<QuantizedEgm96> egm96;
  std::string pgm;
};

// Windows inside the grid, across longitude 0 and 180, at the north pole, the whole grid in both longitude
// conventions: every node is Offset + Scale x value rounded once to 32-bit, the header as expected.
TEST_F(PgmEgm96, EveryNodeIsOffsetPlusScaleTimesValue) {
  const struct {
    std::vector<std::string> box;
    double lat1, lat2, lon1, lon2;
    int32_t rows, columns;
  } kWindows[] = {
      {{"4", "21", "116", "127"}, 4, 21, 116, 127, 69, 45},
      {{"-10", "10", "-10", "10"}, -10, 10, -10, 10, 81, 81},           // across 0
      {{"-30", "30", "170", "190"}, -30, 30, 170, 190, 241, 81},        // across 180
      {{"-30", "30", "-190", "-170"}, -30, 30, -179.75, -170, 241, 40}, // cut at -180
      {{"80", "90", "-60", "10"}, 80, 89.75, -60, 10, 40, 281},         // the pole row left out
      {{}, -89.75, 89.75, 0, 359.75, 719, 1440},
      {{"-89.75", "89.75", "-180", "180"}, -89.75, 89.75, -179.75, 180, 719, 1440},
  };
  const std::string output = folder.File("egm96.txt");
  for (const auto &w : kWindows) {
    SCOPED_TRACE(w.box.empty() ? std::string("whole grid")
                               : w.box[0] + " " + w.box[1] + " " + w.box[2] + " " + w.box[3]);
    std::vector<std::string> args{pgm, output};
    if (!w.box.empty()) {
      args.push_back("--bbox");
      args.insert(args.end(), w.box.begin(), w.box.end());
    }
    const ProgramResult result = Import(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const LoadedGrid grid = LoadGrid(output);
    ExpectHeader(grid, w.lat1, w.lat2, w.lon1, w.lon2, 0.25, 0.25, w.rows, w.columns);
    ExpectNodes(grid,
                [&](int32_t o, int32_t j) { return egm96->Height(w.lat2 - 0.25 * o, w.lon1 + 0.25 * j); });
    const std::string text = ReadBytes(output);
    const std::size_t note = text.find("  ");
    EXPECT_EQ(text.substr(note, text.find('\n') + 1 - note),
              "  egm96-15.pgm, GeographicLib PGM, nodes from 90N 0E\r\n");
  }
}

// What the report says of the file: its format and layout, the Offset and Scale, the header's comments with
// the file's own error figures beside the method each is for; --info says the same without writing, and
// --picture draws the window.
TEST_F(PgmEgm96, ReportShowsTheHeader) {
  const ProgramResult result = Import(
      {pgm, folder.File("out.txt"), "--bbox", "4", "21", "116", "127", "--picture", folder.File("a.png")});
  ASSERT_EQ(result.status, 0) << result.err;
  const ProgramResult info = Import({"--info", pgm, "--bbox", "4", "21", "116", "127"});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const std::string &report : {result.out, info.out}) {
    EXPECT_EQ(ReportValue(report, "format"), "PGM (GeographicLib's geoid grids, 16-bit binary PGM)");
    EXPECT_EQ(ReportValue(report, "size"), "1440 x 721 (columns x rows), band 1 of 1, UInt16");
    EXPECT_EQ(ReportValue(report, "registration"),
              "nodes (GeographicLib PGM: the first row at lat 90, the first column at lon 0)");
    EXPECT_EQ(ReportValue(report, "node extent"), "lat -90 .. 90, lon 0 .. 359.75 (round the globe)");
    EXPECT_EQ(ReportValue(report, "scale, offset").substr(0, 11), "0.003, -108");
    EXPECT_EQ(ReportValue(report, "description"), "WGS84 EGM96, 15-minute grid");
    EXPECT_EQ(ReportValue(report, "URL"),
              "http://earth-info.nga.mil/GandG/wgs84/gravitymod/egm96/egm96.html");
    EXPECT_EQ(ReportValue(report, "date and time"), "2009-08-29 18:45:00");
    EXPECT_EQ(ReportValue(report, "bilinear errors"),
              "max 1.152 m, RMS 0.040 m (the file's own; the window and gridinterp-cli's default)");
    EXPECT_EQ(ReportValue(report, "cubic errors"),
              "max 0.169 m, RMS 0.005 m (the file's own; gridinterp-cli --method cubic)");
    EXPECT_NE(report.find("\ncomment:           Geoid file in PGM format for the GeographicLib::Geoid class\n"
                          "comment:           Origin 90N 0E\n"
                          "comment:           AREA_OR_POINT Point\n"
                          "comment:           Vertical_Datum WGS84\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(ReportValue(report, "rows x columns"), "69 x 45");
  }
  EXPECT_EQ(ReadBytes(folder.File("a.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// gridinterp-cli's value (the last number of an --explain line: the digits that read back to the 32-bit
// result) for each position, in order.
std::vector<double> ExplainedValues(const std::string &out) {
  std::vector<double> values;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t at = line.rfind(" value ");
    if (at != std::string::npos)
      values.push_back(std::strtod(line.c_str() + at + 7, nullptr));
  }
  return values;
}

// Half a unit in the last place of a 32-bit float.
double HalfUlp(float value) {
  return (static_cast<double>(std::nextafter(std::fabs(value), INFINITY)) - std::fabs(value)) / 2;
}

// On four imported windows (one across longitude 0, one across 180), gridinterp-cli --method cubic agrees
// with GeoidEval (cubic, its default) and --method bilinear with GeoidEval -l, both reading the same PGM,
// within GeoidEval's four printed decimals: half a unit of its last decimal (its rounding) plus what the
// program's 32-bit arithmetic allows (the nodes rounded to 32-bit, half a unit each; the result rounded;
// for bilinear, the grid position rounded to 32-bit, times the cell's spread). 400 positions a window, as
// 32-bit floats written exactly, one spacing in from every bound (the cubic's stencil fits) and off the grid
// lines.
TEST_F(PgmEgm96, CliAgreesWithGeoidEval) {
  if (!fs::exists(kGeoidEval)) {
    if (std::getenv("CI"))
      FAIL() << kGeoidEval << " is missing (Debian package geographiclib-tools) and CI is set";
    GTEST_SKIP() << kGeoidEval << " is missing (Debian package geographiclib-tools)";
  }
  const std::vector<std::vector<std::string>> boxes = {{"4", "21", "116", "127"},
                                                       {"-10", "10", "-10", "10"},
                                                       {"-30", "30", "170", "190"},
                                                       {"40", "75", "-130", "-60"}};
  std::mt19937 random(32);
  std::uniform_real_distribution<double> unit(0, 1);
  int compared = 0, sameText = 0;
  double worst[2] = {0, 0};
  for (const auto &box : boxes) {
    SCOPED_TRACE(box[0] + " " + box[1] + " " + box[2] + " " + box[3]);
    const std::string gridPath = folder.File("window.txt");
    const ProgramResult imported = Import({pgm, gridPath, "--bbox", box[0], box[1], box[2], box[3]});
    ASSERT_EQ(imported.status, 0) << imported.err;
    const double south = std::stod(box[0]), north = std::stod(box[1]);
    const double west = std::stod(box[2]), east = std::stod(box[3]);

    std::string ours, theirs;
    std::vector<float> lats, lons;
    while (lats.size() < 400) {
      const float lat = static_cast<float>(south + 0.25 + unit(random) * (north - south - 0.5));
      const float lon = static_cast<float>(west + 0.25 + unit(random) * (east - west - 0.5));
      const double fy = (lat - south) * 4 - std::floor((lat - south) * 4);
      const double fx = (lon - west) * 4 - std::floor((lon - west) * 4);
      if (fy < 0.001 || fy > 0.999 || fx < 0.001 || fx > 0.999)
        continue; // on or next to a grid line
      lats.push_back(lat);
      lons.push_back(lon);
      char line[100];
      std::snprintf(line, sizeof line, "%.17g %.17g\n", static_cast<double>(lat), static_cast<double>(lon));
      ours += line;
      // GeoidEval takes longitudes of -180 .. 180; the difference of two floats here is exact.
      const double turned = lon > 180 ? static_cast<double>(lon) - 360 : lon;
      std::snprintf(line, sizeof line, "%.17g %.17g\n", static_cast<double>(lat), turned);
      theirs += line;
    }
    const std::string oursPath = folder.Write("ours.txt", ours),
                      theirsPath = folder.Write("theirs.txt", theirs);
    const ProgramResult cli =
        RunProgram(CLI_PROGRAM, {"--grid", gridPath, "--method", "cubic", "--explain", "--positions",
                                 oursPath, "--method", "bilinear", "--explain", "--positions", oursPath});
    ASSERT_EQ(cli.status, 0) << cli.err;
    const std::vector<double> values = ExplainedValues(cli.out);
    ASSERT_EQ(values.size(), 800u) << cli.out.substr(0, 400);
    const LoadedGrid grid = LoadGrid(gridPath);
    ASSERT_EQ(grid.error, "");

    for (const bool cubic : {true, false}) {
      std::vector<std::string> args = {"-n",           "egm96-15", "-d", folder.root().string(),
                                       "--input-file", theirsPath};
      if (!cubic)
        args.push_back("-l");
      const ProgramResult reference = RunProgram(kGeoidEval, args);
      ASSERT_EQ(reference.status, 0) << reference.err;
      std::istringstream printed(reference.out);
      for (std::size_t k = 0; k < lats.size(); ++k) {
        std::string text;
        ASSERT_TRUE(std::getline(printed, text));
        ASSERT_EQ(text.size() - text.find('.'), 5u) << "GeoidEval prints four decimals: " << text;
        const double expected = std::strtod(text.c_str(), nullptr);
        const double value = values[(cubic ? 0 : lats.size()) + k];
        // The cell's nodes, for the spread and the rounding of the nodes.
        const double rowPosition = (lats[k] - grid.area.lat1) * 4;
        const double columnPosition = (lons[k] - grid.area.lon1) * 4;
        const int32_t i = static_cast<int32_t>(rowPosition), j = static_cast<int32_t>(columnPosition);
        double low = INFINITY, high = -INFINITY, nodes = 0;
        for (int32_t di = -1; di <= 2; ++di)
          for (int32_t dj = -1; dj <= 2; ++dj) {
            const float h = grid.nodes[static_cast<std::size_t>(grid.nlat - 1 - (i + di)) * grid.nlon +
                                       static_cast<std::size_t>(j + dj)];
            nodes = std::max(nodes, HalfUlp(h));
            if (di >= 0 && di <= 1 && dj >= 0 && dj <= 1) {
              low = std::min(low, static_cast<double>(h));
              high = std::max(high, static_cast<double>(h));
            }
          }
        // The magnitudes of the cubic's twelve weights sum to at most 1.75 anywhere in the cell; the
        // bilinear's to 1.
        double bound = 0.00005 + HalfUlp(static_cast<float>(value)) + (cubic ? 1.75 : 1) * nodes;
        if (!cubic)
          bound += (HalfUlp(static_cast<float>(rowPosition + 1)) +
                    HalfUlp(static_cast<float>(columnPosition + 1))) *
                   (high - low); // the positions counted from 1, as the store counts them
        const double difference = std::fabs(value - expected);
        worst[cubic ? 0 : 1] = std::max(worst[cubic ? 0 : 1], difference);
        ASSERT_LE(difference, bound) << (cubic ? "cubic" : "bilinear") << " at " << lats[k] << " " << lons[k]
                                     << ": " << value << ", GeoidEval " << text;
        char ownText[40];
        std::snprintf(ownText, sizeof ownText, "%.4f", value);
        sameText += text == ownText;
        ++compared;
      }
    }
  }
  std::printf("%d heights compared with GeoidEval: %d print the same four decimals; largest difference "
              "cubic %.6f m, bilinear %.6f m\n",
              compared, sameText, worst[0], worst[1]);
}

// A small global PGM of 8 x 5 values (45-degree spacing) with the given header lines before the values:
// heights -3 + 0.5 x value with value = 100 x row + column.
std::string SmallPgm(const std::string &header) {
  std::vector<uint16_t> values;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 8; ++c)
      values.push_back(static_cast<uint16_t>(100 * r + c));
  return header + BigEndian(values);
}

// The header forms the PGM format allows (comments anywhere between the tokens, several tokens on a line,
// CR LF line ends, "#Key" without a space, a leading "+") give the same grid.
TEST(PgmHeaders, AcceptedForms) {
  ScratchFolder folder;
  const struct {
    const char *name;
    std::string header;
  } kCases[] = {
      {"GeographicLib's layout", "P5\n# Offset -3\n# Scale 0.5\n8 5\n65535\n"},
      {"comments between the tokens", "P5\n8\n# Scale 0.5\n5 # Offset -3\n65535\n"},
      {"tokens on the magic number's line", "P5 8 5\n# Scale 0.5\n#Offset -3\n65535 "},
      {"CR LF line ends, spaces and tabs", "P5\r\n#\tOffset   -3.0  \r\n# Scale +0.5\r\n8\t5\r\n65535\n"},
      {"other comments before, between, after",
       "P5\n#\n# Description test\n# Offset -3\n8 5\n# Scale 5e-1\n65535\n"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder.Write("small.pgm", SmallPgm(c.header));
    const ProgramResult result = Import({source, folder.File("out.txt")});
    ASSERT_EQ(result.status, 0) << result.err;
    const LoadedGrid grid = LoadGrid(folder.File("out.txt"));
    // Rows 45, 0 and -45 (the poles left out), columns 0 .. 315.
    ExpectHeader(grid, -45, 45, 0, 315, 45, 45, 3, 8);
    ExpectNodes(grid,
                [](int32_t o, int32_t j) { return static_cast<float>(-3 + 0.5 * (100 * (o + 1) + j)); });
  }
}

// Headers that are no GeographicLib geoid grid: one line, exit status 1, OUTPUT as it was, in both modes.
TEST(PgmHeaders, HostileHeadersRefused) {
  ScratchFolder folder;
  const std::string good = "P5\n# Offset -3\n# Scale 0.5\n8 5\n65535\n";
  const std::string values = SmallPgm("");
  const std::string longComment = "# " + std::string(70000, 'x') + "\n";
  const struct {
    const char *name;
    std::string bytes;
    std::string message; // after "error: "
  } kCases[] = {
      {"the last value cut short", good + values.substr(0, 79),
       "a truncated PGM file: its header gives 8 x 5 16-bit values (80 bytes), the file holds 79 bytes after "
       "the header"},
      {"no values", good,
       "a truncated PGM file: its header gives 8 x 5 16-bit values (80 bytes), the file "
       "holds 0 bytes after the header"},
      {"the file ends in its header", "P5\n# Offset -3\n# Scale 0.5\n8 5\n",
       "a truncated PGM file: it ends in its header (31 bytes, no maxval)"},
      {"the file ends at maxval", "P5\n# Offset -3\n# Scale 0.5\n8 5\n65535",
       "a truncated PGM file: it ends in its header (36 bytes, no white space after the maxval)"},
      {"a comment straight after maxval", "P5\n# Offset -3\n# Scale 0.5\n8 5\n65535# x\n" + values,
       "a PGM header with a comment straight after maxval; the values follow one white space character"},
      {"a byte after the values", good + values + "x",
       "a PGM file with 1 byte after its last value (its header gives 8 x 5 16-bit values); GeographicLib's "
       "geoid files hold one image"},
      {"a second image", good + values + good + values,
       "a PGM file with 117 bytes after its last value (its header gives 8 x 5 16-bit values); "
       "GeographicLib's "
       "geoid files hold one image"},
      {"an 8-bit PGM", "P5\n# Offset -3\n# Scale 0.5\n8 5\n255\n" + std::string(40, '\x10'),
       "an 8-bit PGM (maxval 255); GeographicLib's geoid files hold 16-bit values (maxval 65535)"},
      {"maxval 4095", "P5\n# Offset -3\n# Scale 0.5\n8 5\n4095\n" + values,
       "a PGM with maxval 4095; GeographicLib's geoid files hold 16-bit values with maxval 65535"},
      {"maxval 65536", "P5\n# Offset -3\n# Scale 0.5\n8 5\n65536\n" + values,
       "a PGM header with maxval 65536, not a PGM's 1 .. 65535; GeographicLib's geoid files have 65535"},
      {"maxval 0", "P5\n# Offset -3\n# Scale 0.5\n8 5\n0\n" + values,
       "a PGM header with maxval 0, not a PGM's 1 .. 65535; GeographicLib's geoid files have 65535"},
      {"width 0", "P5\n# Offset -3\n# Scale 0.5\n0 5\n65535\n",
       "a PGM of 0 x 5 values (columns x rows): a geoid grid has 2 to 1000000 of each (GeographicLib's "
       "finest, 1', has 21600 x 10801)"},
      {"one row", "P5\n# Offset -3\n# Scale 0.5\n8 1\n65535\n" + values.substr(0, 16),
       "a PGM of 8 x 1 values (columns x rows): a geoid grid has 2 to 1000000 of each (GeographicLib's "
       "finest, 1', has 21600 x 10801)"},
      {"absurd dimensions",
       "P5\n# Offset -3\n# Scale 0.5\n99999999999999999999999 99999999999\n65535\n" + values,
       "a PGM of 99999999999999999999999 x 99999999999 values (columns x rows): a geoid grid has 2 to "
       "1000000 "
       "of each (GeographicLib's finest, 1', has 21600 x 10801)"},
      {"a 1' model's dimensions on a small file",
       "P5\n# Offset -3\n# Scale 0.5\n21600 10801\n65535\n" + values,
       "a truncated PGM file: its header gives 21600 x 10801 16-bit values (466603200 bytes), the file holds "
       "80 bytes after the header"},
      {"a negative width", "P5\n# Offset -3\n# Scale 0.5\n-8 5\n65535\n" + values,
       "a PGM header whose width is \"-8\", not a whole number"},
      {"a height that is no number", "P5\n# Offset -3\n# Scale 0.5\n8 5x\n65535\n" + values,
       "a PGM header whose height is \"5x\", not a whole number"},
      {"no Offset", "P5\n# Scale 0.5\n8 5\n65535\n" + values,
       "the PGM has no \"# Offset\" comment: GeographicLib's geoid files give each height as Offset + Scale "
       "x "
       "value, and without it the values are no heights"},
      {"no Scale", "P5\n# Offset -3\n8 5\n65535\n" + values,
       "the PGM has no \"# Scale\" comment: GeographicLib's geoid files give each height as Offset + Scale x "
       "value, and without it the values are no heights"},
      {"no comments at all", "P5\n8 5\n65535\n" + values,
       "the PGM has no \"# Offset\" comment: GeographicLib's geoid files give each height as Offset + Scale "
       "x "
       "value, and without it the values are no heights"},
      {"Offset nan", "P5\n# Offset nan\n# Scale 0.5\n8 5\n65535\n" + values,
       "the PGM's \"# Offset\" is \"nan\", not a finite number"},
      {"Offset -inf", "P5\n# Offset -inf\n# Scale 0.5\n8 5\n65535\n" + values,
       "the PGM's \"# Offset\" is \"-inf\", not a finite number"},
      {"Scale beyond 64-bit", "P5\n# Offset -3\n# Scale 1e999\n8 5\n65535\n" + values,
       "the PGM's \"# Scale\" is \"1e999\", not a finite number"},
      {"Offset empty", "P5\n# Offset\n# Scale 0.5\n8 5\n65535\n" + values,
       "the PGM's \"# Offset\" is \"\", not a number"},
      {"Offset with a unit", "P5\n# Offset -108 m\n# Scale 0.5\n8 5\n65535\n" + values,
       "the PGM's \"# Offset\" is \"-108 m\", not a number"},
      {"Offset given twice", "P5\n# Offset -3\n# Offset -4\n# Scale 0.5\n8 5\n65535\n" + values,
       "the PGM gives \"# Offset\" twice"},
      {"Scale 0", "P5\n# Offset -3\n# Scale 0\n8 5\n65535\n" + values,
       "the PGM's \"# Scale\" is 0; it must be above 0 (GeographicLib refuses such files too)"},
      {"a negative Scale", "P5\n# Offset -3\n# Scale -0.5\n8 5\n65535\n" + values,
       "the PGM's \"# Scale\" is -0.5; it must be above 0 (GeographicLib refuses such files too)"},
      {"a plain PGM", "P2\n# Offset -3\n# Scale 0.5\n8 5\n65535\n1 2 3\n",
       "a plain PGM (P2, values as text); GeographicLib's geoid files are binary PGM (P5)"},
      {"an endless comment", "P5\n" + longComment + good.substr(3) + values,
       "a PGM header longer than 65536 bytes; GeographicLib's geoid files have headers of a few hundred "
       "bytes"},
  };
  const std::string output = folder.Write("out.txt", "the previous grid\n");
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder.Write("bad.pgm", c.bytes);
    const ProgramResult result = Import({source, output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "error: " + c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadBytes(output), "the previous grid\n");
    const ProgramResult info = Import({"--info", source});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, "error: " + c.message + "\n");
  }
  EXPECT_EQ(FileNames(folder.root().string()), (std::vector<std::string>{"bad.pgm", "out.txt"}));
}

// The bytes the process has read so far (every read system call), or nothing where /proc does not say.
std::optional<uint64_t> BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return std::nullopt;
}

// A 1' global model (21600 x 10801 values, 467 MB, a sparse file holding values only in the rows of the
// box): a country cut from it has every node, the 1/60-degree spacing and its counts exactly, and reading
// the window reads its rows' values only, not the file.
TEST(PgmLarge, OneMinuteModelCutToACountry) {
  ScratchFolder folder;
  constexpr int64_t kWidth = 21600, kHeight = 10801;
  const std::string header = GeographicLibHeader(kWidth, kHeight);
  const std::string path = folder.File("egm2008-1.pgm");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(header.size() + 2 * kWidth * kHeight)), 0);
  ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
  // The Philippines (4 .. 21 N, 116 .. 127 E): rows (90 - 21) x 60 .. (90 - 4) x 60, columns 116 x 60 ..
  // 127 x 60; each value from its row and column.
  const auto value = [](int64_t r, int64_t c) { return static_cast<uint16_t>((r * 7 + c * 3) % 65536); };
  for (int64_t r = 69 * 60; r <= 86 * 60; ++r) {
    std::vector<uint16_t> row;
    for (int64_t c = 116 * 60; c <= 127 * 60; ++c)
      row.push_back(value(r, c));
    const std::string bytes = BigEndian(row);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(),
                     static_cast<off_t>(header.size() + 2 * (r * kWidth + 116 * 60))),
              static_cast<ssize_t>(bytes.size()));
  }
  close(fd);

  const ProgramResult result = Import({path, folder.File("ph.txt"), "--bbox", "4", "21", "116", "127"});
  ASSERT_EQ(result.status, 0) << result.err;
  const LoadedGrid grid = LoadGrid(folder.File("ph.txt"));
  ExpectHeader(grid, 4, 21, 116, 127, 1.0 / 60, 1.0 / 60, 1021, 661);
  ExpectNodes(grid, [&](int32_t o, int32_t j) {
    return static_cast<float>(kOffset + kScale * value(69 * 60 + o, 116 * 60 + j));
  });
  EXPECT_EQ(ReportValue(result.out, "spacings"), "0.016666666666666666 (lat) x 0.016666666666666666 (lon)")
      << result.out;

  // In this process: opening reads the header, the window its 1021 rows of 661 values.
  std::string whyNot;
  const std::optional<uint64_t> before = BytesReadByProcess();
  const std::unique_ptr<Source> source = Source::Open(path, 1, whyNot);
  ASSERT_NE(source, nullptr) << whyNot;
  const GridWindow window = PlanWindow(source->info().layout, Box{4, 21, 116, 127});
  const WindowValues values = source->Read(window, -1e30f, nullptr);
  const std::optional<uint64_t> after = BytesReadByProcess();
  ASSERT_EQ(values.heights.size(), 1021u * 661u);
  if (before && after) {
    const uint64_t read = *after - *before;
    EXPECT_GE(read, 2u * 1021 * 661);
    EXPECT_LE(read, 2u * 1021 * 661 + 3 * 65536) << "read " << read << " bytes";
    std::printf("a window of 1021 x 661 nodes from a 1' model of %llu bytes: %llu bytes read\n",
                static_cast<unsigned long long>(header.size() + 2 * kWidth * kHeight),
                static_cast<unsigned long long>(read));
  }
}

} // namespace
