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

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// Below this a height is the outside value (or no height at all): Label15 says "point outside grid".
constexpr float kOutsideThreshold = -8000000000.0f;

// What a position prints besides the window's Geoid Value: the converted height after N (when a height
// was given and the run converts) and the cell behind the value.
struct PositionExtras {
  HeightConversion conversion = HeightConversion::None;
  bool explain = false;
};

// The lines after the six fields were typed: Label15, or with a conversion and a height N and the
// converted height (each FormatFixed(.., 10, 3)); with explain, the cell behind the value, or an empty line
// when the line shows no fresh height. Raises what InterpolateGrid and the conversion raise.
void PrintPosition(AppState &state, ConsoleWindow &window, const PositionExtras &extras,
                   const Extended *height, std::FILE *out) {
  GridCell cell;
  bool inside = false;
  if ((height && extras.conversion != HeightConversion::None) || extras.explain) {
    if (state.GridValid && state.LatitudeValid && state.LongitudeValid) {
      const GridAreaRecord &area = state.GridArea;
      inside = ExplainGrid(state.GridValues, state.nlat, state.nlon, ToSingle(area.lat1), ToSingle(area.lat2),
                           ToSingle(area.lon1), ToSingle(area.lon2), ToSingle(state.latitude),
                           ToSingle(state.longitude), cell) &&
               !(cell.value < kOutsideThreshold);
    }
  }
  if (inside && height && extras.conversion != HeightConversion::None) {
    const Extended converted = ConvertHeight(*height, cell.value, extras.conversion);
    WriteLine(out, FormatFixed(cell.value, kHeightFormat.width, kHeightFormat.decimals) + u" " +
                       FormatFixed(converted, kHeightFormat.width, kHeightFormat.decimals));
  } else {
    WriteLine(out, window.Text(LabelId::Label15));
  }
  if (extras.explain) {
    const std::string line = inside ? ExplainLine(cell) + "\n" : "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
}

// Types the six texts, one change each, and prints what the position shows. heightText, when given, is
// the height: a text that is no number ends the run as a usage error. False when a change was abandoned
// (failed is then set) or the height is no number.
bool TypePosition(AppState &state, ConsoleWindow &window, const std::array<std::string_view, 6> &texts,
                  const std::string_view *heightText, const PositionExtras &extras, std::FILE *out,
                  bool &failed) {
  failed = true;
  Extended height = 0;
  if (heightText) {
    bool number = false;
    if (!RunCommand(window, [&] {
          const ParsedNumber parsed = ParseNumber(DecodeText(*heightText));
          number = parsed.errorPos == 0;
          height = parsed.value;
        }))
      return false;
    if (!number) {
      failed = false;
      return false;
    }
  }
  for (int k = 0; k < 6; ++k) {
    const EditId field = kTypingOrder[k];
    window.SetFieldText(field, DecodeText(texts[k]));
    const FieldChangeHandler change = ChangeHandler(field);
    if (!RunCommand(window, [&] { change(state, window); }))
      return false;
  }
  if (!RunCommand(window, [&] { PrintPosition(state, window, extras, heightText ? &height : nullptr, out); }))
    return false;
  failed = false;
  return true;
}

enum class StepResult { Done, Failed, Usage, NotDone };

// Reads lines from a file descriptor in large blocks. When streaming, the output is flushed before every
// read that may have to wait for more input, so each answer is out before the next line is awaited,
// while lines that have already arrived are answered in one go. A line may be at most kMaxLine bytes
// long; the buffer holds one such line and one block to be read, and is never enlarged. Every byte is
// looked at once: the search for a line end goes on where the previous search stopped.
class LineReader {
public:
  enum class Result { Line, End, TooLong };

  LineReader(int fd, std::FILE *flushBeforeWait) : fd_(fd), flush_(flushBeforeWait), buffer_(kBufferSize) {}

  // The next line without its line feed (the last line may lack one).
  Result Next(std::string_view &line) {
    while (true) {
      const char *begin = buffer_.data() + start_;
      if (const void *feed = std::memchr(begin + scanned_, '\n', end_ - start_ - scanned_)) {
        const std::size_t length = static_cast<std::size_t>(static_cast<const char *>(feed) - begin);
        if (length > kMaxPositionsLine)
          return Result::TooLong;
        line = std::string_view(begin, length);
        start_ += length + 1;
        scanned_ = 0;
        return Result::Line;
      }
      scanned_ = end_ - start_;
      if (scanned_ > kMaxPositionsLine)
        return Result::TooLong;
      if (atEnd_) {
        if (start_ == end_)
          return Result::End;
        line = std::string_view(begin, end_ - start_);
        start_ = end_;
        scanned_ = 0;
        return Result::Line;
      }
      Refill();
    }
  }
  int error() const { return error_; }

private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  static constexpr std::size_t kBufferSize = kMaxPositionsLine + 1 + kBlock;

  void Refill() {
    if (start_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (flush_)
      std::fflush(flush_);
    ssize_t n;
    do
      n = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    while (n < 0 && errno == EINTR);
    if (n < 0)
      error_ = errno;
    if (n <= 0)
      atEnd_ = true;
    else
      end_ += static_cast<std::size_t>(n);
  }

  int fd_;
  std::FILE *flush_;
  std::vector<char> buffer_;
  std::size_t start_ = 0, end_ = 0;
  std::size_t scanned_ = 0; // bytes after start_ known to hold no line feed
  bool atEnd_ = false;
  int error_ = 0;
};

StepResult RunPositions(const CliStep &step, const PositionExtras &extras, AppState &state,
                        ConsoleWindow &window, std::FILE *in, std::FILE *out, std::FILE *err) {
  const bool fromInput = step.path == "-";
  const int fd = fromInput ? fileno(in) : open(step.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(err, "error: cannot read positions file '%s': %s\n", step.path.c_str(),
                 std::strerror(errno));
    return StepResult::Failed;
  }

  StepResult result = StepResult::Done;
  LineReader reader(fd, fromInput ? out : nullptr);
  const char *const name = fromInput ? "standard input" : step.path.c_str();
  std::string_view line;
  long lineNumber = 0;
  while (true) {
    const LineReader::Result next = reader.Next(line);
    if (next == LineReader::Result::End)
      break;
    ++lineNumber;
    if (next == LineReader::Result::TooLong) {
      std::fflush(out);
      std::fprintf(err, "gridinterp-cli: %s line %ld is longer than %zu bytes; try 'gridinterp-cli --help'\n",
                   name, lineNumber, kMaxPositionsLine);
      result = StepResult::Usage;
      break;
    }
    const PositionLine position = SplitPositionLine(line);
    if (position.kind == PositionLine::Kind::Malformed) {
      std::fflush(out);
      std::fprintf(err,
                   "gridinterp-cli: %s line %ld holds %d texts, expected 6 (LATD LATM LATS LOND LONM LONS), "
                   "4 or 2, then optionally a height; try 'gridinterp-cli --help'\n",
                   name, lineNumber, position.count);
      result = StepResult::Usage;
      break;
    }
    bool failed = false;
    if (position.kind == PositionLine::Kind::Blank) {
      std::fputc('\n', out); // keeps output lines paired with input lines
      if (extras.explain)
        std::fputc('\n', out);
    } else if (!TypePosition(state, window, position.texts, position.hasHeight ? &position.height : nullptr,
                             extras, out, failed)) {
      if (failed) {
        result = StepResult::Failed;
      } else {
        std::fflush(out);
        std::fprintf(err, "gridinterp-cli: %s line %ld: the height '%.*s' is not a number\n",
                     fromInput ? "standard input" : step.path.c_str(), lineNumber,
                     static_cast<int>(position.height.size()), position.height.data());
        result = StepResult::Usage;
      }
      break;
    }
    if (std::ferror(out)) // a failed write of standard output ends the run (reported by the caller)
      break;
  }
  if (result == StepResult::Done && reader.error() != 0) {
    std::fprintf(err, "error: cannot read positions file '%s': %s\n", step.path.c_str(),
                 std::strerror(reader.error()));
    result = StepResult::Failed;
  }
  if (!fromInput)
    close(fd);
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
      if (const long line = FreeTextLine(path, missing); line > 0)
        std::fprintf(err, "gridinterp-cli: %s line %ld: no height after the longitude\n", path.c_str(), line);
      else
        std::fprintf(err, "gridinterp-cli: %s record %ld: no height after the longitude\n", path.c_str(),
                     static_cast<long>(missing));
      return StepResult::NotDone;
    }
  }
  window.QueueDialogAnswer(DecodeText(step.path));
  return RunCommand(window, [&] { ConvertingOutputClick(state, window, heights); }) ? StepResult::Done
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
    result = RunCommand(window, [&] { Button3Click(state, window); }) ? StepResult::Done : StepResult::Failed;
  }
  if (result == StepResult::Done && writes && !invocation.explainPath.empty()) {
    if (const int error = WriteExplanationFile(invocation.explainPath, state); error != 0) {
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
                   ConsoleWindow &window, std::FILE *in, std::FILE *out, std::FILE *err) {
  const PositionExtras extras{invocation.conversion, invocation.explain};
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
  case CliStep::Kind::Position: {
    std::array<std::string_view, 6> texts;
    for (int k = 0; k < 6; ++k)
      texts[k] = step.texts[k];
    const std::string_view height = step.height;
    bool failed = false;
    if (!TypePosition(state, window, texts, step.hasHeight ? &height : nullptr, extras, out, failed)) {
      if (failed)
        return StepResult::Failed;
      std::fflush(out);
      std::fprintf(err, "gridinterp-cli: the height '%s' is not a number; try 'gridinterp-cli --help'\n",
                   step.height.c_str());
      return StepResult::Usage;
    }
    break;
  }
  case CliStep::Kind::Positions:
    return RunPositions(step, extras, state, window, in, out, err);
  }
  return completed ? StepResult::Done : StepResult::Failed;
}

} // namespace

PositionLine SplitPositionLine(std::string_view line) {
  PositionLine result;
  std::array<std::string_view, 7> found;
  std::size_t k = 0;
  while (true) {
    while (k < line.size() && IsBlank(line[k]))
      ++k;
    if (k == line.size())
      break;
    const std::size_t start = k;
    while (k < line.size() && !IsBlank(line[k]))
      ++k;
    if (result.count < 7)
      found[result.count] = line.substr(start, k - start);
    ++result.count;
  }
  if (result.count == 3 || result.count == 5 || result.count == 7) {
    result.hasHeight = true;
    result.height = found[result.count - 1];
  }
  switch (result.count - (result.hasHeight ? 1 : 0)) {
  case 0:
    result.kind = PositionLine::Kind::Blank;
    break;
  case 2:
    result.kind = PositionLine::Kind::Position;
    result.texts[0] = found[0];
    result.texts[3] = found[1];
    break;
  case 4:
    result.kind = PositionLine::Kind::Position;
    result.texts[0] = found[0];
    result.texts[1] = found[1];
    result.texts[3] = found[2];
    result.texts[4] = found[3];
    break;
  case 6:
    result.kind = PositionLine::Kind::Position;
    std::copy_n(found.begin(), 6, result.texts.begin());
    break;
  default:
    result.kind = PositionLine::Kind::Malformed;
  }
  return result;
}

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
  for (const CliStep &step : invocation.steps) {
    result = RunStep(step, invocation, state, window, in, out, err);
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
