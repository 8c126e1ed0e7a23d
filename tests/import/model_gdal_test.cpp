// SPDX-License-Identifier: MIT
// The model readers of grid/model.h against GDAL's own drivers (NGSGEOID for NGS .bin, NTv2, GTX, GTiff) on
// the same files: every node, by its latitude and longitude, and the lattice's bounds. The files are written
// by the tests' own writers (the GeoTIFFs by GDAL from the GTX), so this holds both to the formats as GDAL
// reads them.
#include "grid/geotiff.h"
#include "grid/model.h"
#include "support/model_files.h"
#include "support/scratch_folder.h"
#include "textio/codepage.h"

#include <gdal.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// The value GDAL gives for the node at (row from the south, column from the west), band 1, with the
// dataset's geotransform to place it.
struct GdalGrid {
  GDALDatasetH dataset = nullptr;
  double transform[6] = {};
  int width = 0, height = 0;

  explicit GdalGrid(const std::string &path) {
    GDALAllRegister();
    dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (dataset) {
      GDALGetGeoTransform(dataset, transform);
      width = GDALGetRasterXSize(dataset);
      height = GDALGetRasterYSize(dataset);
    }
  }
  ~GdalGrid() {
    if (dataset)
      GDALClose(dataset);
  }
  std::string Driver() const { return GDALGetDriverShortName(GDALGetDatasetDriver(dataset)); }
  // GDAL's pixel of the node at (lat, lon), nodes on pixel centres.
  float At(double lat, double lon) const {
    const int x = static_cast<int>(std::lround((lon - transform[0]) / transform[1] - 0.5));
    const int y = static_cast<int>(std::lround((lat - transform[3]) / transform[5] - 0.5));
    float value = NAN;
    if (x < 0 || y < 0 || x >= width || y >= height)
      return value;
    if (GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, x, y, 1, 1, &value, 1, 1, GDT_Float32, 0, 0) !=
        CE_None)
      return NAN;
    return value;
  }
};

TEST(ModelAgainstGdal, EveryNodeWhereGdalsDriverPutsIt) {
  ScratchFolder folder;
  NodeWindow w{-12.5, 130.25, 0.25, 0.5, 9, 14, {}};
  std::mt19937 random(18);
  std::uniform_real_distribution<float> height(-30, 70);
  for (int k = 0; k < w.rows * w.columns; ++k)
    w.nodes.push_back(height(random));
  struct Form {
    const char *name;
    std::string bytes;
    const char *driver;
  };
  const Form forms[] = {
      {"w.gtx", GtxBytes(w), "GTX"},
      {"w-le.bin", NgsBinBytes(w, false), "NGSGEOID"},
      {"w-be.bin", NgsBinBytes(w, true), "NGSGEOID"},
      {"w-le.gsb", Ntv2Bytes(w, false, false), "NTv2"},
      {"w-be.gsb", Ntv2Bytes(w, true, false), "NTv2"},
  };
  for (const Form &form : forms) {
    const std::string path = folder.Write(form.name, form.bytes);
    const GdalGrid gdal(path);
    ASSERT_NE(gdal.dataset, nullptr) << form.name;
    EXPECT_EQ(gdal.Driver(), form.driver) << form.name;
    const std::shared_ptr<const GridModel> model = GridModel::Open(DecodeText(path));
    const ModelLattice &g = model->Shown();
    ASSERT_EQ(g.nlat, w.rows) << form.name;
    ASSERT_EQ(g.nlon, w.columns) << form.name;
    EXPECT_EQ(g.area.lat1, w.south) << form.name;
    EXPECT_EQ(g.area.lon1, w.west) << form.name;
    EXPECT_EQ(g.area.lat2, w.south + (w.rows - 1) * w.dlat) << form.name;
    EXPECT_EQ(g.area.lon2, w.west + (w.columns - 1) * w.dlon) << form.name;
    for (int r = 0; r < w.rows; ++r)
      for (int c = 0; c < w.columns; ++c) {
        const double lat = w.south + r * w.dlat, lon = w.west + c * w.dlon;
        const float ours = model->Node(g, c + 1, r + 1);
        // GDAL's NTv2 driver gives the latitude shift in seconds as its first band as the file holds it.
        EXPECT_EQ(ours, gdal.At(lat, lon)) << form.name << " node " << r << " " << c;
        EXPECT_EQ(ours, w.At(r, c)) << form.name << " node " << r << " " << c;
      }
  }
}

// GeoTIFFs as GDAL writes them (GDALTranslate, gdal_translate's options) from a GTX: pixel-is-area tiled
// and deflate-compressed, pixel-is-point with the floating-point predictor, rows from the south (a
// ModelTransformation), a big-endian BigTIFF in strips. Read in this process, where GDAL has made the
// GeoTIFF tags known to libtiff in its own definitions. A node that is GDAL_NODATA is -1e30.
TEST(ModelAgainstGdal, GeoTiffNodesWhereGdalPutsThem) {
  if (!ReadsGeoTiff())
    GTEST_SKIP() << "this build reads no GeoTIFF models";
  ScratchFolder folder;
  NodeWindow w{-12.5, 130.25, 0.25, 0.5, 21, 34, {}};
  std::mt19937 random(2020);
  std::uniform_real_distribution<float> height(-30, 70);
  for (int k = 0; k < w.rows * w.columns; ++k)
    w.nodes.push_back(height(random));
  const int nodata = 17 * w.columns + 20;
  w.nodes[nodata] = static_cast<float>(-88.8888); // the GTX driver's nodata value
  NodeWindow flipped = w;
  for (int r = 0; r < w.rows; ++r)
    for (int c = 0; c < w.columns; ++c)
      flipped.nodes[r * w.columns + c] = w.At(w.rows - 1 - r, c);
  const std::string gtx = folder.Write("w.gtx", GtxBytes(w));
  const std::string flippedGtx = folder.Write("flipped.gtx", GtxBytes(flipped));
  GDALAllRegister();
  const std::pair<const char *, std::vector<std::string>> forms[] = {
      {"area.tif",
       {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16", "-co", "COMPRESS=DEFLATE"}},
      {"point.tif",
       {"-co", "TILED=YES", "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=3", "-mo", "AREA_OR_POINT=Point"}},
      {"south-up.tif", {"-a_ullr", "130", "-12.625", "147", "-7.375"}},
      {"bigtiff-be.tif", {"-co", "BIGTIFF=YES", "-co", "ENDIANNESS=BIG", "-co", "BLOCKYSIZE=5"}},
  };
  for (const auto &[name, args] : forms) {
    const std::string path = folder.File(name);
    {
      std::vector<char *> argv;
      for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
      argv.push_back(nullptr);
      GDALTranslateOptions *options = GDALTranslateOptionsNew(argv.data(), nullptr);
      GDALDatasetH source =
          GDALOpen(std::string(name) == "south-up.tif" ? flippedGtx.c_str() : gtx.c_str(), GA_ReadOnly);
      ASSERT_NE(source, nullptr);
      GDALDatasetH written = GDALTranslate(path.c_str(), source, options, nullptr);
      ASSERT_NE(written, nullptr) << name;
      GDALClose(written);
      GDALClose(source);
      GDALTranslateOptionsFree(options);
    }
    const GdalGrid gdal(path);
    ASSERT_NE(gdal.dataset, nullptr) << name;
    EXPECT_EQ(gdal.Driver(), "GTiff") << name;
    const std::shared_ptr<const GridModel> model = GridModel::Open(DecodeText(path));
    EXPECT_EQ(model->FormatName(), "GeoTIFF");
    const ModelLattice &g = model->Shown();
    ASSERT_EQ(g.nlat, w.rows) << name;
    ASSERT_EQ(g.nlon, w.columns) << name;
    EXPECT_EQ(g.area.lat1, w.south) << name;
    EXPECT_EQ(g.area.lon1, w.west) << name;
    EXPECT_EQ(g.area.lat2, w.south + (w.rows - 1) * w.dlat) << name;
    EXPECT_EQ(g.area.lon2, w.west + (w.columns - 1) * w.dlon) << name;
    for (int r = 0; r < w.rows; ++r)
      for (int c = 0; c < w.columns; ++c) {
        const double lat = w.south + r * w.dlat, lon = w.west + c * w.dlon;
        const float ours = model->Node(g, c + 1, r + 1);
        EXPECT_EQ(gdal.At(lat, lon), w.At(r, c)) << name << " node " << r << " " << c;
        EXPECT_EQ(ours, r * w.columns + c == nodata ? -1e30f : w.At(r, c))
            << name << " node " << r << " " << c;
      }
  }
}

} // namespace
