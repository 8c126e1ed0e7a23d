// SPDX-License-Identifier: MIT
// GeoTIFF models (grid/model.h), the form PROJ-data ships geoid models in: classic TIFF or BigTIFF, either
// byte order, striped or tiled, uncompressed or compressed by any codec libtiff decodes (deflate with the
// floating-point predictor, as PROJ-data's files are), 32-bit floats, the first band the height. Each
// image is a regular lattice of latitude and longitude given by a ModelTiepoint and a ModelPixelScale (or
// a ModelTransformation without rotation), its nodes on the pixel centres where GTRasterTypeGeoKey says
// PixelIsArea (GDAL's default) and on the pixels where it says PixelIsPoint (the tie point is then a
// node). Every full-resolution image of the file is a lattice of the model (PROJ-data puts a model's finer
// sub-grids in images of their own); reduced-resolution images and masks are passed over.
//
// A node is the float the file stores, but a node that is NaN, or equal as a float to the GDAL_NODATA
// value, is read as kGeoTiffNodata: as gridinterp-import writes a nodata node, so that no height is
// blended from it.
//
// Tiles and strips are decoded as they are needed, by libtiff reading the model's file through ModelFile
// (so libtiff makes no system call of its own), and the ones used last are kept (as many as fit 64 MiB,
// from 4 to 256, each allocated when first needed), so that a model is never decoded whole: one position
// decodes the one to four tiles of its nodes, and positions near each other decode nothing more. A single
// uncompressed strip is read in strips of libtiff's own size; a tile or strip of more than 16 MiB is
// refused, as every position in it would decode all of it.
//
// Where the build has no libtiff (GRIDINTERP_GEOTIFF not defined: the cross builds), a TIFF is told as
// one, and refused with a message saying that this build reads no GeoTIFF models.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class ModelFile;

// Whether this build reads GeoTIFF models.
bool ReadsGeoTiff();

// Whether the first bytes of a file are those of a TIFF ("II*\0", "MM\0*") or a BigTIFF ("II+\0",
// "MM\0+").
bool IsTiffHead(std::string_view head);

// The height a nodata node reads as (gridinterp-import's fill).
inline constexpr float kGeoTiffNodata = -1e30f;

// One image of a GeoTIFF model as a lattice: its south-west node, spacings and counts, rows from the south
// and columns from the west (not yet checked to make a lattice of latitude and longitude).
struct GeoTiffFrame {
  double south = 0, west = 0, dlat = 0, dlon = 0;
  int64_t rows = 0, columns = 0;
  uint32_t directory = 0; // the image's place among the file's images, from 0
};

class GeoTiffModel {
public:
  // Reads the directories of file. Raises a Failure "not a geoid model: ..." for a TIFF that is no model
  // of the form above (not 32-bit floats, no georeferencing, rotated, projected...), a Failure saying so
  // for any TIFF where the build reads none, and IoFailure as ModelFile raises.
  explicit GeoTiffModel(const ModelFile &file);
  ~GeoTiffModel();
  GeoTiffModel(const GeoTiffModel &) = delete;
  GeoTiffModel &operator=(const GeoTiffModel &) = delete;

  // The full-resolution images, in file order.
  const std::vector<GeoTiffFrame> &Frames() const { return frames_; }

  // The node (column, row), from 0 from the west and the south, of image (an index into Frames()).
  // Raises a Failure for a tile or strip that cannot be decoded, IoFailure for a read that fails.
  float Node(std::size_t image, int64_t column, int64_t row) const;

private:
  struct Image;
  std::vector<std::unique_ptr<Image>> images_;
  std::vector<GeoTiffFrame> frames_;
};
