// SPDX-License-Identifier: MIT
#include "grid/gridfile.h"

#include "base/texts.h"
#include "textio/numbers.h"
#include "textio/textchannel.h"

#include <bit>
#include <cmath>
#include <vector>
#include <xmmintrin.h>

namespace {

// The rows of the grid body read before they go into the store.
constexpr std::size_t kTileRows = 16;

// Stores the rows tile[0 .. rows) of a tile (each of the given count of columns) and the first partial
// nodes of the row after them into the store, the first row as row top, the others below it.
void StoreTile(GridStore &store, const float *tile, std::size_t columns, int32_t top, std::size_t rows,
               std::size_t partial) {
  float *const nodes = store.data();
  std::size_t first = 0;
  if (rows == kTileRows && partial == 0) {
    // Four columns at a time: four rows of them read as four vectors, turned into four vectors of one
    // column each (the lowest row last, as the store keeps a column from south to north), stored whole.
    for (; first + 4 <= columns; first += 4) {
      float *const column = nodes + GridStore::Offset(static_cast<int32_t>(first) + 1, top);
      for (std::size_t r = 0; r < kTileRows; r += 4) {
        __m128 a = _mm_loadu_ps(tile + (r + 3) * columns + first);
        __m128 b = _mm_loadu_ps(tile + (r + 2) * columns + first);
        __m128 c = _mm_loadu_ps(tile + (r + 1) * columns + first);
        __m128 d = _mm_loadu_ps(tile + r * columns + first);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_storeu_ps(column - r - 3, a);
        _mm_storeu_ps(column + GridStore::kCapacity - r - 3, b);
        _mm_storeu_ps(column + 2 * GridStore::kCapacity - r - 3, c);
        _mm_storeu_ps(column + 3 * GridStore::kCapacity - r - 3, d);
      }
    }
  }
  for (std::size_t j = first; j < columns; ++j) {
    float *const column = nodes + GridStore::Offset(static_cast<int32_t>(j) + 1, top);
    const std::size_t count = rows + (j < partial ? 1 : 0);
    for (std::size_t r = 0; r < count; ++r)
      *(column - r) = tile[r * columns + j];
  }
}

// Smallest spacing that is still accepted is anything above this, compared in extended precision.
constexpr Extended kMinimumSpacing = 1e-7L;

// Rows or columns between two bounds (GridCount); false when they do not fit the store (this also covers
// counts that would overflow a 32-bit integer).
bool CountNodes(double low, double high, double step, int32_t &count) {
  const Extended rounded = GridCount(low, high, step);
  if (!(rounded >= 1 && rounded <= GridStore::kCapacity))
    return false;
  count = static_cast<int32_t>(rounded);
  return true;
}

bool CountGrid(const GridAreaRecord &area, int32_t &nlat, int32_t &nlon) {
  return CountNodes(area.lat1, area.lat2, area.dlat, nlat) &&
         CountNodes(area.lon1, area.lon2, area.dlon, nlon);
}

// The six header numbers in file order, then the rest of the sixth number's line. A number too large for
// a 64-bit float raises the overflow failure at its conversion and leaves its member as it was.
void ReadHeader(TextChannel &file, GridAreaRecord &area) {
  area.lat1 = ToDouble(ReadNumber(file));
  area.lat2 = ToDouble(ReadNumber(file));
  area.lon1 = ToDouble(ReadNumber(file));
  area.lon2 = ToDouble(ReadNumber(file));
  area.dlat = ToDouble(ReadNumber(file));
  area.dlon = ToDouble(ReadNumber(file));
  SkipLine(file);
}

// Whether two headers hold the same six values, bit for bit.
bool SameHeader(const GridAreaRecord &a, const GridAreaRecord &b) {
  const auto same = [](double x, double y) {
    return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
  };
  return same(a.lat1, b.lat1) && same(a.lat2, b.lat2) && same(a.lon1, b.lon1) && same(a.lon2, b.lon2) &&
         same(a.dlat, b.dlat) && same(a.dlon, b.dlon);
}

// Closes a point or result file that an abandoned command left open.
void CloseLeftOpen(bool fileOpenFlag, TextChannel &channel) {
  if (fileOpenFlag && channel.IsOpen()) {
    CloseChannel(channel);
    CheckIO();
  }
}

} // namespace

Extended GridCount(double low, double high, double step) {
  const Extended exact = (static_cast<Extended>(high) - static_cast<Extended>(low)) / step + 1;
  return std::nearbyint(exact); // the rounding mode is to nearest, ties to even
}

bool GridHeaderValid(const GridAreaRecord &area) {
  if (!(area.lat1 > -90 && area.lat1 < area.lat2 && area.lat2 < 90))
    return false;
  if (!(area.lon1 > -180 && area.lon1 < area.lon2 && area.lon2 < 360))
    return false;
  if (!(static_cast<Extended>(area.dlat) > kMinimumSpacing &&
        static_cast<Extended>(area.dlon) > kMinimumSpacing))
    return false;
  int32_t nlat, nlon;
  return CountGrid(area, nlat, nlon);
}

void Button1Click(AppState &state, Window &window) {
  CloseLeftOpen(state.PointFileOpen, state.pointFile);
  CloseLeftOpen(state.OutputFileOpen, state.resultFile);

  const std::optional<std::u16string> chosen = window.RunDialog(DialogId::OpenDialog1, kDialogFileName);
  if (!chosen)
    return;

  window.SetText(LabelId::Label8, kInvalidGridText);
  state.GridValid = false;
  state.gridFileName = *chosen;
  window.SetText(LabelId::Label7, state.gridFileName);

  // First pass: the header alone.
  OpenForReading(state.gridFile, state.gridFileName);
  CheckIO();
  ReadHeader(state.gridFile, state.GridArea);
  CheckIO();
  CloseChannel(state.gridFile);
  CheckIO();

  const GridAreaRecord &area = state.GridArea;
  if (!GridHeaderValid(area)) {
    window.SetText(LabelId::Label8, kInvalidGridText);
    for (LabelId label : {LabelId::Label1, LabelId::Label2, LabelId::Label3, LabelId::Label4, LabelId::Label5,
                          LabelId::Label6})
      window.SetText(label, kUnknownBoundText);
    return;
  }

  const auto [boundWidth, boundDecimals] = kBoundFormat;
  const auto [spacingWidth, spacingDecimals] = kSpacingFormat;
  window.SetText(LabelId::Label2, FormatFixed(area.lat1, boundWidth, boundDecimals));
  window.SetText(LabelId::Label1, FormatFixed(area.lat2, boundWidth, boundDecimals));
  window.SetText(LabelId::Label3, FormatFixed(area.lon1, boundWidth, boundDecimals));
  window.SetText(LabelId::Label4, FormatFixed(area.lon2, boundWidth, boundDecimals));
  window.SetText(LabelId::Label5, FormatFixed(area.dlat, spacingWidth, spacingDecimals));
  window.SetText(LabelId::Label6, FormatFixed(area.dlon, spacingWidth, spacingDecimals));
  window.SetText(LabelId::Label8, u"");
  window.SetText(LabelId::Label17, u"");
  LoadGridValues(state);
  // The load refuses a file whose header changed after it was tested; the grid stays unusable.
  if (!state.GridValid)
    window.SetText(LabelId::Label8, kInvalidGridText);
}

void LoadGridValues(AppState &state) {
  int32_t nlat, nlon;
  if (!CountGrid(state.GridArea, nlat, nlon))
    return; // only an accepted header reaches here; this keeps the store's bounds whatever the caller does
  state.nlat = nlat;
  state.nlon = nlon;

  // Second pass: the header again, then the nodes, north row first, west to east. The header must be the
  // one that was tested: if the file changed since, its counts and bounds no longer belong together, so the
  // load stops before the body and leaves GridValid clear (the re-read values stay in GridArea).
  const GridAreaRecord tested = state.GridArea;
  TextChannel &file = state.gridFile;
  OpenForReading(file, state.gridFileName);
  CheckIO();
  ReadHeader(file, state.GridArea);
  CheckIO();
  if (!SameHeader(state.GridArea, tested)) {
    CloseChannel(file);
    CheckIO();
    return;
  }

  // Each row at once: the numbers go west to east into their columns, each stored and then checked (the
  // row read stops right after a number that leaves a code pending), so a malformed one is stored (its
  // partial value) and ends the load. The store keeps a column's nodes together, so the rows are read
  // into a tile of kTileRows rows first and go into the store a column at a time; one node at a time,
  // every node would land in a cache line of its own. Whatever ends the load, the nodes read so far are
  // in the store before it ends.
  const auto columns = static_cast<std::size_t>(nlon);
  std::vector<float> tile(kTileRows * columns);
  int32_t top = nlat;      // the row of the tile's first row
  std::size_t rows = 0;    // the whole rows in the tile
  std::size_t partial = 0; // the nodes of the row being read
  const auto flush = [&] {
    StoreTile(state.GridValues, tile.data(), columns, top, rows, partial);
    top -= static_cast<int32_t>(rows);
    rows = 0;
    partial = 0;
  };
  for (int32_t i = nlat; i >= 1; --i) {
    try {
      ReadSingles(file, tile.data() + rows * columns, columns, 1, &partial);
    } catch (...) {
      flush();
      throw;
    }
    if (PendingIoError() != IoCode::kNone) { // the row stopped after a malformed number: the load ends
      flush();
      CheckIO();
    }
    ++rows;
    partial = 0;
    if (rows == kTileRows || i == 1)
      flush();
  }

  CloseChannel(file);
  CheckIO();
  state.GridValid = true;
}
