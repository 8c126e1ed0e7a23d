// SPDX-License-Identifier: MIT
#include "import/progress.h"

#include "base/platform.h"

// Stays silent for the first second after construction; later calls to Update redraw one line on a
// terminal, or elsewhere print a line when the tenth changes.
Progress::Progress(std::FILE *stream)
    : stream_(stream), terminal_(platform::IsTerminal(stream)), start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  if (drawn_ && terminal_)
    std::fputc('\n', stream_);
}

void Progress::Update(const char *phase, int64_t done, int64_t total) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  if (now - start_ < seconds(1) || total <= 0)
    return;
  const int percent = static_cast<int>(done * 100 / total);
  if (phase_ != phase) {
    phase_ = phase;
    // No tenth equals -1, so a new phase prints even at 0 %.
    lastTenth_ = -1;
  }
  if (terminal_) {
    // The final step skips the 100 ms limit, so the bar can end full.
    if (now - lastDraw_ < milliseconds(100) && done != total)
      return;
    lastDraw_ = now;
    constexpr int kWidth = 40;
    // 57 % gives 22 marks and 18 blanks; done must stay within 0..total to keep both counts
    // non-negative.
    const int filled = percent * kWidth / 100;
    std::fprintf(stream_, "\r%-9s [%s%s] %3d%%", phase,
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), percent);
    std::fflush(stream_);
  } else {
    const int tenth = percent / 10;
    if (tenth == lastTenth_)
      return;
    lastTenth_ = tenth;
    std::fprintf(stream_, "%s %d%%\n", phase, tenth * 10);
  }
  drawn_ = true;
}
