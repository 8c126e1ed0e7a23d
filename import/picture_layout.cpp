// SPDX-License-Identifier: MIT
// The picture's layout: where the map, the grid's cells, the colour bar and the texts go.
#include "import/picture.h"
#include "import/picture_draw.h"

#include <algorithm>
#include <cmath>

using namespace picture_parts;

namespace {

// Node spacing as Select grid's interpolation spreads the nodes: count - 1 steps between the bounds.
double NodeSpacing(double low, double high, int32_t count, double headerSpacing) {
  return count > 1 ? (high - low) / (count - 1) : headerSpacing;
}

// The frame: the grid, widened to the outside points within one grid width (height) of it, inside
// -180..360 and -90..90, with a margin on each side that was widened. Sets the frame's edges of layout,
// whose grid edges are set.
void FrameAround(PictureLayout &layout, const std::vector<PicturePoint> &points) {
  double west = layout.gridWest, east = layout.gridEast, south = layout.gridSouth, north = layout.gridNorth;
  const double spanLon = east - west, spanLat = north - south;
  const double nearWest = std::max(-180.0, west - spanLon), nearEast = std::min(360.0, east + spanLon);
  const double nearSouth = std::max(-90.0, south - spanLat), nearNorth = std::min(90.0, north + spanLat);
  for (const PicturePoint &point : points) {
    if (point.inside ||
        !(point.lon >= nearWest && point.lon <= nearEast && point.lat >= nearSouth && point.lat <= nearNorth))
      continue;
    west = std::min(west, static_cast<double>(point.lon));
    east = std::max(east, static_cast<double>(point.lon));
    south = std::min(south, static_cast<double>(point.lat));
    north = std::max(north, static_cast<double>(point.lat));
  }
  const double margin = 0.03 * std::max(east - west, north - south);
  if (west < layout.gridWest)
    west = std::max(nearWest, west - margin);
  if (east > layout.gridEast)
    east = std::min(nearEast, east + margin);
  if (south < layout.gridSouth)
    south = std::max(nearSouth, south - margin);
  if (north > layout.gridNorth)
    north = std::min(nearNorth, north + margin);
  layout.frameWest = west;
  layout.frameEast = east;
  layout.frameSouth = south;
  layout.frameNorth = north;
}

} // namespace

double PictureLayout::X(double lon) const {
  return gridLeft + (lon - gridWest) * (gridWidth / (gridEast - gridWest));
}

double PictureLayout::Y(double lat) const {
  return gridTop + (gridNorth - lat) * (gridHeight / (gridNorth - gridSouth));
}

PictureLayout PlanPicture(const GridAreaRecord &area, int32_t rows, int32_t columns,
                          const std::vector<PicturePoint> &points, int maxWidth) {
  PictureLayout layout;
  const double dlon = NodeSpacing(area.lon1, area.lon2, columns, area.dlon);
  const double dlat = NodeSpacing(area.lat1, area.lat2, rows, area.dlat);
  layout.gridWest = area.lon1 - dlon / 2;
  layout.gridEast = area.lon1 + (columns - 0.5) * dlon;
  layout.gridSouth = area.lat1 - dlat / 2;
  layout.gridNorth = area.lat1 + (rows - 0.5) * dlat;

  FrameAround(layout, points);
  const double west = layout.frameWest, east = layout.frameEast, south = layout.frameSouth,
               north = layout.frameNorth;

  // Pixels per degree: the frame fitted into the largest picture; where a node is a pixel or more, a
  // whole number of pixels per node (in longitude).
  const int maxHeight = maxWidth * 5 / 8;
  const double roomWidth = maxWidth - 2 * kPad - kLeftLabels - kBarGap - kBarWidth - kBarLabels;
  const double roomHeight = maxHeight - 2 * kPad - kTitleHeight - kBottomLines;
  double scale = std::min(roomWidth / (east - west), roomHeight / (north - south));
  if (scale * dlon >= 1)
    scale = std::floor(scale * dlon) / dlon;

  layout.mapLeft = kPad + kLeftLabels;
  layout.mapTop = kPad + kTitleHeight;
  layout.gridLeft = layout.mapLeft + static_cast<int>(std::lround((layout.gridWest - west) * scale));
  layout.gridTop = layout.mapTop + static_cast<int>(std::lround((north - layout.gridNorth) * scale));
  layout.gridWidth = std::max(1, static_cast<int>(std::lround(columns * dlon * scale)));
  layout.gridHeight = std::max(1, static_cast<int>(std::lround(rows * dlat * scale)));
  layout.mapWidth = std::max(static_cast<int>(std::lround((east - west) * scale)),
                             layout.gridLeft + layout.gridWidth - layout.mapLeft);
  layout.mapHeight = std::max(static_cast<int>(std::lround((north - south) * scale)),
                              layout.gridTop + layout.gridHeight - layout.mapTop);
  layout.pixelsPerColumn = static_cast<double>(layout.gridWidth) / columns;
  layout.pixelsPerRow = static_cast<double>(layout.gridHeight) / rows;

  layout.barLeft = layout.mapLeft + layout.mapWidth + kBarGap;
  layout.barTop = layout.mapTop;
  layout.barWidth = kBarWidth;
  layout.barHeight = std::max(layout.mapHeight, std::min(kBarMinHeight, static_cast<int>(roomHeight)));
  layout.width = std::max(layout.barLeft + kBarWidth + kBarLabels + kPad, std::min(kNarrowest, maxWidth));
  layout.height = layout.mapTop + std::max(layout.mapHeight, layout.barHeight) + kBottomLines + kPad;
  return layout;
}
