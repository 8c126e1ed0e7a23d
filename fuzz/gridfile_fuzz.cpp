// SPDX-License-Identifier: MIT
// Select grid on arbitrary grid files.
#include "fuzz_support.h"
#include "grid/gridfile.h"
#include "grid/interpolate.h"
#include "state/command.h"
#include "support/fake_window.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static auto state = CreateAppState();
  StartAsNewProgram(*state);
  static MemoryFile file("grid");
  file.Fill(std::string_view(reinterpret_cast<const char *>(data), size));

  FakeWindow window;
  window.Choose(file.path());
  const bool completed = RunCommand(window, [&] { Button1Click(*state, window); });

  FUZZ_CHECK(window.Label(LabelId::Label7) == file.path());
  if (!completed) {
    FUZZ_CHECK(!state->GridValid);
    FUZZ_CHECK(window.errors.size() == 1);
    return 0;
  }
  FUZZ_CHECK(window.errors.empty());
  if (!state->GridValid) {
    FUZZ_CHECK(window.Label(LabelId::Label8) == u"not a valid grid file");
    FUZZ_CHECK(window.Label(LabelId::Label1) == u" ?");
    return 0;
  }
  // A loaded grid always fits the store and has a valid header.
  FUZZ_CHECK(GridHeaderValid(state->GridArea));
  FUZZ_CHECK(state->nlat >= 1 && state->nlat <= 3000 && state->nlon >= 1 && state->nlon <= 3000);
  FUZZ_CHECK(window.Label(LabelId::Label8) == u"");
  FUZZ_CHECK(!state->gridFile.IsOpen());
  // Every corner of the area gives its corner node's height exactly (the other three weights are 0), or
  // raises a floating-point failure (bounds that coincide in single precision, a sum beyond single range).
  const auto &a = state->GridArea;
  const float lat1 = static_cast<float>(a.lat1), lat2 = static_cast<float>(a.lat2);
  const float lon1 = static_cast<float>(a.lon1), lon2 = static_cast<float>(a.lon2);
  for (const bool north : {false, true})
    for (const bool east : {false, true}) {
      float value = 0;
      window.errors.clear();
      const bool done = RunCommand(window, [&] {
        value = InterpolateGrid(state->GridValues, state->nlat, state->nlon, lat1, lat2, lon1, lon2,
                                north ? lat2 : lat1, east ? lon2 : lon1);
      });
      if (done) {
        FUZZ_CHECK(value == state->GridValues.at(east ? state->nlon : 1, north ? state->nlat : 1));
      } else {
        FUZZ_CHECK(window.errors.size() == 1);
        FUZZ_CHECK(window.errors[0] == u"Invalid floating point operation." ||
                   window.errors[0] == u"Floating point overflow." ||
                   window.errors[0] == u"Floating point division by zero.");
      }
    }
  return 0;
}
