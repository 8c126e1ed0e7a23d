// SPDX-License-Identifier: MIT
// --positions the fast way against the step-by-step way on arbitrary grid files and positions lines: the
// same output bytes, error text, step result, state (bit for bit) and window texts. The input is the grid
// file, a line "===", then the positions file.
#include "cli/console_window.h"
#include "cli/positions.h"
#include "fuzz_support.h"
#include "grid/gridfile.h"
#include "state/command.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Outcome {
  StepResult result;
  std::string out, err;
  std::vector<uint64_t> numbers;
  std::vector<bool> flags;
  std::vector<std::u16string> texts;
  bool operator==(const Outcome &) const = default;
};

Outcome RunWay(const MemoryFile &grid, const MemoryFile &positions, bool stepByStep) {
  char *outData = nullptr, *errData = nullptr;
  std::size_t outSize = 0, errSize = 0;
  std::FILE *out = open_memstream(&outData, &outSize);
  std::FILE *err = open_memstream(&errData, &errSize);
  Outcome outcome;
  {
    static auto state = CreateAppState();
    StartAsNewProgram(*state);
    ConsoleWindow window(out, err, false);
    window.QueueDialogAnswer(grid.path());
    RunCommand(window, [&] { Button1Click(*state, window); });
    CliStep step{CliStep::Kind::Positions, EncodeText(positions.path()), {}, false, {}};
    outcome.result = RunPositions(step, PositionExtras{}, *state, window, nullptr, out, err, stepByStep);
    for (double value : {state->latDeg, state->latMin, state->latSec, state->lonDeg, state->lonMin,
                         state->lonSec, state->latitude, state->longitude})
      outcome.numbers.push_back(std::bit_cast<uint64_t>(value));
    outcome.flags = {state->LatitudeValid, state->LongitudeValid, state->GridValid};
    for (int label = 1; label <= 20; ++label)
      outcome.texts.push_back(window.Text(static_cast<LabelId>(label)));
    for (int field = 1; field <= 6; ++field)
      outcome.texts.push_back(window.FieldText(static_cast<EditId>(field)));
  }
  std::fclose(out);
  std::fclose(err);
  outcome.out.assign(outData, outSize);
  outcome.err.assign(errData, errSize);
  std::free(outData);
  std::free(errData);
  return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static MemoryFile grid("grid"), positions("positions");
  const auto [gridText, lines] =
      SplitAt(std::string_view(reinterpret_cast<const char *>(data), size), "===\n");
  grid.Fill(gridText);
  positions.Fill(lines);
  const Outcome fast = RunWay(grid, positions, false);
  const Outcome steps = RunWay(grid, positions, true);
  FUZZ_CHECK(fast == steps);
  return 0;
}
