// SPDX-License-Identifier: MIT
// The picture's parts, shared by its three sources and DrawPicture (picture.cpp): the layout's room
// (picture_layout.cpp), the raster of the nodes and the colour bar's colours (picture_raster.cpp), and the
// lines and texts drawn over them with cairo (picture_annotation.cpp). DrawPicture calls them in a fixed
// order, which the pixels depend on.
//
// Not for: callers of the importer (picture.h).
#pragma once

#include "import/picture.h"
#include "state/appstate.h"

#include <cairo.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace picture_parts {

// Room around the map, in pixels.
constexpr int kPad = 10;         // every edge of the picture
constexpr int kTitleHeight = 40; // title line and the colour bar's unit above the map
constexpr int kLeftLabels = 56;  // latitude labels left of the map
constexpr int kBottomLines = 52; // longitude labels and the legend line below the map
constexpr int kBarGap = 16, kBarWidth = 18, kBarLabels = 72;
constexpr int kBarMinHeight = 200;
constexpr int kNarrowest = 640; // room for the title line, where the largest width allows it

constexpr double kTitleFont = 14, kLabelFont = 12;
constexpr double kSmallestFont = 8; // the title and legend lines shrink to this to fit a narrow picture
constexpr double kMarkerRadius = 3.5;

// Colour map entries: fraction k / kMapSteps for k = 0..kMapSteps.
constexpr int kMapSteps = 1024;

// The heights of the loaded grid: lowest and highest (any: some node has a height), and the nodes
// without one (at or below kPictureOutsideHeight).
struct Heights {
  float low = 0, high = 0;
  bool any = false;
  int64_t outsideNodes = 0;
  double Range() const { return static_cast<double>(high) - low; }
};
Heights ScanHeights(const AppState &state);

// Raster (picture_raster.cpp), written straight into the image surface's pixels.
// The colour map's kMapSteps + 1 entries as the surface's 32-bit pixels.
std::vector<uint32_t> MapColours();
// The grid's nodes, pixel by pixel: the extreme node under each pixel, grey where any node has no height.
void DrawNodes(cairo_surface_t *surface, const PictureLayout &layout, const AppState &state,
               const Heights &heights, const std::vector<uint32_t> &colours);
// The colour bar's colours, highest at the top (grey without heights).
void FillColourBar(cairo_surface_t *surface, const PictureLayout &layout, const Heights &heights,
                   const std::vector<uint32_t> &colours);

// Annotation (picture_annotation.cpp), drawn with cairo.
// The fonts' rendering options and the label font.
void SetUpFonts(cairo_t *cr);
// Graticule lines across the map at round degrees, with ticks and labels outside it.
void DrawGraticule(cairo_t *cr, const PictureLayout &layout);
// The map's frame, and the grid's edge where the frame was widened.
void DrawFrames(cairo_t *cr, const PictureLayout &layout);
// The points: inside ones first, then the outside ones within the frame on top; returns their counts.
PicturePointCounts DrawPoints(cairo_t *cr, const PictureLayout &layout,
                              const std::vector<PicturePoint> &points);
// The colour bar's outline, its unit and ticks at round heights.
void DrawBarScale(cairo_t *cr, const PictureLayout &layout, const Heights &heights);
// The title line: name, rows x columns, spacing, lowest and highest height, in the largest font that fits.
void DrawTitle(cairo_t *cr, const PictureLayout &layout, std::string_view name, const AppState &state,
               const Heights &heights);
// The legend of the nodes without a height and (with points) of the points, at the picture's foot.
void DrawLegend(cairo_t *cr, const PictureLayout &layout, const Heights &heights, bool hasPoints,
                const PicturePointCounts &counts);

} // namespace picture_parts
