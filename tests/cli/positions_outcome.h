// SPDX-License-Identifier: MIT
// What a run of --positions leaves behind that a later step or the user can see, for the test and the fuzz
// target that hold the fast way against the step-by-step way: the two must give equal outcomes.
#pragma once

#include "cli/console_window.h"
#include "cli/step_result.h"
#include "state/appstate.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

struct PositionsOutcome {
  StepResult result;
  std::string out, err;
  std::vector<uint64_t> numbers; // components and coordinates, as bits
  std::vector<bool> flags;
  std::vector<std::u16string> texts; // labels 1..20 and fields 1..6

  bool operator==(const PositionsOutcome &) const = default;

  // Takes the state's numbers and flags and the window's texts.
  void Record(const AppState &state, const ConsoleWindow &window) {
    for (double value : {state.latDeg, state.latMin, state.latSec, state.lonDeg, state.lonMin, state.lonSec,
                         state.latitude, state.longitude})
      numbers.push_back(std::bit_cast<uint64_t>(value));
    flags = {state.LatitudeValid, state.LongitudeValid, state.GridValid};
    for (int label = 1; label <= 20; ++label)
      texts.push_back(window.Text(static_cast<LabelId>(label)));
    for (int field = 1; field <= 6; ++field)
      texts.push_back(window.FieldText(static_cast<EditId>(field)));
  }
};
