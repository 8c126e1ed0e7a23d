// SPDX-License-Identifier: MIT
// The picture's annotation, drawn with cairo over the raster: graticule, frames, point markers, the colour
// bar's scale, the title line and the legend.
#include "import/numbertext.h"
#include "import/picture.h"
#include "import/picture_draw.h"
#include "import/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

using namespace picture_parts;

namespace {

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

struct FontOptionsDeleter {
  void operator()(cairo_font_options_t *options) const { cairo_font_options_destroy(options); }
};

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
void DrawLegendLine(cairo_t *cr, double y, double room, int64_t outsideNodes, bool hasPoints,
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

} // namespace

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

namespace picture_parts {

void SetUpFonts(cairo_t *cr) {
  cairo_font_options_t *fontOptions = cairo_font_options_create();
  std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> fontOptionsOwner(fontOptions);
  cairo_font_options_set_antialias(fontOptions, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fontOptions, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, fontOptions);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kLabelFont);
}

void DrawGraticule(cairo_t *cr, const PictureLayout &layout) {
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
}

void DrawFrames(cairo_t *cr, const PictureLayout &layout) {
  const double mapLeft = layout.mapLeft, mapTop = layout.mapTop;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, mapLeft - 0.5, mapTop - 0.5, layout.mapWidth + 1, layout.mapHeight + 1);
  cairo_stroke(cr);
  if (layout.gridWidth != layout.mapWidth || layout.gridHeight != layout.mapHeight) {
    cairo_rectangle(cr, layout.gridLeft - 0.5, layout.gridTop - 0.5, layout.gridWidth + 1,
                    layout.gridHeight + 1);
    cairo_stroke(cr);
  }
}

PicturePointCounts DrawPoints(cairo_t *cr, const PictureLayout &layout,
                              const std::vector<PicturePoint> &points) {
  PicturePointCounts counts;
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

  return counts;
}

void DrawBarScale(cairo_t *cr, const PictureLayout &layout, const Heights &heights) {
  const float low = heights.low, high = heights.high;
  const double range = heights.Range();
  const int left = layout.barLeft, top = layout.barTop, h = layout.barHeight;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, left - 0.5, top - 0.5, kBarWidth + 1, h + 1);
  cairo_stroke(cr);
  Text(cr, "height (m)", left, top - 7);
  if (!heights.any)
    return;
  const auto tick = [&](double y, const std::string &label) {
    y = std::floor(y) + 0.5;
    cairo_move_to(cr, left + kBarWidth, y);
    cairo_line_to(cr, left + kBarWidth + 5, y);
    cairo_stroke(cr);
    Text(cr, label, left + kBarWidth + 8, y + 4);
  };
  if (!(range > 0)) { // a flat grid: its one height in the bar's middle
    tick(top + h / 2.0, HeightString(low));
    return;
  }
  // The ticks are the multiples k x step within the bar, counted with an integer: k itself may lie beyond
  // 2^53, where adding 1 to a double no longer changes it. TickStep gives about five of them; the count
  // is held to a few more, whatever the range's magnitude (huge, tiny, next to the 32-bit limit).
  const double step = TickStep(range);
  const double first = std::ceil(low / step), last = std::floor(high / step);
  const int count = last >= first ? static_cast<int>(std::min(last - first, 20.0)) + 1 : 0;
  for (int i = 0; i < count; ++i) {
    const double v = (first + i) * step;
    tick(top + (high - v) / range * h, TickText(v, step));
  }
}

void DrawTitle(cairo_t *cr, const PictureLayout &layout, std::string_view name, const AppState &state,
               const Heights &heights) {
  const int32_t rows = state.nlat, columns = state.nlon;
  const GridAreaRecord &area = state.GridArea;
  const float low = heights.low, high = heights.high;
  const bool any = heights.any;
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
}

void DrawLegend(cairo_t *cr, const PictureLayout &layout, const Heights &heights, bool hasPoints,
                const PicturePointCounts &counts) {
  DrawLegendLine(cr, layout.height - kPad - 6, layout.width - 2 * kPad, heights.outsideNodes, hasPoints,
                 counts);
}

} // namespace picture_parts
