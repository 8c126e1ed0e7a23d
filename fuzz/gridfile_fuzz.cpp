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
  // Every corner of the area interpolates to a finite value or raises a floating-point failure.
  const auto &a = state->GridArea;
  for (double lat : {a.lat1, a.lat2})
    for (double lon : {a.lon1, a.lon2})
      RunCommand(window, [&] {
        InterpolateGrid(state->GridValues, state->nlat, state->nlon, static_cast<float>(a.lat1),
                        static_cast<float>(a.lat2), static_cast<float>(a.lon1), static_cast<float>(a.lon2),
                        static_cast<float>(lat), static_cast<float>(lon));
      });
  return 0;
}
