// SPDX-License-Identifier: MIT
// Progress on standard error for work that takes longer than a second: a bar redrawn in place when the
// stream is a terminal, otherwise a line at every tenth.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class Progress {
public:
  explicit Progress(std::FILE *stream);
  ~Progress(); // ends a drawn bar with a line end

  // Phase (e.g. "reading") has done of total steps.
  void Update(const char *phase, int64_t done, int64_t total);

private:
  std::FILE *stream_;
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_{};
  std::string phase_;
  int lastTenth_ = -1;
  bool drawn_ = false;
};
