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
// it; when it takes a MethodExplanation, what the method's value was made from) at the point's position in
// the loaded grid by method (the position as stored, 32-bit); visit(i, height), visit(i, cell) or
// visit(i, explanation) when it is written, unwritten(i) when it is not. A GridCell visitor is for
// bilinear only. For a state with GridValid set. Raises what InterpolateGrid raises, and what the callbacks
// raise (the walk then stops).
template <typename Visit, typename Unwritten = IgnoreUnwritten>
void ForEachWrittenPoint(const AppState &state, Visit &&visit, Unwritten &&unwritten = {},
                         Method method = Method::Bilinear) {
  const LoadedGrid grid(state);
  const PointListRecord &list = state.PointList;
  for (int32_t i = 1; i <= list.pointCount; ++i) {
    if constexpr (std::is_invocable_v<Visit &, int32_t, const MethodExplanation &>) {
      MethodExplanation why;
      if (grid.ExplainAt(method, list.pointLat[i], list.pointLon[i], why) && WrittenHeight(why.value))
        visit(i, static_cast<const MethodExplanation &>(why));
      else
        unwritten(i);
    } else if constexpr (std::is_invocable_v<Visit &, int32_t, const GridCell &>) {
      GridCell cell;
      if (grid.CellAt(list.pointLat[i], list.pointLon[i], cell) && WrittenHeight(cell.value))
        visit(i, static_cast<const GridCell &>(cell));
      else
        unwritten(i);
    } else {
      const float height = method == Method::Bilinear
                               ? grid.HeightAt(list.pointLat[i], list.pointLon[i])
                               : grid.HeightAt(method, list.pointLat[i], list.pointLon[i]);
      if (WrittenHeight(height))
        visit(i, height);
      else
        unwritten(i);
    }
  }
}
