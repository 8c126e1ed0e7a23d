// SPDX-License-Identifier: MIT
// Number syntax and fixed-point formatting, shared by every file, field and label.
//
// All arithmetic is in the extended format, rounded to nearest with ties to even. A value that leaves the
// extended range raises "Floating point overflow" at once. Nothing here touches a file or the pending I/O
// error code.
#pragma once

#include "textio/extended.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct ParsedNumber {
  Extended value;   // the number; after a failed parse, the digits read so far as one integer
  int32_t errorPos; // 0 when the whole text is a number; else 1-based index of the first bad character
};

// Parses text that must be a number in full: spaces (code 32), an optional sign, digits with an optional
// point, an optional exponent (E or e, optional sign, digits), the end (a character 0 also ends the text).
// The digits accumulate as v = v x 10 + digit, each step rounded to extended; the result is
// ScaleByPowerOfTen(v, exponent - fraction digits), negated after a minus sign.
ParsedNumber ParseNumber(std::u16string_view text);

// ParseNumber's value stored as a 64-bit float, as a field keeps it: {ToDouble(value), errorPos}, raising
// as ToDouble raises. With the software type a usual field text (an optional sign, up to 15 digits with an
// optional point among or after them) is read in double where FieldTextInDouble decides it.
struct ParsedDouble {
  double value;
  int32_t errorPos;
};
ParsedDouble ParseNumberToDouble(std::u16string_view text);

// The double nearest the extended quotient integer / 10^fraction (integer below 2^53, fraction 1 to 22),
// from the double quotient, where its error bound shows that the extended rounding on the way changes
// nothing: true with it in result, else false (result untouched). For ParseNumberToDouble and its tests.
bool FieldTextInDouble(uint64_t integer, int fraction, double &result);

// v x 10^n, by up to three multiplications (n > 0) or divisions (n < 0) by the extended values nearest to
// 10^(a mod 32), 10^(32 x ((a div 32) mod 16)) and 10^(512 x (a div 512)), a = |n|. n >= 5120 gives +inf
// and n <= -5120 gives 0, whatever v is. Raises "Floating point overflow" beyond the extended range.
Extended ScaleByPowerOfTen(Extended v, int32_t n);

// The extended values nearest to 10^0 .. 10^31 (exact up to 10^27): the factors ScaleByPowerOfTen uses
// for |n| < 32, one multiplication or division each.
inline constexpr int32_t kSmallPowerCount = 32;
extern const std::array<Extended, kSmallPowerCount> kSmallPowersOfTen;

// x with `decimals` decimals, right-aligned in `width` characters, never cut. Digits come from x reduced
// (ties to even) to 17 decimals below 10 and to 18 or 19 significant digits above; a cut-off part of half a
// unit or more rounds the last kept digit away from zero. Magnitudes of 2^120 and more take the scientific
// form (d.dddE+0036). Nan, +Inf and -Inf are written as such. Width is capped at 255, decimals at 216.
std::u16string FormatFixed(Extended x, int32_t width, int32_t decimals);

// The most characters FormatFixed can give: a width of 255, or a sign, 37 integer digits, a point and 216
// decimals.
inline constexpr std::size_t kFormattedCapacity = 264;

// FormatFixed's text as ASCII bytes into out (room for kFormattedCapacity), without allocating; returns
// its length. For writers that format a number per line. The two formats of the results line, (11, 5)
// and (10, 3), go through FormatFixedFast (fixedfast.h) where it can decide; FormatFixed itself always
// takes the full steps, so the two can be compared.
std::size_t FormatFixedTo(char *out, Extended x, int32_t width, int32_t decimals);
