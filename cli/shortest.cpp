// SPDX-License-Identifier: MIT
#include "cli/shortest.h"

#include <charconv>
#include <version>
#ifndef __cpp_lib_to_chars
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <type_traits>
#endif

namespace {

#ifdef __cpp_lib_to_chars
// Appends the shortest text that reads back to the same value.
template <typename T> void AppendShortestOf(std::string &text, T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
}
#else
// AppendShortestOf for a standard library without std::to_chars of floating-point values (the libc++ of
// emscripten 3.1), giving its text: the fewest significant digits that read back to the same value (the
// correctly rounded ones, from printf's %.*e), written plainly or in scientific notation, whichever is
// shorter (plainly when both are as long; a whole number plainly with all the digits of its exact value).
template <typename T> void AppendShortestOf(std::string &text, T value) {
  if (value == 0) {
    text += std::signbit(value) ? "-0" : "0";
    return;
  }
  constexpr int kMost = std::numeric_limits<T>::max_digits10;
  char buffer[64];
  int precision = 0;
  for (; precision < kMost - 1; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, static_cast<double>(value));
    const T back = std::is_same_v<T, float> ? static_cast<T>(std::strtof(buffer, nullptr))
                                            : static_cast<T>(std::strtod(buffer, nullptr));
    if (back == value)
      break;
  }
  std::snprintf(buffer, sizeof buffer, "%.*e", precision, static_cast<double>(value));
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
  if (digits.size() > 1)
    scientific += "." + digits.substr(1);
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
#endif

} // namespace

void AppendShortest(std::string &text, float value) {
  AppendShortestOf(text, value);
}

void AppendShortest(std::string &text, double value) {
  AppendShortestOf(text, value);
}
