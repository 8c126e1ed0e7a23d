// SPDX-License-Identifier: MIT
// gridinterp-import writing OUTPUT.gtx: the whole source, beyond the grid file's 3000 columns, the poles
// and the seam kept, in the GTX layout; gridinterp-cli --model of the written file gives the bytes that
// --model of the source gives, in every method, seam and poles included.
#include "grid/geotiff.h"
#include "import_fixture.h"
#include "support/model_files.h"

#include <cmath>
#include <random>

namespace {

TEST(GtxOutput, WholeSourceReadsAsTheSourceItself) {
  ScratchFolder folder;
  const int width = 3600, height = 1801; // 0.1 degree, round the globe, pole to pole
  std::mt19937 random(6);
  std::uniform_int_distribution<int> value(0, 65535);
  std::vector<uint16_t> raw(static_cast<std::size_t>(width) * height);
  for (uint16_t &v : raw)
    v = static_cast<uint16_t>(value(random));
  for (int c = 0; c < width; ++c) { // one height on each pole
    raw[c] = 30000;
    raw[static_cast<std::size_t>(height - 1) * width + c] = 20000;
  }
  const std::string source = folder.Write("world.pgm", PgmBytes(width, height, raw, "-108", "0.003"));
  const std::string output = folder.File("world.gtx");
  const ProgramResult imported = Import({source, output});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("nodes written:     6483600 (the whole source, 0 nodata as -1e30)"),
            std::string::npos)
      << imported.out;
  ASSERT_EQ(std::filesystem::file_size(output), 40u + 4u * width * height);
  const std::string bytes = ScratchFolder::Read(output);
  // The header: -90, 0, 0.1, 0.1 as big-endian doubles, then 1801 rows and 3600 columns.
  std::string header;
  for (const double v : {-90.0, 0.0, 0.1, 0.1})
    PutDouble(header, v, true);
  Put32(header, height, true);
  Put32(header, width, true);
  EXPECT_EQ(bytes.substr(0, 40), header);

  std::string positions;
  std::uniform_real_distribution<double> lat(-90, 90), lon(-540, 540);
  for (int k = 0; k < 3000; ++k) {
    const double la = k % 5 == 0 ? (k % 2 ? 90 : -89.97) : lat(random);
    const double lo = k % 3 == 0 ? (k % 2 ? 359.95 : -0.03) : lon(random);
    positions += DoubleText(la) + " " + DoubleText(lo) + "\n";
  }
  const std::string positionsPath = folder.Write("positions.txt", positions);
  for (const char *method : {"bilinear", "cubic", "biquadratic"}) {
    const ProgramResult ofSource = RunProgram(
        CLI_PROGRAM, {"--model", source, "--method", method, "--explain", "--positions", positionsPath});
    const ProgramResult ofOutput = RunProgram(
        CLI_PROGRAM, {"--model", output, "--method", method, "--explain", "--positions", positionsPath});
    ASSERT_EQ(ofSource.status, 0) << ofSource.err;
    EXPECT_EQ(ofOutput.status, 0) << ofOutput.err;
    EXPECT_EQ(ofOutput.out, ofSource.out) << method;
  }

  // The whole source only: a box or a picture is for grid files, and nothing is written.
  const ProgramResult boxed = Import({source, folder.File("box.gtx"), "--bbox", "0", "10", "0", "10"});
  EXPECT_EQ(boxed.status, 1);
  EXPECT_NE(boxed.err.find("a .gtx OUTPUT holds the whole source"), std::string::npos) << boxed.err;
  EXPECT_FALSE(std::filesystem::exists(folder.File("box.gtx")));
}

// A GeoTIFF as PROJ-data writes geoid models (tiled, deflate with the floating-point predictor, 1'
// spacing, GDAL_NODATA), pixel-is-area and pixel-is-point: gridinterp-cli --model reads it as it reads the
// GTX the importer writes of it through GDAL, the nodes placed alike (to the bit of the bounds, which
// --explain shows) and the nodata nodes (the nodata value, NaN) alike.
TEST(GtxOutput, GeoTiffReadsAsItsImportedGtx) {
  if (!ReadsGeoTiff())
    GTEST_SKIP() << "this build reads no GeoTIFF models";
  ScratchFolder folder;
  RasterDesc raster;
  raster.width = 61;
  raster.height = 41;
  const double spacing = 1.0 / 60;
  std::mt19937 random(18);
  std::uniform_real_distribution<double> height(-30, 10);
  for (int k = 0; k < raster.width * raster.height; ++k)
    raster.values.push_back(k == 300 ? -9999 : k == 1000 ? NAN : height(random));
  raster.nodata = -9999;
  raster.options = {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "COMPRESS=DEFLATE", "PREDICTOR=3"};
  std::string positions;
  std::uniform_real_distribution<double> lat(38.9, 39.7), lon(-105.1, -103.9);
  for (int k = 0; k < 500; ++k)
    positions += DoubleText(lat(random)) + " " + DoubleText(lon(random)) + "\n";
  const std::string positionsPath = folder.Write("positions.txt", positions);
  for (const char *areaOrPoint : {"Area", "Point"}) {
    // The nodes from 39 N, 255 E; GDAL's geotransform from the corner of the first pixel.
    const double gt[6] = {255 - spacing / 2, spacing, 0, 39 + 40 * spacing + spacing / 2, 0, -spacing};
    std::copy(gt, gt + 6, raster.gt);
    raster.areaOrPoint = areaOrPoint;
    const std::string source = folder.File(std::string(areaOrPoint) + ".tif");
    MakeRaster(source, raster);
    const std::string output = folder.File(std::string(areaOrPoint) + ".gtx");
    const ProgramResult imported = Import({source, output});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("2 nodata as -1e30"), std::string::npos) << imported.out;
    for (const char *method : {"bilinear", "cubic", "biquadratic"}) {
      const ProgramResult ofSource = RunProgram(
          CLI_PROGRAM, {"--model", source, "--method", method, "--explain", "--positions", positionsPath});
      const ProgramResult ofOutput = RunProgram(
          CLI_PROGRAM, {"--model", output, "--method", method, "--explain", "--positions", positionsPath});
      ASSERT_EQ(ofSource.status, 0) << ofSource.err;
      EXPECT_EQ(ofOutput.status, 0) << ofOutput.err;
      EXPECT_EQ(ofOutput.out, ofSource.out) << areaOrPoint << " " << method;
    }
  }
}

} // namespace

namespace {

// A window of NGS .bin (either byte order) or NTv2 (N first in each record) imports as the grid file of the
// same nodes: Select grid then gives the same heights at every position. An NTv2 file of several sub-grids
// is refused (GDAL would read its first, coarsest one), with nothing written.
TEST(GeoidModelSources, NgsBinAndNtv2ImportAsTheSameNodes) {
  ScratchFolder folder;
  NodeWindow window{-9.75, -13.0625, 0.25, 0.0625, 9, 13, {}};
  std::mt19937 random(37);
  std::uniform_int_distribution<int> millimetres(-99999, 99999);
  for (int k = 0; k < window.rows * window.columns; ++k)
    window.nodes.push_back(static_cast<float>(millimetres(random)) / 1000.0f);
  const std::string grid = folder.Write("window.grid", GridText(window));
  std::string positions;
  std::uniform_real_distribution<double> lat(-9.75, -7.75), lon(-13.0625, -12.3125);
  for (int k = 0; k < 400; ++k)
    positions += DoubleText(lat(random)) + " " + DoubleText(lon(random)) + "\n";
  const std::string positionsPath = folder.Write("positions.txt", positions);
  const ProgramResult expected = RunProgram(CLI_PROGRAM, {"--grid", grid, "--positions", positionsPath});
  ASSERT_EQ(expected.status, 0) << expected.err;
  const struct {
    const char *name;
    std::string bytes;
  } sources[] = {
      {"little.bin", NgsBinBytes(window, false)},
      {"big.bin", NgsBinBytes(window, true)},
      {"little.gsb", Ntv2Bytes(window, false, false)},
      {"big.gsb", Ntv2Bytes(window, true, false)},
  };
  for (const auto &source : sources) {
    const std::string path = folder.Write(source.name, source.bytes);
    const std::string output = folder.File(std::string(source.name) + ".txt");
    const ProgramResult imported = Import({path, output});
    ASSERT_EQ(imported.status, 0) << source.name << ": " << imported.err;
    const ProgramResult got = RunProgram(CLI_PROGRAM, {"--grid", output, "--positions", positionsPath});
    EXPECT_EQ(got.out, expected.out) << source.name;
  }
  const std::string nested = folder.Write("nested.gsb", Ntv2Bytes(window, false, true));
  const ProgramResult refused = Import({nested, folder.File("nested.txt")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("holds 2 NTv2 sub-grids"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(folder.File("nested.txt")));
}

} // namespace
