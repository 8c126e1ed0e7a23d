// SPDX-License-Identifier: MIT
#include "entry/entry.h"

#include "base/failure.h"
#include "base/texts.h"
#include "grid/height.h"
#include "textio/extended.h"
#include "textio/numbers.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace {

// One coordinate: its three components, the decimal-degree value they make and its validity flag.
struct Coordinate {
  double AppState::*deg;
  double AppState::*min;
  double AppState::*sec;
  double AppState::*value;
  bool AppState::*valid;
};

constexpr Coordinate kLatitude{&AppState::latDeg, &AppState::latMin, &AppState::latSec, &AppState::latitude,
                               &AppState::LatitudeValid};
constexpr Coordinate kLongitude{&AppState::lonDeg, &AppState::lonMin, &AppState::lonSec, &AppState::longitude,
                                &AppState::LongitudeValid};

// What a field holds: the component it stores and the coordinate it belongs to.
struct FieldRole {
  EditId field;
  double AppState::*component;
  const Coordinate *coordinate;
};

constexpr FieldRole kFields[] = {
    {EditId::Edit1, &AppState::latDeg, &kLatitude}, {EditId::Edit2, &AppState::lonDeg, &kLongitude},
    {EditId::Edit3, &AppState::latMin, &kLatitude}, {EditId::Edit4, &AppState::lonMin, &kLongitude},
    {EditId::Edit5, &AppState::latSec, &kLatitude}, {EditId::Edit6, &AppState::lonSec, &kLongitude},
};

// The table in the order of the ids, so that a field's role is its entry.
constexpr bool InFieldOrder() {
  for (std::size_t k = 0; k < std::size(kFields); ++k)
    if (static_cast<std::size_t>(kFields[k].field) != k + 1)
      return false;
  return true;
}
static_assert(InFieldOrder());

const FieldRole &RoleOf(EditId field) {
  const auto k = static_cast<std::size_t>(field) - 1;
  return k < std::size(kFields) ? kFields[k] : kFields[0]; // every EditId is in the table
}

constexpr ExtendedDivisor kMinutesPerDegree = DivisorOf(60), kSecondsPerDegree = DivisorOf(3600);

// minutes / 60 + degrees + seconds / 3600, left to right in extended, stored as a 64-bit float.
double DecimalDegrees(double deg, double min, double sec) {
  // Whole degrees (minutes and seconds both +0, the usual case of decimal-degree positions): the sum is
  // +0 + deg + +0, which is deg itself, or +0 for a deg of -0; the two divisions are left out.
  if (std::bit_cast<uint64_t>(min) == 0 && std::bit_cast<uint64_t>(sec) == 0)
    return deg == 0 ? 0.0 : deg;
  return ToDouble(CheckedAdd(CheckedAdd(QuotientBy(static_cast<Extended>(min), kMinutesPerDegree), deg),
                             QuotientBy(static_cast<Extended>(sec), kSecondsPerDegree)));
}

} // namespace

bool ApplyFieldText(AppState &state, EditId field, std::u16string_view text) {
  const FieldRole &role = RoleOf(field);
  const Coordinate &coordinate = *role.coordinate;

  bool ok = true;
  if (text.empty()) {
    state.*role.component = 0; // what the rule below makes of it, without parsing
  } else {
    const ParsedDouble parsed = ParseNumberToDouble(text);
    // A failed parse stores its partial value too; a value beyond double range raises before the store.
    state.*role.component = parsed.value;
    ok = parsed.errorPos == 0;

    // One space, or a text led by a control character, counts as 0 (so does the empty text).
    if (text <= std::u16string_view(u" ")) {
      state.*role.component = 0;
      ok = true;
    }
  }

  if (ok)
    state.*coordinate.value =
        DecimalDegrees(state.*coordinate.deg, state.*coordinate.min, state.*coordinate.sec);
  state.*coordinate.valid = ok;

  return state.GridValid && state.LatitudeValid && state.LongitudeValid;
}

bool FieldTextRead(const AppState &state, EditId field) {
  return state.*RoleOf(field).coordinate->valid;
}

PositionLabel HeightLabelAt(const AppState &state, float latitude, float longitude) {
  const float value = LoadedGrid(state).HeightAt(latitude, longitude);
  if (ShownAsOutside(value))
    return {PositionLabel::Kind::Outside, 0};
  return {PositionLabel::Kind::Height, value};
}

void ShowPositionLabel(Window &window, const PositionLabel &label) {
  if (label.kind == PositionLabel::Kind::Outside)
    window.SetText(LabelId::Label15, kPointOutsideText);
  else if (label.kind == PositionLabel::Kind::Height)
    window.SetText(LabelId::Label15, FormatFixed(label.height, kHeightFormat.width, kHeightFormat.decimals));
}

void EditChange(AppState &state, Window &window, EditId field) {
  if (!ApplyFieldText(state, field, window.FieldText(field)))
    return;
  ShowPositionLabel(window, HeightLabelAt(state, ToSingle(state.latitude), ToSingle(state.longitude)));
}
