// SPDX-License-Identifier: MIT
#include "grid/gridfile.h"

#include "base/texts.h"
#include "textio/numbers.h"
#include "textio/textchannel.h"

#include <bit>
#include <cmath>

namespace {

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

// Whether two headers hold the same six values, bit for bit.
bool SameHeader(const GridAreaRecord &a, const GridAreaRecord &b) {
  const auto same = [](double x, double y) {
    return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
  };
  return same(a.lat1, b.lat1) && same(a.lat2, b.lat2) && same(a.lon1, b.lon1) && same(a.lon2, b.lon2) &&
         same(a.dlat, b.dlat) && same(a.dlon, b.dlon);
}

} // namespace

Extended GridCount(double low, double high, double step) {
  const Extended exact = (static_cast<Extended>(high) - static_cast<Extended>(low)) / step + 1;
  return NearestInteger(exact);
}

namespace {

constexpr HeaderRule kRules[] = {
    {[](const GridAreaRecord &a) { return a.lat1 > kGridSouthLimit; }, "lat1 must be above -90",
     &GridAreaRecord::lat1},
    {[](const GridAreaRecord &a) { return a.lat1 < a.lat2; }, "lat1 must be below lat2", nullptr},
    {[](const GridAreaRecord &a) { return a.lat2 < kGridNorthLimit; }, "lat2 must be below 90",
     &GridAreaRecord::lat2},
    {[](const GridAreaRecord &a) { return a.lon1 > kGridWestLimit; }, "lon1 must be above -180",
     &GridAreaRecord::lon1},
    {[](const GridAreaRecord &a) { return a.lon1 < a.lon2; }, "lon1 must be below lon2", nullptr},
    {[](const GridAreaRecord &a) { return a.lon2 < kGridEastLimit; }, "lon2 must be below 360",
     &GridAreaRecord::lon2},
    {[](const GridAreaRecord &a) { return static_cast<Extended>(a.dlat) > kGridMinimumSpacing; },
     "dlat must be above 1e-7", &GridAreaRecord::dlat},
    {[](const GridAreaRecord &a) { return static_cast<Extended>(a.dlon) > kGridMinimumSpacing; },
     "dlon must be above 1e-7", &GridAreaRecord::dlon},
    {[](const GridAreaRecord &a) {
       int32_t nlat, nlon;
       return CountGrid(a, nlat, nlon);
     },
     "more than 3000 rows or columns", nullptr},
};

} // namespace

const std::span<const HeaderRule> kHeaderRules(kRules);

const HeaderRule *FirstBrokenHeaderRule(const GridAreaRecord &area) {
  for (const HeaderRule &rule : kRules)
    if (!rule.holds(area))
      return &rule;
  return nullptr;
}

// The six header numbers in file order, then the rest of the sixth number's line. A number too large for
// a 64-bit float raises the overflow failure at its conversion and leaves its member as it was.
void ReadGridHeader(TextChannel &file, GridAreaRecord &area) {
  area.lat1 = ToDouble(ReadNumber(file));
  area.lat2 = ToDouble(ReadNumber(file));
  area.lon1 = ToDouble(ReadNumber(file));
  area.lon2 = ToDouble(ReadNumber(file));
  area.dlat = ToDouble(ReadNumber(file));
  area.dlon = ToDouble(ReadNumber(file));
  SkipLine(file);
}

// Closes a point or result file that an abandoned command left open.
void CloseLeftOpen(bool fileOpenFlag, TextChannel &channel) {
  if (fileOpenFlag && channel.IsOpen()) {
    CloseChannel(channel);
    CheckIO();
  }
}

void ShowGridArea(Window &window, const GridAreaRecord &area) {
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
}

bool GridHeaderValid(const GridAreaRecord &area) {
  return FirstBrokenHeaderRule(area) == nullptr;
}

void Button1Click(AppState &state, Window &window) {
  CloseLeftOpen(state.PointFileOpen, state.pointFile);
  CloseLeftOpen(state.OutputFileOpen, state.resultFile);

  if (const std::optional<std::u16string> chosen = window.RunDialog(DialogId::OpenDialog1, kDialogFileName))
    SelectGrid(state, window, *chosen);
}

void SelectGrid(AppState &state, Window &window, std::u16string_view path) {
  CloseLeftOpen(state.PointFileOpen, state.pointFile);
  CloseLeftOpen(state.OutputFileOpen, state.resultFile);

  window.SetText(LabelId::Label8, kInvalidGridText);
  state.GridValid = false;
  state.model.reset(); // a grid file replaces a model the console program selected
  state.gridFileName = path;
  window.SetText(LabelId::Label7, state.gridFileName);

  // First pass: the header alone.
  OpenForReading(state.gridFile, state.gridFileName);
  CheckIO();
  ReadGridHeader(state.gridFile, state.GridArea);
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

  ShowGridArea(window, area);
  LoadGridValues(state);
  // The load refuses a file whose header changed after it was tested; the grid stays unusable.
  if (!state.GridValid)
    window.SetText(LabelId::Label8, kInvalidGridText);
}

void LoadGridValues(AppState &state) {
  state.gridNodesMissing = 0;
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
  ReadGridHeader(file, state.GridArea);
  CheckIO();
  if (!SameHeader(state.GridArea, tested)) {
    CloseChannel(file);
    CheckIO();
    return;
  }

  // Each row at once: the numbers go west to east into their columns, each stored and then checked (the
  // row read stops right after a number that leaves a code pending), so a malformed one is stored (its
  // partial value) and ends the load.
  float *const nodes = state.GridValues.data();
  for (int32_t i = nlat; i >= 1; --i) {
    ReadSingles(file, nodes + GridStore::Offset(1, i), static_cast<std::size_t>(nlon), GridStore::kCapacity);
    CheckIO();
  }
  state.gridNodesMissing = SinglesReadAtEnd(file);

  CloseChannel(file);
  CheckIO();
  state.GridValid = true;
}
