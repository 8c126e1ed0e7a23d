// SPDX-License-Identifier: MIT
// Geoid models read whole from their producers' files, on demand, and the Select model command of the
// console program (--model).
//
// Formats, told from the content: GeoTIFF (TIFF's magic; grid/geotiff.h, in builds with libtiff),
// GeographicLib's PGM (begins with "P5"), NTv2 (its first record is
// NUM_OREC), NGS .bin (44 header bytes: south, west, dlat, dlon as doubles, rows, columns and ikind 1 as
// 32-bit integers, in either byte order, which ikind tells), NOAA GTX (40 big-endian header bytes: south,
// west, dlat, dlon, rows, columns), each of the two binary headers taken only where the file holds exactly
// its nodes (a name ending in .gtx decides between them otherwise), and the project's own grid file of any
// size (everything else). The nodes are the 32-bit floats the producer stores; for a PGM, the float of
// Offset + Scale x value computed in 64 bits, as GeographicLib computes it. NTv2 files as geoid producers
// write them hold N as the first value of each record; every sub-grid is read, and a point takes the finest
// sub-grid that holds it.
//
// The binary files are mapped (MapFile) or, where the platform maps none, read in pages of 4 KiB as they
// are needed (ReadFileAt), so one position reads only the pages of its nodes (grid/modelfile.h); a
// GeoTIFF's tiles are decoded from those bytes as they are needed. A grid file, being text, is
// read whole into memory (4 bytes a node) by the text channel's own number reader, so its nodes are those
// Select grid loads.
//
// The rules are the window's (rule.h) over the model's whole node extent. A model whose columns go round
// 360 degrees of longitude (360 / dlon columns, or one more that repeats the first) is read round the
// globe: its extent runs from lon1 to lon1 + 360, the cell across the seam between the last column and the
// first. Every longitude is first taken modulo 360 into a model's own range (only where it lies outside
// it, as a single for the bilinear rule, else as given). Cubic and biquadratic take nodes across the seam,
// and, for a model round the globe with rows on the poles (and an even count of columns), across a pole:
// the row beyond the pole is the row as far on the other side, 180 degrees of longitude away, as
// GeographicLib's GeoidEval takes it; at the edges of a regional model they fall back to bilinear.
#pragma once

#include "base/window.h"
#include "grid/interpolate.h"
#include "grid/methods.h"
#include "state/appstate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GeoTiffModel;
class ModelFile;

// The bytes of a model that a front end reads in its own way (the page reads the file the user chose in
// slices, as they are asked for), in place of a file of the platform.
class ModelReader {
public:
  virtual ~ModelReader() = default;
  virtual uint64_t Size() const = 0;
  // count bytes from offset, inside the file, into out.
  virtual void Read(uint64_t offset, void *out, std::size_t count) const = 0;
  // Called before a grid file, which is text read whole, is opened by its path: raises where the path
  // names no copy of the file.
  virtual void ReadWhole() const = 0;
};

// One regular lattice of a model: a whole model, or one NTv2 sub-grid.
struct ModelLattice {
  GridAreaRecord area; // the node extent: south, north, west, east (lon1 + 360 round the globe), spacings
  int32_t nlat = 0;    // rows of the extent
  int32_t nlon = 0;    // columns of the extent (the file's, plus the seam column round the globe)
  float lat1 = 0, lat2 = 0, lon1 = 0, lon2 = 0; // the extent's bounds rounded to single
  int32_t fileColumns = 0;                      // columns the file holds
  int64_t period = 0;                           // columns round the globe (0: a regional lattice)
  bool southJoin = false;                       // a pole row that cubic and biquadratic read across
  bool northJoin = false;

  // Where node (column, row), from 0 from the west and the south, lies in the file.
  uint64_t origin = 0;
  int64_t rowStride = 0, columnStride = 0;
  enum class Encoding : uint8_t {
    FloatLittle,
    FloatBig,
    PgmValue,
    Memory,
    GeoTiff
  } encoding = Encoding::FloatBig;
  double offset = 0, scale = 1; // PgmValue: Offset + Scale x value
  std::vector<float> memory;    // Memory: the nodes, row by row from the south, west to east
  std::size_t image = 0;        // GeoTiff: the image of the file (grid/geotiff.h), whose tiles hold the nodes
};

class GridModel {
public:
  ~GridModel();
  GridModel(const GridModel &) = delete;
  GridModel &operator=(const GridModel &) = delete;

  // Opens the model at path (as the text channels name files). Raises IoFailure for a file that cannot be
  // opened or read (the messages of Select grid), and a Failure saying what is wrong for a file that is no
  // model of the formats above.
  static std::shared_ptr<const GridModel> Open(std::u16string_view path);
  // The model whose bytes reader gives, named path (for its format and the labels).
  static std::shared_ptr<const GridModel> Open(std::u16string_view path, std::unique_ptr<ModelReader> reader);

  std::string_view FormatName() const { return format_; }
  // The lattice the labels show: the model's own, or an NTv2 file's first sub-grid (its frame only: no
  // nodes of a grid file are kept with it).
  const ModelLattice &Shown() const { return shown_; }
  std::size_t LatticeCount() const { return lattices_.size(); }
  // Nodes a grid file ended without (read as 0), for a grid file; else 0.
  int64_t NodesMissing() const { return missing_; }

  // The height at (lat, lon), decimal degrees in single, by the bilinear rule; OutsideValue outside.
  float HeightAt(float lat, float lon) const;
  // The cell behind HeightAt(lat, lon), in the rows and columns of the lattice the point fell in.
  bool CellAt(float lat, float lon, GridCell &cell) const;
  // By method, the position as given: bilinear is HeightAt of the position rounded to single.
  float HeightAt(Method method, double lat, double lon) const;
  bool ExplainAt(Method method, double lat, double lon, MethodExplanation &why) const;

  // The node (column, row) of a lattice, from 1 from the west and the south of its extent.
  float Node(const ModelLattice &lattice, int32_t column, int32_t row) const;

private:
  GridModel();
  // Tells the format of file_ and reads its frame.
  void Identify(std::u16string_view path);
  const ModelLattice *LatticeAt(float lat, float &lon) const;
  const ModelLattice *LatticeAt(double lat, double &lon) const;

  std::unique_ptr<ModelFile> file_;
  std::unique_ptr<GeoTiffModel> tiff_; // read through file_
  std::vector<ModelLattice> lattices_; // finest first
  ModelLattice shown_;
  std::string format_;
  int64_t missing_ = 0;
};

// Select model: closes a point or result file left open by an abandoned command, shows the path in Label7
// and, once the model is open, its area and spacing in Label1..Label6 (as Select grid does) and makes it the
// grid of the later commands (GridValid set, GridArea, nlat and nlon those of the lattice shown). A file
// that cannot be opened or is no model leaves GridValid clear, "not a valid grid file" in Label8, and
// raises as GridModel::Open raises.
void SelectModel(AppState &state, Window &window, std::u16string_view path);
// The same, for a model whose bytes reader gives.
void SelectModel(AppState &state, Window &window, std::u16string_view path,
                 std::unique_ptr<ModelReader> reader);
