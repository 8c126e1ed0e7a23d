// SPDX-License-Identifier: MIT
// The grid file and the Select grid command.
//
// A grid file holds six header numbers (lat1, lat2, lon1, lon2, dlat, dlon, decimal degrees; the rest of
// the sixth number's line is ignored), then nlat x nlon node heights, north row first, west to east within a
// row, separated by any blanks. Missing nodes read as 0.
#pragma once

#include "base/window.h"
#include "state/appstate.h"
#include "textio/extended.h"

#include <span>
#include <string_view>

// Select grid: closes a point or result file left open by an abandoned command, asks for a grid file
// (OpenDialog1), reads and tests its header, shows area and spacing in Label1..Label6, the path in Label7,
// the grid status in Label8, and loads the grid. Raises IoFailure at a failed I/O check, and "Floating point
// overflow" for a header number beyond the 64-bit range or a node height beyond the 32-bit range (the
// member or node keeps its old value).
void Button1Click(AppState &state, Window &window);
// What Button1Click does with path chosen in its dialog: the same texts, state and failures.
void SelectGrid(AppState &state, Window &window, std::u16string_view path);

// Computes nlat and nlon from GridArea, reads the whole grid file into GridValues and sets GridValid.
// Called by Button1Click once the header was accepted. When the header read again differs from the tested
// one (the file changed in between), it returns with GridValid clear before reading any node. Raises as
// Button1Click does.
void LoadGridValues(AppState &state);

// The six header numbers in file order, then the rest of the sixth number's line. A number too large for
// a 64-bit float raises the overflow failure at its conversion and leaves its member as it was.
void ReadGridHeader(TextChannel &file, GridAreaRecord &area);

// Closes a point or result file (its open flag set) that an abandoned command left open.
void CloseLeftOpen(bool fileOpenFlag, TextChannel &channel);

// A grid's area and spacing in Label1..Label6 as Select grid shows them, Label8 (the grid status) and
// Label17 (the batch status) emptied: what Select grid and Select model show of a grid they accepted.
void ShowGridArea(Window &window, const GridAreaRecord &area);

// Where a grid file's nodes may lie: latitudes between the poles, longitudes above -180 and below 360
// (both bounds excluded), spacings above 1e-7 degrees (compared in extended precision); at most
// GridStore::kCapacity rows and columns.
inline constexpr double kGridSouthLimit = -90, kGridNorthLimit = 90;
inline constexpr double kGridWestLimit = -180, kGridEastLimit = 360;
inline constexpr Extended kGridMinimumSpacing = Extended(1) / 10000000; // the extended value nearest 1e-7

// The header rules, one list in the order Select grid tests them, each with its reason. A header is valid
// when it breaks none; the first one it breaks is the reason it is refused.
struct HeaderRule {
  bool (*holds)(const GridAreaRecord &area);
  std::string_view reason;       // "lat1 must be above -90"
  double GridAreaRecord::*value; // the header number the rule is about on its own, or null (an order, counts)
};
extern const std::span<const HeaderRule> kHeaderRules;

// The first rule area breaks, or null when it breaks none.
const HeaderRule *FirstBrokenHeaderRule(const GridAreaRecord &area);

// Header validity: -90 < lat1 < lat2 < 90, -180 < lon1 < lon2 < 360, dlat and dlon above 1e-7, tested in
// this order, and counts of at most 3000 rows and 3000 columns (kHeaderRules).
bool GridHeaderValid(const GridAreaRecord &area);

// Rows or columns between two bounds as the load counts them: (high - low) / step + 1 in extended
// precision, rounded to the nearest integer, ties to even; not limited to the store's 3000.
Extended GridCount(double low, double high, double step);
