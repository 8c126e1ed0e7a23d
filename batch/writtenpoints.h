// SPDX-License-Identifier: MIT
// The points Output to file writes: every point of the list whose height at its position is written
// (WrittenHeight: above -9e8), in list order. The one walk that the result file, the converting result
// file, the explanation of a batch and the benchmarks share, so they agree on which points a file holds.
#pragma once

#include "grid/height.h"
#include "state/appstate.h"

#include <cstdint>
#include <type_traits>

// Does nothing with a point that is not written.
struct IgnoreUnwritten {
  void operator()(int32_t) const {}
};

// For i = 1..pointCount of state's point list: the height (or, when visit takes a GridCell, the cell behind
// it) at the point's position in the loaded grid; visit(i, height) or visit(i, cell) when it is written,
// unwritten(i) when it is not. For a state with GridValid set. Raises what InterpolateGrid raises, and what
// the callbacks raise (the walk then stops).
template <typename Visit, typename Unwritten = IgnoreUnwritten>
void ForEachWrittenPoint(const AppState &state, Visit &&visit, Unwritten &&unwritten = {}) {
  const LoadedGrid grid(state);
  const PointListRecord &list = state.PointList;
  for (int32_t i = 1; i <= list.pointCount; ++i) {
    if constexpr (std::is_invocable_v<Visit &, int32_t, const GridCell &>) {
      GridCell cell;
      if (grid.CellAt(list.pointLat[i], list.pointLon[i], cell) && WrittenHeight(cell.value))
        visit(i, static_cast<const GridCell &>(cell));
      else
        unwritten(i);
    } else {
      const float height = grid.HeightAt(list.pointLat[i], list.pointLon[i]);
      if (WrittenHeight(height))
        visit(i, height);
      else
        unwritten(i);
    }
  }
}
