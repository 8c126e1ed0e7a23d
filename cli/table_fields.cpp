// SPDX-License-Identifier: MIT
#include "cli/table_fields.h"

namespace {

// The underscore counts as a separator too, so NormalName folds a mixed run such as "_ - " into
// one underscore instead of doubling it.
bool IsNameSeparator(char c) {
  return c == ' ' || c == '\t' || c == '-' || c == '.' || c == '_';
}

// A line as the line reader gives it split from its end: a carriage return before the line feed (or at
// the input's end) belongs to the end.
std::string_view EndOf(std::string_view &line, bool lineFeed) {
  // One carriage return at most moves to the end; any before it stays in the line's bytes. The
  // ends are string literals, so the returned view does not depend on the line's buffer.
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
    return lineFeed ? "\r\n" : "\r";
  }
  return lineFeed ? "\n" : "";
}

} // namespace

std::string_view TrimmedField(std::string_view text) {
  while (!text.empty() && IsFieldBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsFieldBlank(text.back()))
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

bool QuotesFields(TableShape::Delimiter delimiter) {
  return delimiter == TableShape::Delimiter::Comma || delimiter == TableShape::Delimiter::Semicolon;
}

TableShape::Delimiter DelimiterOf(std::string_view line) {
  // The order matters: "48,5;9,25" holds both bytes and is taken as semicolon-separated, which
  // leaves the commas inside the two fields.
  if (line.find('\t') != std::string_view::npos)
    return TableShape::Delimiter::Tab;
  if (line.find(';') != std::string_view::npos)
    return TableShape::Delimiter::Semicolon;
  if (line.find(',') != std::string_view::npos)
    return TableShape::Delimiter::Comma;
  return TableShape::Delimiter::Space;
}

bool SplitFields(std::string_view record, TableShape::Delimiter delimiter, std::size_t limit,
                 std::vector<Field> &fields) {
  fields.clear();
  const std::size_t size = record.size();
  if (delimiter == TableShape::Delimiter::Space) {
    std::size_t k = 0;
    while (fields.size() < limit) {
      while (k < size && IsFieldBlank(record[k]))
        ++k;
      if (k == size)
        break;
      const std::size_t begin = k;
      while (k < size && !IsFieldBlank(record[k]))
        ++k;
      fields.push_back({begin, k, false});
    }
    return true;
  }
  const char separator = DelimiterByte(delimiter);
  const bool quotes = QuotesFields(delimiter);
  std::size_t k = 0;
  while (fields.size() < limit) {
    const std::size_t begin = k;
    // A quote opens a quoted field only as the field's very first byte. After a blank or other
    // text it is an ordinary byte, and the field runs to the next delimiter.
    if (quotes && k < size && record[k] == '"') {
      ++k;
      // Looks for the closing quote, stepping over doubled ones. In "a""b" with its outer quotes,
      // the quote found at 2 has another at 3, so the search goes on from 4, finds the one at 5
      // and the field ends at 6.
      while (true) {
        const std::size_t quote = record.find('"', k);
        if (quote == std::string_view::npos)
          return false;
        k = quote + 1;
        if (k < size && record[k] == '"') {
          ++k;
          continue;
        }
        break;
      }
      // Taken before the blanks are skipped, so that the field's last byte is its closing quote;
      // FieldText drops that byte without looking at it.
      const std::size_t end = k;
      while (k < size && IsFieldBlank(record[k]))
        ++k;
      if (k < size && record[k] != separator)
        return false;
      fields.push_back({begin, end, true});
    } else {
      const std::size_t found = record.find(separator, k);
      k = found == std::string_view::npos ? size : found;
      fields.push_back({begin, k, false});
    }
    // Checked before stepping over the delimiter, so a record that ends in one gets a last empty
    // field: "a," has two fields. An empty record has one empty field.
    if (k == size)
      break;
    ++k; // the delimiter
  }
  return true;
}

bool RestSplits(std::string_view record, TableShape::Delimiter delimiter, const std::vector<Field> &fields) {
  // A record can only fail to split at a quote, and the fields already split are known to be good.
  // So a full split is needed only if a quote comes after the last of them.
  const std::size_t from = fields.empty() ? 0 : fields.back().end;
  if (!QuotesFields(delimiter) || record.find('"', from) == std::string_view::npos)
    return true;
  std::vector<Field> all;
  return SplitFields(record, delimiter, kAllFields, all);
}

std::string_view FieldText(std::string_view record, const Field &field, std::string &scratch) {
  const std::string_view raw = record.substr(field.begin, field.end - field.begin);
  if (!field.quoted)
    return TrimmedField(raw);
  // The result is a view into scratch and holds only until scratch changes. Blanks just inside the
  // quotes are trimmed as well.
  scratch.clear();
  for (std::size_t k = 1; k + 1 < raw.size(); ++k) {
    scratch.push_back(raw[k]);
    if (raw[k] == '"')
      ++k; // "" is one quote
  }
  return TrimmedField(scratch);
}

std::string_view WithoutUnit(std::string_view name) {
  name = TrimmedField(name);
  if (!name.empty() && (name.back() == ')' || name.back() == ']')) {
    // The last opening bracket of the same kind is used, so only the final unit goes. A name that
    // is nothing but a bracketed text, such as "(m)", is kept whole rather than becoming empty.
    const std::size_t open = name.find_last_of(name.back() == ')' ? '(' : '[');
    if (open != std::string_view::npos && open > 0)
      name = TrimmedField(name.substr(0, open));
  }
  return name;
}

std::string LowerCase(std::string_view text) {
  std::string lower;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    const auto next = k + 1 < text.size() ? static_cast<unsigned char>(text[k + 1]) : 0u;
    if (c >= 'A' && c <= 'Z') {
      // Ä is C3 84 and becomes C3 A4, both bytes being consumed here. × (C3 97) is left out
      // because adding 0x20 would turn it into ÷. A C3 at the text's end sees next as 0 and is
      // copied as it is.
      lower.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (static_cast<unsigned char>(c) == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {
      // The capitals of Latin-1 in UTF-8 (À to Þ but ×): their small letters are 0x20 further on.
      lower.push_back(c);
      lower.push_back(static_cast<char>(next + 0x20));
      ++k;
    } else {
      lower.push_back(c);
    }
  }
  return lower;
}

std::string NormalName(std::string_view name) {
  const std::string lower = LowerCase(WithoutUnit(name));
  std::string normal;
  // A separator is only remembered here and written when another byte follows, so none appears at
  // either end. In "ell. height" the dot and the blank set it twice, and the h then writes one
  // underscore.
  bool separated = false;
  for (const char c : lower) {
    if (IsNameSeparator(c)) {
      separated = !normal.empty();
      continue;
    }
    if (separated)
      normal.push_back('_');
    separated = false;
    normal.push_back(c);
  }
  return normal;
}

// The state is kept between calls, so a record can be scanned line by line. A doubled quote is
// seen as a close and an immediate reopening, and a quote after other text in a field changes
// nothing.
void QuoteScan::Scan(std::string_view text) {
  for (const char c : text) {
    if (inQuote_) {
      if (c == '"') {
        inQuote_ = false;
        afterClosing_ = true; // a quote right after it stands for a quote inside
      }
      continue;
    }
    if (afterClosing_ && c == '"') {
      inQuote_ = true;
      afterClosing_ = false;
      continue;
    }
    afterClosing_ = false;
    if (c == separator_) {
      fieldStart_ = true;
    } else if (fieldStart_ && c == '"') {
      inQuote_ = true;
      fieldStart_ = false;
    } else {
      fieldStart_ = false;
    }
  }
}

void RecordReader::ReadAgain() {
  // Copied into strings because the views hold only until the next read. The line goes ahead of
  // others waiting, and the count steps back by one so that the line keeps its number.
  again_.push_front({std::string(lastLine_), std::string(lastEnd_)});
  --nextLine_;
}

LineReader::Result RecordReader::NextLine(std::string_view &line, std::string_view &end) {
  // The long line came after the waiting ones in the input, so it is reported only when they are
  // used up. The reader has already passed it, and this flag is all that is left of it.
  if (again_.empty() && tooLongPending_) {
    tooLongPending_ = false;
    return LineReader::Result::TooLong;
  }
  if (!again_.empty()) {
    current_ = std::move(again_.front());
    again_.pop_front();
    line = current_.bytes;
    end = current_.end;
    return LineReader::Result::Line;
  }
  const LineReader::Result result = lines_.Next(line);
  if (result == LineReader::Result::Line)
    end = EndOf(line, lines_.LineEnded());
  return result;
}

RecordReader::Result RecordReader::Next(TableShape::Delimiter delimiter, std::string_view &record,
                                        std::string_view &end, bool checkSplit) {
  const bool quotes = QuotesFields(delimiter);
  const char separator = DelimiterByte(delimiter);
  std::string_view line;
  const LineReader::Result first = NextLine(line, end);
  if (first == LineReader::Result::End)
    return Result::End;
  // A line that is too long is counted as well, so the numbers of the lines after it stay right.
  firstLine_ = nextLine_++;
  lineCount_ = 1;
  unclosed_ = false;
  if (first == LineReader::Result::TooLong)
    return Result::TooLong;
  record = line;
  lastLine_ = line;
  lastEnd_ = end;
  // A comment line is a record of its own, whatever quotes it holds.
  const std::string_view text = TrimmedField(line);
  // Without a quote in the line, or with a delimiter that does not quote, a record cannot go past
  // its line, so the scan and the copies below are skipped.
  if (!quotes || line.find('"') == std::string_view::npos || (!text.empty() && text.front() == '#'))
    return Result::Record;
  QuoteScan scan(separator);
  scan.Scan(line);
  if (!scan.InQuote())
    return Result::Record;

  // A quoted field goes on after the line's end: the lines up to the one that closes it.
  taken_.clear();
  taken_.push_back({std::string(line), std::string(end)});
  std::size_t size = line.size() + end.size();
  bool closed = false;
  while (!closed) {
    std::string_view next, nextEnd;
    if (taken_.back().end.empty())
      break; // the input ended
    const LineReader::Result result = NextLine(next, nextEnd);
    if (result != LineReader::Result::Line) {
      // NextLine cleared the flag when it reported the long line. Setting it again here also
      // covers a line read again whose open quote runs into the same long line.
      tooLongPending_ = result == LineReader::Result::TooLong; // refused once the lines before it are read
      break;
    }
    size += next.size() + nextEnd.size();
    taken_.push_back({std::string(next), std::string(nextEnd)});
    scan.Scan("\n"); // a line break inside the quote
    scan.Scan(next);
    closed = !scan.InQuote();
    // Bounds what one open quote can gather: reading stops with the line that takes the size past
    // the limit.
    if (size > kMaxPositionsLine)
      break;
  }
  // The final line end is not part of the record, so it does not count towards the limit, though
  // size includes it.
  if (closed && size - taken_.back().end.size() <= kMaxPositionsLine) {
    record_.clear();
    for (std::size_t k = 0; k + 1 < taken_.size(); ++k)
      record_ += taken_[k].bytes + taken_[k].end;
    record_ += taken_.back().bytes;
    std::vector<Field> fields;
    // The scan does not notice text after a closing quote. If a line opening with "abc is followed
    // by one starting "def", the second line's first quote closes the field, d follows it, and
    // SplitFields refuses the record.
    closed = !checkSplit || SplitFields(record_, delimiter, kAllFields, fields);
  } else {
    closed = false;
  }
  // The lines go back from last to first, so the second line ends up in front and all of them
  // precede lines already waiting. nextLine_ has moved by one only, so each gets its own number
  // when read again.
  if (!closed) {
    // Never closed, or closed by a quote that text follows (a quote that was not meant to open a field
    // over lines): the first line alone, unreadable, and the others read again.
    for (std::size_t k = taken_.size(); k-- > 1;)
      again_.push_front(std::move(taken_[k]));
    current_ = std::move(taken_[0]);
    record = current_.bytes;
    end = current_.end;
    unclosed_ = true;
    return Result::Record;
  }
  current_.end = taken_.back().end;
  record = record_;
  end = current_.end;
  lineCount_ = static_cast<long>(taken_.size());
  nextLine_ = firstLine_ + lineCount_;
  return Result::Record;
}
