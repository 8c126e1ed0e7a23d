// SPDX-License-Identifier: MIT
#include "import/gridwriter.h"

#include "base/failure.h"
#include "base/platform.h"
#include "base/window.h"
#include "grid/gridfile.h"
#include "import/numbertext.h"
#include "state/appstate.h"
#include "state/command.h"
#include "textio/codepage.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// One write may take only part of the bytes, so the loop goes on from where it stopped: if 600 of
// 1000 are taken, the next call gets the last 400. A size of 0 makes no call.
void WriteAll(int fd, const char *data, std::size_t size) {
  while (size > 0) {
    const std::ptrdiff_t n = platform::WriteFile(fd, data, size);
    // Zero counts as a failure too, or the loop would never end; errno says nothing then, so EIO
    // stands in.
    if (n <= 0)
      throw Failure("writing the grid file failed: " + platform::ErrorText(n < 0 ? errno : EIO));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// A window that keeps what Select grid shows; it has no dialogs (the command gets its path directly).
class CheckWindow : public Window {
public:
  // Keeps the last text set on Label8 and drops the texts of other labels.
  void SetText(LabelId label, std::u16string_view text) override {
    if (label == LabelId::Label8)
      gridStatus = std::u16string(text);
  }
  std::u16string FieldText(EditId) const override { return {}; }
  std::optional<std::u16string> RunDialog(DialogId, std::u16string_view) override { return std::nullopt; }
  void ShowError(std::u16string_view text) override { error = std::u16string(text); }

  std::u16string gridStatus;
  std::u16string error;
};

std::string Utf8(std::u16string_view text) {
  return EncodeText(text);
}

// Compares bits because == would take 0.0 and -0.0 as the same and a NaN as different from itself.
bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

} // namespace

std::string HeaderLine(const GridWindow &window, std::string_view note) {
  std::string line;
  for (double value : {window.lat1, window.lat2, window.lon1, window.lon2, window.dlat, window.dlon}) {
    if (!line.empty())
      line += ' ';
    line += HeaderText(value);
  }
  line += "  ";
  // The cast keeps bytes of 128 and up, such as those of UTF-8 letters, from counting as negative
  // where char is signed and turning into "?".
  for (char c : note)
    line += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  return line;
}

uint64_t WriteGridFile(int fd, const GridWindow &window, std::string_view note,
                       const std::vector<float> &heights,
                       const std::function<void(int64_t, int64_t)> &progress) {
  constexpr std::size_t kFlushAt = 1 << 20;
  std::string buffer = HeaderLine(window, note) + "\r\n";
  // Room for a buffer just below the flush mark plus one full row: each height at its longest with
  // a blank, then CR LF.
  buffer.reserve(kFlushAt + static_cast<std::size_t>(window.columns) * (kNumberTextCapacity + 1) + 2);
  uint64_t written = 0;
  char text[kNumberTextCapacity];
  const float *value = heights.data();
  for (int32_t o = 0; o < window.rows; ++o) {
    for (int32_t j = 0; j < window.columns; ++j) {
      if (j > 0)
        buffer += ' ';
      // HeightText fills text before append runs, since arguments are evaluated first. The pointer
      // walks heights in stored order, so heights must hold rows x columns values.
      buffer.append(text, HeightText(*value++, text));
    }
    buffer += "\r\n";
    // Tested once per row, so each write ends at a line end.
    if (buffer.size() >= kFlushAt) {
      WriteAll(fd, buffer.data(), buffer.size());
      written += buffer.size();
      buffer.clear();
    }
    // An empty std::function is allowed here; calling one would throw.
    if (progress)
      progress(o + 1, window.rows);
  }
  // The rest below the flush mark; nothing is written if the last row was just flushed.
  WriteAll(fd, buffer.data(), buffer.size());
  written += buffer.size();
  return written;
}

SelectGridOutcome LoadWithSelectGrid(const std::string &path) {
  SelectGridOutcome outcome;
  outcome.state = CreateAppState();
  initbool(*outcome.state);
  CheckWindow checkWindow;
  RunCommand(checkWindow, [&] { SelectGrid(*outcome.state, checkWindow, DecodeText(path)); });
  // checkWindow ends with this call, so its texts are copied into the outcome.
  outcome.error = Utf8(checkWindow.error);
  outcome.status = Utf8(checkWindow.gridStatus);
  return outcome;
}

void CheckGridFile(const std::string &path, const GridWindow &window, const std::vector<float> &heights) {
  const SelectGridOutcome outcome = LoadWithSelectGrid(path);
  const std::unique_ptr<AppState> &state = outcome.state;
  // The error box's message goes first; without one, an invalid grid is reported by its status
  // text, or as "no grid".
  if (!outcome.error.empty())
    throw Failure("the written file does not load: " + outcome.error);
  if (!state->GridValid)
    throw Failure("the written file does not load: " +
                  (outcome.status.empty() ? std::string("no grid") : outcome.status));
  const GridAreaRecord &area = state->GridArea;
  if (!SameBits(area.lat1, window.lat1) || !SameBits(area.lat2, window.lat2) ||
      !SameBits(area.lon1, window.lon1) || !SameBits(area.lon2, window.lon2) ||
      !SameBits(area.dlat, window.dlat) || !SameBits(area.dlon, window.dlon))
    throw Failure("the written header loads as other values than were meant");
  // The counts must agree before the loop below, which addresses the store by the window's rows
  // and columns.
  if (state->nlat != window.rows || state->nlon != window.columns)
    throw Failure("the written header gives " + std::to_string(state->nlat) + " x " +
                  std::to_string(state->nlon) + " nodes instead of " + std::to_string(window.rows) + " x " +
                  std::to_string(window.columns));
  for (int32_t o = 0; o < window.rows; ++o) {
    // With 3 rows, o = 0 (the north row) gives i = 3 and o = 2 gives i = 1.
    const int32_t i = window.rows - o; // row index of the store, 1 at the south
    for (int32_t j = 0; j < window.columns; ++j) {
      const float meant = heights[static_cast<std::size_t>(o) * window.columns + j];
      const float loaded = state->GridValues.at(j + 1, i);
      if (std::bit_cast<uint32_t>(meant) != std::bit_cast<uint32_t>(loaded))
        throw Failure("node " + std::to_string(j + 1) + " of row " + std::to_string(o + 1) +
                      " (north row first) loads as another value than was written");
    }
  }
}
