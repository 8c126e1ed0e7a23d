// SPDX-License-Identifier: MIT
#include "cli/session.h"
#include "cli/messages.h"

#include "base/failure.h"
#include "base/platform.h"
#include "base/texts.h"
#include "batch/conversion.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "cli/explain.h"
#include "cli/provenance.h"
#include "cli/table.h"
#include "entry/entry.h"
#include "grid/gridfile.h"
#include "grid/model.h"
#include "state/command.h"
#include "textio/codepage.h"
#include "textio/fileidentity.h"
#include "textio/ioerror.h"
#include "textio/numbers.h"
#include "textio/replacement.h"
#include "textio/textchannel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Whether a --position's height text is a number (the number syntax of a point's height).
bool ReadsAsGivenHeight(const std::string &text) {
  try {
    return ParseGivenHeight(DecodeText(text)).errorPos == 0;
  } catch (const Failure &) {
    return true; // a number beyond the range: the step's own failure
  }
}

constexpr std::u16string_view kInvalidNumberText = u"Invalid numeric input.";

// The status labels, in the order their lines are printed at the end: grid, point file, batch. Their texts
// that report a problem are printed; what the exit status says comes from the commands' outcomes.
constexpr LabelId kStatusLabels[] = {LabelId::Label8, LabelId::Label18, LabelId::Label17};
constexpr std::u16string_view kProblemTexts[] = {
    kInvalidGridText,           kInvalidPointFileText, kNoValidGridText,
    kInvalidPointFileBatchText, kNoPointsInsideText,   kSomePointsOutsideText,
};

// A file of the run as the same-file rules see it: an option's path, and for an option that takes "-" as
// standard input (standardFd 0) or output (1), that descriptor. Any other option's "-" is a file of that
// name. Standard input and output themselves have no option.
struct RunFile {
  std::string_view option;
  const std::string *path;
  int standardFd; // -1: the option has no "-"
  bool Standard() const { return standardFd >= 0 && *path == "-"; }
};

// The file's key. Standard input or output counts only when it is a regular file unless anyType, so that a
// terminal or pipe that both read and write is no conflict.
FileKey KeyOf(const RunFile &file, bool anyType) {
  if (!file.Standard())
    return KeyOfPath(*file.path);
  FileKey key = KeyOfDescriptor(file.standardFd);
  return anyType || key.isRegular ? key : FileKey{};
}

std::string Described(const RunFile &file) {
  if (file.option.empty())
    return file.standardFd == 0 ? "standard input" : "standard output";
  std::string text = std::string(file.option) + " '" + *file.path + "'";
  if (file.Standard())
    text += file.standardFd == 0 ? " (standard input)" : " (standard output)";
  return text;
}

// Where a file command writing path puts its bytes: through out's descriptor when path is "-" or names
// the file out is open on (after everything printed so far, not reopened, so neither truncated nor
// written from the file's start, and in order with the lines printed around them); else the file itself.
WriteTarget TargetOf(const std::string &path, std::FILE *out) {
  WriteTarget target{DecodeText(path)};
  const FileKey output = KeyOfDescriptor(fileno(out));
  if (path == "-" || (output.kind == FileKey::Kind::Existing && KeyOfPath(path).SameFileAs(output)))
    target.descriptor = fileno(out);
  return target;
}

// --- Files written as a whole (--table-to, --explain-to) ---
// Such a file, when it is a regular file or none yet, is written into a temporary file beside it that takes
// its place only once the step is done (textio/replacement.h), so that a failed or stopped run leaves the
// old file whole and nothing behind. Where that cannot be (no temporary file in its folder, a file another
// run holds, one with other names or that this process may not write, a name too long for the temporary
// file's), null: the file is written in place as before, with the same messages. A pipe, a device and
// standard output are streamed.
std::unique_ptr<ReplacingFile> ReplacementOf(const std::string &path) {
  if (!ReplacedThroughTemporary(path))
    return nullptr;
  try {
    auto file = std::make_unique<ReplacingFile>(path, path);
    if (file->target().exists && !file->target().writable)
      return nullptr;
    return file;
  } catch (const ReplacementFailure &) {
    return nullptr;
  }
}
// --- end of the files written as a whole ---

// Runs work(target) for the file command writing path; while it writes to out's descriptor, every trace
// line is flushed on its own so that the lines keep their order with the written bytes. With whole set, a
// file that is not out's is written as a whole (ReplacementOf): put in place when work is done.
template <typename Work>
StepResult WritingTo(const std::string &path, ConsoleWindow &window, std::FILE *out, Work work,
                     bool whole = false) {
  WriteTarget target = TargetOf(path, out);
  const bool toOutput = target.descriptor >= 0;
  if (toOutput) {
    std::fflush(out);
    window.FlushEveryLine(true);
    window.WritingStandardOutput(true);
  }
  const std::unique_ptr<ReplacingFile> replacing = whole && !toOutput ? ReplacementOf(path) : nullptr;
  if (replacing)
    target.descriptor = replacing->fd(); // written through it, under path's name in messages
  StepResult result = work(target);
  if (replacing && result == StepResult::Done && !RunCommand(window, [&] { replacing->Commit(); }))
    result = StepResult::Failed;
  if (toOutput) {
    window.FlushEveryLine(false);
    window.WritingStandardOutput(false);
  }
  return result;
}

// Output to file converting heights. Every point's free text must begin with a height; the first point
// without one stops the run before anything is written, with its line in the point file.
StepResult RunConvertingOutput(const CliStep &step, const WriteTarget &target, HeightConversion conversion,
                               AppState &state, ConsoleWindow &window, std::FILE *out, std::FILE *err) {
  static PointHeights heights; // the full list's heights, allocated once
  heights.to = conversion;
  if (state.GridValid && state.PointsValid) {
    int32_t missing = 0;
    if (!RunCommand(window, [&] { missing = ReadPointHeights(state.PointList, heights); }))
      return StepResult::Failed;
    if (missing != 0) {
      Say(err, MessageId::NoHeight,
          {EncodeText(state.pointFileName), std::to_string(state.PointList.pointLine[missing])}, out);
      return StepResult::NotDone;
    }
  }
  return RunCommand(window, [&] { ConvertingOutputToFile(state, window, target, heights, step.method); })
             ? StepResult::Done
             : StepResult::Failed;
}

// Output to file, converting or not, then the explanation file when asked for and the results were written.
StepResult RunOutput(const CliStep &step, const CliInvocation &invocation, AppState &state,
                     ConsoleWindow &window, std::FILE *out, std::FILE *err) {
  const bool writes = state.GridValid && state.PointsValid;
  StepResult result = WritingTo(step.path, window, out, [&](const WriteTarget &target) {
    if (invocation.conversion != HeightConversion::None)
      return RunConvertingOutput(step, target, invocation.conversion, state, window, out, err);
    return RunCommand(window, [&] { OutputToFile(state, window, target, step.method); }) ? StepResult::Done
                                                                                         : StepResult::Failed;
  });
  if (result == StepResult::Done && writes && !invocation.explainPath.empty()) {
    if (const std::string fault = RunFilesFault(invocation, false); !fault.empty()) {
      Say(err, MessageId::FilesChangedDuringRun, {fault}, out);
      return StepResult::Failed;
    }
    static TextChannel explanation; // the run's fourth file, beside the state's three
    result = WritingTo(
        invocation.explainPath, window, out,
        [&](const WriteTarget &target) {
          return RunCommand(window, [&] { WriteExplanationFile(explanation, target, state, step.method); })
                     ? StepResult::Done
                     : StepResult::Failed;
        },
        true);
  }
  return result;
}

// The --table step, written to its --table-to file or standard output. A table that is not all done (an
// unreadable row, no row inside) clears workDone and lets the run go on.
StepResult RunTableStep(const CliStep &step, const CliInvocation &invocation, std::string_view gridDigest,
                        AppState &state, ConsoleWindow &window, std::FILE *in, std::FILE *out, std::FILE *err,
                        bool &workDone) {
  const std::string &path = step.table.to.empty() ? std::string("-") : step.table.to;
  return WritingTo(
      path, window, out,
      [&](const WriteTarget &target) {
        StepResult result = StepResult::Failed;
        if (!RunCommand(window, [&] {
              result = RunTable(step, target, invocation.conversion, gridDigest, state, in, err, workDone);
            }))
          return StepResult::Failed;
        return result;
      },
      true);
}

// The first token of the grid file at path that does not read as a number, as Select grid reads it (six
// header numbers, the rest of their line skipped, then the nodes), with its line and column (from 1, the
// column in bytes); an empty token when every token reads. For the message after "Invalid numeric input",
// which does not say where.
struct GridToken {
  std::string text;
  std::int64_t line = 0, column = 0;
};
GridToken FirstUnreadGridToken(const std::string &path) {
  TextChannel file;
  OpenForReading(file, DecodeText(path));
  if (PendingIoError() != IoCode::kNone) {
    SetIoError(IoCode::kNone);
    return {};
  }
  CountLines(file);
  GridToken token;
  for (int k = 0;; ++k) {
    if (k == 6)
      SkipLine(file);
    token.text = ReadToken(file);
    if (token.text.empty())
      break;
    if (ParseNumber(DecodeText(token.text)).errorPos != 0) {
      token.line = LineNumber(file);
      token.column = ColumnNumber(file) - static_cast<std::int64_t>(token.text.size());
      break;
    }
  }
  CloseChannel(file);
  SetIoError(IoCode::kNone);
  return token;
}

// Select grid. When a table's provenance names the grid, the file is held open under the sharing lock
// from before the command reads it until its digest is taken, so that the digest is of the bytes loaded.
bool RunGrid(const CliStep &step, const CliInvocation &invocation, AppState &state, ConsoleWindow &window,
             std::string &gridDigest, std::FILE *err) {
  const bool provenance = std::any_of(invocation.steps.begin(), invocation.steps.end(), [](const CliStep &s) {
    return s.kind == CliStep::Kind::Table && s.table.provenance;
  });
  int error = 0;
  const int held = provenance ? OpenLockedForReading(DecodeText(step.path), error) : -1;
  const bool completed = RunCommand(window, [&] { SelectGrid(state, window, DecodeText(step.path)); });
  if (!completed && window.LastError() == kInvalidNumberText) {
    // The error box does not say where; a script's user is told on standard error.
    if (const GridToken token = FirstUnreadGridToken(step.path); !token.text.empty())
      Say(err, MessageId::GridTokenNotNumber,
          {step.path, std::to_string(token.line), std::to_string(token.column), token.text});
  }
  if (held >= 0) {
    gridDigest = GridDigest(held);
    platform::CloseFile(held);
  } else {
    gridDigest = std::string("cannot be read: ") + platform::ErrorText(error);
  }
  return completed;
}

// A model's digest for a table's provenance, taken after the model was opened (a model is read as it is
// needed, so its bytes are not all read at once): only when a table asks for it.
std::string ModelDigest(const CliStep &step, const CliInvocation &invocation) {
  const bool provenance = std::any_of(invocation.steps.begin(), invocation.steps.end(), [](const CliStep &s) {
    return s.kind == CliStep::Kind::Table && s.table.provenance;
  });
  if (!provenance)
    return {};
  int error = 0;
  const int held = OpenLockedForReading(DecodeText(step.path), error);
  if (held < 0)
    return std::string("cannot be read: ") + platform::ErrorText(error);
  std::string digest = GridDigest(held);
  platform::CloseFile(held);
  return digest;
}

// Runs one step: each file command with its path, as its dialog would have chosen it.
StepResult RunStep(const CliStep &step, const CliInvocation &invocation, AppState &state,
                   ConsoleWindow &window, MethodLineMemory &memory, std::string &gridDigest, std::FILE *in,
                   std::FILE *out, std::FILE *err, bool &workDone) {
  const PositionExtras extras{invocation.conversion, invocation.explain, step.method, &memory, &workDone};
  bool completed = true;
  switch (step.kind) {
  case CliStep::Kind::Grid:
    completed = RunGrid(step, invocation, state, window, gridDigest, err);
    // The window loads a grid file that ends early without a word, the missing nodes as 0; a script is
    // told, on standard error only.
    if (completed && state.GridValid && state.gridNodesMissing > 0) {
      const int64_t expected = int64_t{state.nlat} * state.nlon;
      Say(err, MessageId::GridEndsEarly,
          {step.path, std::to_string(expected - state.gridNodesMissing), std::to_string(expected)});
    }
    break;
  case CliStep::Kind::Model:
    completed = RunCommand(window, [&] { SelectModel(state, window, DecodeText(step.path)); });
    gridDigest = ModelDigest(step, invocation);
    break;
  case CliStep::Kind::Points:
    completed = RunCommand(window, [&] { SelectPointFile(state, window, DecodeText(step.path)); });
    break;
  case CliStep::Kind::Output:
    return RunOutput(step, invocation, state, window, out, err);
  case CliStep::Kind::Position:
    return RunPosition(step, extras, state, window, out, err);
  case CliStep::Kind::Positions:
    return RunPositions(step, extras, state, window, in, out, err);
  case CliStep::Kind::Table:
    return RunTableStep(step, invocation, gridDigest, state, window, in, out, err, workDone);
  }
  return completed ? StepResult::Done : StepResult::Failed;
}

} // namespace

std::string RunFilesFault(const CliInvocation &invocation, bool withContents) {
  std::vector<RunFile> reads, writes;
  static const std::string kStandard = "-";
  for (const CliStep &step : invocation.steps) {
    const std::string_view option = OptionName(StepOption(step.kind));
    switch (step.kind) {
    case CliStep::Kind::Grid:
    case CliStep::Kind::Model:
    case CliStep::Kind::Points: {
      // The grid is read twice, so it must be a regular file; the points are read once, from a regular
      // file or a pipe. A device (such as /dev/zero) or a socket might never end.
      const FileKey key = KeyOfPath(step.path);
      const bool pipeAllowed = step.kind == CliStep::Kind::Points;
      if (key.kind == FileKey::Kind::Existing && !key.isRegular && !key.isDirectory &&
          !(pipeAllowed && key.isPipe))
        return MessageText(MessageId::NotRegularFile, {option, step.path});
      reads.push_back({option, &step.path, -1});
      break;
    }
    case CliStep::Kind::Positions:
    case CliStep::Kind::Table:
      reads.push_back({option, &step.path, 0});
      break;
    case CliStep::Kind::Output:
      writes.push_back({option, &step.path, 1});
      break;
    case CliStep::Kind::Position:
      break;
    }
  }
  // Standard output is a file of the run whenever it is a regular file, whether or not a step names it:
  // what the run prints goes there, so a grid or a table that is also standard output would grow as it is
  // read. (Standard input is one where a step reads it, as "-".)
  const RunFile standardOutput{{}, &kStandard, 1};
  const std::size_t outputs = writes.size();
  if (!invocation.explainPath.empty())
    writes.push_back({OptionName(OptionId::ExplainTo), &invocation.explainPath, 1});
  for (const CliStep &step : invocation.steps)
    if (step.kind == CliStep::Kind::Table && !step.table.to.empty())
      writes.push_back({OptionName(OptionId::TableTo), &step.table.to, 1});
  writes.push_back(standardOutput);
  for (std::size_t w = 0; w < writes.size(); ++w) {
    const FileKey written = KeyOf(writes[w], false);
    for (const RunFile &read : reads)
      if (written.SameFileAs(KeyOf(read, false)))
        return writes[w].option.empty()
                   ? MessageText(MessageId::StandardOutputSameFile, {Described(read)})
                   : MessageText(MessageId::SameFile, {Described(writes[w]), Described(read)});
    // The explanation and the tables go to files of their own: no results file nor another of them, and
    // not standard output while results go there, whatever standard output is.
    if (w < outputs || writes[w].option.empty())
      continue;
    const FileKey own = KeyOf(writes[w], true);
    for (std::size_t o = 0; o < w; ++o)
      if (own.SameFileAs(KeyOf(writes[o], true)))
        return MessageText(MessageId::SameFile, {Described(writes[w]), Described(writes[o])});
  }
  if (withContents)
    for (const CliStep &step : invocation.steps) {
      if (step.kind == CliStep::Kind::Table)
        if (std::string fault = TableColumnsFault(step, invocation.conversion); !fault.empty())
          return fault;
      if (step.kind == CliStep::Kind::Position && step.hasHeight && !ReadsAsGivenHeight(step.height))
        return MessageText(MessageId::HeightNotNumber, {step.height});
    }
  return {};
}

int RunSession(const CliInvocation &invocation, AppState &state, ConsoleWindow &window, std::FILE *in,
               std::FILE *out, std::FILE *err) {
  StepResult result = StepResult::Done;
  MethodLineMemory memory;
  std::string gridDigest; // the loaded grid file's, for a table's provenance
  bool workDone = true;   // no step reported that its work could not be done
  bool gridSelected = false;
  const std::vector<CliStep> &steps = invocation.steps;
  for (std::size_t k = 0; k < steps.size() && result == StepResult::Done; ++k) {
    const CliStep &step = steps[k];
    // The files are told apart again as each step opens its own: a link made while the run runs must not
    // turn a file it writes into one it reads.
    if (k > 0)
      if (const std::string fault = RunFilesFault(invocation, false); !fault.empty()) {
        Say(err, MessageId::FilesChangedDuringRun, {fault}, out);
        result = StepResult::Failed;
        break;
      }
    result = RunStep(step, invocation, state, window, memory, gridDigest, in, out, err, workDone);
    gridSelected = gridSelected || step.kind == CliStep::Kind::Grid || step.kind == CliStep::Kind::Model;
    if (result == StepResult::Done && step.kind == CliStep::Kind::Output) {
      const BatchOutcome outcome = OutputOutcome(state);
      workDone = workDone && outcome.workDone;
      // Reported now when a later step may change the status labels; the last one with the labels below.
      const bool later = std::any_of(
          steps.begin() + static_cast<std::ptrdiff_t>(k) + 1, steps.end(), [](const CliStep &next) {
            return next.kind == CliStep::Kind::Grid || next.kind == CliStep::Kind::Model ||
                   next.kind == CliStep::Kind::Points || next.kind == CliStep::Kind::Output;
          });
      if (later) {
        std::fflush(out);
        for (const std::u16string_view status : {outcome.pointFileStatus, outcome.batchStatus})
          if (!status.empty())
            WriteLine(err, status);
      }
    }
    if (result == StepResult::Done && OutputFailed(out, err))
      result = StepResult::Failed;
  }
  if (result != StepResult::Failed && OutputFailed(out, err))
    result = StepResult::Failed;

  // What the grid and the point list are at the end: a grid file selected last that is not valid, a point
  // file that is not.
  workDone = workDone && !(gridSelected && !state.GridValid) && state.PointsValid;

  // The status labels as the window shows them at the end of the run.
  for (const LabelId label : kStatusLabels) {
    const std::u16string &text = window.Text(label);
    if (std::find(std::begin(kProblemTexts), std::end(kProblemTexts), text) != std::end(kProblemTexts))
      WriteLine(err, text);
  }

  switch (result) {
  case StepResult::Failed:
    return kExitFailure;
  case StepResult::Usage:
    return kExitUsage;
  case StepResult::NotDone:
    return kExitNotDone;
  case StepResult::Done:
    break;
  }
  return workDone ? kExitOk : kExitNotDone;
}
