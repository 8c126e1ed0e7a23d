// SPDX-License-Identifier: MIT
#include "cli/positions.h"
#include "cli/messages.h"

#include "base/platform.h"
#include "base/texts.h"
#include "cli/explain.h"
#include "cli/line_reader.h"
#include "console/program.h"
#include "entry/entry.h"
#include "entry/typing.h"
#include "grid/height.h"
#include "state/command.h"
#include "textio/codepage.h"
#include "textio/numbers.h"
#include "textio/textchannel.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// What separates the texts of a positions line: any byte from 0 to 32.
bool IsTextSeparator(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The six texts as --position and the usage text name them, in typing order.
constexpr const char *kTextNames[6] = {"LATD", "LATM", "LATS", "LOND", "LONM", "LONS"};

// Warns on err of each text (bit k of unread: texts[k]) that did not read whole as a number, placed by
// where, and clears the run's allTextsRead. The line printed stays the window's.
void WarnUnread(unsigned unread, const std::array<std::string_view, 6> &texts, const std::string &where,
                const PositionExtras &extras, std::FILE *out, std::FILE *err) {
  if (unread == 0)
    return;
  std::fflush(out);
  for (int k = 0; k < 6; ++k)
    if (unread & (1u << k))
      Say(err, MessageId::PositionTextUnread, {where, kTextNames[k], texts[k]});
  if (extras.allTextsRead)
    *extras.allTextsRead = false;
}

// The text of the label the memory holds.
std::u16string MemoryLabel(const MethodLineMemory &memory) {
  if (memory.shown.kind == PositionLabel::Kind::Outside)
    return std::u16string(kPointOutsideText);
  if (memory.shown.kind == PositionLabel::Kind::Height)
    return FormatFixed(memory.shown.height, kHeightFormat.width, kHeightFormat.decimals);
  return memory.label;
}

// PrintPosition under a method other than bilinear: the method's height where the fields give a fresh
// position inside the grid, Label15's text where they give one outside, the previous line where they
// leave it stale.
void PrintMethodPosition(AppState &state, ConsoleWindow &window, const PositionExtras &extras,
                         const Extended *height, std::FILE *out) {
  const bool fresh = state.GridValid && state.LatitudeValid && state.LongitudeValid;
  MethodExplanation why;
  bool inside = false;
  if (fresh && extras.explain) {
    inside = LoadedGrid(state).ExplainAt(extras.method, state.latitude, state.longitude, why) &&
             !ShownAsOutside(why.value);
  } else if (fresh) {
    // The height alone, as a table's row gets it: the explanation's value to the bit.
    why.value = LoadedGrid(state).HeightAt(extras.method, state.latitude, state.longitude);
    inside = !ShownAsOutside(why.value);
  }
  const std::u16string &label = window.Text(LabelId::Label15);
  std::u16string line;
  if (inside)
    line = FormatFixed(why.value, kHeightFormat.width, kHeightFormat.decimals);
  else if (!fresh && extras.memory && label == MemoryLabel(*extras.memory))
    line = extras.memory->line;
  else
    line = label;
  if (fresh && extras.memory)
    *extras.memory = {label, line, {}};
  if (inside && height && extras.conversion != HeightConversion::None) {
    const Extended converted = ConvertHeight(*height, why.value, extras.conversion);
    WriteLine(out, line + u" " + FormatFixed(converted, kHeightFormat.width, kHeightFormat.decimals));
  } else {
    WriteLine(out, line);
  }
  if (extras.explain) {
    const std::string text = inside ? ExplainMethodLine(why) + "\n" : "\n";
    std::fwrite(text.data(), 1, text.size(), out);
  }
}

// The lines after the six fields were typed: Label15, or with a conversion and a height N and the
// converted height (each FormatFixed(.., 10, 3)); with explain, the cell behind the value, or an empty line
// when the line shows no fresh height. Raises what InterpolateGrid and the conversion raise.
void PrintPosition(AppState &state, ConsoleWindow &window, const PositionExtras &extras,
                   const Extended *height, std::FILE *out) {
  if (extras.method != Method::Bilinear)
    return PrintMethodPosition(state, window, extras, height, out);
  GridCell cell;
  bool inside = false;
  if ((height && extras.conversion != HeightConversion::None) || extras.explain) {
    if (state.GridValid && state.LatitudeValid && state.LongitudeValid)
      inside = PositionCell(state, cell) && !ShownAsOutside(cell.value);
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
                  bool &failed, unsigned &unread) {
  failed = true;
  unread = 0;
  Extended height = 0;
  if (heightText) {
    bool number = false;
    if (!RunCommand(window, [&] {
          const ParsedNumber parsed = ParseGivenHeight(DecodeText(*heightText));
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
    if (!FieldTextRead(state, field))
      unread |= 1u << k;
  }
  if (!RunCommand(window, [&] { PrintPosition(state, window, extras, heightText ? &height : nullptr, out); }))
    return false;
  failed = false;
  return true;
}

// The fast way through a positions line: TypeWholePosition types the six texts without the labels of the
// changes in between, Label15 is set once per line, its bytes are kept for printing, and the window gets
// the field texts only when something reads them (the step-by-step way of a later line, the end of the
// step). Output and failures are those of TypePosition; lines with a height, --explain and --trace take the
// step-by-step way, and so does a --method other than bilinear without the run's memory of method lines.
// Under such a method the bilinear label of a position left for later (TypeWholePosition) is made only
// when something reads it: a stale line's comparison with the line remembered, or the window at the end.
class PositionTyper {
public:
  PositionTyper(AppState &state, ConsoleWindow &window) : state_(state), window_(window) {}

  static bool Takes(const PositionLine &position, const PositionExtras &extras, const ConsoleWindow &window) {
    return !position.hasHeight && !extras.explain && !window.Tracing() &&
           (extras.method == Method::Bilinear || extras.memory != nullptr);
  }

  // Types the line's texts and prints what Label15 then shows, or under another method what
  // PrintMethodPosition prints. False when a change or the method's interpolation was abandoned. unread: a
  // bit (1 << k) for each text that did not read whole.
  // The texts lie in line (or are empty).
  bool Type(std::string_view line, const std::array<std::string_view, 6> &texts, const PositionExtras &extras,
            std::FILE *out, unsigned &unread) {
    if (!cannotRaiseKnown_) {
      cannotRaise_ = GridInterpolationCannotRaise(state_);
      cannotRaiseKnown_ = true;
    }
    if (labelStale_) {
      labelBytes_ = EncodeText(window_.Text(LabelId::Label15));
      labelBytes_.push_back('\n');
      shown_ = {};
      shownLater_.left = false;
      formatted_ = {};
      labelStale_ = false;
    }
    std::array<std::u16string_view, 6> views;
    for (int k = 0; k < 6; ++k)
      views[k] = Widen(k, texts[k]);
    PositionLabel label;
    LabelLeftForLater later;
    int changed = 6;
    // Under a method the bilinear label of a fresh position inside the grid is not printed: it is made
    // only when something reads it.
    const bool method = extras.method != Method::Bilinear;
    const bool done = RunCommand(window_, [&] {
      TypeWholePosition(state_, views, cannotRaise_, label, &changed, &unread, method ? &later : nullptr);
    });
    Show(label, later);
    if (!done) {
      // The window holds the texts typed up to the change that failed, and the earlier line's after it.
      HandOver();
      for (int k = 0; k < changed; ++k)
        window_.SetFieldText(kTypingOrder[k], std::u16string(views[k]));
      return false;
    }
    Remember(line, texts);
    if (method)
      return PrintMethodLine(extras, out);
    const std::string &bytes = LabelBytes();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    return true;
  }

  // Hands Label15 and the last line's field texts to the window, before anything else reads or types them.
  void HandOver() {
    MakeMemoryLabel();
    if (unshown_) {
      MakeLabel();
      ShowPositionLabel(window_, shown_);
      unshown_ = false;
    }
    if (!pending_)
      return;
    for (int k = 0; k < 6; ++k)
      window_.SetFieldText(kTypingOrder[k],
                           DecodeText(std::string_view(lastLine_).substr(lastStarts_[k], lastSizes_[k])));
    pending_ = false;
  }

  // The step-by-step way typed a line: Label15 may hold another text now.
  void StepTyped() { labelStale_ = true; }

private:
  static constexpr std::size_t kShortText = 48;

  // The text as the window's field gets it: ASCII widened unit by unit (what DecodeText makes of it),
  // anything else decoded.
  std::u16string_view Widen(int k, std::string_view bytes) {
    if (bytes.size() <= kShortText) {
      bool ascii = true;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        ascii &= byte < 0x80;
        short_[k][i] = byte;
      }
      if (ascii)
        return std::u16string_view(short_[k].data(), bytes.size());
    }
    decoded_[k] = DecodeText(bytes);
    return decoded_[k];
  }

  // Label15 as TypePosition leaves it: what it shows now, the window's text when HandOver runs.
  void Show(const PositionLabel &label, const LabelLeftForLater &later) {
    if (later.left) {
      unshown_ = true;
      shownLater_ = later;
    } else if (label.kind != PositionLabel::Kind::Unchanged) {
      unshown_ = true;
      shown_ = label;
      shownLater_.left = false;
    }
  }

  // shown_ made, where the typing left it for later.
  void MakeLabel() {
    if (!shownLater_.left)
      return;
    shown_ = HeightLabelAt(state_, shownLater_.latitude, shownLater_.longitude);
    shownLater_.left = false;
  }

  // The memory's label made, where a method's line left it for later.
  void MakeMemoryLabel() {
    if (!memoryLater_.left)
      return;
    memory_->shown = HeightLabelAt(state_, memoryLater_.latitude, memoryLater_.longitude);
    memoryLater_.left = false;
  }

  static bool SameLabel(const PositionLabel &a, const PositionLabel &b) {
    return a.kind == b.kind && (a.kind != PositionLabel::Kind::Height ||
                                std::bit_cast<uint32_t>(a.height) == std::bit_cast<uint32_t>(b.height));
  }

  // Label15's text in the system code page and a line feed. A height is formatted only when it differs
  // from the one formatted last.
  const std::string &LabelBytes() {
    MakeLabel();
    if (shown_.kind == PositionLabel::Kind::Unchanged || SameLabel(shown_, formatted_))
      return labelBytes_;
    if (shown_.kind == PositionLabel::Kind::Outside) {
      if (outsideBytes_.empty())
        outsideBytes_ = EncodeText(kPointOutsideText);
      labelBytes_.assign(outsideBytes_); // into the capacity it has
    } else {
      char text[kFormattedCapacity];
      labelBytes_.assign(text,
                         FormatFixedTo(text, shown_.height, kHeightFormat.width, kHeightFormat.decimals));
    }
    labelBytes_.push_back('\n');
    formatted_ = shown_;
    return labelBytes_;
  }

  std::u16string LabelText() {
    const std::string &bytes = LabelBytes();
    return DecodeText(std::string_view(bytes).substr(0, bytes.size() - 1));
  }

  // PrintMethodPosition's line for the position just typed: the method's height where the fields give a
  // fresh position inside the grid, Label15 where they give one outside, the line remembered where they
  // leave the position stale (and Label15 is as it was then). Only the height is computed, as a table's
  // row gets it; Label15's text is made only where the line or the memory needs it.
  bool PrintMethodLine(const PositionExtras &extras, std::FILE *out) {
    const bool fresh = state_.GridValid && state_.LatitudeValid && state_.LongitudeValid;
    float value = 0;
    if (fresh && !RunCommand(window_, [&] {
          value = LoadedGrid(state_).HeightAt(extras.method, state_.latitude, state_.longitude);
        })) {
      HandOver();
      return false;
    }
    MethodLineMemory &memory = *extras.memory;
    if (memory_ != &memory || !fresh) {
      MakeMemoryLabel(); // read below, or another memory's
      memory_ = &memory;
    }
    if (fresh && !ShownAsOutside(value)) {
      char text[kFormattedCapacity];
      lineBytes_.assign(text, FormatFixedTo(text, value, kHeightFormat.width, kHeightFormat.decimals));
      lineBytes_.push_back('\n');
    } else if (!fresh && LabelText() == MemoryLabel(memory)) {
      lineBytes_ = EncodeText(memory.line);
      lineBytes_.push_back('\n');
    } else {
      lineBytes_ = LabelBytes();
    }
    if (fresh) {
      memoryLater_ = shownLater_;
      if (!shownLater_.left) {
        memory.shown = shown_;
        if (shown_.kind == PositionLabel::Kind::Unchanged)
          memory.label = LabelText();
      }
      const std::string_view line = std::string_view(lineBytes_).substr(0, lineBytes_.size() - 1);
      if (std::all_of(line.begin(), line.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // Widened in place: the line's length of text every time, without a string made for it.
        memory.line.resize(line.size());
        std::copy(line.begin(), line.end(), memory.line.begin());
      } else {
        memory.line = DecodeText(line);
      }
    }
    std::fwrite(lineBytes_.data(), 1, lineBytes_.size(), out);
    return true;
  }

  // The line kept whole (one copy, not six) with where each text lies in it.
  void Remember(std::string_view line, const std::array<std::string_view, 6> &texts) {
    lastLine_.assign(line);
    for (int k = 0; k < 6; ++k) {
      lastStarts_[k] = texts[k].empty() ? 0 : static_cast<std::size_t>(texts[k].data() - line.data());
      lastSizes_[k] = texts[k].size();
    }
    pending_ = true;
  }

  AppState &state_;
  ConsoleWindow &window_;
  bool cannotRaiseKnown_ = false;
  bool cannotRaise_ = false;
  bool labelStale_ = true;
  PositionLabel shown_; // what Label15 shows, when the typer set it (Unchanged: labelBytes_ holds it)
  LabelLeftForLater shownLater_;       // left: shown_ is the label at this position, not yet made
  MethodLineMemory *memory_ = nullptr; // the memory of the method's lines last written
  LabelLeftForLater memoryLater_;      // left: memory_->shown is the label at this position, not yet made
  PositionLabel formatted_;            // what labelBytes_ holds when the typer formatted it
  bool unshown_ = false;               // shown_ is not yet the window's Label15
  std::string labelBytes_;             // Label15's text in the system code page, and a line feed (LabelBytes)
  std::string lineBytes_;              // a method's line
  std::string outsideBytes_;           // kPointOutsideText in the system code page, once made
  std::array<std::array<char16_t, kShortText>, 6> short_;
  std::array<std::u16string, 6> decoded_;
  std::string lastLine_; // the last line, whose six texts are not yet in the window
  std::array<std::size_t, 6> lastStarts_{}, lastSizes_{};
  bool pending_ = false;
};

// A line the step-by-step way: the window first gets the field texts the fast way kept back.
bool TypeStepByStep(PositionTyper &typer, AppState &state, ConsoleWindow &window,
                    const PositionLine &position, const PositionExtras &extras, std::FILE *out, bool &failed,
                    unsigned &unread) {
  typer.HandOver();
  typer.StepTyped();
  return TypePosition(state, window, position.texts, position.hasHeight ? &position.height : nullptr, extras,
                      out, failed, unread);
}

} // namespace

PositionLine SplitPositionLine(std::string_view line, bool withHeight) {
  PositionLine result;
  std::array<std::string_view, 7> found;
  std::size_t k = 0;
  while (true) {
    while (k < line.size() && IsTextSeparator(line[k]))
      ++k;
    if (k == line.size())
      break;
    const std::size_t start = k;
    while (k < line.size() && !IsTextSeparator(line[k]))
      ++k;
    if (result.count < 7)
      found[result.count] = line.substr(start, k - start);
    ++result.count;
  }
  if (result.count == 0) {
    result.kind = PositionLine::Kind::Blank;
    return result;
  }
  // The texts of the position: all of them, or all but the last (the height) when converting.
  int forms = result.count;
  if (withHeight && (forms == 3 || forms == 5 || forms == 7)) {
    result.hasHeight = true;
    result.height = found[forms - 1];
    --forms;
  }
  switch (forms) {
  case 2:
    result.texts[0] = found[0];
    result.texts[3] = found[1];
    break;
  case 4:
    result.texts[0] = found[0];
    result.texts[1] = found[1];
    result.texts[3] = found[2];
    result.texts[4] = found[3];
    break;
  case 6:
    std::copy_n(found.begin(), 6, result.texts.begin());
    break;
  default:
    result.kind = PositionLine::Kind::Malformed;
    return result;
  }
  result.kind =
      withHeight && !result.hasHeight ? PositionLine::Kind::MissingHeight : PositionLine::Kind::Position;
  return result;
}

StepResult RunPosition(const CliStep &step, const PositionExtras &extras, AppState &state,
                       ConsoleWindow &window, std::FILE *out, std::FILE *err) {
  std::array<std::string_view, 6> texts;
  for (int k = 0; k < 6; ++k)
    texts[k] = step.texts[k];
  const std::string_view height = step.height;
  if (extras.conversion != HeightConversion::None && !step.hasHeight) {
    Say(err, MessageId::NoHeightTyped,
        {step.texts[0], step.texts[1], step.texts[2], step.texts[3], step.texts[4], step.texts[5]}, out);
    return StepResult::NotDone;
  }
  bool failed = false;
  unsigned unread = 0;
  if (!TypePosition(state, window, texts, step.hasHeight ? &height : nullptr, extras, out, failed, unread)) {
    if (failed)
      return StepResult::Failed;
    std::fflush(out);
    ReportUsageError(kProgramName, MessageText(MessageId::HeightNotNumber, {step.height}), err);
    return StepResult::Usage;
  }
  // The window counts a text led by a control character as 0 ("\t30" is 0, not 30): read only in part
  // unless nothing but blanks follows.
  for (int k = 0; k < 6; ++k) {
    const std::string_view text = texts[k];
    if (!text.empty() && static_cast<unsigned char>(text[0]) < 32 &&
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 32; }))
      unread |= 1u << k;
  }
  WarnUnread(unread, texts, std::string(OptionName(OptionId::Position)), extras, out, err);
  return StepResult::Done;
}

namespace {

// One --positions step's lines. Each line is taken by a function of its own, not inlined into the loop:
// the loop runs once per step, and a JavaScript engine running the WebAssembly build optimises a function
// only when it is called again, so the line's work is what gets optimised.
class PositionsRun {
public:
  PositionsRun(const PositionExtras &extras, AppState &state, ConsoleWindow &window, std::FILE *out,
               std::FILE *err, const char *name, bool fast)
      : extras_(extras), state_(state), window_(window), out_(out), err_(err), name_(name), fast_(fast),
        converting_(extras.conversion != HeightConversion::None), typer_(state, window) {}

  // The line, numbered lineNumber: its output lines, or the result that ends the step.
  [[gnu::noinline]] StepResult Take(std::string_view line, long lineNumber) {
    const PositionLine position = SplitPositionLine(line, converting_);
    if (position.kind == PositionLine::Kind::Malformed) {
      std::fflush(out_);
      ReportUsageError(kProgramName,
                       MessageText(MessageId::LineTextCount,
                                   {name_, std::to_string(lineNumber), std::to_string(position.count),
                                    converting_ ? "7 (LATD LATM LATS LOND LONM LONS HEIGHT), 5 or 3"
                                                : "6 (LATD LATM LATS LOND LONM LONS), 4 or 2"}),
                       err_);
      return StepResult::Usage;
    }
    if (position.kind == PositionLine::Kind::MissingHeight) {
      Say(err_, MessageId::NoHeight, {name_, std::to_string(lineNumber)}, out_);
      return StepResult::NotDone;
    }
    bool failed = false;
    unsigned unread = 0;
    if (position.kind == PositionLine::Kind::Blank) {
      std::fputc('\n', out_); // keeps output lines paired with input lines
      if (extras_.explain)
        std::fputc('\n', out_);
    } else if (fast_ && PositionTyper::Takes(position, extras_, window_)) {
      if (!typer_.Type(line, position.texts, extras_, out_, unread))
        return StepResult::Failed;
    } else if (!TypeStepByStep(typer_, state_, window_, position, extras_, out_, failed, unread)) {
      if (failed)
        return StepResult::Failed;
      Say(err_, MessageId::HeightNotNumberOnLine, {name_, std::to_string(lineNumber), position.height}, out_);
      return StepResult::Usage;
    }
    if (unread != 0)
      WarnUnread(unread, position.texts, LineWhere(name_, lineNumber), extras_, out_, err_);
    return StepResult::Done;
  }

  // The window gets the fields and Label15 the fast way kept back.
  void Finish() { typer_.HandOver(); }

private:
  const PositionExtras &extras_;
  AppState &state_;
  ConsoleWindow &window_;
  std::FILE *out_;
  std::FILE *err_;
  const char *name_;
  bool fast_, converting_;
  PositionTyper typer_;
};

} // namespace

StepResult RunPositions(const CliStep &step, const PositionExtras &extras, AppState &state,
                        ConsoleWindow &window, std::FILE *in, std::FILE *out, std::FILE *err,
                        bool stepByStep) {
  const bool fromInput = step.path == "-";
  const int fd = OpenStepInput(step.path, false, in, err);
  if (fd < 0)
    return StepResult::Failed;

  StepResult result = StepResult::Done;
  LineReader reader(fd, fromInput ? out : nullptr);
  const char *const name = fromInput ? "standard input" : step.path.c_str();
  PositionsRun run(extras, state, window, out, err, name, !stepByStep);
  std::string_view line;
  long lineNumber = 0;
  while (result == StepResult::Done) {
    const LineReader::Result next = reader.Next(line);
    if (next == LineReader::Result::End)
      break;
    ++lineNumber;
    if (next == LineReader::Result::TooLong) {
      ReportLineTooLong(name, lineNumber, out, err);
      result = StepResult::Usage;
      break;
    }
    result = run.Take(line, lineNumber);
    if (std::ferror(out)) // a failed write of standard output ends the run (reported by the caller)
      break;
  }
  run.Finish();
  if (result == StepResult::Done && reader.error() != 0) {
    Say(err, MessageId::CannotReadPositions, {step.path, platform::ErrorText(reader.error())});
    result = StepResult::Failed;
  }
  if (!fromInput)
    platform::CloseFile(fd);
  return result;
}
