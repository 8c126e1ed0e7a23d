// SPDX-License-Identifier: MIT
// The page's side of the window: the Window the commands see in a browser, and the clicks and keystrokes
// of the page, each run through RunCommand as the desktop window runs them. The page's script keeps the
// files in memory and the controls on screen; everything a command decides happens here, so the same
// code runs natively for the page's tests (web/reference.cpp) and in WebAssembly (web/page_exports.cpp).
//
// Not for: anything of the browser. Files are named as the page names them (the file's own name, in the
// current folder of the in-memory file system).
#pragma once

#include "base/memorywindow.h"
#include "state/appstate.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class PageWindow : public InMemoryWindow {
public:
  // The answer the page's dialog gave before the click's command ran (nothing: cancelled).
  std::optional<std::u16string> RunDialog(DialogId dialog, std::u16string_view fileName) override;
  void ShowError(std::u16string_view text) override;

  void SetDialogAnswer(std::optional<std::u16string> answer) { answer_ = std::move(answer); }

  // Bit n set for each label n set since the last call (to any text, the same one included).
  uint32_t TakeChangedLabels();
  // The error box's text when a command showed it since the last call.
  std::optional<std::u16string> TakeError();

protected:
  // Marks the label changed for the page.
  void LabelSet(LabelId label, std::u16string_view) override {
    changed_ |= uint32_t{1} << static_cast<int>(label);
  }

private:
  std::optional<std::u16string> answer_;
  std::optional<std::u16string> error_;
  uint32_t changed_ = 0;
};

// The window's state and its events as the page raises them.
class PageSession {
public:
  PageSession();

  // A field's text changed (a keystroke, a paste, a cut): its change handler runs. Returns false when the
  // command was abandoned (the error box was shown).
  bool FieldChanged(EditId field, std::u16string_view text);
  // A button was clicked and its dialog answered chosen (nothing: cancelled). OpenDialog1 for Select grid,
  // OpenDialog2 for Select point file, SaveDialog1 for Output to file.
  bool SelectGridClicked(std::optional<std::u16string> chosen);
  bool SelectPointFileClicked(std::optional<std::u16string> chosen);
  bool OutputToFileClicked(std::optional<std::u16string> chosen);

  PageWindow &Window() { return window_; }

private:
  std::unique_ptr<AppState> state_;
  PageWindow window_;
};
