// SPDX-License-Identifier: MIT
// The height at a position of the loaded grid: the one way every command asks the grid for a height. The
// grid's bounds (64-bit in GridArea) and the position are rounded to single, then InterpolateGrid (or
// ExplainGrid, for the cell behind the value) does the rest. Judging the height (shown as outside, not
// written) is interpolate.h's ShownAsOutside and WrittenHeight. The console program's other methods (cubic,
// biquadratic: methods.h) take the position as given instead, through the same home.
#pragma once

#include "grid/interpolate.h"
#include "grid/methods.h"
#include "grid/model.h"
#include "state/appstate.h"
#include "textio/extended.h"

#include <cstdint>

// The loaded grid as the interpolation reads it. Taken from the state of a command that found GridValid
// set, and valid while that command runs (the store is the state's). Raises "Floating point overflow" only
// for a bound beyond the 32-bit range, which a loaded grid's header never holds.
struct LoadedGrid {
  const GridStore &values;
  int32_t nlat, nlon;
  float lat1, lat2, lon1, lon2; // south, north, west, east, rounded to single
  const GridAreaRecord &area;   // the bounds as read, for the methods that take 64-bit positions
  const GridModel *model;       // a selected model, which answers every question instead of the store

  explicit LoadedGrid(const AppState &state)
      : values(state.GridValues), nlat(state.nlat), nlon(state.nlon), lat1(ToSingle(state.GridArea.lat1)),
        lat2(ToSingle(state.GridArea.lat2)), lon1(ToSingle(state.GridArea.lon1)),
        lon2(ToSingle(state.GridArea.lon2)), area(state.GridArea), model(state.model.get()) {}

  // The height at (lat, lon), decimal degrees in single: InterpolateGrid's value and failures.
  float HeightAt(float lat, float lon) const {
    if (model)
      return model->HeightAt(lat, lon);
    return InterpolateGrid(values, nlat, nlon, lat1, lat2, lon1, lon2, lat, lon);
  }
  // The cell behind HeightAt(lat, lon): ExplainGrid's result, cell and failures.
  bool CellAt(float lat, float lon, GridCell &cell) const {
    if (model)
      return model->CellAt(lat, lon, cell);
    return ExplainGrid(values, nlat, nlon, lat1, lat2, lon1, lon2, lat, lon, cell);
  }
  // The height at (lat, lon), decimal degrees, by method: for bilinear HeightAt of the position rounded to
  // single, to the bit; otherwise InterpolateMethod's value for the position as given, and its failures.
  float HeightAt(Method method, double lat, double lon) const {
    if (method == Method::Bilinear)
      return HeightAt(ToSingle(lat), ToSingle(lon));
    if (model)
      return model->HeightAt(method, lat, lon);
    return InterpolateMethod(method, values, nlat, nlon, area, lat, lon);
  }
  // What HeightAt(method, lat, lon) was made from: ExplainMethod's result and explanation.
  bool ExplainAt(Method method, double lat, double lon, MethodExplanation &why) const {
    if (model)
      return model->ExplainAt(method, lat, lon, why);
    return ExplainMethod(method, values, nlat, nlon, area, lat, lon, why);
  }
};

// The height at the position typed into the six fields (latitude and longitude rounded to single), for a
// state with GridValid, LatitudeValid and LongitudeValid set. Raises "Floating point overflow" for a
// position beyond the 32-bit range, and what InterpolateGrid raises.
inline float PositionHeight(const AppState &state) {
  const LoadedGrid grid(state);
  return grid.HeightAt(ToSingle(state.latitude), ToSingle(state.longitude));
}
// The cell behind PositionHeight: ExplainGrid's result and cell, the same failures.
inline bool PositionCell(const AppState &state, GridCell &cell) {
  const LoadedGrid grid(state);
  return grid.CellAt(ToSingle(state.latitude), ToSingle(state.longitude), cell);
}
