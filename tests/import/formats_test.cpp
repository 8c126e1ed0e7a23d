// SPDX-License-Identifier: MIT
// Every supported kind of source, each a fixture with known nodes: the header written, the counts Select
// grid derives from it and every node, bit for bit.
#include "import_fixture.h"

#include "grid/interpolate.h"

#include <cmath>
#include <limits>

namespace {

// A height that differs at every node and is exact in single precision for the coordinates used here.
float Height(double lat, double lon) {
  return static_cast<float>(lat * 10 + lon / 64);
}

class ImportFormats : public ::testing::Test {
protected:
  ScratchFolder folder;
  std::string output = folder.File("grid.txt");

  // Runs the program on source with extra arguments; expects success and returns the loaded output.
  LoadedGrid Run(const std::string &source, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{source, output};
    args.insert(args.end(), extra.begin(), extra.end());
    result = Import(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return LoadGrid(output);
  }
  ProgramResult result;
};

// GTX: the origin is the south-west node; rows run south to north in the file.
TEST_F(ImportFormats, GtxNodesFromItsOrigin) {
  const std::string gtx =
      folder.Write("small.gtx", GtxBytes(10, 120, 0.5, 0.25, 5, 7, [](int32_t r, int32_t c) {
                     return Height(10 + 0.5 * r, 120 + 0.25 * c);
                   }));
  const LoadedGrid grid = Run(gtx);
  ExpectHeader(grid, 10, 12, 120, 121.5, 0.5, 0.25, 5, 7);
  ExpectNodes(grid, [](int32_t o, int32_t j) { return Height(12 - 0.5 * o, 120 + 0.25 * j); });
  EXPECT_EQ(ReportValue(result.out, "registration"), "nodes (GTX: the origin is the first node)");
  EXPECT_EQ(ReadBytes(output).substr(0, 58), "10 12 120 121.5 0.5 0.25  small.gtx, GTX, nodes from the o");
}

// PixelIsPoint: the tie point in the file is the north-west node itself; PixelIsArea: it is the corner of
// that node's pixel. Both give the same nodes.
TEST_F(ImportFormats, GeoTiffPixelIsPointAndPixelIsArea) {
  for (const char *registration : {"Point", "Area"}) {
    SCOPED_TRACE(registration);
    RasterDesc raster;
    raster.width = 3;
    raster.height = 5;
    raster.areaOrPoint = registration;
    // The pixel corner as GDAL's geotransform holds it, half a spacing beyond the north-west node (-5, 41).
    const double gt[6] = {-5.25, 0.5, 0, 41.125, 0, -0.25};
    std::copy(gt, gt + 6, raster.gt);
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 3; ++c)
        raster.values.push_back(Height(41 - 0.25 * r, -5 + 0.5 * c));
    const std::string tiff = folder.File(std::string(registration) + ".tif");
    MakeRaster(tiff, raster);

    // What the file itself holds: the tie point of a PixelIsPoint file is the node.
    CPLSetConfigOption("GTIFF_POINT_GEO_IGNORE", "YES");
    GDALDatasetH raw = GDALOpen(tiff.c_str(), GA_ReadOnly);
    double rawGt[6];
    GDALGetGeoTransform(raw, rawGt);
    GDALClose(raw);
    CPLSetConfigOption("GTIFF_POINT_GEO_IGNORE", nullptr);
    EXPECT_EQ(rawGt[0], std::string(registration) == "Point" ? -5.0 : -5.25);

    const LoadedGrid grid = Run(tiff);
    ExpectHeader(grid, 40, 41, -5, -4, 0.25, 0.5, 5, 3);
    ExpectNodes(grid, [](int32_t o, int32_t j) { return Height(41 - 0.25 * o, -5 + 0.5 * j); });
    EXPECT_EQ(ReportValue(result.out, "registration").rfind(std::string("PixelIs") + registration + " (", 0),
              0u);
  }
}

// Rows that run south to north (a positive pixel height) are written north row first all the same.
TEST_F(ImportFormats, SouthUpSource) {
  RasterDesc raster;
  raster.width = 4;
  raster.height = 3;
  const double gt[6] = {99.5, 1, 0, -30.5, 0, 1}; // first row: the south row at -30
  std::copy(gt, gt + 6, raster.gt);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      raster.values.push_back(Height(-30 + r, 100 + c));
  MakeRaster(folder.File("southup.tif"), raster);
  const LoadedGrid grid = Run(folder.File("southup.tif"));
  ExpectHeader(grid, -30, -28, 100, 103, 1, 1, 3, 4);
  ExpectNodes(grid, [](int32_t o, int32_t j) { return Height(-28 - o, 100 + j); });
  EXPECT_NE(result.out.find("rows south to north"), std::string::npos) << result.out;
}

// 64-bit values are rounded to the nearest 32-bit float; the report counts the ones that changed.
TEST_F(ImportFormats, Float64RoundedToNearestSingle) {
  RasterDesc raster = SmallGeoTiff();
  raster.type = GDT_Float64;
  raster.values = {0.1, 0.5, 1.0 / 3, -2.25, 16777217.0, 1e-40}; // 0.5 and -2.25 are exact singles
  MakeRaster(folder.File("f64.tif"), raster);
  const LoadedGrid grid = Run(folder.File("f64.tif"));
  ExpectHeader(grid, 1, 2, 1, 3, 1, 1, 2, 3);
  ExpectNodes(grid, [&](int32_t o, int32_t j) { return static_cast<float>(raster.values[o * 3 + j]); });
  EXPECT_EQ(ReportValue(result.out, "rounded to float"), "4 values changed");
}

// --band picks the band; the report says which of how many.
TEST_F(ImportFormats, SecondBand) {
  RasterDesc raster = SmallGeoTiff();
  raster.bands = 2;
  MakeRaster(folder.File("bands.tif"), raster);
  const LoadedGrid grid = Run(folder.File("bands.tif"), {"--band", "2"});
  ExpectHeader(grid, 1, 2, 1, 3, 1, 1, 2, 3);
  ExpectNodes(grid, [](int32_t o, int32_t j) { return static_cast<float>(101 + 3 * o + j); });
  EXPECT_EQ(ReportValue(result.out, "size"), "3 x 2 (columns x rows), band 2 of 2, Float32");
}

// The nodata value and NaN become -1e30, or the value of --nodata-as.
TEST_F(ImportFormats, NodataAndNan) {
  RasterDesc raster = SmallGeoTiff();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  raster.values = {1, -9999, 3, nan, 5, 6};
  raster.nodata = -9999;
  MakeRaster(folder.File("holes.tif"), raster);
  const std::vector<float> heights = {1, 0, 3, 0, 5, 6};
  for (const auto &[extra, fill] : std::vector<std::pair<std::vector<std::string>, float>>{
           {{}, -1e30f}, {{"--nodata-as", "-5e29"}, -5e29f}, {{"--nodata-as", "0"}, 0.0f}}) {
    const LoadedGrid grid = Run(folder.File("holes.tif"), extra);
    ExpectHeader(grid, 1, 2, 1, 3, 1, 1, 2, 3);
    // The structured binding is captured through a copy: clang before 16 cannot capture one by name.
    ExpectNodes(grid, [&heights, fill = fill](int32_t o, int32_t j) {
      const int k = o * 3 + j;
      return k == 1 || k == 3 ? fill : heights[static_cast<std::size_t>(k)];
    });
    EXPECT_EQ(ReportValue(result.out, "nodata nodes").substr(0, 1), "2");
    EXPECT_EQ(ReportValue(result.out, "lowest height"), "1");
  }
}

// A nodata node with any weight at all puts a position below both outside thresholds (the window's -8e9,
// the batch's -9e8); with no weight it changes nothing.
TEST_F(ImportFormats, NodataNeverBlendsIntoAHeight) {
  RasterDesc raster;
  raster.width = 2;
  raster.height = 2;
  const double gt[6] = {99.5, 1, 0, 11.5, 0, -1}; // nodes at lat 10, 11 and lon 100, 101
  std::copy(gt, gt + 6, raster.gt);
  raster.values = {50, 50, std::numeric_limits<double>::quiet_NaN(), 50}; // the south-west node has none
  MakeRaster(folder.File("hole.tif"), raster);
  ASSERT_EQ(Import({folder.File("hole.tif"), output}).status, 0);
  const SelectGridOutcome loaded = LoadWithSelectGrid(output);
  ASSERT_TRUE(loaded.state->GridValid);
  const auto height = [&](float lat, float lon) {
    return InterpolateGrid(loaded.state->GridValues, 2, 2, 10, 11, 100, 101, lat, lon);
  };
  const float below = std::nextafter(11.0f, 0.0f), beside = std::nextafter(101.0f, 0.0f);
  const struct {
    float lat, lon;
    bool hole;
  } kCases[] = {
      {10, 100, true},       // on the nodata node
      {10.5f, 100.5f, true}, // mid-cell
      {below, beside, true}, // the smallest weight the nodata node can get
      {11, 101, false},      // on the opposite node: weight 0
      {11, 100.5f, false},   // on the north bound: the south row has no weight
      {10.5f, 101, false},   // on the east bound: the west column has no weight
  };
  for (const auto &c : kCases) {
    const float value = height(c.lat, c.lon);
    if (c.hole)
      EXPECT_LT(value, -8e9f) << c.lat << " " << c.lon;
    else
      EXPECT_EQ(value, 50.0f) << c.lat << " " << c.lon;
  }
}

// A global 0..360 grid cut to -90..90 across its seam; a -180..180 one cut to 170..190.
TEST_F(ImportFormats, BoxWrapsAcrossTheSeamBothWays) {
  const std::string east = folder.Write("east.gtx", GtxBytes(-60, 0, 30, 90, 5, 4, [](int32_t r, int32_t c) {
                                          return Height(-60 + 30 * r, 90 * c);
                                        }));
  LoadedGrid grid = Run(east, {"--bbox", "-60", "60", "-90", "90"});
  ExpectHeader(grid, -60, 60, -90, 90, 30, 90, 5, 3);
  ExpectNodes(grid, [](int32_t o, int32_t j) { return Height(60 - 30 * o, j == 0 ? 270 : 90 * (j - 1)); });

  const std::string west =
      folder.Write("west.gtx", GtxBytes(-10, -180, 10, 10, 3, 36, [](int32_t r, int32_t c) {
                     return Height(-10 + 10 * r, -180 + 10 * c);
                   }));
  grid = Run(west, {"--bbox", "-10", "10", "170", "190"});
  ExpectHeader(grid, -10, 10, 170, 190, 10, 10, 3, 3);
  ExpectNodes(grid,
              [](int32_t o, int32_t j) { return Height(10 - 10 * o, j == 0 ? 170 : -180 + 10 * (j - 1)); });

  // Without a box the whole globe: the seam column once more at the east end, where the header allows it.
  grid = Run(west);
  ExpectHeader(grid, -10, 10, -170, 180, 10, 10, 3, 36);
  ExpectNodes(grid, [](int32_t o, int32_t j) { return Height(10 - 10 * o, j == 35 ? -180 : -170 + 10 * j); });
  EXPECT_NE(result.out.find("the same nodes are written at 180"), std::string::npos) << result.out;
}

// Esri ASCII grids: xllcorner gives the corner of the south-west cell, xllcenter the south-west node; the
// coordinate system comes from the .prj file beside the grid.
TEST_F(ImportFormats, EsriAsciiCornerAndCenter) {
  const std::string prj = "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                          "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
  for (const char *origin :
       {"xllcorner    9.75\nyllcorner    49.75\n", "xllcenter    10\nyllcenter    50\n"}) {
    SCOPED_TRACE(origin);
    folder.Write("model.prj", prj);
    const std::string asc =
        folder.Write("model.asc", std::string("ncols        3\nnrows        2\n") + origin +
                                      "cellsize     0.5\nNODATA_value -9999\n"
                                      "1.5 2.5 3.5\n4.5 5.5 -9999\n");
    const LoadedGrid grid = Run(asc);
    ExpectHeader(grid, 50, 50.5, 10, 11, 0.5, 0.5, 2, 3);
    ExpectNodes(grid, [](int32_t o, int32_t j) { return o == 1 && j == 2 ? -1e30f : 1.5f + 3 * o + j; });
  }
}

// Esri ASCII grids whose text GDAL's own type cannot hold. Whole numbers make GDAL choose Int32, where
// NODATA_value nan has no place and its nodes would read as height 0: such a grid is read as Float64, the
// nan nodes are nodata. A value beyond the 32-bit range in a Float32 grid, which GDAL gives as the largest
// float, is refused as in any other source; the largest float itself, written out, is a height.
TEST_F(ImportFormats, EsriAsciiValuesBeyondGdalsType) {
  const std::string prj = "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                          "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
  const std::string header = "ncols 3\nnrows 2\nxllcenter 10\nyllcenter 50\ncellsize 0.5\n";
  folder.Write("model.prj", prj);
  const std::string asc = folder.File("model.asc");

  for (const char *nodata : {"nan", "NaN", "-99999999999"}) {
    SCOPED_TRACE(nodata);
    folder.Write("model.asc", header + "NODATA_value " + nodata + "\n1 2 3\n4 " + nodata + " 0\n");
    const LoadedGrid grid = Run(asc);
    ExpectNodes(grid, [](int32_t o, int32_t j) {
      const float heights[2][3] = {{1, 2, 3}, {4, -1e30f, 0}};
      return heights[o][j];
    });
    EXPECT_EQ(ReportValue(result.out, "nodata nodes"), "1 (written as -1e30)");
  }

  const struct {
    const char *value;
    std::string error; // empty: imported, the value as the node's height
    float height;
  } kCases[] = {
      {"1e39",
       "error: the value 9.9999999999999994e+38 at lat 50, lon 10.5 is beyond the range of 32-bit floats\n",
       0},
      {"-3.5e38", "error: the value -3.5e+38 at lat 50, lon 10.5 is beyond the range of 32-bit floats\n", 0},
      {"3.4028235e38", "", std::numeric_limits<float>::max()},
      {"-3.4028234e38", "", -std::numeric_limits<float>::max()},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.value);
    folder.Write("model.asc", header + "NODATA_value -9999\n1.5 2.5 3.5\n4.5 " + c.value + " -9999\n");
    if (!c.error.empty()) {
      folder.Write("grid.txt", "as it was");
      const ProgramResult refused = Import({asc, output});
      EXPECT_EQ(refused.status, 1);
      EXPECT_EQ(refused.err, c.error);
      EXPECT_EQ(ReadBytes(output), "as it was");
      continue;
    }
    const LoadedGrid grid = Run(asc);
    ExpectNodes(grid, [&](int32_t o, int32_t j) {
      const float heights[2][3] = {{1.5f, 2.5f, 3.5f}, {4.5f, c.height, -1e30f}};
      return heights[o][j];
    });
  }
}

// ISG 1.0: the header's bounds are the cell edges, the nodes the cell centres.
TEST_F(ImportFormats, IsgCellRegistered) {
  const std::string isg =
      folder.Write("cells.isg", "comment line before the header\n"
                                "begin_of_head ================================================\n"
                                "model name     : TEST-CELLS\n"
                                "model type     : gravimetric\n"
                                "units          : meters\n"
                                "reference      : GRS80\n"
                                "lat min        =   44.000000\n"
                                "lat max        =   45.000000\n"
                                "lon min        =    7.000000\n"
                                "lon max        =    8.500000\n"
                                "delta lat      =    0.250000\n"
                                "delta lon      =    0.500000\n"
                                "nrows          =           4\n"
                                "ncols          =           3\n"
                                "nodata         =  -9999.0000\n"
                                "ISG format     =         1.0\n"
                                "end_of_head ==================================================\n"
                                "   47.1250    47.2500    47.3750\n"
                                "   46.1250    46.2500 -9999.0000\n"
                                "   45.1250    45.2500    45.3750\n"
                                "   44.1250    44.2500    44.3750\n");
  const LoadedGrid grid = Run(isg);
  ExpectHeader(grid, 44.125, 44.875, 7.25, 8.25, 0.25, 0.5, 4, 3);
  ExpectNodes(grid, [](int32_t o, int32_t j) {
    return o == 1 && j == 2 ? -1e30f : static_cast<float>(47 - o + 0.125 * (j + 1));
  });
}

// ISG 2.0: the nodes lie on the header's bounds; here in degrees, minutes and seconds with a spacing of
// 2'30" (1/24 degree), which no decimal string holds exactly.
TEST_F(ImportFormats, IsgNodeRegisteredWithTwentyFourthDegreeSpacing) {
  const std::string isg =
      folder.Write("nodes.isg", "begin_of_head ================================================\n"
                                "model name     : TEST-NODES\n"
                                "model year     : 2024\n"
                                "model type     : gravimetric\n"
                                "data type      : geoid\n"
                                "data units     : meters\n"
                                "data format    : grid\n"
                                "data ordering  : N-to-S, W-to-E\n"
                                "ref ellipsoid  : GRS80\n"
                                "ref frame      : ITRF2014\n"
                                "height datum   : ---\n"
                                "tide system    : tide-free\n"
                                "coord type     : geodetic\n"
                                "coord units    : dms\n"
                                "map projection : ---\n"
                                "EPSG code      : ---\n"
                                "lat min        =    44\xC2\xB0"
                                "00'00\"\n"
                                "lat max        =    44\xC2\xB0"
                                "07'30\"\n"
                                "lon min        =     7\xC2\xB0"
                                "00'00\"\n"
                                "lon max        =     7\xC2\xB0"
                                "05'00\"\n"
                                "delta lat      =     0\xC2\xB0"
                                "02'30\"\n"
                                "delta lon      =     0\xC2\xB0"
                                "02'30\"\n"
                                "nrows          =           4\n"
                                "ncols          =           3\n"
                                "nodata         =  -9999.0000\n"
                                "creation date  =  01/01/2024\n"
                                "ISG format     =         2.0\n"
                                "end_of_head ==================================================\n"
                                "   3.5000   3.2500   3.0000\n"
                                "   2.5000   2.2500   2.0000\n"
                                "   1.5000   1.2500   1.0000\n"
                                "   0.5000   0.2500   0.0000\n");
  const LoadedGrid grid = Run(isg);
  ExpectHeader(grid, 44, 44.125, 7, 7.083333333333333, 0.041666666666666664, 0.041666666666666664, 4, 3);
  ExpectNodes(grid, [](int32_t o, int32_t j) { return static_cast<float>(3.5 - o - 0.25 * j); });
  EXPECT_EQ(ReportValue(result.out, "registration"), "nodes on the header's bounds (ISG 2.0)");
}

// 3000 columns 1/24 degree apart: the header's digits give exactly 3000 (the most a grid file holds).
TEST_F(ImportFormats, TwentyFourthDegreeCountsComeOutExactly) {
  const double spacing = 1.0 / 24;
  const std::string gtx = folder.Write(
      "wide.gtx", GtxBytes(-45 + spacing / 2, -60 + spacing / 2, spacing, spacing, 3, 3000,
                           [](int32_t r, int32_t c) { return static_cast<float>(r * 10000 + c); }));
  const LoadedGrid grid = Run(gtx);
  ASSERT_EQ(grid.error, "");
  EXPECT_EQ(grid.nlat, 3);
  EXPECT_EQ(grid.nlon, 3000);
  EXPECT_EQ(grid.area.dlon, spacing);
  EXPECT_EQ(grid.area.lon1, -60 + spacing / 2);
  ExpectNodes(grid, [](int32_t o, int32_t j) { return static_cast<float>((2 - o) * 10000 + j); });
}

} // namespace
