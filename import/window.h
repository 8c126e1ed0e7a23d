// SPDX-License-Identifier: MIT
// Which nodes of a source grid go into the written grid file, and the header that describes them.
//
// The source is a regular latitude/longitude grid of nodes (already normalised to node positions, whatever
// the source's registration). The window is chosen by a box (inclusive, snapped to nodes), wraps across
// the longitude seam of a source that goes round the globe, and is cut to what a grid file header allows
// (the rules of grid/gridfile.h): -90 < lat1 < lat2 < 90, -180 < lon1 < lon2 < 360, spacings above 1e-7,
// 2 to 3000 rows and columns.
//
// Not for: reading values (source.h) or writing text (gridwriter.h).
#pragma once

#include "grid/snapdegrees.h"
#include "textio/extended.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Node layout of the source, in decimal degrees; the spacings and node coordinates are snapped (SnapDegrees)
// before they get here.
struct NodeLayout {
  int64_t columns = 0; // west to east
  int64_t rows = 0;    // south to north
  double westLon = 0;  // longitude of column 0
  double southLat = 0; // latitude of row 0
  double dlon = 0;     // column spacing, > 0
  double dlat = 0;     // row spacing, > 0
};

// True when the columns go once round the globe (columns x dlon = 360 degrees).
bool IsGlobal(const NodeLayout &layout);

// Longitude of column c and latitude of row r (c and r may lie beyond the source: the same formula).
double ColumnLon(const NodeLayout &layout, int64_t c);
double RowLat(const NodeLayout &layout, int64_t r);

struct Box {
  double south, north, west, east;
};

// Whether --bbox takes the box: latitudes within -90 .. 90, longitudes within -360 .. 720, south not
// above north, west not east of east (NaN nowhere).
bool BoxInRange(const Box &box);

struct GridWindow {
  int64_t firstRow = 0, lastRow = 0;       // south and north row of the source (0-based, south first)
  int64_t firstColumn = 0, lastColumn = 0; // west and east column; for a global source any integer,
                                           // taken modulo the column count
  double lonShift = 0;                     // added to the source's longitudes (0, 360 or -360)
  int32_t rows = 0, columns = 0;
  double lat1 = 0, lat2 = 0, lon1 = 0, lon2 = 0, dlat = 0, dlon = 0; // the header
  std::vector<std::string> notes; // what was left out, and which --bbox would keep it
};

// The window for box (the whole source when there is none). Raises a Failure when no node is left, when
// fewer than 2 rows or columns remain, when the spacing is 1e-7 degrees or less, or when more than 3000
// rows or columns remain (the message suggests a box that fits).
GridWindow PlanWindow(const NodeLayout &layout, const std::optional<Box> &box);

// The source column that output column j (0 = west) comes from.
int64_t SourceColumn(const NodeLayout &layout, const GridWindow &window, int64_t j);

// Degrees as the report writes them: the header's own digits.
std::string DegreesText(double degrees);
