// SPDX-License-Identifier: MIT
// --positions the fast way against the step-by-step way on arbitrary grid files and positions lines: the
// same output bytes, error text, step result, state (bit for bit) and window texts. The input is the grid
// file, a line "===", then the positions file.
#include "cli/console_window.h"
#include "cli/positions.h"
#include "cli/positions_outcome.h"
#include "fuzz_support.h"
#include "grid/gridfile.h"
#include "state/command.h"
#include "support/capture.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

PositionsOutcome RunWay(const MemoryFile &grid, const MemoryFile &positions, bool stepByStep) {
  Capture out, err;
  PositionsOutcome outcome;
  {
    static auto state = CreateAppState();
    StartAsNewProgram(*state);
    ConsoleWindow window(out.file(), err.file(), false);
    RunCommand(window, [&] { SelectGrid(*state, window, grid.path()); });
    CliStep step{CliStep::Kind::Positions, EncodeText(positions.path()), {}, false, {}};
    outcome.result =
        RunPositions(step, PositionExtras{}, *state, window, nullptr, out.file(), err.file(), stepByStep);
    outcome.Record(*state, window);
  }
  outcome.out = out.text();
  outcome.err = err.text();
  return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static MemoryFile grid("grid"), positions("positions");
  const auto [gridText, lines] =
      SplitAt(std::string_view(reinterpret_cast<const char *>(data), size), "===\n");
  grid.Fill(gridText);
  positions.Fill(lines);
  const PositionsOutcome fast = RunWay(grid, positions, false);
  const PositionsOutcome steps = RunWay(grid, positions, true);
  FUZZ_CHECK(fast == steps);
  return 0;
}
