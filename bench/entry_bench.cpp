// SPDX-License-Identifier: MIT
// One keystroke: the change handler of a position field with a loaded grid, from the parse of the field's
// text to the formatted height in Label15.
#include "base/texts.h"
#include "entry/entry.h"
#include "support/fake_window.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace {

// A 15-minute global grid (719 rows, 1440 columns) filled with a smooth surface.
void LoadGrid(AppState &state) {
  state.GridArea = {-89.75, 89.75, -179.75, 180, 0.25, 0.25};
  state.nlat = 719;
  state.nlon = 1440;
  for (int32_t j = 1; j <= state.nlon; ++j)
    for (int32_t i = 1; i <= state.nlat; ++i)
      state.GridValues.at(j, i) = static_cast<float>(50 * std::sin(i * 0.01) * std::cos(j * 0.02));
  state.GridValid = true;
}

void BM_Keystroke(benchmark::State &bench) {
  auto state = CreateAppState();
  initbool(*state);
  LoadGrid(*state);
  FakeWindow window;
  window.logSets = false;
  const std::u16string texts[] = {u"14", u"30", u"0.5", u"121", u"7", u"12.25"};
  for (int k = 0; k < 6; ++k) {
    window.fields[kTypingOrder[k]] = texts[k];
    EditChange(*state, window, kTypingOrder[k]);
  }
  // Alternate between two texts of the degrees field, as typing and deleting a digit would.
  const std::u16string typed[] = {u"14.5", u"14.55"};
  int k = 0;
  for (auto _ : bench) {
    window.fields[EditId::Edit1] = typed[k];
    k ^= 1;
    EditChange(*state, window, EditId::Edit1);
    benchmark::DoNotOptimize(window.labels);
  }
}
BENCHMARK(BM_Keystroke);

} // namespace
