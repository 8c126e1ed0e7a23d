// SPDX-License-Identifier: MIT
// --picture: the PNG read back with cairo and probed pixel by pixel. Where a node, a point or the frame
// lands comes from the picture's layout; what lies there (a colour of the map, grey, a marker) is what the
// tests check, together with north up and west left, the extreme node of a crowded pixel, the points'
// counts. (The refusals of its options are a case of tests/cases/import.)
#include "import_fixture.h"

#include "import/picture.h"

#include <cairo.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using Rgb = std::array<uint8_t, 3>;

// A PNG decoded by cairo.
struct Png {
  int width = 0, height = 0;
  std::vector<Rgb> pixels; // row by row from the top

  Rgb At(double x, double y) const {
    const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
    EXPECT_TRUE(px >= 0 && px < width && py >= 0 && py < height) << px << ", " << py;
    if (px < 0 || px >= width || py < 0 || py >= height)
      return {0, 0, 0};
    return pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(px)];
  }
};

Png ReadPng(const std::string &path) {
  Png png;
  cairo_surface_t *surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    png.width = cairo_image_surface_get_width(surface);
    png.height = cairo_image_surface_get_height(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) {
        const uint32_t p =
            reinterpret_cast<const uint32_t *>(data + static_cast<std::ptrdiff_t>(y) * stride)[x];
        png.pixels.push_back(
            {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
      }
  }
  cairo_surface_destroy(surface);
  return png;
}

std::string Text(Rgb c) {
  std::ostringstream text;
  text << '(' << int{c[0]} << ", " << int{c[1]} << ", " << int{c[2]} << ')';
  return text.str();
}

constexpr Rgb kGrey = {128, 128, 128}, kWhite = {255, 255, 255}, kRed = {220, 30, 30};

// Cubehelix (start 0.5, rotations -1.5, hue 1.2, gamma 1, lambda 0.15 .. 0.85) worked out by hand at
// fractions 0, 0.5 and 1.
constexpr Rgb kLowest = {23, 39, 74}, kMiddle = {167, 120, 62}, kHighest = {193, 223, 247};

// A grid file: the header, then rows of heights as given (first row = north for Select grid).
std::string GridText(const std::string &header, const std::vector<std::vector<std::string>> &rows) {
  std::string text = header + "\r\n";
  for (const auto &row : rows) {
    for (std::size_t j = 0; j < row.size(); ++j)
      text += (j > 0 ? " " : "") + row[j];
    text += "\r\n";
  }
  return text;
}

class PictureProgram : public ::testing::Test {
protected:
  ScratchFolder folder;
  std::string Path(const std::string &name) const { return folder.File(name); }
  fs::path Root() const { return fs::path(folder.File("x")).parent_path(); }
};

// A place in a node's cell 0.37 cells south-east of the node, so that it misses the graticule lines
// through round degrees (the nodes of the fixtures lie on whole degrees).
double NodeX(const PictureLayout &layout, int32_t column) {
  return layout.gridLeft + (column + 0.87) * layout.pixelsPerColumn;
}
double NodeY(const PictureLayout &layout, int32_t rowFromNorth) {
  return layout.gridTop + (rowFromNorth + 0.87) * layout.pixelsPerRow;
}

TEST(PictureColourMap, EndsMiddleAndNoGrey) {
  EXPECT_EQ(Text(PictureColour(0)), Text(kLowest));
  EXPECT_EQ(Text(PictureColour(0.5)), Text(kMiddle));
  EXPECT_EQ(Text(PictureColour(1)), Text(kHighest));
  // Cubehelix's brightness (0.30 red + 0.59 green + 0.11 blue) is lambda itself, so it rises evenly
  // with height and the map reads in grey too; and no height is near the grey of the nodes without one.
  for (int k = 0; k <= 1024; ++k) {
    const Rgb c = PictureColour(k / 1024.0);
    const double lambda = 0.15 + 0.7 * k / 1024.0;
    EXPECT_LE(std::fabs((0.30 * c[0] + 0.59 * c[1] + 0.11 * c[2]) / 255 - lambda), 0.5 / 255) << k;
    const int spread = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
    EXPECT_GE(spread, 40) << "fraction " << k << "/1024 is nearly grey: " << Text(c);
  }
}

// Three rows of four nodes over lat 10..12, lon 120..123. The file's first row is the north row for
// Select grid: written north first, the high node (9) is the north-west corner and lands top left; the
// same rows written south first put it bottom left. Heights: 0 lowest, 9 highest, 4.5 half way, and
// -1e30 a node without a height.
TEST_F(PictureProgram, NodesLandWhereSelectGridPutsThem) {
  const std::vector<std::string> north = {"9", "1", "1", "1"}, middle = {"1", "4.5", "-1e30", "1"},
                                 south = {"0", "1", "1", "1"};
  const struct {
    const char *name;
    std::vector<std::vector<std::string>> rows;
    Rgb topLeft, bottomLeft;
  } kCases[] = {
      {"north first", {north, middle, south}, kHighest, kLowest},
      {"south first", {south, middle, north}, kLowest, kHighest},
  };
  GridAreaRecord area{10, 12, 120, 123, 1, 1};
  const PictureLayout layout = PlanPicture(area, 3, 4, {}, kPictureWidthDefault);
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string grid = folder.Write("grid.txt", GridText("10 12 120 123 1 1", c.rows));
    const ProgramResult result = Import({"--info", grid, "--picture", Path("grid.png")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReportValue(result.out, "picture"), Path("grid.png") + " (" + std::to_string(layout.width) +
                                                      " x " + std::to_string(layout.height) + " pixels)");
    const Png png = ReadPng(Path("grid.png"));
    ASSERT_EQ(png.width, layout.width);
    ASSERT_EQ(png.height, layout.height);
    // The top left node lies in the picture's top left quarter whatever the layout says.
    EXPECT_LT(NodeX(layout, 0), png.width / 2.0);
    EXPECT_LT(NodeY(layout, 0), png.height / 2.0);
    EXPECT_GT(NodeY(layout, 2), png.height / 2.0);
    EXPECT_EQ(Text(png.At(NodeX(layout, 0), NodeY(layout, 0))), Text(c.topLeft));
    EXPECT_EQ(Text(png.At(NodeX(layout, 0), NodeY(layout, 2))), Text(c.bottomLeft));
    EXPECT_EQ(Text(png.At(NodeX(layout, 1), NodeY(layout, 1))), Text(kMiddle));
    EXPECT_EQ(Text(png.At(NodeX(layout, 2), NodeY(layout, 1))), Text(kGrey));
  }
}

// A grid file with missing nodes: Select grid loads them as 0, and so does the picture (the check exits
// with 1 and still draws what the program would interpolate in).
TEST_F(PictureProgram, MissingNodesDrawnAsTheZerosSelectGridLoads) {
  const std::string grid = folder.Write("grid.txt", "10 12 120 123 1 1\n-2 2 2 2 2\n");
  const ProgramResult result = Import({"--info", grid, "--picture", Path("grid.png")});
  EXPECT_EQ(result.status, 1);
  const PictureLayout layout = PlanPicture({10, 12, 120, 123, 1, 1}, 3, 4, {}, kPictureWidthDefault);
  const Png png = ReadPng(Path("grid.png"));
  ASSERT_EQ(png.width, layout.width);
  EXPECT_EQ(Text(png.At(NodeX(layout, 0), NodeY(layout, 0))), Text(kLowest));  // -2
  EXPECT_EQ(Text(png.At(NodeX(layout, 0), NodeY(layout, 1))), Text(kHighest)); // 2
  EXPECT_EQ(Text(png.At(NodeX(layout, 3), NodeY(layout, 2))), Text(kMiddle));  // missing: 0
}

// 3000 x 3000 nodes at the default size: about three nodes per pixel each way. A lone spike (+100) and a
// lone pit (-100) among zeros each keep their colour in their pixel; an average would fade them, and
// picking one node per pixel would lose them most of the time.
TEST_F(PictureProgram, LoneSpikeAndPitStayVisibleAtTheDefaultSize) {
  constexpr int32_t kSize = 3000;
  constexpr int32_t kSpikeRow = 1234, kSpikeColumn = 2345, kPitRow = 2149, kPitColumn = 777;
  std::string text = "10 39.99 100 129.99 0.01 0.01\r\n";
  text.reserve(text.size() + 2 * static_cast<std::size_t>(kSize) * kSize + 10);
  for (int32_t o = 0; o < kSize; ++o) {
    for (int32_t j = 0; j < kSize; ++j) {
      text += o == kSpikeRow && j == kSpikeColumn ? "100" : o == kPitRow && j == kPitColumn ? "-100" : "0";
      text += j + 1 < kSize ? ' ' : '\n';
    }
  }
  const std::string grid = folder.Write("large.txt", text);
  const ProgramResult result = Import({"--info", grid, "--picture", Path("large.png")});
  ASSERT_EQ(result.status, 0) << result.err;
  const PictureLayout layout = PlanPicture({10, 39.99, 100, 129.99, 0.01, 0.01}, kSize, kSize, {}, 1600);
  ASSERT_LT(layout.pixelsPerColumn, 0.5);
  const Png png = ReadPng(Path("large.png"));
  ASSERT_EQ(png.width, layout.width);
  const auto at = [&](int32_t o, int32_t j) {
    return png.At(layout.X(100 + j * 0.01), layout.Y(39.99 - o * 0.01));
  };
  EXPECT_EQ(Text(at(kSpikeRow, kSpikeColumn)), Text(kHighest));
  EXPECT_EQ(Text(at(kPitRow, kPitColumn)), Text(kLowest));
  EXPECT_EQ(Text(at(kSpikeRow + 10, kSpikeColumn + 10)), Text(kMiddle));
}

// Points: inside the grid a white marker at its position, outside a red one; an outside point near the
// grid widens the frame to show it, a far one is only counted. A point inside the area next to a node
// without a height has none either and counts as outside, as Output to file counts it.
TEST_F(PictureProgram, PointsMarkedAndCounted) {
  const std::string grid = folder.Write(
      "grid.txt",
      GridText("10 12 120 123 1 1", {{"1", "1", "1", "1"}, {"1", "2", "-1e30", "1"}, {"1", "1", "1", "1"}}));
  const std::string pointFile =
      folder.Write("points.txt", "IN 10.3 120.7 inside\nNEAR 11.1 119.2 west of the grid\nFAR 50 0 far away\n"
                                 "HOLE 11.3 122.4 next to the hole\n");
  const ProgramResult result =
      Import({"--info", grid, "--picture", Path("points.png"), "--points", pointFile});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReportValue(result.out, "points"),
            "4 points: 1 inside (white), 3 outside (red: NEAR, HOLE), 1 of them beyond the frame");

  const std::vector<PicturePoint> points = {{10.3f, 120.7f, true, "IN"},
                                            {11.1f, 119.2f, false, "NEAR"},
                                            {50, 0, false, "FAR"},
                                            {11.3f, 122.4f, false, "HOLE"}};
  const PictureLayout layout = PlanPicture({10, 12, 120, 123, 1, 1}, 3, 4, points, kPictureWidthDefault);
  EXPECT_LT(layout.frameWest, 119.2);
  const Png png = ReadPng(Path("points.png"));
  ASSERT_EQ(png.width, layout.width);
  EXPECT_EQ(Text(png.At(layout.X(120.7f), layout.Y(10.3f))), Text(kWhite));
  EXPECT_EQ(Text(png.At(layout.X(119.2f), layout.Y(11.1f))), Text(kRed));
  EXPECT_EQ(Text(png.At(layout.X(122.4f), layout.Y(11.3f))), Text(kRed));
  // Beside the markers the map is as without points: the grid's west edge lies east of the frame's.
  EXPECT_GT(layout.gridLeft, layout.mapLeft);
  EXPECT_EQ(Text(png.At(layout.gridLeft - 2, NodeY(layout, 2))), Text(kWhite));
  EXPECT_EQ(Text(png.At(NodeX(layout, 0), NodeY(layout, 2))), Text(kLowest));
}

// The picture of the documentation, made by the documented command, is still made pixel for pixel (on
// the system the documentation's picture was made on: Debian 12's cairo and DejaVu fonts). Skipped when
// proj-data is not installed.
TEST_F(PictureProgram, DocumentedEgm96PictureUnchanged) {
  constexpr const char *kEgm96 = "/usr/share/proj/egm96_15.gtx";
  if (!fs::exists(kEgm96))
    GTEST_SKIP() << kEgm96 << " not installed";
  const ProgramResult result =
      Import({kEgm96, Path("egm96.txt"), "--bbox", "4", "21", "116", "127", "--picture", Path("egm96.png"),
              "--points", SOURCE_DIR "/samples/points.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  const Png made = ReadPng(Path("egm96.png"));
  const Png documented = ReadPng(SOURCE_DIR "/docs/pictures/egm96.png");
  ASSERT_GT(documented.width, 0);
  ASSERT_EQ(made.width, documented.width);
  ASSERT_EQ(made.height, documented.height);
  std::size_t differing = 0;
  for (std::size_t k = 0; k < made.pixels.size(); ++k)
    differing += made.pixels[k] != documented.pixels[k] ? 1 : 0;
  EXPECT_EQ(differing, 0u);
}

// With SOURCE OUTPUT, the picture is drawn from the checked file before it replaces OUTPUT: a point file
// that does not load fails the run with OUTPUT as it was and no picture.
TEST_F(PictureProgram, PointFileThatDoesNotLoadLeavesOutputAsItWas) {
  MakeRaster(Path("source.tif"), SmallGeoTiff());
  folder.Write("out.txt", "as it was");
  const std::string points = folder.Write("points.txt", "P 1.5 1.5\n\n");
  const ProgramResult result =
      Import({Path("source.tif"), Path("out.txt"), "--picture", Path("p.png"), "--points", points});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "error: " + points + ": not a valid point file\n");
  EXPECT_EQ(ReadBytes(Path("out.txt")), "as it was");
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(Root()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.txt", "points.txt", "source.tif"}));

  // The same with a valid point file writes both.
  folder.Write("points.txt", "P 1.5 1.5\nQ 5 5\n");
  const ProgramResult written =
      Import({Path("source.tif"), Path("out.txt"), "--picture", Path("p.png"), "--points", points});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(ReportValue(written.out, "points"),
            "2 points: 1 inside (white), 1 outside (red), 1 of them beyond the frame");
  EXPECT_GT(ReadPng(Path("p.png")).width, 0);
}

// Nothing runs off the picture: at every --picture-size from 480 up, with a long file name and heights up
// to the 32-bit limit (whose colour bar labels would be 39 digits long written out), the title line, the
// colour bar's labels and the legend line (with outside points named) end inside the picture: its last
// columns stay white from top to bottom.
TEST_F(PictureProgram, TextsFitNarrowPictures) {
  const std::string grid = folder.Write(
      "a-rather-long-name-of-a-national-geoid-model-2026.txt",
      GridText("10 12 120 123 1 1",
               {{"1", "3.4e38", "1", "-3.4e38"}, {"1", "2", "-1e30", "1"}, {"1", "1", "1", "1"}}));
  const std::string points = folder.Write(
      "points.txt", "IN 10.3 120.7\nWEST-POINT-ONE 11.1 119.2\nWEST-POINT-TWO 11.2 119.3\nEAST 11 123.6\n"
                    "NORTH 12.7 121\n");
  for (const char *size : {"480", "520", "560", "600", "640", "700"}) {
    SCOPED_TRACE(size);
    const ProgramResult result =
        Import({"--info", grid, "--picture", Path("p.png"), "--picture-size", size, "--points", points});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReportValue(result.out, "points"),
              "5 points: 1 inside (white), 4 outside (red: WEST-POINT-ONE, WEST-POINT-TWO, EAST, ...)");
    const Png png = ReadPng(Path("p.png"));
    ASSERT_GT(png.width, 0);
    EXPECT_LE(png.width, std::max(640, std::atoi(size)));
    for (int y = 0; y < png.height; ++y)
      for (int x = png.width - 4; x < png.width; ++x)
        ASSERT_EQ(Text(png.At(x, y)), Text(kWhite)) << "x " << x << ", y " << y;
  }
}

} // namespace
