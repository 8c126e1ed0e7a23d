// SPDX-License-Identifier: MIT
// The picture's raster: the colour map, the nodes pixel by pixel and the colour bar's colours, written
// straight into the image surface.
#include "import/picture.h"
#include "import/picture_draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>

using namespace picture_parts;

namespace {

// The clamp comes before the cast because the colour formula can leave 0..1, and a number past 255
// would not fit the byte; 0.5 gives 127.5, stored as 128.
uint8_t Channel(double value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

// Red goes to bits 16 to 23, green to 8 to 15 and blue to 0 to 7, as in cairo's 32-bit formats;
// the top byte stays 0.
uint32_t Pixel(std::array<uint8_t, 3> c) {
  return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

// The nodes whose centres fall on pixel p (nodes of pixelsPerNode pixels each, first node at 0), or the
// node under the pixel's centre when no centre falls on it; clamped to 0..count.
std::pair<int32_t, int32_t> NodesOfPixel(int p, double pixelsPerNode, int32_t count) {
  const auto clampNode = [&](double n) {
    return static_cast<int32_t>(std::clamp(n, 0.0, static_cast<double>(count)));
  };
  // Node n has its centre at (n + 0.5) * pixelsPerNode, and the range is half open, so
  // neighbouring pixels never share a centre. At 0.5 pixels per node, pixel 1 gets ceil(1.5) = 2
  // to ceil(3.5) = 4, that is nodes 2 and 3.
  int32_t first = clampNode(std::ceil(p / pixelsPerNode - 0.5));
  int32_t last = clampNode(std::ceil((p + 1) / pixelsPerNode - 0.5));
  // Happens where nodes are wider than a pixel: at 4 pixels per node, pixel 5 gives 1 and 1, so
  // floor(5.5 / 4) picks node 1. The cap at count - 1 keeps the index inside the grid, and needs a
  // count of at least 1.
  if (first >= last) {
    first = std::min(clampNode(std::floor((p + 0.5) / pixelsPerNode)), count - 1);
    last = first + 1;
  }
  return {first, last};
}

// The pixel of the height v: its colour map entry between low and high (the middle one for a single height).
uint32_t ColourOf(double v, const Heights &heights, const std::vector<uint32_t> &colours) {
  // The index is not clamped, so v must lie within low..high; with 0..100, a height of 25 gives
  // entry 256. A range of 0 would divide by zero, hence the fixed 0.5.
  const double range = heights.Range();
  const double fraction = range > 0 ? (v - heights.low) / range : 0.5;
  return colours[static_cast<std::size_t>(std::lround(fraction * kMapSteps))];
}

} // namespace

// The cubehelix scheme: brightness follows lambda while the hue turns about the grey axis, 1.5 *
// 0.7 = 1.05 times over the scale. The channel weights cancel out in perceived brightness, so
// higher ground also reads as lighter without colour. Lambda stays within 0.15..0.85, which keeps
// both ends away from black and white.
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

namespace picture_parts {

Heights ScanHeights(const AppState &state) {
  const int32_t rows = state.nlat, columns = state.nlon;
  const float *store = state.GridValues.data();
  const auto column = [&](int32_t j) { return store + GridStore::Offset(j + 1, 1); }; // j from 0, west
  Heights heights;
  float &low = heights.low, &high = heights.high;
  bool &any = heights.any;
  int64_t &outsideNodes = heights.outsideNodes;
  for (int32_t j = 0; j < columns; ++j) {
    const float *values = column(j);
    for (int32_t i = 0; i < rows; ++i) {
      const float v = values[i];
      if (v <= kPictureOutsideHeight) {
        ++outsideNodes;
      } else if (!any) {
        // The first height seeds both ends; starting from the default 0 would stretch a grid of
        // 200..900 down to 0.
        low = high = v;
        any = true;
      } else {
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
  }

  return heights;
}

std::vector<uint32_t> MapColours() {
  // One entry more than steps, so that fraction 1 has its own entry, 1024.
  std::vector<uint32_t> colours(kMapSteps + 1);
  for (int k = 0; k <= kMapSteps; ++k)
    colours[static_cast<std::size_t>(k)] = Pixel(PictureColour(static_cast<double>(k) / kMapSteps));
  return colours;
}

void DrawNodes(cairo_surface_t *surface, const PictureLayout &layout, const AppState &state,
               const Heights &heights, const std::vector<uint32_t> &colours) {
  const int32_t rows = state.nlat, columns = state.nlon;
  const float *store = state.GridValues.data();
  const auto column = [&](int32_t j) { return store + GridStore::Offset(j + 1, 1); }; // j from 0, west
  const uint32_t grey = Pixel(kPictureOutsideGrey);
  const auto colourOf = [&](double v) { return ColourOf(v, heights, colours); };
  {
    unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int height = layout.gridHeight, width = layout.gridWidth;
    std::vector<int32_t> firstRow(static_cast<std::size_t>(height)), lastRow(firstRow.size());
    // Row ranges are the same for every pixel column, so they are worked out once.
    for (int y = 0; y < height; ++y) // node rows from the north
      std::tie(firstRow[static_cast<std::size_t>(y)], lastRow[static_cast<std::size_t>(y)]) =
          NodesOfPixel(y, layout.pixelsPerRow, rows);
    std::vector<float> lowest(firstRow.size()), highest(firstRow.size());
    std::vector<double> sum(firstRow.size());
    std::vector<int32_t> count(firstRow.size());
    std::vector<char> outside(firstRow.size());
    for (int x = 0; x < width; ++x) {
      // lowest and highest need no reset: a count of 0 makes the first height overwrite them.
      std::fill(count.begin(), count.end(), 0);
      std::fill(outside.begin(), outside.end(), 0);
      std::fill(sum.begin(), sum.end(), 0.0);
      const auto [firstColumn, lastColumn] = NodesOfPixel(x, layout.pixelsPerColumn, columns);
      // Each node column is gathered for all pixel rows before the next one, since a column's
      // values lie together in the store.
      for (int32_t j = firstColumn; j < lastColumn; ++j) {
        const float *values = column(j);
        for (std::size_t y = 0; y < firstRow.size(); ++y) {
          float lo = lowest[y], hi = highest[y];
          double s = sum[y];
          int32_t n = count[y];
          bool out = outside[y] != 0;
          for (int32_t o = firstRow[y]; o < lastRow[y]; ++o) {
            // The store runs from south to north but o counts from the north: with 5 rows, o = 0
            // reads values[4].
            const float v = values[rows - 1 - o];
            if (v <= kPictureOutsideHeight) {
              // One such node turns the whole pixel grey, and skipping it keeps its value out of
              // the sum and the extremes.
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
          // The height farther from the mean wins, so a lone peak or pit survives the shrinking.
          // Heights 0, 1 and 8 have mean 3, and 8 is 5 away against 3 for the lowest, so 8 is
          // drawn; a tie goes to the highest.
          const double mean = sum[y] / count[y];
          pixel = colourOf(highest[y] - mean >= mean - lowest[y] ? highest[y] : lowest[y]);
        }
        const int py = layout.gridTop + static_cast<int>(y);
        // The stride is in bytes, so the row is found before the cast to 32-bit pixels.
        reinterpret_cast<uint32_t *>(data + static_cast<std::ptrdiff_t>(py) * stride)[px] = pixel;
      }
    }
    // Tells cairo that the pixels changed outside its own drawing, which the later lines and texts
    // build on.
    cairo_surface_mark_dirty(surface);
  }
}

void FillColourBar(cairo_surface_t *surface, const PictureLayout &layout, const Heights &heights,
                   const std::vector<uint32_t> &colours) {
  const uint32_t grey = Pixel(kPictureOutsideGrey);
  const int left = layout.barLeft, top = layout.barTop, h = layout.barHeight;
  unsigned char *data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Completes pending cairo drawing, which could otherwise land after these direct writes.
  cairo_surface_flush(surface);
  for (int y = 0; y < h; ++y) {
    // Sampled at pixel centres: with h = 200 the top row takes entry 1021 and the bottom one entry
    // 3.
    const uint32_t pixel =
        heights.any ? colours[static_cast<std::size_t>(std::lround((1 - (y + 0.5) / h) * kMapSteps))] : grey;
    uint32_t *row = reinterpret_cast<uint32_t *>(data + static_cast<std::ptrdiff_t>(top + y) * stride);
    std::fill(row + left, row + left + kBarWidth, pixel);
  }
  cairo_surface_mark_dirty(surface);
}

} // namespace picture_parts
