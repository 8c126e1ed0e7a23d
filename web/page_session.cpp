// SPDX-License-Identifier: MIT
#include "web/page_session.h"

#include "base/texts.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "entry/entry.h"
#include "grid/gridfile.h"
#include "state/command.h"

std::optional<std::u16string> PageWindow::RunDialog(DialogId, std::u16string_view) {
  return answer_;
}

void PageWindow::ShowError(std::u16string_view text) {
  error_ = std::u16string(text);
}

uint32_t PageWindow::TakeChangedLabels() {
  const uint32_t changed = changed_;
  changed_ = 0;
  return changed;
}

std::optional<std::u16string> PageWindow::TakeError() {
  std::optional<std::u16string> error = std::move(error_);
  error_.reset();
  return error;
}

PageSession::PageSession() : state_(CreateAppState()) {
  // The creation event, as the desktop window raises it once every control exists.
  initbool(*state_);
}

bool PageSession::FieldChanged(EditId field, std::u16string_view text) {
  window_.SetFieldText(field, text);
  const FieldChangeHandler change = ChangeHandler(field);
  return RunCommand(window_, [&] { change(*state_, window_); });
}

bool PageSession::SelectGridClicked(std::optional<std::u16string> chosen) {
  window_.SetDialogAnswer(std::move(chosen));
  return RunCommand(window_, [&] { Button1Click(*state_, window_); });
}

bool PageSession::SelectPointFileClicked(std::optional<std::u16string> chosen) {
  window_.SetDialogAnswer(std::move(chosen));
  return RunCommand(window_, [&] { Button2Click(*state_, window_); });
}

bool PageSession::OutputToFileClicked(std::optional<std::u16string> chosen) {
  window_.SetDialogAnswer(std::move(chosen));
  return RunCommand(window_, [&] { Button3Click(*state_, window_); });
}
