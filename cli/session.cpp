#include "cli/session.h"

#include "base/texts.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "entry/entry.h"
#include "grid/gridfile.h"
#include "state/command.h"
#include "textio/codepage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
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

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// Types the six texts, one change each, and prints Label15. False when a change was abandoned.
bool TypePosition(AppState &state, ConsoleWindow &window, const std::array<std::string_view, 6> &texts,
                  std::FILE *out) {
  for (int k = 0; k < 6; ++k) {
    const EditId field = kTypingOrder[k];
    window.SetFieldText(field, DecodeText(texts[k]));
    const FieldChangeHandler change = ChangeHandler(field);
    if (!RunCommand(window, [&] { change(state, window); }))
      return false;
  }
  WriteLine(out, window.Text(LabelId::Label15));
  return true;
}

enum class StepResult { Done, Failed, Usage };

// Reads lines from a file descriptor in large blocks. When streaming, the output is flushed before every
// read that may have to wait for more input, so each answer is out before the next line is awaited,
// while lines that have already arrived are answered in one go.
class LineReader {
public:
  LineReader(int fd, std::FILE *flushBeforeWait) : fd_(fd), flush_(flushBeforeWait), buffer_(1 << 16) {}

  // The next line without its line feed (the last line may lack one); false at the end or on an error.
  bool Next(std::string_view &line) {
    while (true) {
      const char *begin = buffer_.data() + start_;
      if (const void *feed = std::memchr(begin, '\n', end_ - start_)) {
        const std::size_t length = static_cast<const char *>(feed) - begin;
        line = std::string_view(begin, length);
        start_ += length + 1;
        return true;
      }
      if (atEnd_) {
        if (start_ == end_)
          return false;
        line = std::string_view(begin, end_ - start_);
        start_ = end_;
        return true;
      }
      Refill();
    }
  }
  int error() const { return error_; }

private:
  void Refill() {
    if (start_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (end_ == buffer_.size())
      buffer_.resize(buffer_.size() * 2);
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
  bool atEnd_ = false;
  int error_ = 0;
};

StepResult RunPositions(const CliStep &step, AppState &state, ConsoleWindow &window, std::FILE *in,
                        std::FILE *out, std::FILE *err) {
  const bool fromInput = step.path == "-";
  const int fd = fromInput ? fileno(in) : open(step.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(err, "error: cannot read positions file '%s': %s\n", step.path.c_str(),
                 std::strerror(errno));
    return StepResult::Failed;
  }

  StepResult result = StepResult::Done;
  LineReader reader(fd, fromInput ? out : nullptr);
  std::string_view line;
  long lineNumber = 0;
  while (reader.Next(line)) {
    ++lineNumber;
    const PositionLine position = SplitPositionLine(line);
    if (position.kind == PositionLine::Kind::Malformed) {
      std::fflush(out);
      std::fprintf(err,
                   "gridinterp-cli: %s line %ld holds %d texts, expected 6 (LATD LATM LATS LOND LONM LONS), "
                   "4 or 2; try 'gridinterp-cli --help'\n",
                   fromInput ? "standard input" : step.path.c_str(), lineNumber, position.count);
      result = StepResult::Usage;
      break;
    }
    if (position.kind == PositionLine::Kind::Blank) {
      std::fputc('\n', out); // keeps output lines paired with input lines
    } else if (!TypePosition(state, window, position.texts, out)) {
      result = StepResult::Failed;
      break;
    }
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

// Runs one step; the file commands get their path through the dialog they open.
StepResult RunStep(const CliStep &step, AppState &state, ConsoleWindow &window, std::FILE *in, std::FILE *out,
                   std::FILE *err) {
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
    window.QueueDialogAnswer(DecodeText(step.path));
    completed = RunCommand(window, [&] { Button3Click(state, window); });
    break;
  case CliStep::Kind::Position: {
    std::array<std::string_view, 6> texts;
    for (int k = 0; k < 6; ++k)
      texts[k] = step.texts[k];
    completed = TypePosition(state, window, texts, out);
    break;
  }
  case CliStep::Kind::Positions:
    return RunPositions(step, state, window, in, out, err);
  }
  return completed ? StepResult::Done : StepResult::Failed;
}

} // namespace

PositionLine SplitPositionLine(std::string_view line) {
  PositionLine result;
  std::array<std::string_view, 6> found;
  std::size_t k = 0;
  while (true) {
    while (k < line.size() && IsBlank(line[k]))
      ++k;
    if (k == line.size())
      break;
    const std::size_t start = k;
    while (k < line.size() && !IsBlank(line[k]))
      ++k;
    if (result.count < 6)
      found[result.count] = line.substr(start, k - start);
    ++result.count;
  }
  switch (result.count) {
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
    result.texts = found;
    break;
  default:
    result.kind = PositionLine::Kind::Malformed;
  }
  return result;
}

int RunSession(const CliInvocation &invocation, AppState &state, ConsoleWindow &window, std::FILE *in,
               std::FILE *out, std::FILE *err) {
  StepResult result = StepResult::Done;
  for (const CliStep &step : invocation.steps) {
    result = RunStep(step, state, window, in, out, err);
    if (result != StepResult::Done)
      break;
  }

  // The status labels as the window shows them at the end of the run.
  std::fflush(out);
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
  return workDone ? kExitOk : kExitNotDone;
}
