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
#include "web/page_model.h"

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

// How an event ended: abandoned (the error box was shown), run to its end, or put off until the model's
// wanted bytes are handed in (page_model.h), with nothing the page shows changed.
enum class PageOutcome : int { Abandoned = 0, Ran = 1, WantsBytes = 2 };

// The window's state and its events as the page raises them.
class PageSession {
public:
  PageSession();

  // A field's text changed (a keystroke, a paste, a cut): its change handler runs.
  PageOutcome FieldChanged(EditId field, std::u16string_view text);
  // A button was clicked and its dialog answered chosen (nothing: cancelled). OpenDialog1 for Select grid,
  // OpenDialog2 for Select point file, SaveDialog1 for Output to file.
  PageOutcome SelectGridClicked(std::optional<std::u16string> chosen);
  PageOutcome SelectPointFileClicked(std::optional<std::u16string> chosen);
  PageOutcome OutputToFileClicked(std::optional<std::u16string> chosen);

  // Open a geoid model: the script chose a file of size bytes, which it hands in as ModelBytes() asks.
  void ModelChosen(uint64_t size);
  // The chosen model becomes the grid, named name (Select model, as the console program's --model).
  PageOutcome OpenModelClicked(std::u16string_view name);
  // The script could not hand in what the open wanted (the file could not be read): the chosen model is
  // given up, and the grid stays what it was, with its own bytes.
  void ModelOpenAbandoned();
  // The bytes the script hands in: those of the model chosen and being opened, else those of the model
  // in use; none when there is neither.
  PageModelBytes *ModelBytes() { return chosen_ ? chosen_.get() : inUse_.get(); }

  PageWindow &Window() { return window_; }

private:
  // What a round that wanted bytes may have changed, to be put back.
  struct Held {
    InMemoryWindow::Texts texts;
    std::shared_ptr<const GridModel> model;
    bool gridValid, pointFileOpen, outputFileOpen, someOutside, noneInside, latitudeValid, longitudeValid;
    GridAreaRecord gridArea;
    int32_t nlat, nlon;
    int64_t gridNodesMissing;
    double position[8];
    std::u16string gridFileName, pointFileName, outputFileName;
  };
  template <class Command> PageOutcome Run(PageModelBytes *bytes, Command command);
  Held Hold() const;
  void PutBack(Held &held);

  std::unique_ptr<AppState> state_;
  PageWindow window_;
  std::shared_ptr<PageModelBytes> chosen_; // the model being opened, until its open ends
  std::shared_ptr<PageModelBytes> inUse_;  // the model the grid is, while it is
};
