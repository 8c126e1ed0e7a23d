// SPDX-License-Identifier: MIT
// The six position fields, typed one change at a time over a small loaded grid.
#include "entry/entry.h"
#include "fuzz_support.h"
#include "grid/gridfile.h"
#include "state/command.h"
#include "support/fake_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static auto state = [] {
    auto s = CreateAppState();
    MemoryFile grid("grid");
    grid.Fill("10 11 120 121 0.5 0.5\n7 8 9\n4 5 6\n1 2 3\n");
    FakeWindow window;
    window.Choose(grid.path());
    Button1Click(*s, window);
    return s;
  }();
  FUZZ_CHECK(state->GridValid);

  // Each line of the input is one change: its first byte picks the field, the rest is the field's text.
  FakeWindow window;
  std::string_view rest(reinterpret_cast<const char *>(data), size);
  while (!rest.empty()) {
    auto [line, tail] = SplitAt(rest, "\n");
    rest = tail;
    if (line.empty())
      continue;
    const auto field = static_cast<EditId>(1 + static_cast<uint8_t>(line[0]) % 6);
    window.fields[field] = DecodeText(line.substr(1));
    const auto before = window.Label(LabelId::Label15);
    const bool completed = RunCommand(window, [&] { EditChange(*state, window, field); });
    const auto after = window.Label(LabelId::Label15);
    if (!completed) {
      FUZZ_CHECK(after == before); // an abandoned change leaves the live value as it was
      continue;
    }
    if (after && after != before)
      FUZZ_CHECK(*after == u"point outside grid" || after->size() >= 10);
  }
  return 0;
}
