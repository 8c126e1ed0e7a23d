// SPDX-License-Identifier: MIT
#include "import/numbertext.h"

#include "textio/extended.h"
#include "textio/numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace {

// ParseNumber of an ASCII text, widened without allocating.
Extended ParseAscii(std::string_view text) {
  char16_t wide[kNumberTextCapacity];
  if (text.size() > kNumberTextCapacity)
    throw std::logic_error("number text too long");
  for (std::size_t k = 0; k < text.size(); ++k)
    wide[k] = static_cast<char16_t>(static_cast<unsigned char>(text[k]));
  const ParsedNumber parsed = ParseNumber(std::u16string_view(wide, text.size()));
  if (parsed.errorPos != 0)
    throw std::logic_error("number text does not parse");
  return parsed.value;
}

// Drops the "+" and the leading zeros of an exponent that to_chars writes ("1e+30" -> "1e30",
// "1e-05" -> "1e-5"); returns the new length.
std::size_t TidyExponent(char *text, std::size_t length) {
  char *const e = static_cast<char *>(std::memchr(text, 'e', length));
  if (!e)
    return length;
  char *from = e + 1;
  char *to = e + 1;
  char *const end = text + length;
  if (from < end && *from == '+')
    ++from;
  else if (from < end && *from == '-')
    *to++ = *from++;
  while (from + 1 < end && *from == '0')
    ++from;
  while (from < end)
    *to++ = *from++;
  return static_cast<std::size_t>(to - text);
}

template <class Float> bool SameBits(Float a, Float b) {
  using Bits = std::conditional_t<sizeof(Float) == 4, uint32_t, uint64_t>;
  return std::bit_cast<Bits>(a) == std::bit_cast<Bits>(b);
}

// Shortest round-trip text first (correct rounding); when the engine's parser, which rounds twice (to the
// extended format, then to the target), lands elsewhere, more digits until it does not.
template <class Float, class Stored>
std::size_t ShortestFor(Float value, char *out, int maxDigits, Stored stored) {
  std::to_chars_result result = std::to_chars(out, out + kNumberTextCapacity, value);
  // An infinity or NaN (a report on a file whose header or heights read as one) has no number text to
  // load back: it is named as it is ("inf", "-inf", "nan").
  if (!std::isfinite(value))
    return static_cast<std::size_t>(result.ptr - out);
  std::size_t length = TidyExponent(out, static_cast<std::size_t>(result.ptr - out));
  if (SameBits(stored(std::string_view(out, length)), value))
    return length;
  for (int digits = 1; digits <= maxDigits; ++digits) {
    result = std::to_chars(out, out + kNumberTextCapacity, value, std::chars_format::general, digits);
    length = TidyExponent(out, static_cast<std::size_t>(result.ptr - out));
    if (SameBits(stored(std::string_view(out, length)), value))
      return length;
  }
  throw std::logic_error("no number text loads back to the value");
}

} // namespace

float StoredSingle(std::string_view text) {
  return ToSingle(ParseAscii(text));
}

double StoredDouble(std::string_view text) {
  return ToDouble(ParseAscii(text));
}

std::size_t HeightText(float value, char *out) {
  return ShortestFor(value, out, 19, StoredSingle);
}

std::string HeaderText(double value) {
  char text[kNumberTextCapacity];
  return std::string(text, ShortestFor(value, text, 19, StoredDouble));
}
