// SPDX-License-Identifier: MIT
#include "entry/typing.h"

#include "base/texts.h"
#include "textio/extended.h"

#include <cmath>

namespace {

// A node magnitude up to which a blend of four nodes with weights of at most 1 stays far inside the
// singles (and is never an invalid operation, the nodes being finite).
constexpr float kHarmlessNode = 1e37f;

} // namespace

bool GridInterpolationCannotRaise(const AppState &state) {
  // A model's nodes are read from its file on demand, never all looked at: assume any of them may raise.
  if (state.model)
    return false;
  if (!state.GridValid || state.nlat < 1 || state.nlat > GridStore::kCapacity || state.nlon < 1 ||
      state.nlon > GridStore::kCapacity)
    return false;
  const GridAreaRecord &area = state.GridArea;
  // Bounds that coincide as singles make a position on them a division of zero by zero.
  if (!(ToSingle(area.lat1) < ToSingle(area.lat2) && ToSingle(area.lon1) < ToSingle(area.lon2)))
    return false;
  bool harmless = true;
  for (int32_t j = 1; j <= state.nlon; ++j) {
    const float *column = state.GridValues.data() + GridStore::Offset(j, 1);
    for (int32_t i = 0; i < state.nlat; ++i)
      harmless &= std::fabs(column[i]) <= kHarmlessNode; // false for a NaN too
    if (!harmless)
      return false;
  }
  return true;
}

void TypeWholePosition(AppState &state, const std::array<std::u16string_view, 6> &texts, bool cannotRaise,
                       PositionLabel &label, int *changed, unsigned *unread, LabelLeftForLater *later) {
  // The position of a change whose interpolation was left for later: it is made only if no later change
  // shows a height, at the end or when a change raises.
  bool deferred = false;
  float deferredLatitude = 0, deferredLongitude = 0;
  int k = 0;
  try {
    if (unread)
      *unread = 0;
    for (; k < 6; ++k) {
      const bool shown = ApplyFieldText(state, kTypingOrder[k], texts[k]);
      if (unread && !FieldTextRead(state, kTypingOrder[k]))
        *unread |= 1u << k;
      if (!shown)
        continue;
      const float latitude = ToSingle(state.latitude);
      const float longitude = ToSingle(state.longitude);
      if (cannotRaise && std::isfinite(latitude) && std::isfinite(longitude)) {
        deferred = true;
        deferredLatitude = latitude;
        deferredLongitude = longitude;
        continue;
      }
      deferred = false;
      label = HeightLabelAt(state, latitude, longitude);
    }
  } catch (...) {
    if (deferred)
      label = HeightLabelAt(state, deferredLatitude, deferredLongitude);
    if (changed)
      *changed = k + 1;
    throw;
  }
  if (later)
    *later = {deferred, deferredLatitude, deferredLongitude};
  else if (deferred)
    label = HeightLabelAt(state, deferredLatitude, deferredLongitude);
  if (changed)
    *changed = 6;
}
