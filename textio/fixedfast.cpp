// SPDX-License-Identifier: MIT
#include "textio/fixedfast.h"

namespace {

using Wide = unsigned __int128;

constexpr int kExponentBias = 16383;

// Magnitudes from 2^kTopExponent on are left to FormatFixed: up to there its digit string holds the
// rounding digit of both formats and its reduction takes at most two divisions by exact powers of ten.
constexpr int kTopExponent = 36;
// Magnitudes below 2^-kTinyExponent give 0 at every decimal in both formats.
constexpr int kTinyExponent = 40;

// How far below a half-way point FormatFixed's steps may land, as a share of the value: three roundings
// to extended (each at most 2^-64) and the rounding of the digit string to an integer, which for
// magnitudes of at least 1 is at most 5 x 10^-18 of the value (below 2^-57). 2^-56 bounds both.
constexpr int kRelativeErrorBits = 56;
// For magnitudes below 1 that rounding is at most half a unit of the 17th decimal, in units of the last
// decimal of either format at most 5 x 10^-13, below 2^-40.
constexpr int kAbsoluteErrorBits = 40;

constexpr uint64_t kLowFortyBits = (uint64_t{1} << 40) - 1;

// The units of the last decimal nearest to scaled / 2^shift (the exact a x 10^decimals), rounded half up.
// False when that value lies within the error bound of a half-way point (see above).
template <class Unsigned> bool Round(Unsigned scaled, int shift, uint64_t &units) {
  if (shift <= 0) {
    units = static_cast<uint64_t>(scaled) << -shift; // an integer: half a unit from every half-way point
    return true;
  }
  const Unsigned half = static_cast<Unsigned>(1) << (shift - 1);
  const Unsigned fraction = scaled & ((half << 1) - 1);
  const Unsigned distance = fraction > half ? fraction - half : half - fraction;
  // Decided when distance / 2^shift > (scaled / 2^shift) x 2^-56 + 2^-40, that is when
  // distance x 2^56 > scaled + 2^(shift + 16).
  if constexpr (sizeof(Unsigned) == sizeof(uint64_t)) {
    if ((static_cast<Wide>(distance) << kRelativeErrorBits) <=
        static_cast<Wide>(scaled) +
            (static_cast<Wide>(1) << (shift + kRelativeErrorBits - kAbsoluteErrorBits)))
      return false;
  } else {
    // Beyond 128 bits; the bound rounded up in units of 2^-shift instead (shift is at least 23 here).
    const Unsigned margin =
        (scaled >> kRelativeErrorBits) + 1 +
        (shift > kAbsoluteErrorBits ? static_cast<Unsigned>(1) << (shift - kAbsoluteErrorBits) : 1);
    if (distance <= margin)
      return false;
  }
  units = static_cast<uint64_t>((scaled + half) >> shift);
  return true;
}

// The text of units (in units of the last of kDecimals decimals) with its sign, right-aligned in width
// characters, straight into out; returns its length.
template <int kDecimals> std::size_t Write(char *out, uint64_t units, bool negative, int32_t width) {
  constexpr uint64_t kScale = kDecimals == 5 ? 100000 : 1000;
  uint64_t integer = units / kScale, fraction = units % kScale;
  int digits = 1;
  for (uint64_t bound = 10; digits < 20 && integer >= bound; bound *= 10)
    ++digits;
  const int length = (negative ? 1 : 0) + digits + 1 + kDecimals;
  const int total = length > width ? length : width;
  char *p = out + total;
  for (int k = 0; k < kDecimals; ++k) {
    *--p = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + integer % 10);
    integer /= 10;
  } while (integer != 0);
  if (negative)
    *--p = '-';
  while (p > out)
    *--p = ' ';
  return static_cast<std::size_t>(total);
}

} // namespace

std::size_t FormatFixedFast(char *out, Extended x, int32_t width, int32_t decimals) {
  uint64_t powerOfFive;
  if (width == 11 && decimals == 5)
    powerOfFive = 3125;
  else if ((width == 10 || width == 11) && decimals == 3)
    powerOfFive = 125;
  else
    return 0;

  // The extended format: a 64-bit significand with an explicit integer bit, 15 exponent bits and the sign.
  const ExtendedParts parts = ExtendedPartsOf(x);
  const uint64_t significand = parts.significand;
  const int field = static_cast<int>(parts.field);
  const bool negative = parts.negative;
  const int exponent = field - kExponentBias; // a = significand x 2^(exponent - 63)

  // The result in units of the last decimal.
  uint64_t units;
  if (field == 0 || exponent < -kTinyExponent) {
    units = 0; // zero, subnormal or tiny
  } else if (exponent >= kTopExponent || (significand >> 63) == 0) {
    return 0; // large, not a number, infinite, or not a valid encoding
  } else if ((significand & kLowFortyBits) == 0) {
    // At most 24 significant bits (every single): a x 10^decimals = (significand / 2^40) x 5^decimals /
    // 2^shift with shift in -17..60, all in 64 bits.
    if (!Round<uint64_t>((significand >> 40) * powerOfFive, 23 - exponent - decimals, units))
      return 0;
  } else {
    // a x 10^decimals = significand x 5^decimals / 2^shift, exactly; shift lies in 23..106.
    if (!Round<Wide>(static_cast<Wide>(significand) * powerOfFive, 63 - exponent - decimals, units))
      return 0;
  }

  return decimals == 5 ? Write<5>(out, units, negative, width) : Write<3>(out, units, negative, width);
}
