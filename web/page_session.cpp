// SPDX-License-Identifier: MIT
#include "web/page_session.h"

#include "base/texts.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "entry/entry.h"
#include "grid/gridfile.h"
#include "grid/model.h"
#include "state/command.h"
#include "textio/ioerror.h"
#include "textio/textchannel.h"

// Never waits: the answer was stored before the command started, and it stays stored, so a
// repeated call gets the same one.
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
  // A moved-from optional still has a value; without the reset the next call would report an error
  // again.
  error_.reset();
  return error;
}

PageSession::PageSession() : state_(CreateAppState()) {
  // The creation event, as the desktop window raises it once every control exists.
  initbool(*state_);
}

PageSession::Held PageSession::Hold() const {
  const AppState &s = *state_;
  return {window_.Held(),
          s.model,
          s.GridValid,
          s.PointFileOpen,
          s.OutputFileOpen,
          s.SomeOutside,
          s.NoneInside,
          s.LatitudeValid,
          s.LongitudeValid,
          s.GridArea,
          s.nlat,
          s.nlon,
          s.gridNodesMissing,
          {s.latDeg, s.latMin, s.latSec, s.lonDeg, s.lonMin, s.lonSec, s.latitude, s.longitude},
          s.gridFileName,
          s.pointFileName,
          s.outputFileName};
}

void PageSession::PutBack(Held &held) {
  AppState &s = *state_;
  window_.PutBack(held.texts);
  window_.TakeError();
  // A file the round opened and left open (it was abandoned) is closed; its results are made again.
  if (s.PointFileOpen && !held.pointFileOpen && s.pointFile.IsOpen())
    CloseChannel(s.pointFile);
  if (s.OutputFileOpen && !held.outputFileOpen && s.resultFile.IsOpen())
    CloseChannel(s.resultFile);
  SetIoError(0);
  s.model = std::move(held.model);
  s.GridValid = held.gridValid;
  s.PointFileOpen = held.pointFileOpen;
  s.OutputFileOpen = held.outputFileOpen;
  s.SomeOutside = held.someOutside;
  s.NoneInside = held.noneInside;
  s.LatitudeValid = held.latitudeValid;
  s.LongitudeValid = held.longitudeValid;
  s.GridArea = held.gridArea;
  s.nlat = held.nlat;
  s.nlon = held.nlon;
  s.gridNodesMissing = held.gridNodesMissing;
  double *const position[8] = {&s.latDeg, &s.latMin, &s.latSec,   &s.lonDeg,
                               &s.lonMin, &s.lonSec, &s.latitude, &s.longitude};
  for (int k = 0; k < 8; ++k)
    *position[k] = held.position[k];
  s.gridFileName = std::move(held.gridFileName);
  s.pointFileName = std::move(held.pointFileName);
  s.outputFileName = std::move(held.outputFileName);
}

namespace {

// The bytes of a model kept between events: beyond them (a batch's nodes all over a large model), the
// chunks are forgotten once the event has run, and read again when an event wants them.
constexpr std::size_t kKeptBytes = std::size_t{16} << 20;

} // namespace

template <class Command> PageOutcome PageSession::Run(PageModelBytes *bytes, Command command) {
  if (!bytes)
    return RunCommand(window_, command) ? PageOutcome::Ran : PageOutcome::Abandoned;
  Held held = Hold();
  bytes->StartRound();
  const bool ran = RunCommand(window_, command);
  if (bytes->Wants()) {
    PutBack(held);
    return PageOutcome::WantsBytes;
  }
  // A grid loaded in place of the model leaves its bytes with nothing to read them.
  if (!state_->model)
    inUse_.reset();
  else if (inUse_ && inUse_->HeldBytes() > kKeptBytes)
    inUse_->Forget();
  return ran ? PageOutcome::Ran : PageOutcome::Abandoned;
}

PageOutcome PageSession::FieldChanged(EditId field, std::u16string_view text) {
  window_.SetFieldText(field, text);
  const FieldChangeHandler change = ChangeHandler(field);
  return Run(inUse_.get(), [&] { change(*state_, window_); });
}

PageOutcome PageSession::SelectGridClicked(std::optional<std::u16string> chosen) {
  window_.SetDialogAnswer(std::move(chosen));
  return Run(inUse_.get(), [&] { Button1Click(*state_, window_); });
}

PageOutcome PageSession::SelectPointFileClicked(std::optional<std::u16string> chosen) {
  window_.SetDialogAnswer(std::move(chosen));
  return Run(inUse_.get(), [&] { Button2Click(*state_, window_); });
}

PageOutcome PageSession::OutputToFileClicked(std::optional<std::u16string> chosen) {
  window_.SetDialogAnswer(std::move(chosen));
  return Run(inUse_.get(), [&] { Button3Click(*state_, window_); });
}

void PageSession::ModelChosen(uint64_t size) {
  chosen_ = std::make_shared<PageModelBytes>(size);
}

PageOutcome PageSession::OpenModelClicked(std::u16string_view name) {
  if (!chosen_)
    return PageOutcome::Abandoned;
  const std::shared_ptr<PageModelBytes> chosen = chosen_;
  const PageOutcome outcome =
      Run(chosen.get(), [&] { SelectModel(*state_, window_, name, PageModelReader(chosen)); });
  if (outcome == PageOutcome::WantsBytes)
    return outcome;
  // Opened, the model is the grid; refused, there is no grid (Select model cleared it) and no model.
  inUse_ = outcome == PageOutcome::Ran ? chosen : nullptr;
  chosen_.reset();
  return outcome;
}

void PageSession::ModelOpenAbandoned() {
  chosen_.reset();
}
