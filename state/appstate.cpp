// SPDX-License-Identifier: MIT
#include "state/appstate.h"

// Allocates the shared working record, and returns its position entries and validity flags to
// their starting values in place.
std::unique_ptr<AppState> CreateAppState() {
  return std::make_unique<AppState>();
}

void initbool(AppState &state) {
  state.latDeg = 0;
  state.latMin = 0;
  state.latSec = 0;
  state.lonDeg = 0;
  state.lonMin = 0;
  state.lonSec = 0;
  // Only the flag drops; nlat, nlon and the stored heights keep their old values.
  state.GridValid = false;
  state.LatitudeValid = false;
  state.LongitudeValid = false;
  state.PointsValid = true;
  state.PointFileOpen = false;
  state.OutputFileOpen = false;
}
