// Keyboard point entry: the six position fields and the live geoid value in Label15.
//
// Each field change reparses that one field, recomputes its coordinate as minutes / 60 + degrees +
// seconds / 3600 (extended, stored as a 64-bit float) and, once a grid is loaded and both coordinates
// parse, shows the interpolated height, or "point outside grid".
#pragma once

#include "base/window.h"
#include "state/appstate.h"

// The change handler for one field. Raises "Floating point overflow" for a component beyond 64-bit range
// or a position beyond 32-bit range, "Invalid floating point operation" for +inf and -inf in one coordinate.
void EditChange(AppState &state, Window &window, EditId field);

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
