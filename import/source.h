// SPDX-License-Identifier: MIT
// A source raster opened with GDAL: what it is, where its nodes are, and the heights of a window as
// 32-bit floats.
//
// GDAL puts a pixel's centre on its node for GTX, ISG and PixelIsPoint GeoTIFF alike, so the nodes are
// the pixel centres of its geotransform. ISG 2.0 grids (nodes on the header's bounds), which GDAL 3.6 does
// not open, are handed to it as the same file with an ISG 1.0 header whose bounds are the cell edges.
//
// Not for: choosing the window (window.h) or writing (gridwriter.h).
#pragma once

#include "import/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class PgmGrid;

// The unit of a band's heights: metres are written as they are; international feet (0.3048 m) and US
// survey feet (1200/3937 m) are converted.
enum class UnitFactor { Metre, Foot, UsSurveyFoot };

struct SourceInfo {
  std::string name;            // the file name without its folder
  std::string format;          // GDAL driver: short name and long name
  std::string registration;    // long description for the report
  std::string registrationTag; // short form for the grid file's first line
  int64_t width = 0, height = 0, bands = 0;
  int band = 1;
  std::string dataType; // GDAL's name of the band's type, e.g. Float32
  std::string crs;      // name and authority code
  bool southUp = false; // rows run south to north
  NodeLayout layout;
  bool hasNodata = false;
  double nodata = 0;
  double scale = 1, offset = 0; // the band's: a height is the stored value x scale + offset
  std::string unit;             // the band's unit as GDAL names it (empty: none given, metres)
  UnitFactor unitFactor = UnitFactor::Metre;
  std::vector<std::string> files; // every file of the dataset, as GDAL lists them
  // Further report lines (key with its colon, value) that a format read without GDAL gives: what a
  // GeographicLib PGM's header comments say.
  std::vector<std::pair<std::string, std::string>> details;
};

// Heights of a window, north row first, each row west to east, and what happened to them.
struct WindowValues {
  std::vector<float> heights;
  int64_t nodataCount = 0;       // nodes that were the source's nodata value or NaN
  int64_t scaledCount = 0;       // values that the scale, offset or unit changed
  int64_t changedCount = 0;      // values that the rounding to 32-bit floats changed
  float lowest = 0, highest = 0; // over the nodes that are not nodata
  bool anyHeight = false;        // some node is not nodata
};

class Source {
public:
  ~Source();
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;

  // Opens path for band (1-based). A GeographicLib geoid grid (PGM) is read without GDAL (pgm.h); the
  // rest through GDAL. Nothing when GDAL does not recognise the file (GDAL's message in
  // whyNot). Raises a Failure when it opens but cannot be imported: no georeferencing, a rotated or
  // east-to-west grid, no coordinate system, a projected or non-degree one, a prime meridian other than
  // Greenwich, a missing band or complex values.
  static std::unique_ptr<Source> Open(const std::string &path, int band, std::string &whyNot);

  const SourceInfo &info() const { return info_; }

  // Reads the window's nodes. Nodata nodes (the source's nodata value compared in the band's own type,
  // or NaN) become nodataAs; other values are taken times the band's scale plus its offset and converted
  // to metres (in 64-bit floats), then rounded to nearest 32-bit floats. progress(done, total) is
  // called after each row. Raises a Failure for an infinite value, a value beyond the 32-bit range (in an
  // Esri ASCII grid too, whose Float32 reading GDAL clamps to the largest float) and a failed read.
  WindowValues Read(const GridWindow &window, float nodataAs,
                    const std::function<void(int64_t, int64_t)> &progress) const;

private:
  Source() = default;
  // The steps of Open, one a family of what GDAL says of the dataset, each raising a Failure for what
  // cannot be imported.
  // An ISG 2.0 source GDAL does not read, opened from a copy in memory with the converted header.
  void *OpenConvertedIsg2(const std::string &path, const std::string &header, std::size_t dataStart);
  // The format, the size, the band and its type (an Esri ASCII grid read again as Float64 where its
  // nodata value needs that).
  void DescribeBand(const std::string &path, int band);
  // The geotransform and the coordinate system, and the node layout they give.
  void DescribeGeoreferencing();
  // The nodata value, the scale and offset, and the unit.
  void DescribeHeights(int band);
  // The dataset's files and how its nodes are registered.
  void DescribeRegistration(const std::string &path, bool isg2);

  void *dataset_ = nullptr; // GDALDatasetH
  void *band_ = nullptr;    // GDALRasterBandH
  std::string memoryCopy_;  // /vsimem/ file of a converted ISG 2.0 source, removed with the source
  SourceInfo info_;
  std::unique_ptr<PgmGrid> pgm_; // a GeographicLib PGM, read instead of a GDAL dataset
  // An Esri ASCII grid read as Float32: GDAL gives a value beyond the 32-bit range as the largest float,
  // so such a value is read again from the same file opened as Float64 (opened at the first need).
  std::string path_;
  bool esriFloat32_ = false;
  mutable void *float64Dataset_ = nullptr; // GDALDatasetH
  double Float64Value(int64_t column, int64_t row) const;
};

// Registers the formats GDAL reads sources in (once): GTX, GeoTIFF, ISG, NRCan BYN and Esri ASCII grid.
// Sets GDAL's configuration options the reading relies on, so that the user's settings cannot change
// where the nodes lie.
void RegisterSourceFormats();

// The formats sources are read in, "SHORT (long name)" each: GDAL's registered ones, then GeographicLib's
// PGM.
std::vector<std::string> SourceFormats();

// The GDAL version string ("3.6.2").
std::string GdalVersion();
