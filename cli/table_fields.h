// SPDX-License-Identifier: MIT
// The fields and records of a --table: how a delimited text is cut into records (RFC 4180: a quoted field
// may hold delimiters, quotes written twice and line breaks) and a record into fields, and how header
// names are compared. Kept apart from the table step (cli/table.h) so that tests can drive it alone; it
// knows nothing of angles, heights or the grid.
#pragma once

#include "cli/line_reader.h"
#include "cli/options.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// A blank between a table's fields: a space or a tab.
inline bool IsFieldBlank(char c) {
  return c == ' ' || c == '\t';
}

// text without the field blanks around it.
std::string_view TrimmedField(std::string_view text);

// The byte that separates fields (space for Space and Auto).
char DelimiterByte(TableShape::Delimiter delimiter);
// Whether fields may be quoted: comma and semicolon.
bool QuotesFields(TableShape::Delimiter delimiter);
// auto: the first of tab, semicolon and comma that the line holds, else runs of blanks.
TableShape::Delimiter DelimiterOf(std::string_view line);

// One field of a record: its bytes in the record (a quoted field with its quotes).
struct Field {
  std::size_t begin, end;
  bool quoted;
};

// Every field splits a record whole.
inline constexpr std::size_t kAllFields = static_cast<std::size_t>(-1);

// Splits a record (its final line end removed) into fields, at most limit of them (the rest is not
// looked at). Space: runs of blanks separate, blanks at either end are no field. Otherwise each delimiter
// byte separates; with quotes (comma, semicolon), a field that begins with a double quote runs to the
// closing one, "" standing for a quote inside, line breaks included, and only blanks may follow it.
// False for a quote not closed or text after the closing one.
bool SplitFields(std::string_view record, TableShape::Delimiter delimiter, std::size_t limit,
                 std::vector<Field> &fields);

// Whether the whole record splits (SplitFields with no limit would be true) when its first fields split
// to fields; cheap when no quote follows them.
bool RestSplits(std::string_view record, TableShape::Delimiter delimiter, const std::vector<Field> &fields);

// A field's text, blanks around it removed; a quoted one without its quotes, into scratch.
std::string_view FieldText(std::string_view record, const Field &field, std::string &scratch);

// text in lower case: ASCII and the Latin-1 capitals in UTF-8 (À to Þ).
std::string LowerCase(std::string_view text);

// A header name without the unit in brackets at its end ("H (m)" is H), blanks around it removed.
std::string_view WithoutUnit(std::string_view name);

// A header name as the known names are written: lower case (ASCII and the Latin-1 capitals in UTF-8:
// "LÄNGE" is länge), a unit in brackets at the end removed, blanks, hyphens and dots made underscores, a
// run of them one underscore and none at either end ("Ell. Height (m)" is ell_height).
std::string NormalName(std::string_view name);

// Where a quote at a field's start leaves a text scanned so far: inside a quoted field, or not.
class QuoteScan {
public:
  explicit QuoteScan(char separator) : separator_(separator) {}
  void Scan(std::string_view text);
  bool InQuote() const { return inQuote_; }

private:
  char separator_;
  bool inQuote_ = false;
  bool fieldStart_ = true;
  bool afterClosing_ = false;
};

// The records of a table read from a line reader: a line, or where a quoted field goes on past the line's
// end, that line and the next ones up to the line where the quote closes, their line breaks kept in the
// record. A record is at most kMaxPositionsLine bytes: a quote that does not close within that many bytes
// or before the input ends (or whose closing quote text follows) makes its first line a record of its
// own, marked unclosed, and the lines after it are read again as records of their own, so that the output
// still pairs with the input line by line.
class RecordReader {
public:
  enum class Result { Record, End, TooLong };

  explicit RecordReader(LineReader &lines) : lines_(lines) {}

  // The next record without its final line end (end: "\n", "\r\n", "\r" before an input's end without a
  // line feed, or ""). With a delimiter that quotes fields (comma, semicolon), a quote at a field's start
  // may carry the record over line ends, when the lines it takes then split as a record (SplitFields);
  // otherwise its first line is a record alone, marked unclosed. The views hold until the next call.
  // TooLong: a line longer than kMaxPositionsLine.
  // checkSplit false: a closed quote is enough (for a first record whose delimiter is not known yet).
  Result Next(TableShape::Delimiter delimiter, std::string_view &record, std::string_view &end,
              bool checkSplit = true);

  // Of the record Next gave last: its first line number (from 1), its lines, and whether its quote was
  // never closed.
  long firstLine() const { return firstLine_; }
  long lines() const { return lineCount_; }
  bool unclosed() const { return unclosed_; }

  // Reads the record Next gave last again at the next call, which may read it with quotes: for the first
  // record of a table, read before its delimiter was known. Only after a record of one line.
  void ReadAgain();

  // The system's error number of a failed read, or 0.
  int error() const { return lines_.error(); }

private:
  struct Line {
    std::string bytes; // without its end
    std::string end;
  };
  // The next physical line: one read again, or one from the reader.
  LineReader::Result NextLine(std::string_view &line, std::string_view &end);

  LineReader &lines_;
  std::deque<Line> again_;              // lines to read again, after an unclosed quote
  Line current_;                        // the line NextLine gave from again_
  std::string record_;                  // a record of several lines
  std::string_view lastLine_, lastEnd_; // the last record's line, as read, while it is of one line
  std::vector<Line> taken_;
  long nextLine_ = 1;
  long firstLine_ = 0, lineCount_ = 0;
  bool unclosed_ = false;
  bool tooLongPending_ = false; // a line too long came after the lines to read again
};
