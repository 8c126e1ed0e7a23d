// SPDX-License-Identifier: MIT
#include "cli/session.h"

#include "base/platform.h"
#include "base/texts.h"
#include "batch/conversion.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "cli/explain.h"
#include "entry/entry.h"
#include "grid/gridfile.h"
#include "state/command.h"
#include "textio/codepage.h"
#include "textio/numbers.h"
#include "textio/textchannel.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The status labels, in the order their lines are printed at the end: grid, point file, batch. Their texts
// that report a problem are printed; what the exit status says comes from the commands' outcomes.
constexpr LabelId kStatusLabels[] = {LabelId::Label8, LabelId::Label18, LabelId::Label17};
constexpr std::u16string_view kProblemTexts[] = {
    kInvalidGridText,           kInvalidPointFileText, kNoValidGridText,
    kInvalidPointFileBatchText, kNoPointsInsideText,   kSomePointsOutsideText,
};

// Whether path names the file that the descriptor fd is open on (same device and inode).
bool SameFile(const std::string &path, int fd) {
  platform::FileInfo named, open;
  return platform::PathInfo(path, named) && platform::DescriptorInfo(fd, open) &&
         named.device == open.device && named.file == open.file;
}

// A file of the run as the same-file rules see it: an option's path, "-" standing for standard input
// (standardFd 0) or output (1).
struct RunFile {
  std::string_view option;
  const std::string *path;
  int standardFd;
};

// Where a file of the run is: its device and inode, or for a path that names no file yet the folder it
// would be created in and its name. Standard input or output counts only when it is a regular file unless
// anyType, so that a terminal or pipe that both read and write is no conflict.
struct FileKey {
  bool known = false;
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::string name; // a file still to be created: its name in the folder dev, ino
  bool operator==(const FileKey &) const = default;
};
FileKey KeyOf(const RunFile &file, bool anyType) {
  FileKey key;
  platform::FileInfo info;
  if (*file.path == "-") {
    if (!platform::DescriptorInfo(file.standardFd, info) ||
        !(anyType || info.kind == platform::FileInfo::Kind::Regular))
      return key;
  } else if (!platform::PathInfo(*file.path, info)) {
    const std::size_t slash = file.path->find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : file.path->substr(0, slash + 1);
    if (!platform::PathInfo(folder, info))
      return key;
    key.name = slash == std::string::npos ? *file.path : file.path->substr(slash + 1);
  }
  key.known = true;
  key.dev = info.device;
  key.ino = info.file;
  return key;
}

std::string Described(const RunFile &file) {
  std::string text = std::string(file.option) + " '" + *file.path + "'";
  if (*file.path == "-")
    text += file.standardFd == 0 ? " (standard input)" : " (standard output)";
  return text;
}

// Runs work with the file commands writing path through out's descriptor when path is "-" or names the
// file out is open on: after everything printed so far, not reopened, so neither truncated nor written
// from the file's start, and in order with the lines printed around them.
template <typename Work>
StepResult WritingTo(const std::string &path, ConsoleWindow &window, std::FILE *out, Work work) {
  const bool toOutput = path == "-" || SameFile(path, fileno(out));
  if (toOutput) {
    std::fflush(out);
    RouteWritingToDescriptor(DecodeText(path), fileno(out));
    window.FlushEveryLine(true);
  }
  const StepResult result = work();
  if (toOutput) {
    RouteWritingToDescriptor(u"", -1);
    window.FlushEveryLine(false);
  }
  return result;
}

// Output to file converting heights. Every point's free text must begin with a height; the first point
// without one stops the run before anything is written, with its line in the point file.
StepResult RunConvertingOutput(const CliStep &step, HeightConversion conversion, AppState &state,
                               ConsoleWindow &window, std::FILE *out, std::FILE *err) {
  static PointHeights heights; // the full list's heights, allocated once
  heights.to = conversion;
  if (state.GridValid && state.PointsValid) {
    int32_t missing = 0;
    if (!RunCommand(window, [&] { missing = ReadPointHeights(state.PointList, heights); }))
      return StepResult::Failed;
    if (missing != 0) {
      const std::string path = EncodeText(state.pointFileName);
      std::fflush(out);
      std::fprintf(err, "gridinterp-cli: %s line %lld: no height after the longitude\n", path.c_str(),
                   static_cast<long long>(state.PointList.pointLine[missing]));
      return StepResult::NotDone;
    }
  }
  window.QueueDialogAnswer(DecodeText(step.path));
  return RunCommand(window, [&] { ConvertingOutputClick(state, window, heights, step.method); })
             ? StepResult::Done
             : StepResult::Failed;
}

// Output to file, converting or not, then the explanation file when asked for and the results were written.
StepResult RunOutput(const CliStep &step, const CliInvocation &invocation, AppState &state,
                     ConsoleWindow &window, std::FILE *out, std::FILE *err) {
  const bool writes = state.GridValid && state.PointsValid;
  StepResult result = WritingTo(step.path, window, out, [&] {
    if (invocation.conversion != HeightConversion::None)
      return RunConvertingOutput(step, invocation.conversion, state, window, out, err);
    window.QueueDialogAnswer(DecodeText(step.path));
    return RunCommand(window, [&] { Button3Click(state, window, step.method); }) ? StepResult::Done
                                                                                 : StepResult::Failed;
  });
  if (result == StepResult::Done && writes && !invocation.explainPath.empty()) {
    static TextChannel explanation; // the run's fourth file, beside the state's three
    result = WritingTo(invocation.explainPath, window, out, [&] {
      return RunCommand(window,
                        [&] {
                          WriteExplanationFile(explanation, DecodeText(invocation.explainPath), state,
                                               step.method);
                        })
                 ? StepResult::Done
                 : StepResult::Failed;
    });
  }
  return result;
}

// Runs one step; the file commands get their path through the dialog they open.
StepResult RunStep(const CliStep &step, const CliInvocation &invocation, AppState &state,
                   ConsoleWindow &window, MethodLineMemory &memory, std::FILE *in, std::FILE *out,
                   std::FILE *err) {
  const PositionExtras extras{invocation.conversion, invocation.explain, step.method, &memory};
  bool completed = true;
  switch (step.kind) {
  case CliStep::Kind::Grid:
    window.QueueDialogAnswer(DecodeText(step.path));
    completed = RunCommand(window, [&] { Button1Click(state, window); });
    break;
  case CliStep::Kind::Points:
    window.QueueDialogAnswer(DecodeText(step.path));
    completed = RunCommand(window, [&] { Button2Click(state, window); });
    break;
  case CliStep::Kind::Output:
    return RunOutput(step, invocation, state, window, out, err);
  case CliStep::Kind::Position:
    return RunPosition(step, extras, state, window, out, err);
  case CliStep::Kind::Positions:
    return RunPositions(step, extras, state, window, in, out, err);
  }
  return completed ? StepResult::Done : StepResult::Failed;
}

} // namespace

std::string SameFileAsAnInput(const CliInvocation &invocation) {
  std::vector<RunFile> reads, writes;
  for (const CliStep &step : invocation.steps) {
    if (step.kind == CliStep::Kind::Grid || step.kind == CliStep::Kind::Points ||
        step.kind == CliStep::Kind::Positions)
      reads.push_back({OptionName(StepOption(step.kind)), &step.path, 0});
    else if (step.kind == CliStep::Kind::Output)
      writes.push_back({OptionName(StepOption(step.kind)), &step.path, 1});
  }
  const std::size_t outputs = writes.size();
  if (!invocation.explainPath.empty())
    writes.push_back({OptionName(OptionId::ExplainTo), &invocation.explainPath, 1});
  for (std::size_t w = 0; w < writes.size(); ++w) {
    const FileKey written = KeyOf(writes[w], false);
    for (const RunFile &read : reads)
      if (written.known && written == KeyOf(read, false))
        return Described(writes[w]) + " is the same file as " + Described(read);
    // The explanation goes to a file of its own: no results file, and not standard output while results
    // go there, whatever standard output is.
    if (w < outputs)
      continue;
    const FileKey explanation = KeyOf(writes[w], true);
    for (std::size_t o = 0; o < outputs; ++o)
      if (explanation.known && explanation == KeyOf(writes[o], true))
        return Described(writes[w]) + " is the same file as " + Described(writes[o]);
  }
  return {};
}

int RunSession(const CliInvocation &invocation, AppState &state, ConsoleWindow &window, std::FILE *in,
               std::FILE *out, std::FILE *err) {
  StepResult result = StepResult::Done;
  MethodLineMemory memory;
  bool workDone = true; // no step reported that its work could not be done
  bool gridSelected = false;
  const std::vector<CliStep> &steps = invocation.steps;
  for (std::size_t k = 0; k < steps.size() && result == StepResult::Done; ++k) {
    const CliStep &step = steps[k];
    result = RunStep(step, invocation, state, window, memory, in, out, err);
    gridSelected = gridSelected || step.kind == CliStep::Kind::Grid;
    if (result == StepResult::Done && step.kind == CliStep::Kind::Output) {
      const BatchOutcome outcome = OutputOutcome(state);
      workDone = workDone && outcome.workDone;
      // Reported now when a later step may change the status labels; the last one with the labels below.
      const bool later = std::any_of(
          steps.begin() + static_cast<std::ptrdiff_t>(k) + 1, steps.end(), [](const CliStep &next) {
            return next.kind == CliStep::Kind::Grid || next.kind == CliStep::Kind::Points ||
                   next.kind == CliStep::Kind::Output;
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
