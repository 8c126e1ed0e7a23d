// SPDX-License-Identifier: MIT
// AppState: the one record of working data, shared by every command for the whole run.
//
// It is allocated once at start-up with fixed sizes; nothing in it is allocated or freed while the program
// runs, except texts. Commands change it directly; initbool resets the parts that a new window resets.
#pragma once

#include "state/gridstore.h"
#include "state/pointlist.h"
#include "textio/textchannel.h"

#include <cstdint>
#include <memory>
#include <string>

class GridModel; // grid/model.h: a geoid model read from its own file (the console program's --model)

// Area and spacing from the grid file header, decimal degrees.
struct GridAreaRecord {
  double lat1 = 0; // south bound
  double lat2 = 0; // north bound
  double lon1 = 0; // west bound
  double lon2 = 0; // east bound
  double dlat = 0; // latitude spacing
  double dlon = 0; // longitude spacing
};

struct AppState {
  GridAreaRecord GridArea;
  int32_t nlat = 0;
  int32_t nlon = 0;
  GridStore GridValues;
  bool GridValid = false;
  // Nodes of the last grid load that the file did not hold (it ended early; they read as 0). The window
  // loads such a grid without a word; the console program reports it.
  int64_t gridNodesMissing = 0;
  // The model the grid comes from instead of the store, when the console program selected one; empty for
  // a grid file (Select grid empties it).
  std::shared_ptr<const GridModel> model;

  PointListRecord PointList;
  bool PointsValid = true; // the empty list counts as usable
  bool PointFileOpen = false;

  bool SomeOutside = false;
  bool NoneInside = false;
  bool OutputFileOpen = false;

  double latDeg = 0, latMin = 0, latSec = 0;
  double lonDeg = 0, lonMin = 0, lonSec = 0;
  double latitude = 0, longitude = 0;
  bool LatitudeValid = false;
  bool LongitudeValid = false;

  std::u16string gridFileName, pointFileName, outputFileName;

  TextChannel gridFile;
  TextChannel pointFile;
  TextChannel resultFile;
};

// Allocates the record with every member at its initial value.
std::unique_ptr<AppState> CreateAppState();

// The window's creation handler: position components to 0, GridValid, LatitudeValid and LongitudeValid
// clear, PointsValid set, PointFileOpen and OutputFileOpen clear. Touches nothing else.
void initbool(AppState &state);
