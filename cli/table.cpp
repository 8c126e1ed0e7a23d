// SPDX-License-Identifier: MIT
#include "cli/table.h"

#include "base/failure.h"
#include "base/platform.h"
#include "cli/angle.h"
#include "cli/line_reader.h"
#include "cli/provenance.h"
#include "console/program.h"
#include "entry/entry.h"
#include "grid/height.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/numbers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

// The output is collected in pieces of about this size, each handed to the system in one write.
constexpr std::size_t kPiece = std::size_t{1} << 16;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

char DelimiterByte(TableShape::Delimiter delimiter) {
  switch (delimiter) {
  case TableShape::Delimiter::Comma:
    return ',';
  case TableShape::Delimiter::Semicolon:
    return ';';
  case TableShape::Delimiter::Tab:
    return '\t';
  default:
    return ' ';
  }
}

// auto: the first of tab, semicolon and comma that the line holds, else runs of blanks.
TableShape::Delimiter DelimiterOf(std::string_view line) {
  if (line.find('\t') != std::string_view::npos)
    return TableShape::Delimiter::Tab;
  if (line.find(';') != std::string_view::npos)
    return TableShape::Delimiter::Semicolon;
  if (line.find(',') != std::string_view::npos)
    return TableShape::Delimiter::Comma;
  return TableShape::Delimiter::Space;
}

// One field of a row: its bytes in the line (a quoted field with its quotes).
struct Field {
  std::size_t begin, end;
  bool quoted;
};

// Splits a line (its line end removed) into fields, at most limit of them (the rest is not looked at).
// Space: runs of blanks separate, blanks at either end are no field. Otherwise each delimiter byte
// separates; with quotes (comma, semicolon), a field that begins with a double quote runs to the closing
// one, "" standing for a quote inside, and only blanks may follow it. False for a quote not closed or text
// after the closing one.
bool SplitFields(std::string_view line, TableShape::Delimiter delimiter, std::size_t limit,
                 std::vector<Field> &fields) {
  fields.clear();
  const std::size_t size = line.size();
  if (delimiter == TableShape::Delimiter::Space) {
    std::size_t k = 0;
    while (fields.size() < limit) {
      while (k < size && IsBlank(line[k]))
        ++k;
      if (k == size)
        break;
      const std::size_t begin = k;
      while (k < size && !IsBlank(line[k]))
        ++k;
      fields.push_back({begin, k, false});
    }
    return true;
  }
  const char separator = DelimiterByte(delimiter);
  const bool quotes =
      delimiter == TableShape::Delimiter::Comma || delimiter == TableShape::Delimiter::Semicolon;
  std::size_t k = 0;
  while (fields.size() < limit) {
    const std::size_t begin = k;
    if (quotes && k < size && line[k] == '"') {
      ++k;
      while (true) {
        const std::size_t quote = line.find('"', k);
        if (quote == std::string_view::npos)
          return false;
        k = quote + 1;
        if (k < size && line[k] == '"') {
          ++k;
          continue;
        }
        break;
      }
      const std::size_t end = k;
      while (k < size && IsBlank(line[k]))
        ++k;
      if (k < size && line[k] != separator)
        return false;
      fields.push_back({begin, end, true});
    } else {
      const std::size_t found = line.find(separator, k);
      k = found == std::string_view::npos ? size : found;
      fields.push_back({begin, k, false});
    }
    if (k == size)
      break;
    ++k; // the delimiter
  }
  return true;
}

// A field's text, blanks around it removed; a quoted one without its quotes, into scratch.
std::string_view FieldText(std::string_view line, const Field &field, std::string &scratch) {
  const std::string_view raw = line.substr(field.begin, field.end - field.begin);
  if (!field.quoted)
    return Trimmed(raw);
  scratch.clear();
  for (std::size_t k = 1; k + 1 < raw.size(); ++k) {
    scratch.push_back(raw[k]);
    if (raw[k] == '"')
      ++k; // "" is one quote
  }
  return Trimmed(scratch);
}

// A header name as the default names are written: lower case, a unit in brackets at the end removed,
// blanks, hyphens and dots made underscores.
std::string NormalName(std::string_view name) {
  name = Trimmed(name);
  if (!name.empty() && (name.back() == ')' || name.back() == ']')) {
    const std::size_t open = name.find_last_of(name.back() == ')' ? '(' : '[');
    if (open != std::string_view::npos && open > 0)
      name = Trimmed(name.substr(0, open));
  }
  std::string normal;
  for (const char c : name) {
    if (c == ' ' || c == '\t' || c == '-' || c == '.')
      normal.push_back('_');
    else if (c >= 'A' && c <= 'Z')
      normal.push_back(static_cast<char>(c - 'A' + 'a'));
    else
      normal.push_back(c);
  }
  return normal;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

bool IsNumber(std::string_view column) {
  return !column.empty() && column.find_first_not_of("0123456789") == std::string_view::npos;
}

// The position fields of the window, saved before a table is typed into them and put back after it: the
// table leaves the window's fields as they were.
class SavedPosition {
public:
  explicit SavedPosition(AppState &state)
      : state_(state), components_{state.latDeg, state.latMin, state.latSec,
                                   state.lonDeg, state.lonMin, state.lonSec},
        latitude_(state.latitude), longitude_(state.longitude), latitudeValid_(state.LatitudeValid),
        longitudeValid_(state.LongitudeValid) {}
  ~SavedPosition() {
    state_.latDeg = components_[0];
    state_.latMin = components_[1];
    state_.latSec = components_[2];
    state_.lonDeg = components_[3];
    state_.lonMin = components_[4];
    state_.lonSec = components_[5];
    state_.latitude = latitude_;
    state_.longitude = longitude_;
    state_.LatitudeValid = latitudeValid_;
    state_.LongitudeValid = longitudeValid_;
  }
  SavedPosition(const SavedPosition &) = delete;
  SavedPosition &operator=(const SavedPosition &) = delete;

private:
  AppState &state_;
  std::array<double, 6> components_;
  double latitude_, longitude_;
  bool latitudeValid_, longitudeValid_;
};

// The table's input descriptor, closed at the end when the step opened it.
class InputFile {
public:
  InputFile(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~InputFile() {
    if (owned_ && fd_ >= 0)
      platform::CloseFile(fd_);
  }
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;
  int fd() const { return fd_; }

private:
  int fd_;
  bool owned_;
};

// The output: lines collected in pieces, each handed to the channel (and the system) in one write, checked.
class TableOutput {
public:
  explicit TableOutput(TextChannel &channel) : channel_(channel) { bytes_.reserve(kPiece + 4096); }
  void Add(std::string_view bytes) {
    bytes_.append(bytes);
    if (bytes_.size() >= kPiece)
      Flush();
  }
  void Add(char byte) { bytes_.push_back(byte); }
  // Hands everything collected to the system; raises the failure of a write that fails.
  void Flush() {
    if (bytes_.empty())
      return;
    WriteBytes(channel_, bytes_);
    bytes_.clear();
    CheckIO();
  }

private:
  TextChannel &channel_;
  std::string bytes_;
};

// Where the rows stand: counts and the first line of each kind.
struct RowCounts {
  long inside = 0, outside = 0, unreadable = 0;
  long firstOutside = 0, firstUnreadable = 0;
};

// One table being read: what its first line settled (delimiter, header, columns, decimal comma) and the
// typing of its rows.
class TableReader {
public:
  TableReader(const CliStep &step, HeightConversion conversion, AppState &state, const char *name)
      : step_(step), shape_(step.table), conversion_(conversion), state_(state), grid_(state), name_(name) {}

  // Settles the delimiter, the header and the columns from the first line that is no comment and not
  // blank. Returns whether it is the header; sets usage (the usage error's text) when the columns cannot
  // be settled.
  bool Settle(std::string_view line, long lineNumber, std::string &usage) {
    if (shape_.delimiter == TableShape::Delimiter::Auto)
      shape_.delimiter = DelimiterOf(line);
    delimiter_ = DelimiterByte(shape_.delimiter);
    syntax_.blanksSeparate = shape_.delimiter != TableShape::Delimiter::Space;
    syntax_.decimalComma = shape_.delimiter != TableShape::Delimiter::Comma;
    converting_ = conversion_ != HeightConversion::None;
    wanted_ = converting_ ? 3 : 2;

    const bool named = std::any_of(shape_.columns.begin(), shape_.columns.end(),
                                   [](const std::string &column) { return !IsNumber(column); });
    bool header = shape_.header == TableShape::Header::Yes;
    if (shape_.header == TableShape::Header::Auto) {
      if (named) {
        header = true;
      } else {
        // A header when its position fields (those of --columns, or the first two) are no angles.
        const std::size_t lat = shape_.columns.empty() ? 0 : std::stoul(shape_.columns[0]) - 1;
        const std::size_t lon = shape_.columns.empty() ? 1 : std::stoul(shape_.columns[1]) - 1;
        std::vector<Field> fields;
        SplitFields(line, shape_.delimiter, kNoLimit, fields);
        const auto readsAs = [&](std::size_t column, AngleAxis axis) {
          std::string scratch;
          return column < fields.size() &&
                 ReadAngle(FieldText(line, fields[column], scratch), axis, syntax_, texts_[0]);
        };
        header = !readsAs(lat, AngleAxis::Latitude) && !readsAs(lon, AngleAxis::Longitude);
      }
    }
    if (named && !header) {
      usage = Where() + ": " + std::string(OptionName(OptionId::Columns)) +
              " names columns, but the table has no header line";
      return false;
    }

    std::vector<Field> fields;
    if (!SplitFields(line, shape_.delimiter, kNoLimit, fields)) {
      if (header) {
        usage = Where() + " line " + std::to_string(lineNumber) + ": the header line has a quote not closed";
        return false;
      }
      fields.clear(); // the first row is unreadable; its columns are checked against nothing
    }
    std::vector<std::string> names;
    if (header) {
      std::string scratch;
      for (const Field &field : fields)
        names.emplace_back(FieldText(line, field, scratch));
    }

    static constexpr std::string_view kMissingColumn[] = {
        ": no latitude column in the header line; name it with --columns",
        ": no longitude column in the header line; name it with --columns",
        ": no height column in the header line; name it with --columns",
    };
    for (std::size_t role = 0; role < wanted_; ++role) {
      std::size_t column = kNoColumn;
      if (role < shape_.columns.size()) {
        const std::string &given = shape_.columns[role];
        if (IsNumber(given)) {
          column = std::stoul(given) - 1;
          const std::size_t count = header ? names.size() : fields.size();
          if (column >= count && (header || !fields.empty())) {
            usage = Where() + " line " + std::to_string(lineNumber) + ": column " + given +
                    " is beyond its " + std::to_string(count) + " fields";
            return false;
          }
        } else {
          for (std::size_t k = 0; k < names.size() && column == kNoColumn; ++k)
            if (SameNameIgnoringCase(names[k], given))
              column = k;
          if (column == kNoColumn) {
            usage = Where() + ": no column '" + given + "' in the header line";
            return false;
          }
        }
      } else if (header) {
        const std::span<const std::string_view> known =
            role == 0   ? std::span<const std::string_view>(kLatitudeNames)
            : role == 1 ? std::span<const std::string_view>(kLongitudeNames)
                        : std::span<const std::string_view>(kHeightNames);
        for (std::size_t k = 0; k < names.size() && column == kNoColumn; ++k)
          if (std::find(known.begin(), known.end(), NormalName(names[k])) != known.end())
            column = k;
        if (column == kNoColumn) {
          usage = Where() + std::string(kMissingColumn[role]);
          return false;
        }
      } else {
        column = role; // 1, 2, 3
      }
      columns_[role] = column;
    }
    limit_ = *std::max_element(columns_.begin(), columns_.begin() + static_cast<std::ptrdiff_t>(wanted_)) + 1;
    return header;
  }

  // The new columns' names, each after a delimiter, for the header line.
  std::string NewNames() const {
    std::string names{delimiter_, 'N'};
    if (conversion_ == HeightConversion::ToOrthometric)
      names += std::string{delimiter_, 'H'};
    else if (conversion_ == HeightConversion::ToEllipsoidal)
      names += std::string{delimiter_, 'h'};
    return names;
  }

  // Appends the row's new fields, each after a delimiter (empty for a row outside or unreadable), and
  // counts it. Raises what the interpolation and the conversion raise.
  void Row(std::string_view line, long lineNumber, TableOutput &output) {
    char n[kFormattedCapacity], converted[kFormattedCapacity];
    std::size_t nLength = 0, convertedLength = 0;
    switch (Height(line, n, nLength, converted, convertedLength)) {
    case Kind::Inside:
      ++counts_.inside;
      break;
    case Kind::Outside:
      if (counts_.outside++ == 0)
        counts_.firstOutside = lineNumber;
      break;
    case Kind::Unreadable:
      if (counts_.unreadable++ == 0)
        counts_.firstUnreadable = lineNumber;
      break;
    }
    output.Add(delimiter_);
    output.Add(std::string_view(n, nLength));
    if (converting_) {
      output.Add(delimiter_);
      output.Add(std::string_view(converted, convertedLength));
    }
  }

  const RowCounts &counts() const { return counts_; }

private:
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
  enum class Kind { Inside, Outside, Unreadable };

  std::string Where() const { return std::string("--table ") + name_; }

  // The row's N (and converted height) as text into n and converted.
  Kind Height(std::string_view line, char *n, std::size_t &nLength, char *converted,
              std::size_t &convertedLength) {
    if (!SplitFields(line, shape_.delimiter, limit_, fields_) || fields_.size() < limit_)
      return Kind::Unreadable;
    for (std::size_t role = 0; role < 2; ++role)
      if (!ReadAngle(FieldText(line, fields_[columns_[role]], scratch_[role]),
                     role == 0 ? AngleAxis::Latitude : AngleAxis::Longitude, syntax_, texts_[role]))
        return Kind::Unreadable;
    if (!commaSettled_) {
      // The first row read decides how the new values are written: with a decimal comma when its numbers
      // have one.
      commaSettled_ = true;
      for (std::size_t role = 0; role < wanted_; ++role)
        if (syntax_.decimalComma &&
            FieldText(line, fields_[columns_[role]], scratch_[role]).find(',') != std::string_view::npos)
          commaOut_ = true;
    }
    float latitude = 0, longitude = 0;
    Extended given = 0;
    try {
      if (converting_) {
        height_.assign(FieldText(line, fields_[columns_[2]], scratch_[2]));
        if (syntax_.decimalComma)
          std::replace(height_.begin(), height_.end(), ',', '.');
        if (height_.empty())
          return Kind::Unreadable;
        // ASCII widened unit by unit is what DecodeText makes of it, without a string of its own.
        if (std::all_of(height_.begin(), height_.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
          wide_.assign(height_.begin(), height_.end());
        else
          wide_ = DecodeText(height_);
        const ParsedNumber parsed = ParseGivenHeight(wide_);
        if (parsed.errorPos != 0)
          return Kind::Unreadable;
        given = parsed.value;
      }
      // Typed as --position types them: degrees, minutes and seconds of each coordinate into its fields.
      static constexpr EditId kFieldsOf[2][3] = {{EditId::Edit1, EditId::Edit3, EditId::Edit5},
                                                 {EditId::Edit2, EditId::Edit4, EditId::Edit6}};
      for (int axis = 0; axis < 2; ++axis)
        for (int k = 0; k < 3; ++k) {
          const std::string &text = texts_[axis][static_cast<std::size_t>(k)];
          // ASCII (digits, point, minus). "0" is typed as the empty text, which the field takes as the same
          // +0 without parsing it.
          if (text == "0")
            wide_.clear();
          else
            wide_.assign(text.begin(), text.end());
          ApplyFieldText(state_, kFieldsOf[axis][k], wide_);
        }
      if (!state_.LatitudeValid || !state_.LongitudeValid)
        return Kind::Unreadable;
      latitude = ToSingle(state_.latitude);
      longitude = ToSingle(state_.longitude);
    } catch (const Failure &) {
      return Kind::Unreadable; // a number beyond the 64-bit or 32-bit range
    }
    const float value = step_.method == Method::Bilinear
                            ? grid_.HeightAt(latitude, longitude)
                            : grid_.HeightAt(step_.method, state_.latitude, state_.longitude);
    if (!WrittenHeight(value))
      return Kind::Outside;
    nLength = Formatted(value, n);
    if (converting_)
      convertedLength = Formatted(ConvertHeight(given, value, conversion_), converted);
    return Kind::Inside;
  }

  std::size_t Formatted(Extended value, char *text) const {
    const std::size_t length = FormatFixedTo(text, value, 0, shape_.decimals);
    if (commaOut_)
      std::replace(text, text + length, '.', ',');
    return length;
  }

  const CliStep &step_;
  TableShape shape_;
  HeightConversion conversion_;
  AppState &state_;
  LoadedGrid grid_;
  const char *name_;
  char delimiter_ = ',';
  AngleSyntax syntax_;
  bool converting_ = false;
  std::size_t wanted_ = 2;
  std::array<std::size_t, 3> columns_{};
  std::size_t limit_ = 2;
  bool commaSettled_ = false, commaOut_ = false;
  std::vector<Field> fields_;
  std::array<std::string, 3> scratch_;
  std::array<std::array<std::string, 3>, 2> texts_;
  std::string height_;
  std::u16string wide_;
  RowCounts counts_;
};

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return IsBlank(c); });
}

bool IsComment(std::string_view line) {
  const std::string_view text = Trimmed(line);
  return !text.empty() && text.front() == '#';
}

} // namespace

StepResult RunTable(const CliStep &step, const WriteTarget &target, HeightConversion conversion,
                    AppState &state, std::FILE *in, std::FILE *err, bool &workDone) {
  const bool fromInput = step.path == "-";
  const std::string name = fromInput ? std::string("standard input") : step.path;
  if (!state.GridValid) {
    std::fprintf(err, "gridinterp-cli: --table %s: no valid grid selected\n", name.c_str());
    return StepResult::NotDone;
  }
  int openError = 0;
  const int fd = fromInput ? fileno(in) : OpenLockedForReading(DecodeText(step.path), openError);
  if (fd < 0) {
    std::fprintf(err, "error: cannot read table file '%s': %s\n", step.path.c_str(),
                 platform::ErrorText(openError).c_str());
    return StepResult::Failed;
  }
  const InputFile input(fd, !fromInput);

  static TextChannel channel; // the run's table file, beside the state's three
  OpenForWriting(channel, target);
  CheckIO();
  TableOutput output(channel);
  const SavedPosition saved(state);
  TableReader table(step, conversion, state, name.c_str());
  LineReader reader(fd, [&] { output.Flush(); });
  bool provenanceDue = step.table.provenance, settled = false;
  StepResult result = StepResult::Done;
  std::string_view line;
  long lineNumber = 0;
  while (true) {
    const LineReader::Result next = reader.Next(line);
    if (next == LineReader::Result::End)
      break;
    ++lineNumber;
    if (next == LineReader::Result::TooLong) {
      output.Flush();
      ReportUsageError(kProgramName,
                       name + " line " + std::to_string(lineNumber) + " is longer than " +
                           std::to_string(kMaxPositionsLine) + " bytes",
                       err);
      result = StepResult::Usage;
      break;
    }
    // The line's own end: CR LF, LF, or none at the end of the input.
    std::string_view end = reader.LineEnded() ? "\n" : "";
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      end = reader.LineEnded() ? "\r\n" : "\r";
    }
    if (provenanceDue) {
      provenanceDue = false;
      output.Add(ProvenanceLines(state, step.method, conversion, end.empty() ? "\n" : end));
    }
    output.Add(line);
    if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF"))
      line.remove_prefix(3); // the byte order mark spreadsheets begin a UTF-8 file with: written, not read
    if (IsBlankLine(line) || IsComment(line)) {
      output.Add(end);
      continue;
    }
    if (!settled) {
      settled = true;
      std::string usage;
      const bool header = table.Settle(line, lineNumber, usage);
      if (!usage.empty()) {
        output.Add(end);
        output.Flush();
        ReportUsageError(kProgramName, usage, err);
        result = StepResult::Usage;
        break;
      }
      if (header) {
        output.Add(table.NewNames());
        output.Add(end);
        continue;
      }
    }
    table.Row(line, lineNumber, output);
    output.Add(end);
  }
  if (provenanceDue)
    output.Add(ProvenanceLines(state, step.method, conversion, "\n"));
  output.Flush();
  CloseChannel(channel);
  CheckIO();
  if (result == StepResult::Done && reader.error() != 0) {
    std::fprintf(err, "error: cannot read table file '%s': %s\n", step.path.c_str(),
                 platform::ErrorText(reader.error()).c_str());
    return StepResult::Failed;
  }
  if (result != StepResult::Done)
    return result;

  const RowCounts &counts = table.counts();
  if (counts.outside > 0)
    std::fprintf(err,
                 "gridinterp-cli: --table %s: rows outside the grid or on no data: %ld (first on line %ld)\n",
                 name.c_str(), counts.outside, counts.firstOutside);
  if (counts.unreadable > 0)
    std::fprintf(err, "gridinterp-cli: --table %s: unreadable rows: %ld (first on line %ld)\n", name.c_str(),
                 counts.unreadable, counts.firstUnreadable);
  if (counts.inside == 0)
    std::fprintf(err, "gridinterp-cli: --table %s: no row inside the grid\n", name.c_str());
  if (counts.unreadable > 0 || counts.inside == 0)
    workDone = false;
  return StepResult::Done;
}
