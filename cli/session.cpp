#include "cli/session.h"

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
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The status texts that report a problem, and whether the work was nevertheless done.
struct StatusText {
  std::u16string_view text;
  bool workDone;
};
constexpr StatusText kProblemTexts[] = {
    {kInvalidGridText, false},           {kInvalidPointFileText, false}, {kNoValidGridText, false},
    {kInvalidPointFileBatchText, false}, {kNoPointsInsideText, false},   {kSomePointsOutsideText, true},
};

// The status labels, in the order their lines are printed: grid, point file, batch.
constexpr LabelId kStatusLabels[] = {LabelId::Label8, LabelId::Label18, LabelId::Label17};

// Whether path names the file that the descriptor fd is open on (same device and inode).
bool SameFile(const std::string &path, int fd) {
  struct stat named, open;
  return stat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

const char *OptionName(CliStep::Kind kind) {
  switch (kind) {
  case CliStep::Kind::Grid:
    return "--grid";
  case CliStep::Kind::Points:
    return "--points";
  case CliStep::Kind::Output:
    return "--output";
  case CliStep::Kind::Position:
    return "--position";
  case CliStep::Kind::Positions:
    return "--positions";
  }
  return "";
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
  StepResult result;
  if (invocation.conversion != HeightConversion::None) {
    result = RunConvertingOutput(step, invocation.conversion, state, window, out, err);
  } else {
    window.QueueDialogAnswer(DecodeText(step.path));
    result = RunCommand(window, [&] { Button3Click(state, window, step.method); }) ? StepResult::Done
                                                                                   : StepResult::Failed;
  }
  if (result == StepResult::Done && writes && !invocation.explainPath.empty()) {
    if (const int error = WriteExplanationFile(invocation.explainPath, state, step.method); error != 0) {
      std::fflush(out);
      std::fprintf(err, "error: cannot write explanation file '%s': %s\n", invocation.explainPath.c_str(),
                   std::strerror(error));
      return StepResult::Failed;
    }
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
  case CliStep::Kind::Output: {
    // Results for standard output ("-", or a path naming the very file standard output is open on) go
    // through its descriptor, after everything printed so far: not reopened, so neither truncated nor
    // written from the file's start, and in order with the lines printed around them.
    const bool toOutput = step.path == "-" || SameFile(step.path, fileno(out));
    if (toOutput) {
      std::fflush(out);
      RouteWritingToDescriptor(DecodeText(step.path), fileno(out));
      window.FlushEveryLine(true);
    }
    const StepResult result = RunOutput(step, invocation, state, window, out, err);
    if (toOutput) {
      RouteWritingToDescriptor(u"", -1);
      window.FlushEveryLine(false);
    }
    return result;
  }
  case CliStep::Kind::Position:
    return RunPosition(step, extras, state, window, out, err);
  case CliStep::Kind::Positions:
    return RunPositions(step, extras, state, window, in, out, err);
  }
  return completed ? StepResult::Done : StepResult::Failed;
}

} // namespace

bool OutputFailed(std::FILE *out, std::FILE *err) {
  if (std::fflush(out) == 0 && !std::ferror(out))
    return false;
  const int error = errno;
  std::fprintf(err, "error: cannot write standard output: %s\n", std::strerror(error));
  return true;
}

std::string SameFileAsAnInput(const CliInvocation &invocation) {
  struct stat output;
  for (const CliStep &step : invocation.steps) {
    if (step.kind != CliStep::Kind::Output || step.path == "-" || stat(step.path.c_str(), &output) != 0)
      continue;
    for (const CliStep &input : invocation.steps) {
      const bool reads = input.kind == CliStep::Kind::Grid || input.kind == CliStep::Kind::Points ||
                         (input.kind == CliStep::Kind::Positions && input.path != "-");
      struct stat info;
      if (reads && stat(input.path.c_str(), &info) == 0 && info.st_dev == output.st_dev &&
          info.st_ino == output.st_ino)
        return "--output '" + step.path + "' is the same file as " + OptionName(input.kind) + " '" +
               input.path + "'";
    }
  }
  return {};
}

int RunSession(const CliInvocation &invocation, AppState &state, ConsoleWindow &window, std::FILE *in,
               std::FILE *out, std::FILE *err) {
  StepResult result = StepResult::Done;
  MethodLineMemory memory;
  for (const CliStep &step : invocation.steps) {
    result = RunStep(step, invocation, state, window, memory, in, out, err);
    if (result == StepResult::Done && OutputFailed(out, err))
      result = StepResult::Failed;
    if (result != StepResult::Done)
      break;
  }

  // The status labels as the window shows them at the end of the run.
  if (result != StepResult::Failed && OutputFailed(out, err))
    result = StepResult::Failed;
  bool workDone = true;
  for (const LabelId label : kStatusLabels) {
    const std::u16string &text = window.Text(label);
    for (const StatusText &status : kProblemTexts) {
      if (text == status.text) {
        WriteLine(err, text);
        workDone = workDone && status.workDone;
      }
    }
  }

  if (result == StepResult::Failed)
    return kExitError;
  if (result == StepResult::Usage)
    return kExitUsage;
  if (result == StepResult::NotDone)
    return kExitNotDone;
  return workDone ? kExitOk : kExitNotDone;
}
