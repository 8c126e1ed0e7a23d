// SPDX-License-Identifier: MIT
// Fixtures for the importer's tests: rasters made with GDAL, GTX and ISG files written byte by byte, the
// built program run on them, and its output loaded by Select grid.
#pragma once

#include "cli/run_program.h"
#include "import/gridwriter.h"
#include "support/text.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline ProgramResult Import(const std::vector<std::string> &args) {
  return RunProgram(IMPORT_PROGRAM, args);
}

// A raster written with GDAL. values are in GDAL's order: the first row is the one at gt[3].
struct RasterDesc {
  const char *driver = "GTiff";
  int width = 0, height = 0;
  GDALDataType type = GDT_Float32;
  double gt[6] = {0, 1, 0, 0, 0, -1};
  std::string crs = "EPSG:4326"; // empty: none
  std::vector<double> values;
  std::optional<double> nodata;
  const char *areaOrPoint = nullptr;   // "Area" or "Point"
  int bands = 1;                       // band b holds values + 100 x (b - 1)
  std::optional<double> scale, offset; // the bands' scale and offset
  std::string unit;                    // the bands' unit type (empty: none)
  std::vector<const char *> options;   // creation options, NAME=VALUE
};

inline void MakeRaster(const std::string &path, const RasterDesc &raster) {
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName(raster.driver);
  ASSERT_NE(driver, nullptr);
  std::vector<char *> options;
  for (const char *option : raster.options)
    options.push_back(const_cast<char *>(option));
  options.push_back(nullptr);
  GDALDatasetH dataset = GDALCreate(driver, path.c_str(), raster.width, raster.height, raster.bands,
                                    raster.type, options.data());
  ASSERT_NE(dataset, nullptr);
  if (raster.areaOrPoint)
    GDALSetMetadataItem(dataset, "AREA_OR_POINT", raster.areaOrPoint, nullptr);
  double gt[6];
  std::memcpy(gt, raster.gt, sizeof gt);
  GDALSetGeoTransform(dataset, gt);
  if (!raster.crs.empty()) {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(srs, raster.crs.c_str());
    GDALSetSpatialRef(dataset, srs);
    OSRDestroySpatialReference(srs);
  }
  for (int b = 1; b <= raster.bands; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(dataset, b);
    if (raster.nodata)
      GDALSetRasterNoDataValue(band, *raster.nodata);
    if (raster.scale)
      GDALSetRasterScale(band, *raster.scale);
    if (raster.offset)
      GDALSetRasterOffset(band, *raster.offset);
    if (!raster.unit.empty())
      GDALSetRasterUnitType(band, raster.unit.c_str());
    std::vector<double> values = raster.values;
    for (double &value : values)
      value += 100 * (b - 1);
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, raster.width, raster.height, values.data(), raster.width,
                           raster.height, GDT_Float64, 0, 0),
              CE_None);
  }
  GDALClose(dataset);
}

// A 3 x 2 Float32 GeoTIFF in WGS 84 with nodes at lat 1..2, lon 1..3 holding 1..6, unless changed.
inline RasterDesc SmallGeoTiff() {
  RasterDesc raster;
  raster.width = 3;
  raster.height = 2;
  const double gt[6] = {0.5, 1, 0, 2.5, 0, -1};
  std::copy(gt, gt + 6, raster.gt);
  raster.values = {1, 2, 3, 4, 5, 6};
  return raster;
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FileNames(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A GTX file byte by byte: big-endian header (south latitude, west longitude, latitude and longitude
// spacing, rows, columns), then 32-bit big-endian floats, the south row first.
inline std::string GtxBytes(double south, double west, double dlat, double dlon, int32_t rows,
                            int32_t columns, const std::function<float(int32_t row, int32_t column)> &value) {
  std::string bytes;
  const auto put = [&](uint64_t bits, int size) {
    for (int k = size - 1; k >= 0; --k)
      bytes += static_cast<char>((bits >> (8 * k)) & 0xFF);
  };
  for (double v : {south, west, dlat, dlon})
    put(std::bit_cast<uint64_t>(v), 8);
  put(static_cast<uint32_t>(rows), 4);
  put(static_cast<uint32_t>(columns), 4);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      put(std::bit_cast<uint32_t>(value(r, c)), 4);
  return bytes;
}

// The header and nodes Select grid loaded from a written file.
struct LoadedGrid {
  GridAreaRecord area;
  int32_t nlat = 0, nlon = 0;
  std::vector<float> nodes; // north row first, west to east, as in the file
  std::string error;
};

inline LoadedGrid LoadGrid(const std::string &path) {
  const SelectGridOutcome outcome = LoadWithSelectGrid(path);
  LoadedGrid grid;
  grid.error = outcome.error + outcome.status;
  if (!outcome.state->GridValid)
    return grid;
  grid.area = outcome.state->GridArea;
  grid.nlat = outcome.state->nlat;
  grid.nlon = outcome.state->nlon;
  for (int32_t i = grid.nlat; i >= 1; --i)
    for (int32_t j = 1; j <= grid.nlon; ++j)
      grid.nodes.push_back(outcome.state->GridValues.at(j, i));
  return grid;
}

// Expects the loaded header to be exactly these six values and the counts rows x columns.
inline void ExpectHeader(const LoadedGrid &grid, double lat1, double lat2, double lon1, double lon2,
                         double dlat, double dlon, int32_t rows, int32_t columns) {
  ASSERT_EQ(grid.error, "");
  EXPECT_EQ(Bits(grid.area.lat1), Bits(lat1)) << grid.area.lat1;
  EXPECT_EQ(Bits(grid.area.lat2), Bits(lat2)) << grid.area.lat2;
  EXPECT_EQ(Bits(grid.area.lon1), Bits(lon1)) << grid.area.lon1;
  EXPECT_EQ(Bits(grid.area.lon2), Bits(lon2)) << grid.area.lon2;
  EXPECT_EQ(Bits(grid.area.dlat), Bits(dlat)) << grid.area.dlat;
  EXPECT_EQ(Bits(grid.area.dlon), Bits(dlon)) << grid.area.dlon;
  EXPECT_EQ(grid.nlat, rows);
  EXPECT_EQ(grid.nlon, columns);
}

// Expects every node (north row first) to be expected(row from the north, column from the west), bit for bit.
inline void ExpectNodes(const LoadedGrid &grid, const std::function<float(int32_t, int32_t)> &expected) {
  ASSERT_EQ(grid.nodes.size(), static_cast<std::size_t>(grid.nlat) * static_cast<std::size_t>(grid.nlon));
  for (int32_t o = 0; o < grid.nlat; ++o)
    for (int32_t j = 0; j < grid.nlon; ++j) {
      const float want = expected(o, j);
      const float got = grid.nodes[static_cast<std::size_t>(o) * grid.nlon + j];
      ASSERT_EQ(Bits(got), Bits(want))
          << "row " << o << " (north first), column " << j << ": " << got << " instead of " << want;
    }
}

// The value of a report line "key:  value", or empty.
inline std::string ReportValue(const std::string &report, const std::string &key) {
  const std::size_t at = report.find("\n" + key + ":");
  const std::size_t start = report.rfind(key + ":", 0) == 0 ? 0 : at == std::string::npos ? at : at + 1;
  if (start == std::string::npos)
    return {};
  std::size_t value = start + key.size() + 1;
  while (value < report.size() && report[value] == ' ')
    ++value;
  return report.substr(value, report.find('\n', value) - value);
}
