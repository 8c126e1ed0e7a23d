// SPDX-License-Identifier: MIT
#include "cli/shortest.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <version>

namespace {

// AppendShortestOf for a standard library without std::to_chars of floating-point values (the libc++ of
// emscripten 3.1), giving its text: the fewest significant digits that read back to the same value (the
// correctly rounded ones, from printf's %.*e), written plainly or in scientific notation, whichever is
// shorter (plainly when both are as long; a whole number plainly with all the digits of its exact value).
// A decimal of digits (no point) times 10^(exponent - digits + 1), as "%.*e" writes it: d.ddd e exponent.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal DecimalOf(std::string_view all) {
  Decimal decimal;
  const std::size_t e = all.find('e');
  for (std::size_t k = all[0] == '-' ? 1 : 0; k < e; ++k)
    if (all[k] != '.')
      decimal.digits += all[k];
  decimal.exponent = std::atoi(std::string(all.substr(e + 1)).c_str());
  return decimal;
}

// The k-digit decimal one unit of the last digit above (step 1) or below (step -1), k kept: 9.99 + 1 unit
// is 1.00e+1, 1.00 - 1 unit is 9.99e-1.
Decimal Neighbour(Decimal decimal, int step) {
  std::string &digits = decimal.digits;
  std::size_t k = digits.size();
  while (k-- > 0) {
    if (step > 0 && digits[k] == '9') {
      digits[k] = '0';
      continue;
    }
    if (step < 0 && digits[k] == '0') {
      digits[k] = '9';
      continue;
    }
    digits[k] = static_cast<char>(digits[k] + step);
    break;
  }
  if (step > 0 && digits[0] == '0') { // carried out of the first digit
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    ++decimal.exponent;
  } else if (step < 0 && digits[0] == '0') { // borrowed the first digit away
    digits.erase(digits.begin());
    digits.push_back('9');
    --decimal.exponent;
  }
  return decimal;
}

template <typename T> T ReadBack(const std::string &text) {
  return std::is_same_v<T, float> ? static_cast<T>(std::strtof(text.c_str(), nullptr))
                                  : static_cast<T>(std::strtod(text.c_str(), nullptr));
}

std::string ScientificText(bool negative, const Decimal &decimal) {
  std::string text = negative ? "-" : "";
  text += decimal.digits.substr(0, 1);
  if (decimal.digits.size() > 1) {
    text += '.';
    text.append(decimal.digits, 1);
  }
  text += 'e';
  text += std::to_string(decimal.exponent);
  return text;
}

// The fewest digits that read back to value, as "%.*e" would write them: for each count of digits the
// correctly rounded decimal, or where that does not read back (the value's interval of reading back is
// not centred on it next to a power of two) a neighbour of the same count that does, as std::to_chars
// finds it.
template <typename T> std::string ShortestScientific(T value) {
  constexpr int kMost = std::numeric_limits<T>::max_digits10;
  char buffer[64];
  for (int precision = 0;; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, static_cast<double>(value));
    if (precision == kMost - 1 || ReadBack<T>(buffer) == value)
      return buffer;
    const Decimal nearest = DecimalOf(buffer);
    const bool negative = buffer[0] == '-';
    for (const int step : {1, -1}) {
      const std::string candidate = ScientificText(negative, Neighbour(nearest, step));
      if (ReadBack<T>(candidate) == value) {
        std::snprintf(buffer, sizeof buffer, "%s", candidate.c_str());
        return buffer;
      }
    }
  }
}

template <typename T> void ShortestByPrintf(std::string &text, T value) {
  if (value == 0) {
    text += std::signbit(value) ? "-0" : "0";
    return;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s", ShortestScientific(value).c_str());
  // buffer: [-]d[.ddd]e(+|-)xx
  const std::string_view all(buffer);
  const bool negative = all[0] == '-';
  const std::size_t e = all.find('e');
  std::string digits;
  for (std::size_t k = negative ? 1 : 0; k < e; ++k)
    if (all[k] != '.')
      digits += all[k];
  const int exponent = std::atoi(buffer + e + 1);
  std::string scientific = digits.substr(0, 1);
  if (digits.size() > 1) {
    scientific += '.';
    scientific.append(digits, 1);
  }
  scientific += exponent < 0 ? "e-" : "e+";
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10)
    scientific += '0';
  scientific += std::to_string(magnitude);
  const int count = static_cast<int>(digits.size());
  std::string plain;
  if (exponent < 0)
    plain = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  else if (exponent + 1 >= count)
    plain = digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0'); // its length only
  else
    plain = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<std::size_t>(exponent + 1));
  if (plain.size() <= scientific.size() && exponent + 1 > count) {
    // A whole number written plainly has all its digits, the exact value's, as std::to_chars writes it.
    std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(value));
    text += buffer;
    return;
  }
  if (negative)
    text += '-';
  text += plain.size() <= scientific.size() ? plain : scientific;
}

// Appends the shortest text that reads back to the same value.
template <typename T> void AppendShortestOf(std::string &text, T value) {
#ifdef __cpp_lib_to_chars
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
#else
  ShortestByPrintf(text, value);
#endif
}

} // namespace

void AppendShortest(std::string &text, float value) {
  AppendShortestOf(text, value);
}

void AppendShortest(std::string &text, double value) {
  AppendShortestOf(text, value);
}

void AppendShortestByPrintf(std::string &text, float value) {
  ShortestByPrintf<float>(text, value);
}

void AppendShortestByPrintf(std::string &text, double value) {
  ShortestByPrintf<double>(text, value);
}
