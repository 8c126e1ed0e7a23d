// SPDX-License-Identifier: MIT
// The window as seen from a console: labels are plain texts (printed with --trace), the six fields are
// filled by the caller, the file commands get their paths directly (a dialog is cancelled), and the error
// box's text goes to standard error.
#pragma once

#include "base/memorywindow.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

class ConsoleWindow : public InMemoryWindow {
public:
  // Trace lines go to out, error box texts to err.
  ConsoleWindow(std::FILE *out, std::FILE *err, bool trace);

  std::optional<std::u16string> RunDialog(DialogId dialog, std::u16string_view fileName) override;
  void ShowError(std::u16string_view text) override;

  bool ErrorShown() const { return errorShown_; }
  // Whether every label change is printed (--trace).
  bool Tracing() const { return trace_; }

  // Trace lines flushed one by one, while results are written to the same descriptor between them.
  void FlushEveryLine(bool flush) { flushEveryLine_ = flush; }

  // While a command writes to standard output's descriptor, the failure of a write to a closed pipe is
  // reported as every other write of standard output is ("cannot write standard output: Broken pipe"),
  // not by its I/O error number.
  void WritingStandardOutput(bool writing) { writingStandardOutput_ = writing; }

  // The text of the last error box shown, empty before any.
  const std::u16string &LastError() const { return lastError_; }

protected:
  // --trace: the label's name, a tab and the text.
  void LabelSet(LabelId label, std::u16string_view text) override;

private:
  std::FILE *out_;
  std::FILE *err_;
  bool trace_;
  bool errorShown_ = false;
  bool writingStandardOutput_ = false;
  std::u16string lastError_;
  bool flushEveryLine_ = false;
};

// Writes text in the system code page followed by a line feed.
void WriteLine(std::FILE *file, std::u16string_view text);
