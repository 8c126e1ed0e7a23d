// SPDX-License-Identifier: MIT
// Select point file on arbitrary point files.
#include "batch/pointfile.h"
#include "fuzz_support.h"
#include "state/command.h"
#include "support/fake_window.h"

// Feeds the input to Button2Click as a file, then checks state and label for each ending:
// abandoned, completed with valid points, or completed with the file refused. State and file are
// static and reused, so the reset must precede the command.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static auto state = CreateAppState();
  StartAsNewProgram(*state);
  static MemoryFile file("points");
  file.Fill(std::string_view(reinterpret_cast<const char *>(data), size));

  // Taken just before the command because the kept state may still hold an earlier input's count.
  const int32_t countBefore = state->PointList.pointCount;
  FakeWindow window;
  window.Choose(file.path());
  const bool completed = RunCommand(window, [&] { Button2Click(*state, window); });

  // Reads as an implication: an abandoned command must leave PointsValid clear.
  FUZZ_CHECK(!state->PointsValid || completed);
  FUZZ_CHECK(state->PointList.pointCount >= 0 && state->PointList.pointCount <= PointListRecord::kCapacity);
  if (!completed) {
    // An abandoned read leaves the count and the open-file flag as they were during the read.
    FUZZ_CHECK(state->PointList.pointCount == countBefore);
    FUZZ_CHECK(state->PointFileOpen);
    FUZZ_CHECK(window.Label(LabelId::Label18) == u"not a valid point file");
    return 0;
  }
  FUZZ_CHECK(!state->PointFileOpen && !state->pointFile.IsOpen());
  if (state->PointsValid) {
    FUZZ_CHECK(state->PointList.pointCount > 0);
    FUZZ_CHECK(window.Label(LabelId::Label18) == u"");
    // Names are indexed from 1, so a count of 2 checks entries 1 and 2.
    for (int32_t i = 1; i <= state->PointList.pointCount; ++i)
      FUZZ_CHECK(state->PointList.pointName[i].size() >= 10);
  } else {
    FUZZ_CHECK(window.Label(LabelId::Label18) == u"not a valid point file");
  }
  return 0;
}
