// SPDX-License-Identifier: MIT
#include "cli/table.h"

#include "base/failure.h"
#include "base/platform.h"
#include "cli/angle.h"
#include "cli/line_reader.h"
#include "cli/messages.h"
#include "cli/provenance.h"
#include "cli/table_fields.h"
#include "console/program.h"
#include "entry/entry.h"
#include "grid/height.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/fileidentity.h"
#include "textio/numbers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

// The output is collected in pieces of about this size, each handed to the system in one write.
constexpr std::size_t kPiece = std::size_t{1} << 16;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return LowerCase(a) == LowerCase(b);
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
      : step_(step), shape_(step.table), conversion_(conversion), state_(&state), grid_(state), name_(name) {}
  // A reader that only settles the columns (no rows), before the run has a state.
  TableReader(const CliStep &step, HeightConversion conversion, const char *name)
      : step_(step), shape_(step.table), conversion_(conversion), name_(name) {}

  // The delimiter the table's records are cut by: the one given, or the first record's (auto). Set
  // before that record is read whole, since quotes may carry it over line ends.
  void SettleDelimiter(std::string_view firstLine) {
    if (shape_.delimiter == TableShape::Delimiter::Auto) {
      shape_.delimiter = DelimiterOf(firstLine);
      // A first line whose quote goes on past its end ("Point<line break>name",Lat,Lon) may hold no
      // delimiter of its own: the record is read by the comma's quotes, and its delimiter then settled
      // from the whole record.
      QuoteScan scan(',');
      scan.Scan(firstLine);
      if (shape_.delimiter == TableShape::Delimiter::Space && scan.InQuote()) {
        shape_.delimiter = TableShape::Delimiter::Comma;
        provisional_ = true;
      }
    }
    SetSyntax();
  }

  // Of a delimiter settled provisionally: settled from the whole first record.
  void SettleDelimiterOfRecord(std::string_view record) {
    if (!provisional_)
      return;
    provisional_ = false;
    if (DelimiterOf(record) != TableShape::Delimiter::Space)
      shape_.delimiter = DelimiterOf(record);
    SetSyntax();
  }

  void SetSyntax() {
    delimiter_ = DelimiterByte(shape_.delimiter);
    syntax_.blanksSeparate = shape_.delimiter != TableShape::Delimiter::Space;
    syntax_.decimalComma = shape_.delimiter != TableShape::Delimiter::Comma;
    converting_ = conversion_ != HeightConversion::None;
    wanted_ = converting_ ? 3 : 2;
  }
  bool Quotes() const { return QuotesFields(shape_.delimiter); }
  bool Provisional() const { return provisional_; }
  TableShape::Delimiter Delimiter() const { return shape_.delimiter; }

  // Settles the header and the columns from the first record that is no comment and not blank (after
  // SettleDelimiter). Returns whether it is the header; sets usage (the usage error's text) when the
  // columns cannot be settled.
  bool Settle(std::string_view record, bool unclosed, long lineNumber, std::string &usage) {
    SettleDelimiterOfRecord(record);
    const bool named = std::any_of(shape_.columns.begin(), shape_.columns.end(),
                                   [](const std::string &column) { return !IsNumber(column); });
    const bool header = IsHeader(record, named);
    if (named && !header) {
      usage = MessageText(MessageId::TableNamesWithoutHeader, {name_, OptionName(OptionId::Columns)});
      return false;
    }
    std::vector<Field> fields;
    if (unclosed || !SplitFields(record, shape_.delimiter, kAllFields, fields)) {
      if (header) {
        usage = MessageText(MessageId::TableHeaderQuoteOpen, {name_, std::to_string(lineNumber)});
        return false;
      }
      fields.clear(); // the first row is unreadable; its columns are checked against nothing
    }
    std::vector<std::string> names;
    if (header) {
      std::string scratch;
      for (const Field &field : fields)
        names.emplace_back(FieldText(record, field, scratch));
    }
    for (std::size_t role = 0; role < wanted_; ++role) {
      const std::size_t column = ColumnOf(role, header, names, fields.size(), lineNumber, usage);
      if (!usage.empty())
        return false;
      columns_[role] = column;
    }
    if (header)
      for (std::size_t role = 0; role < wanted_; ++role)
        columnNames_[role] = names[columns_[role]];
    limit_ = *std::max_element(columns_.begin(), columns_.begin() + static_cast<std::ptrdiff_t>(wanted_)) + 1;
    return header;
  }

  // The columns the rows are read from, for the provenance lines: "latitude 2 (Lat), longitude 3 (Lon)".
  std::string ColumnsUsed() const {
    static constexpr std::string_view kRoles[] = {"latitude", "longitude", "height"};
    std::string text;
    for (std::size_t role = 0; role < wanted_; ++role) {
      if (role > 0)
        text += ", ";
      text += std::string(kRoles[role]) + " " + std::to_string(columns_[role] + 1);
      if (!columnNames_[role].empty())
        text += " (" + columnNames_[role] + ")";
    }
    return text;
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
  void Row(std::string_view record, bool unclosed, long lineNumber, TableOutput &output) {
    char n[kFormattedCapacity], converted[kFormattedCapacity];
    std::size_t nLength = 0, convertedLength = 0;
    const Kind kind = unclosed ? Kind::Unreadable : Height(record, n, nLength, converted, convertedLength);
    switch (kind) {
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
  static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
  enum class Kind { Inside, Outside, Unreadable };

  // With --header auto, a header when its position fields (those of --columns, or the first two) are no
  // angles, or when --columns names a column.
  bool IsHeader(std::string_view record, bool named) {
    if (shape_.header != TableShape::Header::Auto)
      return shape_.header == TableShape::Header::Yes;
    if (named)
      return true;
    const std::size_t lat = shape_.columns.empty() ? 0 : std::stoul(shape_.columns[0]) - 1;
    const std::size_t lon = shape_.columns.empty() ? 1 : std::stoul(shape_.columns[1]) - 1;
    std::vector<Field> fields;
    SplitFields(record, shape_.delimiter, kAllFields, fields);
    const auto readsAs = [&](std::size_t column, AngleAxis axis) {
      std::string scratch;
      return column < fields.size() &&
             ReadAngle(FieldText(record, fields[column], scratch), axis, syntax_, texts_[0]);
    };
    return !readsAs(lat, AngleAxis::Latitude) && !readsAs(lon, AngleAxis::Longitude);
  }

  // The column of role (0 latitude, 1 longitude, 2 the height to convert): the one --columns gives, else
  // the header's, else 1, 2, 3. Sets usage when there is none.
  std::size_t ColumnOf(std::size_t role, bool header, const std::vector<std::string> &names,
                       std::size_t firstRowFields, long lineNumber, std::string &usage) const {
    if (role < shape_.columns.size()) {
      const std::string &given = shape_.columns[role];
      if (IsNumber(given)) {
        const std::size_t column = std::stoul(given) - 1;
        const std::size_t count = header ? names.size() : firstRowFields;
        if (column >= count && (header || firstRowFields > 0))
          usage = MessageText(MessageId::TableColumnBeyond,
                              {name_, std::to_string(lineNumber), given, std::to_string(count)});
        return column;
      }
      for (std::size_t k = 0; k < names.size(); ++k)
        if (SameNameIgnoringCase(names[k], given))
          return k;
      usage = MessageText(MessageId::TableNoNamedColumn, {name_, given});
      return kNoColumn;
    }
    if (!header)
      return role; // 1, 2, 3
    if (role == 2)
      return HeightColumn(names, lineNumber, usage);
    const std::span<const std::string_view> known = role == 0
                                                        ? std::span<const std::string_view>(kLatitudeNames)
                                                        : std::span<const std::string_view>(kLongitudeNames);
    for (std::size_t k = 0; k < names.size(); ++k)
      if (std::find(known.begin(), known.end(), NormalName(names[k])) != known.end())
        return k;
    usage = MessageText(role == 0 ? MessageId::TableNoLatitude : MessageId::TableNoLongitude, {name_});
    return kNoColumn;
  }

  // The header's column of the height to convert, by its kind: the one column of the kind the conversion
  // starts from; else the one column that may be either kind, when no column is of the other kind. Two of
  // the kind, two that may be either, or one that may be either beside one of the other kind could each be
  // the wanted one, and only the other kind is the wrong one: usage errors that name the columns.
  std::size_t HeightColumn(const std::vector<std::string> &names, long lineNumber, std::string &usage) const {
    const bool toOrthometric = conversion_ == HeightConversion::ToOrthometric;
    std::vector<std::size_t> wanted, either, other;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::string_view raw = WithoutUnit(names[k]); // "h (m)" is h, ellipsoidal
      const std::string normal = NormalName(raw);
      const bool ellipsoidal =
          raw == "h" || std::find(std::begin(kEllipsoidalNames), std::end(kEllipsoidalNames), normal) !=
                            std::end(kEllipsoidalNames);
      const bool orthometric =
          raw == "H" || std::find(std::begin(kOrthometricNames), std::end(kOrthometricNames), normal) !=
                            std::end(kOrthometricNames);
      if (ellipsoidal || orthometric)
        (ellipsoidal == toOrthometric ? wanted : other).push_back(k);
      else if (std::find(std::begin(kEitherHeightNames), std::end(kEitherHeightNames), normal) !=
               std::end(kEitherHeightNames))
        either.push_back(k);
    }
    const std::string kind = toOrthometric ? "ellipsoidal" : "orthometric";
    const std::string otherKind = toOrthometric ? "orthometric" : "ellipsoidal";
    const std::string option(OptionName(toOrthometric ? OptionId::ToOrthometric : OptionId::ToEllipsoidal));
    const std::string line = std::to_string(lineNumber);
    const auto quoted = [&](const std::vector<std::size_t> &columns) {
      std::string text;
      for (std::size_t k = 0; k < columns.size(); ++k)
        text += (k == 0 ? "" : k + 1 == columns.size() ? " and " : ", ") + ("'" + names[columns[k]] + "'");
      return text;
    };
    if (wanted.size() == 1)
      return wanted[0];
    if (wanted.size() > 1) {
      usage = MessageText(MessageId::TableHeightsOfKind, {name_, line, quoted(wanted), kind});
      return kNoColumn;
    }
    if (either.size() == 1 && other.empty())
      return either[0];
    if (!either.empty()) {
      std::vector<std::size_t> all = either;
      all.insert(all.end(), other.begin(), other.end());
      usage = MessageText(MessageId::TableHeightsUnclear, {name_, line, quoted(all), kind, option});
      return kNoColumn;
    }
    if (!other.empty()) {
      usage = other.size() > 1 ? MessageText(MessageId::TableHeightColumnsOtherKind,
                                             {name_, line, quoted(other), otherKind, option, kind})
                               : MessageText(MessageId::TableHeightColumnOtherKind,
                                             {name_, line, names[other[0]], otherKind, option, kind});
      return kNoColumn;
    }
    usage = MessageText(MessageId::TableNoHeight, {name_});
    return kNoColumn;
  }

  // The row's N (and converted height) as text into n and converted.
  Kind Height(std::string_view line, char *n, std::size_t &nLength, char *converted,
              std::size_t &convertedLength) {
    // The whole row must split, not only its fields up to the last one read: a quote not closed after
    // them would otherwise hide the new fields inside it.
    if (!SplitFields(line, shape_.delimiter, limit_, fields_) || fields_.size() < limit_ ||
        !RestSplits(line, shape_.delimiter, fields_))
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
          ApplyFieldText(*state_, kFieldsOf[axis][k], wide_);
        }
      if (!state_->LatitudeValid || !state_->LongitudeValid)
        return Kind::Unreadable;
      latitude = ToSingle(state_->latitude);
      longitude = ToSingle(state_->longitude);
    } catch (const Failure &) {
      return Kind::Unreadable; // a number beyond the 64-bit or 32-bit range
    }
    const float value = step_.method == Method::Bilinear
                            ? grid_->HeightAt(latitude, longitude)
                            : grid_->HeightAt(step_.method, state_->latitude, state_->longitude);
    if (!WrittenHeight(value))
      return Kind::Outside;
    nLength = Formatted(value, n);
    if (converting_)
      convertedLength = Formatted(ConvertHeight(given, value, conversion_), converted);
    return Kind::Inside;
  }

  std::size_t Formatted(Extended value, char *text) const {
    std::size_t length = FormatFixedTo(text, value, 0, shape_.decimals);
    // No padding: a value written in the exponent form ("1.0E+0400") comes with a blank before it.
    std::size_t blanks = 0;
    while (blanks < length && text[blanks] == ' ')
      ++blanks;
    if (blanks > 0) {
      std::memmove(text, text + blanks, length - blanks);
      length -= blanks;
    }
    if (commaOut_)
      std::replace(text, text + length, '.', ',');
    return length;
  }

  const CliStep &step_;
  TableShape shape_;
  HeightConversion conversion_;
  AppState *state_ = nullptr; // null: only the columns are settled
  std::optional<LoadedGrid> grid_;
  const char *name_;
  char delimiter_ = ',';
  AngleSyntax syntax_;
  bool converting_ = false;
  std::size_t wanted_ = 2;
  std::array<std::size_t, 3> columns_{};
  bool provisional_ = false;               // the delimiter waits for the whole first record
  std::array<std::string, 3> columnNames_; // their header names, when there is a header
  std::size_t limit_ = 2;
  bool commaSettled_ = false, commaOut_ = false;
  std::vector<Field> fields_;
  std::array<std::string, 3> scratch_;
  std::array<std::array<std::string, 3>, 2> texts_;
  std::string height_;
  std::u16string wide_;
  RowCounts counts_;
};

// A line of blanks only (a blank line).
bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return IsFieldBlank(c); });
}

bool IsComment(std::string_view line) {
  const std::string_view text = TrimmedField(line);
  return !text.empty() && text.front() == '#';
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The lines before the table's first record: a byte order mark, comments and blank lines, held until
// that record has settled the columns, so that a usage error it raises leaves the output untouched. The
// held bytes are few; past kPiece of them the output is opened anyway (a file of comments only).
struct HeldLines {
  std::string bytes;
  std::string firstEnd; // the first line's end, for the provenance lines
  bool byteOrderMark = false;
};

// Whether the table's first record, read before its delimiter was known, must be read again by it: a
// quote there may carry the record over line ends.
bool ReadFirstAgain(const TableReader &table, const RecordReader &records, std::string_view record) {
  return table.Quotes() && records.lines() == 1 && record.find('"') != std::string_view::npos;
}

// One --table step: its records read, the lines before the first one held, the output opened once the
// columns are settled, then every line written back with its new fields.
class TableStep {
public:
  TableStep(const CliStep &step, const WriteTarget &target, HeightConversion conversion,
            std::string_view gridDigest, AppState &state, int fd, const std::string &name)
      : step_(step), target_(target), conversion_(conversion), gridDigest_(gridDigest), state_(state),
        saved_(state), table_(step, conversion, state, name.c_str()), name_(name),
        lines_(fd,
               [this] {
                 if (output_)
                   output_->Flush();
               }),
        records_(lines_) {
    if (step.table.delimiter != TableShape::Delimiter::Auto) {
      table_.SettleDelimiter({});
      delimiterSettled_ = true;
    }
  }

  // Reads and writes the whole table; a usage error is reported on err (and writes nothing when it came
  // before the output was opened). Raises what writing and the rows raise.
  StepResult Run(std::FILE *err) {
    StepResult result = StepResult::Done;
    std::string_view record, end;
    while (result == StepResult::Done) {
      const RecordReader::Result next =
          records_.Next(delimiterSettled_ ? table_.Delimiter() : TableShape::Delimiter::Space, record, end,
                        !table_.Provisional());
      if (next == RecordReader::Result::End)
        break;
      if (next == RecordReader::Result::TooLong) {
        if (output_)
          output_->Flush();
        ReportLineTooLong(name_, records_.firstLine(), nullptr, err);
        return StepResult::Usage;
      }
      result = Take(record, end, err);
    }
    if (result == StepResult::Usage && !output_)
      return result; // nothing opened, nothing written
    if (!output_)
      Open(settled_ ? table_.ColumnsUsed() : std::string());
    output_->Flush();
    CloseChannel(channel_);
    CheckIO();
    if (result == StepResult::Done && records_.error() != 0) {
      Say(err, MessageId::CannotReadTable, {step_.path, platform::ErrorText(records_.error())});
      return StepResult::Failed;
    }
    return result;
  }

  // The summary of the rows outside and unreadable, on err; workDone cleared for an unreadable row or none
  // inside.
  void Summarize(std::FILE *err, bool &workDone) const {
    const RowCounts &counts = table_.counts();
    if (counts.outside > 0)
      Say(err, MessageId::TableRowsOutside,
          {name_, std::to_string(counts.outside), std::to_string(counts.firstOutside)});
    if (counts.unreadable > 0)
      Say(err, MessageId::TableRowsUnreadable,
          {name_, std::to_string(counts.unreadable), std::to_string(counts.firstUnreadable)});
    if (counts.inside == 0)
      Say(err, MessageId::TableNoRowInside, {name_});
    if (counts.unreadable > 0 || counts.inside == 0)
      workDone = false;
  }

private:
  // One record: held before the columns are settled, settling them, or written back.
  StepResult Take(std::string_view record, std::string_view end, std::FILE *err) {
    const long lineNumber = records_.firstLine();
    if (lineNumber == 1) {
      held_.firstEnd = end;
      if (record.starts_with(kByteOrderMark)) {
        // The byte order mark spreadsheets begin a UTF-8 file with: written first, not read.
        held_.byteOrderMark = true;
        record.remove_prefix(kByteOrderMark.size());
      }
    }
    const bool passes = IsBlankLine(record) || IsComment(record);
    if (!settled_ && passes) {
      Hold(record, end);
      return StepResult::Done;
    }
    if (!delimiterSettled_) {
      // The first record: its delimiter first, then the record read whole by it.
      delimiterSettled_ = true;
      table_.SettleDelimiter(record);
      if (ReadFirstAgain(table_, records_, record)) {
        records_.ReadAgain();
        return StepResult::Done;
      }
    }
    if (!settled_) {
      settled_ = true;
      std::string usage;
      const bool header = table_.Settle(record, records_.unclosed(), lineNumber, usage);
      if (!usage.empty()) {
        if (output_)
          output_->Flush();
        ReportUsageError(kProgramName, usage, err);
        return StepResult::Usage;
      }
      if (!output_)
        Open(table_.ColumnsUsed());
      if (header) {
        output_->Add(record);
        output_->Add(table_.NewNames());
        output_->Add(end);
        return StepResult::Done;
      }
    }
    output_->Add(record);
    if (!passes)
      table_.Row(record, records_.unclosed(), lineNumber, *output_);
    output_->Add(end);
    return StepResult::Done;
  }

  // A comment or blank line before the first record: held, or written once the output is open (it is
  // opened anyway past kPiece held bytes).
  void Hold(std::string_view record, std::string_view end) {
    held_.bytes.append(record).append(end);
    if (!output_ && held_.bytes.size() > kPiece)
      Open({});
    if (output_) {
      output_->Add(held_.bytes);
      held_.bytes.clear();
    }
  }

  // Opens the output, writes the provenance lines (after a byte order mark, which stays first) and the
  // lines held so far.
  void Open(std::string_view columns) {
    OpenForWriting(channel_, target_);
    CheckIO();
    output_.emplace(channel_);
    if (held_.byteOrderMark)
      output_->Add(kByteOrderMark);
    if (step_.table.provenance)
      output_->Add(ProvenanceLines(state_, gridDigest_, step_.method, conversion_, columns,
                                   held_.firstEnd.empty() ? std::string_view("\n") : held_.firstEnd));
    output_->Add(held_.bytes);
    held_.bytes.clear();
  }

  static TextChannel channel_; // the run's table file, beside the state's three
  const CliStep &step_;
  const WriteTarget &target_;
  HeightConversion conversion_;
  std::string_view gridDigest_;
  AppState &state_;
  const SavedPosition saved_;
  TableReader table_;
  const std::string &name_;
  LineReader lines_;
  RecordReader records_;
  std::optional<TableOutput> output_;
  HeldLines held_;
  bool delimiterSettled_ = false, settled_ = false;
};

TextChannel TableStep::channel_;

} // namespace

std::string TableColumnsFault(const CliStep &step, HeightConversion conversion) {
  // Only a regular file can be read ahead of its step: a pipe or a device would lose what was read.
  const FileKey key = KeyOfPath(step.path);
  if (step.path == "-" || key.kind != FileKey::Kind::Existing || !key.isRegular)
    return {};
  int error = 0;
  const int fd = OpenLockedForReading(DecodeText(step.path), error);
  if (fd < 0)
    return {}; // reported when the step runs
  const InputFile input(fd, true);
  TableReader table(step, conversion, step.path.c_str());
  LineReader lines(fd, nullptr);
  RecordReader records(lines);
  bool delimiterSettled = step.table.delimiter != TableShape::Delimiter::Auto;
  if (delimiterSettled)
    table.SettleDelimiter({});
  std::string_view record, end;
  while (records.Next(delimiterSettled ? table.Delimiter() : TableShape::Delimiter::Space, record, end,
                      !table.Provisional()) == RecordReader::Result::Record) {
    if (records.firstLine() == 1 && record.starts_with(kByteOrderMark))
      record.remove_prefix(kByteOrderMark.size());
    if (IsBlankLine(record) || IsComment(record))
      continue;
    if (!delimiterSettled) {
      delimiterSettled = true;
      table.SettleDelimiter(record);
      if (ReadFirstAgain(table, records, record)) {
        records.ReadAgain();
        continue;
      }
    }
    std::string usage;
    table.Settle(record, records.unclosed(), records.firstLine(), usage);
    return usage;
  }
  return {};
}

StepResult RunTable(const CliStep &step, const WriteTarget &target, HeightConversion conversion,
                    std::string_view gridDigest, AppState &state, std::FILE *in, std::FILE *err,
                    bool &workDone) {
  const bool fromInput = step.path == "-";
  const std::string name = fromInput ? std::string("standard input") : step.path;
  if (!state.GridValid) {
    Say(err, MessageId::TableNoValidGrid, {name});
    return StepResult::NotDone;
  }
  const int fd = OpenStepInput(step.path, true, in, err);
  if (fd < 0)
    return StepResult::Failed;
  const InputFile input(fd, !fromInput);
  TableStep table(step, target, conversion, gridDigest, state, fd, name);
  const StepResult result = table.Run(err);
  if (result == StepResult::Done)
    table.Summarize(err, workDone);
  return result;
}
