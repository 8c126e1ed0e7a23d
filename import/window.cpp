// SPDX-License-Identifier: MIT
#include "import/window.h"

#include "base/failure.h"
#include "grid/gridfile.h"
#include "import/numbertext.h"
#include "state/appstate.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/numbers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The window's arithmetic is the extended format's (textio/extended.h), the same bits on every processor;
// its constants are exact quotients.

// A box edge within this many spacings of a node counts as on the node.
constexpr Extended kOnNode = Extended(1) / 1000000;

// The suggested edges' slack, in spacings.
constexpr Extended kTenMillionth = Extended(1) / 10000000;

// Node indexes are kept within +-2^53, so that any difference of two fits in 64 bits and every cast is
// defined, whatever the source's origin and the box.
constexpr int64_t kIndexLimit = int64_t{1} << 53;

int64_t ClampedIndex(Extended index) {
  if (!(index > -kIndexLimit)) // NaN too
    return -kIndexLimit;
  if (index > kIndexLimit)
    return kIndexLimit;
  return TruncateToInt64(index);
}
// The smallest integer not below x.
Extended Ceiling(Extended x) {
  return -Floor(-x);
}
int64_t CeilIndex(Extended position) {
  return ClampedIndex(Ceiling(position - kOnNode));
}
int64_t FloorIndex(Extended position) {
  return ClampedIndex(Floor(position + kOnNode));
}

// The first index in from..to + 1 for which below(index) is false; below must be true up to some index
// and false after it. A binary search: the work does not grow with the width of the range.
template <class Below> int64_t FirstNotBelow(int64_t from, int64_t to, Below below) {
  int64_t low = from, high = to + 1;
  while (low < high) {
    const int64_t mid = low + (high - low) / 2;
    if (below(mid))
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

std::string Plural(int64_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A box edge moved by a turn, without the rounding noise of the sum (-1.1000000000000227 for 358.9 - 360).
double Turned(double degrees, double turn) {
  return SnapDegrees(Extended(degrees) + turn);
}

// A box edge for a suggested box: the fewest decimals that keep the node inside the box and no other node
// (a low edge at or below the node, a high edge at or above it, both less than half a spacing away).
std::string EdgeText(double node, double spacing, bool low) {
  const Extended slack = spacing * kTenMillionth; // well inside the box's own on-node tolerance
  Extended scale = 1;                             // 10^decimals, exact in the extended format up to 10^27
  for (int decimals = 0; decimals <= 17; ++decimals, scale *= 10) {
    const Extended scaled = Extended(node) * scale;
    const double nearest = NarrowToDouble(NearestInteger(scaled) / scale);
    if (Abs(Extended(nearest) - node) <= slack)
      return DegreesText(nearest); // the node itself, in these digits
    const double edge = NarrowToDouble((low ? Floor(scaled) : Ceiling(scaled)) / scale);
    if ((low ? edge <= node : edge >= node) && Abs(Extended(edge) - node) < Extended(spacing) / 2)
      return DegreesText(edge);
  }
  return DegreesText(node);
}

std::string BoxText(double south, double north, double west, double east) {
  return "--bbox " + DegreesText(south) + " " + DegreesText(north) + " " + DegreesText(west) + " " +
         DegreesText(east);
}

// A degree text as --bbox reads it: the grid file's number syntax, rounded to a 64-bit float.
double TypedDegrees(const std::string &text) {
  const ParsedNumber parsed = ParseNumber(DecodeText(text));
  try {
    return parsed.errorPos == 0 ? ToDouble(parsed.value) : std::nan("");
  } catch (const Failure &) {
    return std::nan("");
  }
}

GridWindow Plan(const NodeLayout &layout, const std::optional<Box> &box, bool suggest);

// Whether --bbox with these edges is taken and gives a window of the source: a box is suggested only when
// the importer then takes it.
bool Takes(const NodeLayout &layout, const Box &box) {
  if (!BoxInRange(box))
    return false;
  try {
    Plan(layout, box, false);
    return true;
  } catch (const Failure &) {
    return false;
  }
}

// The --bbox text of a box, when the importer takes that box.
std::optional<std::string> Suggested(const NodeLayout &layout, double south, double north, double west,
                                     double east) {
  const std::string text = BoxText(south, north, west, east);
  if (!Takes(layout, Box{south, north, west, east}))
    return std::nullopt;
  return text;
}

} // namespace

bool BoxInRange(const Box &box) {
  const auto latitude = [](double v) { return v >= -90 && v <= 90; }; // false for NaN
  const auto longitude = [](double v) { return v >= -360 && v <= 720; };
  return latitude(box.south) && latitude(box.north) && longitude(box.west) && longitude(box.east) &&
         box.south <= box.north && box.west <= box.east;
}

bool IsGlobal(const NodeLayout &layout) {
  const Extended round = Extended(layout.columns) * layout.dlon;
  return Abs(round - 360) < layout.dlon * kOnNode;
}

double ColumnLon(const NodeLayout &layout, int64_t c) {
  return SnapDegrees(Extended(layout.westLon) + Extended(c) * layout.dlon);
}

double RowLat(const NodeLayout &layout, int64_t r) {
  return SnapDegrees(Extended(layout.southLat) + Extended(r) * layout.dlat);
}

std::string DegreesText(double degrees) {
  return HeaderText(degrees);
}

GridWindow PlanWindow(const NodeLayout &layout, const std::optional<Box> &box) {
  return Plan(layout, box, true);
}

namespace {

// PlanWindow; with suggest false, the notes and messages leave out the boxes they would suggest (a box
// about to be suggested is planned that way, so that checking it suggests nothing in turn).
// The source's rows r1..r2 and columns c1..c2 (from 0) a window keeps, the turn added to the columns'
// longitudes, and whether the box reached beyond the source.
struct Span {
  int64_t r1 = 0, r2 = -1, c1 = 0, c2 = -1;
  Extended shift = 0;
  bool beyond = false;
};

// The longitude of column c of a span with this shift.
double LonOf(const NodeLayout &layout, int64_t c, Extended shift) {
  return SnapDegrees(Extended(layout.westLon) + Extended(c) * layout.dlon + shift);
}

// The nodes inside the box and the source. Rows: those within the box. Columns: a global source has a node
// at every multiple of the spacing; any other is matched against the box as given and shifted by 360
// degrees either way, whichever keeps most nodes.
Span NodesInBox(const NodeLayout &layout, const Box &want, bool global) {
  Span span;
  span.r1 = CeilIndex((Extended(want.south) - layout.southLat) / layout.dlat);
  span.r2 = FloorIndex((Extended(want.north) - layout.southLat) / layout.dlat);
  span.beyond = span.r1 < 0 || span.r2 > layout.rows - 1;
  span.r1 = std::max<int64_t>(span.r1, 0);
  span.r2 = std::min<int64_t>(span.r2, layout.rows - 1);
  if (global) {
    span.c1 = CeilIndex((Extended(want.west) - layout.westLon) / layout.dlon);
    span.c2 = FloorIndex((Extended(want.east) - layout.westLon) / layout.dlon);
    return span;
  }
  int64_t best = -1;
  for (const int turn : {0, 360, -360}) {
    const Extended t = turn;
    const int64_t a = CeilIndex((Extended(want.west) + t - layout.westLon) / layout.dlon);
    const int64_t b = FloorIndex((Extended(want.east) + t - layout.westLon) / layout.dlon);
    const int64_t kept = std::min<int64_t>(b, layout.columns - 1) - std::max<int64_t>(a, 0) + 1;
    if (kept > best) {
      best = kept;
      span.c1 = a;
      span.c2 = b;
      span.shift = -t;
    }
  }
  span.beyond = span.beyond || span.c1 < 0 || span.c2 > layout.columns - 1;
  span.c1 = std::max<int64_t>(span.c1, 0);
  span.c2 = std::min<int64_t>(span.c2, layout.columns - 1);
  return span;
}

// The rows a grid file's header allows (no node on a pole): narrows span, notes what was left out, and
// returns the rows cut at the south and at the north.
std::pair<int64_t, int64_t> CutPoles(const NodeLayout &layout, Span &span, std::vector<std::string> &notes) {
  const int64_t r1Before = span.r1, r2Before = span.r2;
  span.r1 = FirstNotBelow(span.r1, span.r2, [&](int64_t r) { return RowLat(layout, r) <= kGridSouthLimit; });
  span.r2 =
      FirstNotBelow(span.r1, span.r2, [&](int64_t r) { return RowLat(layout, r) < kGridNorthLimit; }) - 1;
  const int64_t cutSouth = span.r1 - r1Before, cutNorth = r2Before - span.r2;
  if (cutSouth > 0)
    notes.push_back("left out " + Plural(cutSouth, "row", "rows") +
                    " at or south of -90 (a grid file holds no node on a pole)");
  if (cutNorth > 0)
    notes.push_back("left out " + Plural(cutNorth, "row", "rows") +
                    " at or north of 90 (a grid file holds no node on a pole)");
  return {cutSouth, cutNorth};
}

// The columns a grid file's header allows (longitudes above -180 and below 360): narrows span and notes
// what was left out, where the same nodes are written instead, or (suggest) which box would keep them.
void CutLongitudes(const NodeLayout &layout, const Box &want, bool global, bool suggest, Span &span,
                   std::vector<std::string> &notes) {
  const auto lonOf = [&](int64_t c) { return LonOf(layout, c, span.shift); };
  const int64_t c1Before = span.c1, c2Before = span.c2;
  span.c1 = FirstNotBelow(span.c1, span.c2, [&](int64_t c) { return lonOf(c) <= kGridWestLimit; });
  span.c2 = FirstNotBelow(span.c1, span.c2, [&](int64_t c) { return lonOf(c) < kGridEastLimit; }) - 1;
  // Columns cut at the seam of a global source may still be in the window one turn later or earlier.
  const auto keptElsewhere = [&](int64_t from, int64_t to, int64_t turn) {
    return global && from + turn >= span.c1 && to + turn <= span.c2;
  };
  if (span.c1 > c1Before) {
    std::string note = "left out " + Plural(span.c1 - c1Before, "column", "columns") +
                       " at or west of -180 (a grid file's longitudes lie above -180)";
    if (keptElsewhere(c1Before, span.c1 - 1, layout.columns))
      note += "; the same nodes are written at " + DegreesText(lonOf(c1Before + layout.columns));
    else if (want.east + 360 < kGridEastLimit && suggest)
      if (const auto other =
              Suggested(layout, want.south, want.north, Turned(want.west, 360), Turned(want.east, 360)))
        note += "; " + *other + " would keep them";
    notes.push_back(note);
  }
  if (span.c2 < c2Before) {
    std::string note = "left out " + Plural(c2Before - span.c2, "column", "columns") +
                       " at or east of 360 (a grid file's longitudes lie below 360)";
    if (keptElsewhere(span.c2 + 1, c2Before, -layout.columns))
      note += "; the same nodes are written at " + DegreesText(lonOf(span.c2 + 1 - layout.columns));
    else if (want.west - 360 > kGridWestLimit && suggest)
      if (const auto other =
              Suggested(layout, want.south, want.north, Turned(want.west, -360), Turned(want.east, -360)))
        note += "; " + *other + " would keep them";
    notes.push_back(note);
  }
}

// Raises a Failure for a span of fewer than 2 or more than 3000 rows or columns; for too many, with a
// box of at most 3000 nodes each way (suggest: only one the importer then takes).
void RefuseSize(const NodeLayout &layout, const Span &span, bool suggest) {
  const int64_t rows = span.r2 - span.r1 + 1, columns = span.c2 - span.c1 + 1;
  if (rows < 2 || columns < 2)
    throw Failure("the window has " + Plural(rows, "row", "rows") + " and " +
                  Plural(columns, "column", "columns") + "; a grid file needs at least 2 of each");
  if (rows <= GridStore::kCapacity && columns <= GridStore::kCapacity)
    return;
  const int64_t n = GridStore::kCapacity - 1;
  std::string message = "the window has " + std::to_string(rows) + " rows and " + std::to_string(columns) +
                        " columns, more than the 3000 a grid file may hold; a box of at most 3000 nodes "
                        "each way fits";
  if (suggest) {
    const std::string edges[4] = {
        EdgeText(RowLat(layout, span.r1), layout.dlat, true),
        EdgeText(RowLat(layout, std::min(span.r2, span.r1 + n)), layout.dlat, false),
        EdgeText(LonOf(layout, span.c1, span.shift), layout.dlon, true),
        EdgeText(LonOf(layout, std::min(span.c2, span.c1 + n), span.shift), layout.dlon, false)};
    if (Takes(layout, Box{TypedDegrees(edges[0]), TypedDegrees(edges[1]), TypedDegrees(edges[2]),
                          TypedDegrees(edges[3])}))
      message += ", for example --bbox " + edges[0] + " " + edges[1] + " " + edges[2] + " " + edges[3];
  }
  throw Failure(message);
}

// Where a whole-globe window leaves positions outside: beyond the rows next to a pole (cut: the rows cut
// at the south and the north), and in the one spacing between its east and west ends (a grid file cannot
// wrap round), with (suggest) the box that moves that gap.
void NoteOutsidePositions(const NodeLayout &layout, bool global, std::pair<int64_t, int64_t> cut,
                          bool suggest, GridWindow &window) {
  const auto [cutSouth, cutNorth] = cut;
  std::vector<std::string> &notes = window.notes;
  if (cutSouth > 0 && cutNorth > 0)
    notes.push_back("positions south of " + DegreesText(window.lat1) + " and north of " +
                    DegreesText(window.lat2) + " lie outside the written grid");
  else if (cutSouth > 0 || cutNorth > 0)
    notes.push_back(
        "positions " +
        (cutSouth > 0 ? "south of " + DegreesText(window.lat1) : "north of " + DegreesText(window.lat2)) +
        " lie outside the written grid");
  if (!global || window.columns != layout.columns)
    return;
  const double gapEnd = SnapDegrees(Extended(window.lon1) + 360);
  const bool eastern = window.lon1 >= 0; // the window lies in 0 .. 360
  std::string note = "a grid file cannot wrap round the globe: positions at lon " + DegreesText(window.lon2) +
                     " .. " + DegreesText(gapEnd);
  if (window.lon2 >= 180 || gapEnd <= 180)
    note += " (" + DegreesText(Turned(window.lon2, -360)) + " .. " + DegreesText(window.lon1) + ")";
  note += " lie outside the written grid";
  if (suggest)
    if (const auto other =
            Suggested(layout, window.lat1, window.lat2, eastern ? -180 : 0, eastern ? 180 : 360))
      note += "; " + *other + " (longitudes " + (eastern ? "-180 .. 180" : "0 .. 360") + ") moves this gap";
  notes.push_back(note);
}

GridWindow Plan(const NodeLayout &layout, const std::optional<Box> &box, bool suggest) {
  if (layout.rows < 1 || layout.columns < 1)
    throw Failure("the source has no nodes");
  if (!(static_cast<Extended>(layout.dlat) > kGridMinimumSpacing &&
        static_cast<Extended>(layout.dlon) > kGridMinimumSpacing))
    throw Failure("the spacing (" + DegreesText(layout.dlat) + " x " + DegreesText(layout.dlon) +
                  " degrees) is not above 1e-7 degrees, the finest a grid file can hold");
  const bool global = IsGlobal(layout);
  const double sourceSouth = RowLat(layout, 0), sourceNorth = RowLat(layout, layout.rows - 1);
  const double sourceWest = ColumnLon(layout, 0), sourceEast = ColumnLon(layout, layout.columns - 1);
  const std::string sourceExtent = "lat " + DegreesText(sourceSouth) + " .. " + DegreesText(sourceNorth) +
                                   ", lon " + DegreesText(sourceWest) + " .. " + DegreesText(sourceEast);

  // Without a box: every node, and round the globe once more to the seam column for a global source, so
  // that the file covers every longitude in its range.
  const Box want = box ? *box
                       : Box{sourceSouth, sourceNorth, sourceWest,
                             global ? ColumnLon(layout, layout.columns) : sourceEast};

  GridWindow window;
  Span span = NodesInBox(layout, want, global);
  if (span.r1 > span.r2 || span.c1 > span.c2)
    throw Failure("the box holds no node of the source (its nodes span " + sourceExtent + ")");
  if (box && span.beyond)
    window.notes.push_back("the box reaches beyond the source's nodes (" + sourceExtent +
                           "): only the nodes inside both are written");
  const std::pair<int64_t, int64_t> cut = CutPoles(layout, span, window.notes);
  CutLongitudes(layout, want, global, suggest, span, window.notes);
  if (span.r1 > span.r2 || span.c1 > span.c2)
    throw Failure("no node is left that a grid file can hold (" + window.notes.back() + ")");
  RefuseSize(layout, span, suggest);

  const int64_t rows = span.r2 - span.r1 + 1, columns = span.c2 - span.c1 + 1;
  window.firstRow = span.r1;
  window.lastRow = span.r2;
  window.firstColumn = span.c1;
  window.lastColumn = span.c2;
  window.lonShift = static_cast<double>(span.shift);
  window.rows = static_cast<int32_t>(rows);
  window.columns = static_cast<int32_t>(columns);
  window.lat1 = RowLat(layout, span.r1);
  window.lat2 = RowLat(layout, span.r2);
  window.lon1 = LonOf(layout, span.c1, span.shift);
  window.lon2 = LonOf(layout, span.c2, span.shift);
  window.dlat = layout.dlat;
  window.dlon = layout.dlon;
  NoteOutsidePositions(layout, global, cut, suggest, window);

  // The header written must pass Select grid's rules (the cuts above keep to them) and give these counts.
  if (const HeaderRule *rule = FirstBrokenHeaderRule(
          {window.lat1, window.lat2, window.lon1, window.lon2, window.dlat, window.dlon}))
    throw Failure("the header would break a grid file rule: " + std::string(rule->reason));
  if (GridCount(window.lat1, window.lat2, window.dlat) != rows ||
      GridCount(window.lon1, window.lon2, window.dlon) != columns)
    throw Failure("the header's counts would not come out as " + std::to_string(rows) + " x " +
                  std::to_string(columns) + " nodes");
  return window;
}

} // namespace

int64_t SourceColumn(const NodeLayout &layout, const GridWindow &window, int64_t j) {
  const int64_t c = window.firstColumn + j;
  if (!IsGlobal(layout))
    return c;
  return ((c % layout.columns) + layout.columns) % layout.columns;
}
