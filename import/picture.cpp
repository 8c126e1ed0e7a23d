// SPDX-License-Identifier: MIT
#include "import/picture.h"

#include "base/failure.h"
#include "batch/pointfile.h"
#include "grid/interpolate.h"
#include "import/numbertext.h"
#include "import/window.h"
#include "state/command.h"
#include "textio/codepage.h"
#include "textio/extended.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>

namespace {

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

struct Rgb {
  uint8_t r, g, b;
};

uint8_t Channel(double value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

uint32_t Pixel(std::array<uint8_t, 3> c) {
  return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

// Nice round steps for graticules, in degrees.
constexpr double kDegreeSteps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5,
                                   1,     2,     5,     10,   15,   30,   45,  60,  90};

// The smallest round step that puts at least minPixels between lines at pixelsPerDegree.
double GraticuleStep(double pixelsPerDegree, double minPixels) {
  for (double step : kDegreeSteps)
    if (step * pixelsPerDegree >= minPixels)
      return step;
  return 90;
}

// A step of 1, 2 or 5 times a power of ten giving about five ticks over range.
double TickStep(double range) {
  const double raw = range / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  return (norm < 1.5 ? 1 : norm < 3.5 ? 2 : norm < 7.5 ? 5 : 10) * magnitude;
}

// k x step with as many decimals as step needs, trailing zeros dropped, never "-0".
std::string RoundText(double value, double step) {
  const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)) + 1);
  if (std::fabs(value) < step / 2)
    value = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0')
      s.pop_back();
    if (s.back() == '.')
      s.pop_back();
  }
  return s;
}

// A colour bar label: RoundText, or from 10^8 on (heights near the 32-bit limit of 3.4e38 included) the
// value as a power of ten with the digits the step needs, such as "1.5e38", which fits beside the bar.
std::string TickText(double value, double step) {
  if (std::fabs(value) < 1e8)
    return RoundText(value, step);
  const int digits = std::clamp(static_cast<int>(std::floor(std::log10(std::fabs(value)))) -
                                    static_cast<int>(std::floor(std::log10(step))) + 1,
                                1, 17);
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  std::string mantissa(text, std::strchr(text, 'e'));
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0')
      mantissa.pop_back();
    if (mantissa.back() == '.')
      mantissa.pop_back();
  }
  return mantissa + "e" + std::to_string(std::atoi(std::strchr(text, 'e') + 1));
}

std::string HeightString(float value) {
  char text[kNumberTextCapacity];
  return std::string(text, HeightText(value, text));
}

// Node spacing as Select grid's interpolation spreads the nodes: count - 1 steps between the bounds.
double NodeSpacing(double low, double high, int32_t count, double headerSpacing) {
  return count > 1 ? (high - low) / (count - 1) : headerSpacing;
}

// The nodes whose centres fall on pixel p (nodes of pixelsPerNode pixels each, first node at 0), or the
// node under the pixel's centre when no centre falls on it; clamped to 0..count.
std::pair<int32_t, int32_t> NodesOfPixel(int p, double pixelsPerNode, int32_t count) {
  const auto clampNode = [&](double n) {
    return static_cast<int32_t>(std::clamp(n, 0.0, static_cast<double>(count)));
  };
  int32_t first = clampNode(std::ceil(p / pixelsPerNode - 0.5));
  int32_t last = clampNode(std::ceil((p + 1) / pixelsPerNode - 0.5));
  if (first >= last) {
    first = std::min(clampNode(std::floor((p + 0.5) / pixelsPerNode)), count - 1);
    last = first + 1;
  }
  return {first, last};
}

struct CairoDeleter {
  void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
  void operator()(cairo_t *cr) const { cairo_destroy(cr); }
  void operator()(cairo_font_options_t *options) const { cairo_font_options_destroy(options); }
};

cairo_status_t AppendPng(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void SetColour(cairo_t *cr, std::array<uint8_t, 3> c, double alpha = 1) {
  cairo_set_source_rgba(cr, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, alpha);
}

double TextWidth(cairo_t *cr, const std::string &text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// Text with its baseline at y, its left end (align 0), middle (0.5) or right end (1) at x.
void Text(cairo_t *cr, const std::string &text, double x, double y, double align = 0) {
  cairo_move_to(cr, std::round(x - align * TextWidth(cr, text)), y);
  cairo_show_text(cr, text.c_str());
}

// The font size for a line: size, or where width() (measured with the size set) exceeds room, the largest
// whole size below it down to kSmallestFont that fits, or kSmallestFont. Leaves that size set.
template <class Width> void FitLine(cairo_t *cr, double size, double room, Width width) {
  cairo_set_font_size(cr, size);
  while (width() > room && size > kSmallestFont) {
    size -= 1;
    cairo_set_font_size(cr, size);
  }
}

void Marker(cairo_t *cr, double x, double y, std::array<uint8_t, 3> fill) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, kMarkerRadius, 0, 2 * std::numbers::pi);
  SetColour(cr, fill);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

constexpr std::array<uint8_t, 3> kInsideMarker = {255, 255, 255};
constexpr std::array<uint8_t, 3> kOutsideMarker = {220, 30, 30};

// The legend, its baseline at y and at most room wide: a grey square with the count of nodes without a
// height, then (with points) a white and a red marker with PicturePointsText. On one line where it fits
// at the label font; otherwise the points take a line of their own below the nodes' one, each line in
// the largest font that fits, and the names of the outside points are cut from the end ("...") while
// the points' line is still too wide.
void DrawLegend(cairo_t *cr, double y, double room, int64_t outsideNodes, bool hasPoints,
                const PicturePointCounts &counts) {
  const std::string noHeight = std::to_string(outsideNodes) + (outsideNodes == 1 ? " node" : " nodes") +
                               " without a height (at or below -900000000)";
  std::string pointsText = hasPoints ? PicturePointsText(counts) : std::string();
  const auto square = [&](double x, double baseline) {
    SetColour(cr, kPictureOutsideGrey);
    cairo_rectangle(cr, x, baseline - 10, 12, 12);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, noHeight, x + 16, baseline);
  };
  const auto markers = [&](double x, double baseline) {
    Marker(cr, x + 4, baseline - 4, kInsideMarker);
    Marker(cr, x + 14, baseline - 4, kOutsideMarker);
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, pointsText, x + 24, baseline);
  };
  cairo_set_font_size(cr, kLabelFont);
  const double oneLine = 16 + TextWidth(cr, noHeight) + (hasPoints ? 24 + 24 + TextWidth(cr, pointsText) : 0);
  if (oneLine <= room || !hasPoints) {
    FitLine(cr, kLabelFont, room, [&] { return 16 + TextWidth(cr, noHeight); });
    square(kPad, y);
    if (hasPoints)
      markers(kPad + 16 + TextWidth(cr, noHeight) + 24, y);
    return;
  }
  FitLine(cr, kLabelFont, room, [&] { return 16 + TextWidth(cr, noHeight); });
  square(kPad, y - 14);
  FitLine(cr, kLabelFont, room, [&] { return 24 + TextWidth(cr, pointsText); });
  PicturePointCounts fewer = counts;
  while (24 + TextWidth(cr, pointsText) > room && !fewer.outsideNamed.empty()) {
    fewer.outsideNamed.pop_back();
    fewer.moreOutsideDrawn = true;
    pointsText = PicturePointsText(fewer);
  }
  markers(kPad, y);
}

// A window whose one dialog answer is the point file, and which keeps the error box's and the status
// label's texts.
class PointWindow : public Window {
public:
  explicit PointWindow(std::u16string path) : path_(std::move(path)) {}
  void SetText(LabelId label, std::u16string_view text) override {
    if (label == LabelId::Label18)
      status = std::u16string(text);
  }
  std::u16string FieldText(EditId) const override { return {}; }
  std::optional<std::u16string> RunDialog(DialogId, std::u16string_view) override {
    return std::exchange(path_, std::nullopt);
  }
  void ShowError(std::u16string_view text) override { error = std::u16string(text); }

  std::u16string status, error;

private:
  std::optional<std::u16string> path_;
};

} // namespace

std::array<uint8_t, 3> PictureColour(double fraction) {
  constexpr double kStart = 0.5, kRotations = -1.5, kHue = 1.2, kLow = 0.15, kHigh = 0.85;
  const double lambda = kLow + (kHigh - kLow) * std::clamp(fraction, 0.0, 1.0);
  const double amplitude = kHue * lambda * (1 - lambda) / 2;
  const double phi = 2 * std::numbers::pi * (kStart / 3 + kRotations * lambda);
  const double c = std::cos(phi), s = std::sin(phi);
  return {Channel(lambda + amplitude * (-0.14861 * c + 1.78277 * s)),
          Channel(lambda + amplitude * (-0.29227 * c - 0.90649 * s)),
          Channel(lambda + amplitude * (1.97294 * c))};
}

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

  // The frame: the grid, widened to the outside points within one grid width (height) of it, inside
  // -180..360 and -90..90, with a margin on each side that was widened.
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

std::string PicturePointsText(const PicturePointCounts &counts) {
  const int32_t total = counts.inside + counts.outside;
  std::string named;
  for (const std::string &name : counts.outsideNamed)
    named += (named.empty() ? ": " : ", ") + name;
  if (counts.moreOutsideDrawn)
    named += ", ...";
  std::string text = std::to_string(total) + (total == 1 ? " point: " : " points: ") +
                     std::to_string(counts.inside) + " inside (white), " + std::to_string(counts.outside) +
                     " outside (red" + named + ")";
  if (counts.beyondFrame > 0)
    text += ", " + std::to_string(counts.beyondFrame) + " of them beyond the frame";
  return text;
}

Picture DrawPicture(const AppState &state, std::string_view name, const std::vector<PicturePoint> &points,
                    bool hasPoints, int maxWidth) {
  const int32_t rows = state.nlat, columns = state.nlon;
  const GridAreaRecord &area = state.GridArea;
  const float *store = state.GridValues.data();
  const auto column = [&](int32_t j) { return store + GridStore::Offset(j + 1, 1); }; // j from 0, west

  // Lowest and highest height, and the nodes without one.
  float low = 0, high = 0;
  bool any = false;
  int64_t outsideNodes = 0;
  for (int32_t j = 0; j < columns; ++j) {
    const float *values = column(j);
    for (int32_t i = 0; i < rows; ++i) {
      const float v = values[i];
      if (v <= kPictureOutsideHeight) {
        ++outsideNodes;
      } else if (!any) {
        low = high = v;
        any = true;
      } else {
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
  }

  Picture picture;
  PictureLayout &layout = picture.layout;
  layout = PlanPicture(area, rows, columns, points, maxWidth);

  std::unique_ptr<cairo_surface_t, CairoDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw Failure(std::string("cannot draw the picture: ") +
                  cairo_status_to_string(cairo_surface_status(surface.get())));
  std::unique_ptr<cairo_t, CairoDeleter> context(cairo_create(surface.get()));
  cairo_t *cr = context.get();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_surface_flush(surface.get());

  // The nodes, pixel by pixel: the extreme node under each pixel, grey where any node has no height.
  std::vector<uint32_t> colours(kMapSteps + 1);
  for (int k = 0; k <= kMapSteps; ++k)
    colours[static_cast<std::size_t>(k)] = Pixel(PictureColour(static_cast<double>(k) / kMapSteps));
  const uint32_t grey = Pixel(kPictureOutsideGrey);
  const double range = static_cast<double>(high) - low;
  const auto colourOf = [&](double v) {
    const double fraction = range > 0 ? (v - low) / range : 0.5;
    return colours[static_cast<std::size_t>(std::lround(fraction * kMapSteps))];
  };
  {
    unsigned char *data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const int height = layout.gridHeight, width = layout.gridWidth;
    std::vector<int32_t> firstRow(static_cast<std::size_t>(height)), lastRow(firstRow.size());
    for (int y = 0; y < height; ++y) // node rows from the north
      std::tie(firstRow[static_cast<std::size_t>(y)], lastRow[static_cast<std::size_t>(y)]) =
          NodesOfPixel(y, layout.pixelsPerRow, rows);
    std::vector<float> lowest(firstRow.size()), highest(firstRow.size());
    std::vector<double> sum(firstRow.size());
    std::vector<int32_t> count(firstRow.size());
    std::vector<char> outside(firstRow.size());
    for (int x = 0; x < width; ++x) {
      std::fill(count.begin(), count.end(), 0);
      std::fill(outside.begin(), outside.end(), 0);
      std::fill(sum.begin(), sum.end(), 0.0);
      const auto [firstColumn, lastColumn] = NodesOfPixel(x, layout.pixelsPerColumn, columns);
      for (int32_t j = firstColumn; j < lastColumn; ++j) {
        const float *values = column(j);
        for (std::size_t y = 0; y < firstRow.size(); ++y) {
          float lo = lowest[y], hi = highest[y];
          double s = sum[y];
          int32_t n = count[y];
          bool out = outside[y] != 0;
          for (int32_t o = firstRow[y]; o < lastRow[y]; ++o) {
            const float v = values[rows - 1 - o];
            if (v <= kPictureOutsideHeight) {
              out = true;
              continue;
            }
            lo = n == 0 ? v : std::min(lo, v);
            hi = n == 0 ? v : std::max(hi, v);
            s += v;
            ++n;
          }
          lowest[y] = lo;
          highest[y] = hi;
          sum[y] = s;
          count[y] = n;
          outside[y] = out;
        }
      }
      const int px = layout.gridLeft + x;
      for (std::size_t y = 0; y < firstRow.size(); ++y) {
        uint32_t pixel = grey;
        if (outside[y] == 0 && count[y] > 0) {
          const double mean = sum[y] / count[y];
          pixel = colourOf(highest[y] - mean >= mean - lowest[y] ? highest[y] : lowest[y]);
        }
        const int py = layout.gridTop + static_cast<int>(y);
        reinterpret_cast<uint32_t *>(data + static_cast<std::ptrdiff_t>(py) * stride)[px] = pixel;
      }
    }
    cairo_surface_mark_dirty(surface.get());
  }

  cairo_font_options_t *fontOptions = cairo_font_options_create();
  std::unique_ptr<cairo_font_options_t, CairoDeleter> fontOptionsOwner(fontOptions);
  cairo_font_options_set_antialias(fontOptions, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fontOptions, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, fontOptions);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kLabelFont);

  const double mapLeft = layout.mapLeft, mapTop = layout.mapTop;
  const double mapRight = mapLeft + layout.mapWidth, mapBottom = mapTop + layout.mapHeight;
  const double degreeWidth = layout.gridWidth / (layout.gridEast - layout.gridWest);
  const double degreeHeight = layout.gridHeight / (layout.gridNorth - layout.gridSouth);

  // Graticule: thin lines across the map, ticks and labels outside it.
  cairo_set_line_width(cr, 1);
  const double lonStep = GraticuleStep(degreeWidth, 80), latStep = GraticuleStep(degreeHeight, 40);
  for (double k = std::ceil(layout.frameWest / lonStep); k * lonStep <= layout.frameEast; ++k) {
    const double x = std::floor(layout.X(k * lonStep)) + 0.5;
    if (x < mapLeft || x > mapRight)
      continue;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_move_to(cr, x, mapTop);
    cairo_line_to(cr, x, mapBottom);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, x, mapBottom);
    cairo_line_to(cr, x, mapBottom + 5);
    cairo_stroke(cr);
    Text(cr, RoundText(k * lonStep, lonStep) + "\u00B0", x, mapBottom + 18, 0.5);
  }
  for (double k = std::ceil(layout.frameSouth / latStep); k * latStep <= layout.frameNorth; ++k) {
    const double y = std::floor(layout.Y(k * latStep)) + 0.5;
    if (y < mapTop || y > mapBottom)
      continue;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_move_to(cr, mapLeft, y);
    cairo_line_to(cr, mapRight, y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, mapLeft - 5, y);
    cairo_line_to(cr, mapLeft, y);
    cairo_stroke(cr);
    Text(cr, RoundText(k * latStep, latStep) + "\u00B0", mapLeft - 8, y + 4, 1);
  }
  // The map's frame, and the grid's edge where the frame was widened.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, mapLeft - 0.5, mapTop - 0.5, layout.mapWidth + 1, layout.mapHeight + 1);
  cairo_stroke(cr);
  if (layout.gridWidth != layout.mapWidth || layout.gridHeight != layout.mapHeight) {
    cairo_rectangle(cr, layout.gridLeft - 0.5, layout.gridTop - 0.5, layout.gridWidth + 1,
                    layout.gridHeight + 1);
    cairo_stroke(cr);
  }

  // The points: inside ones first, then the outside ones within the frame on top.
  PicturePointCounts &counts = picture.counts;
  for (const bool inside : {true, false})
    for (const PicturePoint &point : points) {
      if (point.inside != inside)
        continue;
      const bool inFrame = point.lon >= layout.frameWest && point.lon <= layout.frameEast &&
                           point.lat >= layout.frameSouth && point.lat <= layout.frameNorth;
      ++(inside ? counts.inside : counts.outside);
      if (!inFrame) {
        counts.beyondFrame += inside ? 0 : 1;
        continue;
      }
      Marker(cr, layout.X(point.lon), layout.Y(point.lat), inside ? kInsideMarker : kOutsideMarker);
      if (!inside) {
        if (counts.outsideNamed.size() < kPictureNamedOutside)
          counts.outsideNamed.push_back(point.name);
        else
          counts.moreOutsideDrawn = true;
      }
    }

  // The colour bar: highest at the top; ticks at round heights.
  {
    const int left = layout.barLeft, top = layout.barTop, h = layout.barHeight;
    unsigned char *data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    cairo_surface_flush(surface.get());
    for (int y = 0; y < h; ++y) {
      const uint32_t pixel =
          any ? colours[static_cast<std::size_t>(std::lround((1 - (y + 0.5) / h) * kMapSteps))] : grey;
      uint32_t *row = reinterpret_cast<uint32_t *>(data + static_cast<std::ptrdiff_t>(top + y) * stride);
      std::fill(row + left, row + left + kBarWidth, pixel);
    }
    cairo_surface_mark_dirty(surface.get());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, left - 0.5, top - 0.5, kBarWidth + 1, h + 1);
    cairo_stroke(cr);
    Text(cr, "height (m)", left, top - 7);
    if (any) {
      const auto barY = [&](double v) { return range > 0 ? top + (high - v) / range * h : top + h / 2.0; };
      const double step = range > 0 ? TickStep(range) : 1;
      const double first = range > 0 ? std::ceil(low / step) : low, last = range > 0 ? high / step : low;
      for (double k = first; k <= last; ++k) {
        const double v = range > 0 ? k * step : low;
        const double y = std::floor(barY(v)) + 0.5;
        cairo_move_to(cr, left + kBarWidth, y);
        cairo_line_to(cr, left + kBarWidth + 5, y);
        cairo_stroke(cr);
        Text(cr, range > 0 ? TickText(v, step) : HeightString(low), left + kBarWidth + 8, y + 4);
      }
    }
  }

  // Title line and legend line.
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, kTitleFont);
  std::string title(name);
  title += "   " + std::to_string(rows) + " x " + std::to_string(columns) + " nodes, spacing " +
           DegreesText(area.dlat) + "\u00B0 x " + DegreesText(area.dlon) + "\u00B0, heights " +
           (any ? HeightString(low) + " .. " + HeightString(high) + " m" : std::string("none"));
  const double room = layout.width - 2 * kPad;
  FitLine(cr, kTitleFont, room, [&] { return TextWidth(cr, title); });
  if (TextWidth(cr, title) > room) {
    // Even the smallest font is too wide: the name is shortened, its end replaced by an ellipsis.
    std::string shortName(name);
    const std::string rest = title.substr(name.size());
    do {
      // One character off the end: a UTF-8 character's continuation bytes, then its first byte.
      while (!shortName.empty() && (static_cast<unsigned char>(shortName.back()) & 0xC0) == 0x80)
        shortName.pop_back();
      if (!shortName.empty())
        shortName.pop_back();
      title = shortName + "\u2026" + rest;
    } while (!shortName.empty() && TextWidth(cr, title) > room);
  }
  Text(cr, title, kPad, kPad + 16);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kLabelFont);
  DrawLegend(cr, layout.height - kPad - 6, room, outsideNodes, hasPoints, counts);

  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    throw Failure(std::string("cannot draw the picture: ") + cairo_status_to_string(cairo_status(cr)));
  cairo_surface_flush(surface.get());
  const cairo_status_t written = cairo_surface_write_to_png_stream(surface.get(), AppendPng, &picture.png);
  if (written != CAIRO_STATUS_SUCCESS)
    throw Failure(std::string("cannot encode the picture: ") + cairo_status_to_string(written));
  return picture;
}

std::vector<PicturePoint> ReadPicturePoints(AppState &state, const std::string &path) {
  PointWindow window(DecodeText(path));
  RunCommand(window, [&] { Button2Click(state, window); });
  if (!window.error.empty())
    throw Failure("cannot read the point file " + path + ": " + EncodeText(window.error));
  if (!state.PointsValid)
    throw Failure(
        path + ": " +
        (window.status.empty() ? std::string("not a valid point file") : EncodeText(window.status)));
  const GridAreaRecord &area = state.GridArea;
  const float lat1 = ToSingle(area.lat1), lat2 = ToSingle(area.lat2);
  const float lon1 = ToSingle(area.lon1), lon2 = ToSingle(area.lon2);
  const PointListRecord &list = state.PointList;
  std::vector<PicturePoint> points;
  points.reserve(static_cast<std::size_t>(list.pointCount));
  for (int32_t i = 1; i <= list.pointCount; ++i) {
    PicturePoint point{list.pointLat[i], list.pointLon[i], false, EncodeText(list.pointName[i])};
    point.name.erase(0, point.name.find_first_not_of(' ')); // names shorter than 10 are right-aligned
    if (point.name.empty())
      point.name = "point " + std::to_string(i);
    try {
      point.inside = InterpolateGrid(state.GridValues, state.nlat, state.nlon, lat1, lat2, lon1, lon2,
                                     point.lat, point.lon) > kPictureOutsideHeight;
    } catch (const Failure &) {
      point.inside = false; // no height for it: Output to file would stop there
    }
    points.push_back(point);
  }
  return points;
}
