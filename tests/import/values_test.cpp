// SPDX-License-Identifier: MIT
// Heights as the model means them: the band's scale and offset applied, feet converted to metres, and the
// nodes where the file puts them whatever the user's GDAL settings.
#include "import_fixture.h"

#include <cstdlib>
#include <limits>

namespace {

class ImportValues : public ::testing::Test {
protected:
  ScratchFolder folder;
  std::string output = folder.File("grid.txt");
};

// A 3 x 2 raster with nodes at lat 1..2, lon 1..3 holding raw, with the given changes.
RasterDesc Small(GDALDataType type, std::vector<double> raw) {
  RasterDesc raster = SmallGeoTiff();
  raster.type = type;
  raster.values = std::move(raw);
  return raster;
}

// Each band's values as the model means them, bit for bit, and the report's lines about them. An NRCan
// BYN model stores integers with a factor of 1000; the BYN fixture is made by GDAL's own BYN driver.
TEST_F(ImportValues, ScaleOffsetAndUnit) {
  const struct {
    const char *name;
    const char *file;
    RasterDesc raster;
    std::vector<float> heights; // north row first
    std::string scaleLine, unitLine, scaledLine;
  } kCases[] = {
      {"Int16 GeoTIFF scaled by 0.001",
       "scaled.tif",
       [] {
         RasterDesc r = Small(GDT_Int16, {17162, -3, 0, 32767, -32768, 1});
         r.scale = 0.001;
         return r;
       }(),
       {17.162f, -0.003f, 0.0f, 32.767f, -32.768f, 0.001f},
       "0.001, 0 (the band's: each height is the stored value x scale + offset)",
       "",
       "5 values changed by the scale, offset and unit"},
      {"UInt16 with an offset of -110 and a scale of 0.01",
       "offset.tif",
       [] {
         RasterDesc r = Small(GDT_UInt16, {0, 11000, 65535, 12345, 10999, 11001});
         r.scale = 0.01;
         r.offset = -110;
         return r;
       }(),
       {-110.0f, 0.0f, 545.35f, 13.45f, -0.01f, 0.01f},
       "0.01, -110 (the band's: each height is the stored value x scale + offset)",
       "",
       "6 values changed by the scale, offset and unit"},
      {"heights in feet",
       "feet.tif",
       [] {
         RasterDesc r = Small(GDT_Float32, {10, 1, 0, -100, 0.5, 3});
         r.unit = "ft";
         return r;
       }(),
       {3.048f, 0.3048f, 0.0f, -30.48f, 0.1524f, 0.9144f},
       "",
       "ft (international feet), converted to metres: x 0.3048",
       "5 values changed by the scale, offset and unit"},
      {"heights in US survey feet",
       "usfeet.tif",
       [] {
         RasterDesc r = Small(GDT_Float32, {3937, 1, 0, -3937, 39.37f, 7874});
         r.unit = "US survey foot";
         return r;
       }(),
       {1200.0f, static_cast<float>(1200.0 / 3937), 0.0f, -1200.0f,
        static_cast<float>(39.37f * 1200.0 / 3937), 2400.0f},
       "",
       "US survey foot (US survey feet), converted to metres: x 1200 / 3937",
       "5 values changed by the scale, offset and unit"},
      {"a metre band is written as it is",
       "metres.tif",
       [] {
         RasterDesc r = Small(GDT_Float32, {1, 2, 3, 4, 5, 6});
         r.unit = "metre";
         return r;
       }(),
       {1, 2, 3, 4, 5, 6},
       "",
       "",
       ""},
      {"NRCan BYN: integers with a factor of 1000",
       "model.byn",
       [] {
         RasterDesc r = Small(GDT_Int32, {17162, 17000, -2500, 1, 0, 999999});
         r.driver = "BYN";
         r.crs = "EPSG:4617";
         // BYN holds whole arcseconds: nodes at lat 1..2, lon 1..3 spaced 1 degree.
         r.scale = 0.001;
         return r;
       }(),
       {17.162f, 17.0f, -2.5f, 0.001f, 0.0f, 999.999f},
       "0.001, 0 (the band's: each height is the stored value x scale + offset)",
       "",
       "5 values changed by the scale, offset and unit"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder.File(c.file);
    MakeRaster(source, c.raster);
    const ProgramResult result = Import({source, output});
    ASSERT_EQ(result.status, 0) << result.err;
    const LoadedGrid grid = LoadGrid(output);
    ExpectHeader(grid, 1, 2, 1, 3, 1, 1, 2, 3);
    ExpectNodes(grid, [&](int32_t o, int32_t j) { return c.heights[static_cast<std::size_t>(o * 3 + j)]; });
    EXPECT_EQ(ReportValue(result.out, "scale, offset"), c.scaleLine) << result.out;
    EXPECT_EQ(ReportValue(result.out, "unit"), c.unitLine);
    EXPECT_EQ(ReportValue(result.out, "scaled"), c.scaledLine);
  }
}

// The nodata value is the stored one: it is compared before the scale and written as the fill. A unit
// that is no length the importer knows is refused, naming it.
TEST_F(ImportValues, NodataBeforeScaleAndUnknownUnits) {
  RasterDesc raster = Small(GDT_Int16, {-32768, 1000, 2000, 3000, 4000, -32768});
  raster.scale = 0.001;
  raster.nodata = -32768;
  MakeRaster(folder.File("holes.tif"), raster);
  const ProgramResult result = Import({folder.File("holes.tif"), output});
  ASSERT_EQ(result.status, 0) << result.err;
  ExpectNodes(LoadGrid(output), [](int32_t o, int32_t j) {
    const float heights[6] = {-1e30f, 1, 2, 3, 4, -1e30f};
    return heights[o * 3 + j];
  });
  EXPECT_EQ(ReportValue(result.out, "lowest height"), "1");

  for (const char *unit : {"fathom", "cm", "degree"}) {
    SCOPED_TRACE(unit);
    RasterDesc other = Small(GDT_Float32, {1, 2, 3, 4, 5, 6});
    other.unit = unit;
    const std::string source = folder.File(std::string(unit) + ".tif");
    MakeRaster(source, other);
    const ProgramResult refused = Import({source, output});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, std::string("error: band 1 holds heights in \"") + unit +
                               "\"; metres, feet and US survey feet are read\n");
  }
}

// GDAL settings in the user's environment that would move nodes or change values have no effect: the
// importer sets the ones it relies on itself.
TEST_F(ImportValues, UserGdalSettingsChangeNothing) {
  RasterDesc point;
  point.width = 3;
  point.height = 2;
  point.areaOrPoint = "Point";
  const double gt[6] = {0.5, 1, 0,
                        2.5, 0, -1}; // GDAL's pixel corner; the file's tie point is the node (1, 2)
  std::copy(gt, gt + 6, point.gt);
  point.values = {1, 2, 3, 4, 5, 6};
  MakeRaster(folder.File("point.tif"), point);
  const std::string prj = "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                          "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
  folder.Write("decimals.prj", prj);
  folder.Write("decimals.asc", "ncols 3\nnrows 2\nxllcenter 1\nyllcenter 1\ncellsize 1\n"
                               "1.5 2.25 3.125\n4.5 5.75 6.875\n");
  // A GTX whose scale (0.5) lies in GDAL's .aux.xml file beside it.
  folder.Write("doubled.gtx", GtxBytes(1, 1, 1, 1, 2, 3, [](int32_t r, int32_t c) {
                 return static_cast<float>(2 * (r * 3 + c + 1));
               }));
  folder.Write("doubled.gtx.aux.xml", "<PAMDataset><PAMRasterBand band=\"1\"><Offset>0</Offset>"
                                      "<Scale>0.5</Scale></PAMRasterBand></PAMDataset>\n");
  const struct {
    const char *name, *variable, *value, *file;
    std::vector<float> heights;
  } kCases[] = {
      {"the scale in the .aux.xml file read", "GDAL_PAM_ENABLED", "NO", "doubled.gtx", {4, 5, 6, 1, 2, 3}},
      {"PixelIsPoint read as the file says",
       "GTIFF_POINT_GEO_IGNORE",
       "TRUE",
       "point.tif",
       {1, 2, 3, 4, 5, 6}},
      {"Esri ASCII decimals kept",
       "AAIGRID_DATATYPE",
       "Int32",
       "decimals.asc",
       {1.5f, 2.25f, 3.125f, 4.5f, 5.75f, 6.875f}},
      {"georeferencing from the file", "GDAL_GEOREF_SOURCES", "NONE", "point.tif", {1, 2, 3, 4, 5, 6}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    setenv(c.variable, c.value, 1);
    const ProgramResult result = Import({folder.File(c.file), output});
    unsetenv(c.variable);
    ASSERT_EQ(result.status, 0) << result.err;
    const LoadedGrid grid = LoadGrid(output);
    ExpectHeader(grid, 1, 2, 1, 3, 1, 1, 2, 3);
    ExpectNodes(grid, [&](int32_t o, int32_t j) { return c.heights[static_cast<std::size_t>(o * 3 + j)]; });
  }
}

} // namespace
