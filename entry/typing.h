// SPDX-License-Identifier: MIT
// A whole position typed at once: the six field changes of a position in the typing order, as the six
// EditChange calls make them, without setting Label15 at each of them. For front ends that type many
// positions one after another (gridinterp-cli --positions), where only the label after the last change is
// read.
//
// Not for: the window's own fields (each of its changes is an EditChange, entry.h).
#pragma once

#include "entry/entry.h"
#include "state/appstate.h"

#include <array>
#include <string_view>

// Whether no interpolation in the loaded grid can raise at a position whose latitude and longitude are
// finite singles: the grid is loaded, its bounds are distinct as singles, and every node in use is finite
// and at most 1e37 in magnitude (so no weight times a node is invalid and no blend overflows). Reads every
// node in use once.
bool GridInterpolationCannotRaise(const AppState &state);

// The six changes of texts[0..5] typed into the fields kTypingOrder[0..5]: every component, coordinate and
// validity flag of state ends as the six EditChange calls leave it, and a change that raises raises the
// same failure with state as that EditChange leaves it. Label15 is not touched: label receives what the
// last change that shows a height would have set it to (Unchanged when none does), also when a change
// raises; changed (when given) receives how many changes ran, the raising one included; unread (when
// given) receives a bit (1 << k) for each texts[k] that did not read whole (FieldTextRead).
//
// cannotRaise: the caller knows GridInterpolationCannotRaise(state). Then a change whose label a later
// change of the same position replaces is not interpolated (its interpolation could raise nothing) when
// both coordinates are finite singles; every other change interpolates exactly as EditChange does.
//
// later (when given): the label of the last change is left to the caller where it could raise nothing. When
// no change raises and the last change that shows a height left its label for later, later receives its
// coordinates and label is not set: HeightLabelAt(state, later->latitude, later->longitude) gives it, at any
// time while the same grid is loaded, and raises nothing.
struct LabelLeftForLater {
  bool left = false;
  float latitude = 0, longitude = 0;
};
void TypeWholePosition(AppState &state, const std::array<std::u16string_view, 6> &texts, bool cannotRaise,
                       PositionLabel &label, int *changed = nullptr, unsigned *unread = nullptr,
                       LabelLeftForLater *later = nullptr);
