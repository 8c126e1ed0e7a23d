// SPDX-License-Identifier: MIT
// Keyboard point entry: the six position fields and the live geoid value in Label15.
//
// Each field change reparses that one field, recomputes its coordinate as minutes / 60 + degrees +
// seconds / 3600 (extended, stored as a 64-bit float) and, once a grid is loaded and both coordinates
// parse, shows the interpolated height, or "point outside grid".
#pragma once

#include "base/window.h"
#include "state/appstate.h"

#include <string_view>

// The change handler for one field. Raises "Floating point overflow" for a component beyond 64-bit range
// or a position beyond 32-bit range, "Invalid floating point operation" for +inf and -inf in one coordinate.
void EditChange(AppState &state, Window &window, EditId field);

// EditChange without the window: parses text into the field's component, recomputes its coordinate and sets
// the coordinate's validity flag. Returns whether a height is then shown (a grid is loaded and both
// coordinates are valid). Raises as EditChange does before it interpolates.
bool ApplyFieldText(AppState &state, EditId field, std::u16string_view text);

// Whether the text that the last change of field parsed read whole as a number (or was blank), right after
// that change: the validity flag of its coordinate, which each change sets from its own text. A text that
// reads only in part leaves its partial value in the component, as the window's field does.
bool FieldTextRead(const AppState &state, EditId field);

// What Label15 shows after a change: nothing new, "point outside grid", or a height (FormatFixed(height,
// kHeightFormat)).
struct PositionLabel {
  enum class Kind { Unchanged, Outside, Height };
  Kind kind = Kind::Unchanged;
  float height = 0;
};

// The label of the loaded grid's height at the position (latitude, longitude): EditChange's interpolation
// once ApplyFieldText returned true, given ToSingle of the coordinates. Raises what InterpolateGrid raises.
PositionLabel HeightLabelAt(const AppState &state, float latitude, float longitude);

// Sets Label15 to label's text (nothing for Unchanged).
void ShowPositionLabel(Window &window, const PositionLabel &label);

// The change handlers of the six fields, each the shared operation for its field: what the Qt window and
// the console front end run when a field's text changes.
inline void Edit1Change(AppState &state, Window &window) {
  EditChange(state, window, EditId::Edit1);
}
inline void Edit2Change(AppState &state, Window &window) {
  EditChange(state, window, EditId::Edit2);
}
inline void Edit3Change(AppState &state, Window &window) {
  EditChange(state, window, EditId::Edit3);
}
inline void Edit4Change(AppState &state, Window &window) {
  EditChange(state, window, EditId::Edit4);
}
inline void Edit5Change(AppState &state, Window &window) {
  EditChange(state, window, EditId::Edit5);
}
inline void Edit6Change(AppState &state, Window &window) {
  EditChange(state, window, EditId::Edit6);
}

using FieldChangeHandler = void (*)(AppState &state, Window &window);

// The handler a front end connects the field to: Edit1Change for Edit1, ..., Edit6Change for Edit6.
inline FieldChangeHandler ChangeHandler(EditId field) {
  static constexpr FieldChangeHandler kHandlers[6] = {Edit1Change, Edit2Change, Edit3Change,
                                                      Edit4Change, Edit5Change, Edit6Change};
  return kHandlers[static_cast<int>(field) - 1];
}
