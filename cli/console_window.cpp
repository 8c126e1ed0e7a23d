// SPDX-License-Identifier: MIT
#include "cli/console_window.h"
#include "cli/messages.h"

#include "base/platform.h"
#include "base/texts.h"
#include "textio/codepage.h"
#include "textio/ioerror.h"

#include <cerrno>
#include <string>

// Stands in for the window while commands run: label changes become trace lines on out_, dialogs
// count as cancelled, and error boxes become messages on err_. LabelSet prints through WriteLine,
// while ShowError flushes out_ first and keeps the text and a flag for the caller to ask for
// later.
void WriteLine(std::FILE *file, std::u16string_view text) {
  std::string bytes = EncodeText(text);
  bytes.push_back('\n');
  std::fwrite(bytes.data(), 1, bytes.size(), file);
}

ConsoleWindow::ConsoleWindow(std::FILE *out, std::FILE *err, bool trace)
    : out_(out), err_(err), trace_(trace) {}

void ConsoleWindow::LabelSet(LabelId label, std::u16string_view text) {
  const int number = static_cast<int>(label);
  if (trace_) {
    std::u16string line = u"Label" + DecodeText(std::to_string(number));
    line.push_back(u'\t');
    line.append(text);
    WriteLine(out_, line);
    if (flushEveryLine_)
      std::fflush(out_);
  }
}

std::optional<std::u16string> ConsoleWindow::RunDialog(DialogId, std::u16string_view) {
  return std::nullopt; // the console runs the commands with their paths, never through a dialog
}

void ConsoleWindow::ShowError(std::u16string_view text) {
  errorShown_ = true;
  lastError_ = text;
  std::fflush(out_); // what was printed before the failure stays before it
  static const std::u16string kBrokenPipe =
      DecodeText("I/O error " + std::to_string(SystemErrorCode(EPIPE)) + ".");
  // Both tests are needed: a command writing to some other closed pipe gets the same text, and
  // there the numbered I/O error must stay.
  if (writingStandardOutput_ && text == kBrokenPipe) {
    Say(err_, MessageId::CannotWriteOutput, {platform::ErrorText(EPIPE)});
    return;
  }
  Say(err_, MessageId::ErrorBox, {EncodeText(text)});
}
