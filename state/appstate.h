// AppState: the one record of working data, shared by every command for the whole run.
//
// It is allocated once at start-up with fixed sizes; nothing in it is allocated or freed while the program
// runs, except texts. Commands change it directly; initbool resets the parts that a new window resets.
#pragma once

#include "textio/textchannel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Area and spacing from the grid file header, decimal degrees.
struct GridAreaRecord {
  double lat1 = 0; // south bound
  double lat2 = 0; // north bound
  double lon1 = 0; // west bound
  double lon2 = 0; // east bound
  double dlat = 0; // latitude spacing
  double dlon = 0; // longitude spacing
};

// The node heights: 3000 columns by 3000 rows of 32-bit floats in one flat block, indexed from 1 as
// (j, i) = (column, row). The row index varies fastest, so one column's 3000 values are contiguous.
// The block is mapped once, zero-filled, and never resized.
class GridStore {
public:
  static constexpr int32_t kCapacity = 3000;

  GridStore();
  ~GridStore();
  GridStore(const GridStore &) = delete;
  GridStore &operator=(const GridStore &) = delete;

  // j = 1..3000 (column, west to east), i = 1..3000 (row, south to north).
  float &at(int32_t j, int32_t i) { return data_[Offset(j, i)]; }
  float at(int32_t j, int32_t i) const { return data_[Offset(j, i)]; }

  // The whole block, column-major, for loaders that fill it in bulk.
  float *data() { return data_; }
  const float *data() const { return data_; }

  static constexpr std::size_t Offset(int32_t j, int32_t i) {
    return static_cast<std::size_t>(j - 1) * kCapacity + static_cast<std::size_t>(i - 1);
  }
  static constexpr std::size_t kSize = static_cast<std::size_t>(kCapacity) * kCapacity;

private:
  float *data_;
};

// The point list: latitudes and longitudes in arrays indexed 1..100000 (entry 0 unused), names and tails
// as 16-bit texts in one block that the point file's reader fills as it reads, and a count. Nothing is
// built ahead and nothing is allocated per point: the arrays are zero-filled by the system and only
// backed by memory where a list is read.
struct PointListRecord {
  static constexpr int32_t kCapacity = 100000;

  PointListRecord();
  ~PointListRecord();
  PointListRecord(const PointListRecord &) = delete;
  PointListRecord &operator=(const PointListRecord &) = delete;

  // Where record i's texts lie in `texts`: the name from name to tail, the tail from tail to end.
  struct Bounds {
    std::size_t name, tail, end;
  };

  // One column of texts, read as pointName[i] and pointTail[i]: a view into `texts`, valid until the
  // next read of a point file; empty for an entry never read.
  class TextColumn {
  public:
    TextColumn(const PointListRecord &list, bool tail) : list_(list), tail_(tail) {}
    std::u16string_view operator[](int32_t i) const;

  private:
    const PointListRecord &list_;
    bool tail_;
  };

  // Makes room in `texts` for this many units before a read, in huge pages where they fit.
  void ReserveTexts(std::size_t units);

  TextColumn pointName{*this, false}; // right-aligned in 10 characters when shorter
  float *pointLat;                    // decimal degrees
  float *pointLon;                    // decimal degrees
  TextColumn pointTail{*this, true};  // rest of the record's line, verbatim
  int32_t pointCount = 0;

  std::u16string texts; // every record's name and tail, one after another
  Bounds *bounds;       // indexed 1..100000
};

struct AppState {
  GridAreaRecord GridArea;
  int32_t nlat = 0;
  int32_t nlon = 0;
  GridStore GridValues;
  bool GridValid = false;

  PointListRecord PointList;
  bool PointsValid = true; // the empty list counts as usable
  bool PointFileOpen = false;

  bool SomeOutside = false;
  bool NoneInside = false;
  bool OutputFileOpen = false;

  double latDeg = 0, latMin = 0, latSec = 0;
  double lonDeg = 0, lonMin = 0, lonSec = 0;
  double latitude = 0, longitude = 0;
  bool LatitudeValid = false;
  bool LongitudeValid = false;

  std::u16string gridFileName, pointFileName, outputFileName;

  TextChannel gridFile;
  TextChannel pointFile;
  TextChannel resultFile;
};

// Allocates the record with every member at its initial value.
std::unique_ptr<AppState> CreateAppState();

// The window's creation handler: position components to 0, GridValid, LatitudeValid and LongitudeValid
// clear, PointsValid set, PointFileOpen and OutputFileOpen clear. Touches nothing else.
void initbool(AppState &state);
