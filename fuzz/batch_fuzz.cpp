// SPDX-License-Identifier: MIT
// A whole batch: a grid file and a point file from one input (split at "\n%%\n"), then Output to file.
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "fuzz_support.h"
#include "grid/gridfile.h"
#include "state/command.h"
#include "support/fake_window.h"
#include "textio/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static auto state = CreateAppState();
  static MemoryFile gridFile("grid"), pointFile("points"), resultFile("results");
  StartAsNewProgram(*state);
  const auto [gridBytes, pointBytes] =
      SplitAt(std::string_view(reinterpret_cast<const char *>(data), size), "\n%%\n");
  gridFile.Fill(gridBytes);
  pointFile.Fill(pointBytes);
  resultFile.Fill("stale");

  FakeWindow window;
  window.Choose(gridFile.path());
  window.Choose(pointFile.path());
  window.Choose(resultFile.path());
  if (!RunCommand(window, [&] { Button1Click(*state, window); }))
    return 0;
  if (!RunCommand(window, [&] { Button2Click(*state, window); }))
    return 0;
  const bool completed = RunCommand(window, [&] { Button3Click(*state, window); });
  if (!completed) {
    FUZZ_CHECK(state->OutputFileOpen);
    return 0;
  }
  FUZZ_CHECK(!state->OutputFileOpen && !state->resultFile.IsOpen());
  const std::u16string status = window.Label(LabelId::Label17).value_or(u"<unset>");
  if (!state->GridValid || !state->PointsValid) {
    FUZZ_CHECK(resultFile.Contents() == "stale"); // no file is created without a grid and a list
    return 0;
  }
  // Every line starts with two spaces and ends with CR LF, and every point written lies inside the area.
  // Names and tails may hold line ends of their own (an empty line joins the next name), so the line
  // check applies where they hold none.
  bool plainTexts = true;
  for (int32_t i = 1; i <= state->PointList.pointCount; ++i)
    for (const std::u16string_view text : {state->PointList.pointName[i], state->PointList.pointTail[i]})
      plainTexts = plainTexts && text.find_first_of(u"\r\n") == std::u16string_view::npos;
  const std::string out = resultFile.Contents();
  size_t lines = 0;
  for (size_t at = 0; plainTexts && at < out.size();) {
    const size_t end = out.find("\r\n", at);
    FUZZ_CHECK(end != std::string::npos);
    FUZZ_CHECK(out.compare(at, 2, "  ") == 0);
    at = end + 2;
    ++lines;
  }
  const auto &a = state->GridArea;
  size_t inside = 0;
  for (int32_t i = 1; i <= state->PointList.pointCount; ++i) {
    const float lat = state->PointList.pointLat[i], lon = state->PointList.pointLon[i];
    if (lat >= static_cast<float>(a.lat1) && lat <= static_cast<float>(a.lat2) &&
        lon >= static_cast<float>(a.lon1) && lon <= static_cast<float>(a.lon2))
      ++inside;
  }
  if (plainTexts) {
    FUZZ_CHECK(lines <= inside);
    FUZZ_CHECK(state->NoneInside == (lines == 0));
  }
  if (state->NoneInside)
    FUZZ_CHECK(status == u"No points inside grid area");
  else
    FUZZ_CHECK(status == (state->SomeOutside ? u"Some points outside grid area" : u""));
  return 0;
}
