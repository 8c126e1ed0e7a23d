// SPDX-License-Identifier: MIT
// A PNG picture of a grid as Select grid loaded it, with the points of a point file on it.
//
// What is drawn: the nodes of the grid store (north up, west left, plate carree: one degree of latitude is
// as many pixels as one of longitude), coloured by height with the cubehelix colour map; nodes at or below
// -900000000 (outside: nodata, holes) in a grey that no height maps to; a graticule at round degrees with
// labels; a colour bar in metres with ticks at round values; a title line; the points of a point file
// (inside the grid a white dot, outside a red one) and a legend line with their counts.
//
// Where several nodes fall on one pixel, the pixel shows one of them, never an average: the node that lies
// farthest from the mean of the nodes under the pixel (the highest or the lowest), so that a lone spike or
// pit stays visible at any size; a pixel with an outside node under it is grey, so that a single hole
// shows too.
//
// Not for: reading sources or grid files (the caller loads the grid into an AppState), writing the file
// (the caller writes the bytes through the importer's temporary file). Only the importer links cairo.
#pragma once

#include "grid/interpolate.h"
#include "state/appstate.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest picture: WIDTH x (WIDTH x 5 / 8) pixels, WIDTH from --picture-size (default 1600).
inline constexpr int kPictureWidthDefault = 1600;
inline constexpr int kPictureWidthMin = 480;
inline constexpr int kPictureWidthMax = 8000;

// Nodes at or below this height are outside (no height), as Output to file counts them.
inline constexpr float kPictureOutsideHeight = NotWrittenAtOrBelow;

// The colour of an outside node: a mid grey, at least 30 CIELAB units from every colour of the map.
inline constexpr std::array<uint8_t, 3> kPictureOutsideGrey = {128, 128, 128};

// The colour map: cubehelix (D. A. Green 2011: start 0.5, rotations -1.5, hue 1.2, gamma 1) between
// lambda 0.15 and 0.85, so that its dark end is no black (lines, text) and its light end no white
// (background, markers). fraction 0 is the lowest height, 1 the highest; each channel rounded to nearest.
std::array<uint8_t, 3> PictureColour(double fraction);

// A point of the point file: its position as Select point file stored it, and whether Output to file
// would write a height for it (above -900000000).
struct PicturePoint {
  float lat = 0, lon = 0;
  bool inside = false;
  std::string name; // as the point file gives it
};

// Where things are in the picture, in pixels from its top left corner.
struct PictureLayout {
  int width = 0, height = 0; // the whole picture
  // The map frame: the grid's cells, widened to outside points that are near.
  int mapLeft = 0, mapTop = 0, mapWidth = 0, mapHeight = 0;
  // The grid's cells (each node's cell reaches half a spacing around it), inside the map frame.
  int gridLeft = 0, gridTop = 0, gridWidth = 0, gridHeight = 0;
  double frameWest = 0, frameEast = 0, frameSouth = 0, frameNorth = 0; // the map frame's edges, degrees
  double gridWest = 0, gridEast = 0, gridSouth = 0, gridNorth = 0;     // the grid cells' edges, degrees
  double pixelsPerColumn = 0, pixelsPerRow = 0;                        // gridWidth / columns, ...
  int barLeft = 0, barTop = 0, barWidth = 0, barHeight = 0;            // the colour bar

  // The picture position (x to the east, y to the south, in pixels; pixel k covers k .. k + 1) of a
  // latitude and longitude, by the grid's own scale, also beyond the grid.
  double X(double lon) const;
  double Y(double lat) const;
};

// The layout for a grid of rows x columns nodes with the header area, points (outside ones that lie near
// widen the frame) and the largest picture width (kPictureWidthMin..kPictureWidthMax).
PictureLayout PlanPicture(const GridAreaRecord &area, int32_t rows, int32_t columns,
                          const std::vector<PicturePoint> &points, int maxWidth);

// How many outside points drawn in the frame the legend names, in the point file's order.
inline constexpr std::size_t kPictureNamedOutside = 3;

// The counts for the legend line.
struct PicturePointCounts {
  int32_t inside = 0, outside = 0, beyondFrame = 0; // beyondFrame: outside and not within the frame
  // The first kPictureNamedOutside outside points drawn (within the frame), and whether more were drawn.
  std::vector<std::string> outsideNamed;
  bool moreOutsideDrawn = false;
};

// The legend line's text about the points, e.g. "12 points: 10 inside (white), 2 outside (red: QUAY,
// MILL), 1 of them beyond the frame": the outside points drawn are named, the first three of them
// followed by ", ..." when there are more.
std::string PicturePointsText(const PicturePointCounts &counts);

struct Picture {
  std::string png; // the PNG file's bytes
  PictureLayout layout;
  PicturePointCounts counts;
};

// Draws the loaded grid of state (GridValid set; GridArea, nlat, nlon, GridValues) titled with name, with
// points (may be empty; hasPoints false draws no legend of points). Raises a Failure when cairo fails.
Picture DrawPicture(const AppState &state, std::string_view name, const std::vector<PicturePoint> &points,
                    bool hasPoints, int maxWidth);

// The points of a point file as Select point file reads it, each marked inside or outside the grid of
// state as Output to file would count it. Raises a Failure with the error box's text or "not a valid
// point file".
std::vector<PicturePoint> ReadPicturePoints(AppState &state, const std::string &path);
