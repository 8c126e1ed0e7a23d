// SPDX-License-Identifier: MIT
#include "cli/angle.h"

#include <cstddef>

namespace {

// A blank inside an angle's text: a space or a tab.
bool IsAngleBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The hemisphere letter at c in upper case, or 0.
char Hemisphere(char c) {
  switch (c) {
  case 'N':
  case 'n':
    return 'N';
  case 'S':
  case 's':
    return 'S';
  case 'E':
  case 'e':
    return 'E';
  case 'W':
  case 'w':
    return 'W';
  default:
    return 0;
  }
}

// A unit mark at the start of rest: its unit (0 degrees, 1 minutes, 2 seconds) and its length in bytes, or
// a length of 0. A lower-case s is the seconds mark only where seconds are due (unit 2); elsewhere it is
// the southern hemisphere.
struct Unit {
  int unit = -1;
  std::size_t length = 0;
};
Unit UnitAt(std::string_view rest, int due) {
  struct Mark {
    std::string_view text;
    int unit;
  };
  static constexpr Mark kMarks[] = {
      {"''", 2}, {"\"", 2}, {"\u2033", 2}, {"\u201D", 2}, {"\u00B0", 0}, {"\u00BA", 0}, {"d", 0},
      {"D", 0},  {"'", 1},  {"\u2032", 1}, {"\u2019", 1}, {"m", 1},      {"M", 1},
  };
  for (const Mark &mark : kMarks)
    if (rest.starts_with(mark.text))
      return {mark.unit, mark.text.size()};
  if (due == 2 && rest.starts_with('s'))
    return {2, 1};
  return {};
}

// A number at the start of rest: digits with one optional decimal point, at least one digit. Its length,
// 0 when there is none; point tells whether it has a decimal point.
std::size_t NumberAt(std::string_view rest, bool decimalComma, bool &point) {
  std::size_t k = 0, digits = 0;
  point = false;
  for (; k < rest.size(); ++k) {
    const char c = rest[k];
    if (IsDigit(c)) {
      ++digits;
    } else if (!point && (c == '.' || (decimalComma && c == ','))) {
      point = true;
    } else {
      break;
    }
  }
  return digits == 0 ? 0 : k;
}

// Whether a minutes or seconds number is below 60: its whole part, leading zeros aside, is below 60.
bool BelowSixty(std::string_view number) {
  std::size_t k = 0;
  while (k < number.size() && number[k] == '0')
    ++k;
  std::size_t end = k;
  while (end < number.size() && IsDigit(number[end]))
    ++end;
  const std::string_view whole = number.substr(k, end - k);
  return whole.size() < 2 || (whole.size() == 2 && whole < "60");
}

// The one to three numbers of an angle's text from pos on, each with the unit, colon or blank after it;
// pos ends after them and the blanks that follow. False when they break the syntax (a unit out of order, a
// fourth number, a lower-case s after colons).
struct AngleNumbers {
  std::array<std::string_view, 3> numbers;
  std::array<bool, 3> points{};
  int count = 0;
  bool colons = false; // the numbers are separated by colons
};
bool ReadNumbers(std::string_view text, std::size_t &pos, AngleSyntax syntax, AngleNumbers &read) {
  const auto skipBlanks = [&] {
    while (pos < text.size() && IsAngleBlank(text[pos]))
      ++pos;
  };
  int &count = read.count;
  while (true) {
    const std::size_t length = NumberAt(text.substr(pos), syntax.decimalComma, read.points[count]);
    if (length == 0)
      return false;
    read.numbers[count] = text.substr(pos, length);
    pos += length;
    ++count;
    const Unit unit = UnitAt(text.substr(pos), count - 1);
    if (unit.length > 0) {
      if (unit.unit != count - 1)
        return false;
      // After colons a lower-case s is neither a unit (colons leave no units to mark) nor a hemisphere
      // that can be told apart from the seconds mark: not an angle, so that "14:30:15.2s" and "14:30.5s"
      // are not read the two ways.
      if (read.colons && text[pos] == 's')
        return false;
      pos += unit.length;
      skipBlanks();
      if (count == 3 || pos == text.size() || !IsDigit(text[pos]))
        break;
    } else if (pos < text.size() && text[pos] == ':') {
      if (count == 3)
        return false;
      read.colons = true;
      ++pos;
    } else if (pos < text.size() && IsAngleBlank(text[pos])) {
      skipBlanks();
      if (!syntax.blanksSeparate || count == 3 || pos == text.size() || !IsDigit(text[pos]))
        break;
    } else {
      break;
    }
  }
  skipBlanks();
  // As above: "14:30.5s" is not read as south while "14:30:15.2s" would be seconds.
  return !(read.colons && pos < text.size() && text[pos] == 's');
}

// The three field texts of the angle's numbers, each with a minus when negative ("0" or "-0" for those
// missing).
void FieldTexts(const AngleNumbers &read, bool negative, std::array<std::string, 3> &texts) {
  for (int k = 0; k < 3; ++k) {
    std::string &field = texts[k];
    field.clear();
    if (k >= read.count) {
      // Decimal degrees: minutes and seconds are plain zeros; a negative angle of two or three numbers
      // negates all three fields.
      field = read.count > 1 && negative ? "-0" : "0";
      continue;
    }
    if (negative)
      field.push_back('-');
    for (const char c : read.numbers[k])
      field.push_back(c == ',' ? '.' : c);
  }
}

} // namespace

bool ReadAngle(std::string_view text, AngleAxis axis, AngleSyntax syntax, std::array<std::string, 3> &texts) {
  while (!text.empty() && IsAngleBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsAngleBlank(text.back()))
    text.remove_suffix(1);
  std::size_t pos = 0;
  const auto skipBlanks = [&] {
    while (pos < text.size() && IsAngleBlank(text[pos]))
      ++pos;
  };

  char sign = 0, letter = 0;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    sign = text[pos++];
  } else if (pos < text.size() && Hemisphere(text[pos])) {
    letter = Hemisphere(text[pos++]);
    skipBlanks();
  }
  AngleNumbers read;
  if (!ReadNumbers(text, pos, syntax, read))
    return false;
  if (pos < text.size() && Hemisphere(text[pos])) {
    if (letter)
      return false; // a letter before and after
    letter = Hemisphere(text[pos++]);
    skipBlanks();
  }
  if (pos != text.size())
    return false;
  if (letter && sign)
    return false;
  if (letter && (axis == AngleAxis::Latitude) != (letter == 'N' || letter == 'S'))
    return false;
  for (int k = 0; k + 1 < read.count; ++k)
    if (read.points[k])
      return false; // only the last number may have a fraction
  for (int k = 1; k < read.count; ++k)
    if (!BelowSixty(read.numbers[k]))
      return false;
  FieldTexts(read, sign == '-' || letter == 'S' || letter == 'W', texts);
  return true;
}
