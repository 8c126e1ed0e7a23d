// SPDX-License-Identifier: MIT
// The extended format every number is parsed, formatted and interpolated in, the two narrowing conversions
// that store an extended value into a 64-bit or 32-bit variable, and the checked operations: the one home
// of the floating-point failure rules of arithmetic.
//
// The format is the x87 double-extended one (64-bit significand, 15-bit exponent) on every processor:
// long double where that is the x87 format (x86 targets with GCC, Clang or MinGW), else the software type
// of softextended.h, which gives the same bits. The build option GRIDINTERP_SOFT_EXTENDED takes the software
// type on x86 too. Code outside this header and softextended.h knows nothing of the choice: it takes a value
// apart and builds one only through ExtendedPartsOf and ExtendedFromParts, and classifies it through the
// functions below.
//
// The checks are explicit tests where an x87 unit with the invalid-operation, division-by-zero and overflow
// exceptions unmasked would trap; nothing here touches the floating-point environment.
//
// Not for: parsing or formatting (numbers.h).
#pragma once

#include "base/failure.h"
#include "textio/softextended.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(GRIDINTERP_LONG_DOUBLE_IS_X87) && !defined(GRIDINTERP_SOFT_EXTENDED)
using Extended = long double; // x87 double-extended in hardware
inline constexpr bool kExtendedInHardware = true;
#else
using Extended = SoftExtended; // x87 double-extended in software
inline constexpr bool kExtendedInHardware = false;
#endif

static_assert(std::numeric_limits<Extended>::digits == 64, "Extended must have a 64-bit significand");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384);
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559);

// The fields of an extended value: the sign, the biased exponent (0 for zeros and subnormals, 0x7fff for
// infinities and NaNs, else the power of two plus 16383) and the 64-bit significand with its explicit
// integer bit.
struct ExtendedParts {
  bool negative;
  unsigned field;
  uint64_t significand;
};
inline constexpr unsigned kExtendedBias = 16383;

#if defined(GRIDINTERP_LONG_DOUBLE_IS_X87) && !defined(GRIDINTERP_SOFT_EXTENDED)
inline ExtendedParts ExtendedPartsOf(Extended x) {
  unsigned char bytes[10];
  std::memcpy(bytes, &x, sizeof bytes);
  uint64_t significand;
  std::memcpy(&significand, bytes, sizeof significand);
  return {(bytes[9] & 0x80) != 0, static_cast<unsigned>(((bytes[9] & 0x7f) << 8) | bytes[8]), significand};
}
inline Extended ExtendedFromParts(bool negative, unsigned field, uint64_t significand) {
  unsigned char bytes[sizeof(Extended)] = {};
  std::memcpy(bytes, &significand, sizeof significand);
  bytes[8] = static_cast<unsigned char>(field & 0xff);
  bytes[9] = static_cast<unsigned char>(((field >> 8) & 0x7f) | (negative ? 0x80 : 0));
  Extended x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}
inline bool IsNan(Extended x) {
  return std::isnan(x);
}
inline bool IsInf(Extended x) {
  return std::isinf(x);
}
inline bool IsFinite(Extended x) {
  return std::isfinite(x);
}
inline bool SignBit(Extended x) {
  return std::signbit(x);
}
inline Extended Abs(Extended x) {
  return std::fabs(x);
}
// The largest integer not above x.
inline Extended Floor(Extended x) {
  return std::floor(x);
}
// The nearest integer, ties to even.
inline Extended NearestInteger(Extended x) {
  return std::nearbyint(x); // the rounding mode is to nearest, ties to even
}
inline double NarrowToDouble(Extended x) {
  return static_cast<double>(x);
}
inline float NarrowToSingle(Extended x) {
  return static_cast<float>(x);
}
// x truncated toward zero, for |x| < 2^63.
inline int64_t TruncateToInt64(Extended x) {
  return static_cast<int64_t>(x);
}
#else
constexpr ExtendedParts ExtendedPartsOf(Extended x) {
  return {x.Negative(), x.Field(), x.Significand()};
}
constexpr Extended ExtendedFromParts(bool negative, unsigned field, uint64_t significand) {
  return SoftExtended::FromParts(negative, field, significand);
}
constexpr bool IsNan(Extended x) {
  return x.IsNan();
}
constexpr bool IsInf(Extended x) {
  return x.IsInf();
}
constexpr bool IsFinite(Extended x) {
  return x.IsFinite();
}
constexpr bool SignBit(Extended x) {
  return x.Negative();
}
constexpr Extended Abs(Extended x) {
  return x.Abs();
}
constexpr Extended Floor(Extended x) {
  return x.Floor();
}
constexpr Extended NearestInteger(Extended x) {
  return x.RoundToInteger();
}
constexpr double NarrowToDouble(Extended x) {
  return x.ToDouble();
}
constexpr float NarrowToSingle(Extended x) {
  return x.ToFloat();
}
constexpr int64_t TruncateToInt64(Extended x) {
  return x.TruncateToInt64();
}
#endif

// Whether shortcuts in double arithmetic may stand in for extended steps: only with the software type
// (where they are faster; the hardware build keeps its x87 steps), and only where double expressions are
// evaluated in double (not in x87 registers with their excess precision, as on 32-bit x86).
inline constexpr bool kDoubleShortcuts = !kExtendedInHardware && FLT_EVAL_METHOD == 0;

// The single that every real number within bound of r rounds to, when they all round to the same one and
// it is finite: then true, with it in result; else false. For a shortcut that computes in double a value
// whose exact result and whose extended result both lie within bound of r: both then round to the same
// single, since rounding is monotonic. r - w and r + w, w = bound + |r| x 2^-51 + 2^-1000, are rounded
// outwards of r - bound and r + bound by at most 2^-53 of themselves, which the |r| x 2^-51 covers
// while w <= |r|; a larger w puts them on both sides of 0, so the two singles differ (a zero's sign
// included), as they do for any r within reach of a point halfway between two singles, or of the
// overflow threshold.
inline bool SingleWithin(double r, double bound, float &result) {
  const double w = bound + std::fabs(r) * 0x1p-51 + 0x1p-1000;
  const float low = static_cast<float>(r - w), high = static_cast<float>(r + w);
  if (std::bit_cast<uint32_t>(low) != std::bit_cast<uint32_t>(high) || !std::isfinite(low))
    return false;
  result = low;
  return true;
}

// Rounds x to the nearest 64-bit float, ties to even. A finite x whose rounding lies beyond the largest
// finite double raises "Floating point overflow" (so the caller's variable keeps its old value); an
// infinite x stays infinite, a tiny one becomes subnormal or 0, both without a failure.
// (Inline: the keyboard entry and the positions of the console program convert a dozen times a position.)
inline double ToDouble(Extended x) {
  const double result = NarrowToDouble(x);
  if (std::isinf(result) && !IsInf(x)) [[unlikely]]
    RaiseOverflow();
  return result;
}

// The same for 32-bit floats.
inline float ToSingle(Extended x) {
  const float result = NarrowToSingle(x);
  if (std::isinf(result) && !IsInf(x)) [[unlikely]]
    RaiseOverflow();
  return result;
}

// ToSingle of a 64-bit float, which the extended format holds exactly: the same single and failure, by the
// processor's own conversion where shortcuts stand in (both round the same value once). For doubles only
// (a template, so that no other argument type finds it).
template <class T>
requires std::is_same_v<T, double>
inline float ToSingle(T x) {
  if constexpr (kDoubleShortcuts) {
    const float result = static_cast<float>(x);
    if (std::isinf(result) && !std::isinf(x)) [[unlikely]]
      RaiseOverflow();
    return result;
  } else {
    return ToSingle(static_cast<Extended>(x));
  }
}

// Extended a + b, a - b, a x b, a / b, rounded to nearest. A NaN made from operands that are not NaN raises
// "Invalid floating point operation" (inf - inf, 0 x inf, 0/0, inf/inf); CheckedDiv raises "Floating point
// division by zero" for a nonzero, non-NaN a over zero. A NaN operand passes through without a failure.
inline Extended CheckedResult(Extended result, Extended a, Extended b) {
  if (IsNan(result) && !IsNan(a) && !IsNan(b)) [[unlikely]]
    RaiseInvalidOperation();
  return result;
}
inline Extended CheckedAdd(Extended a, Extended b) {
  return CheckedResult(a + b, a, b);
}
inline Extended CheckedSub(Extended a, Extended b) {
  return CheckedResult(a - b, a, b);
}
inline Extended CheckedMul(Extended a, Extended b) {
  return CheckedResult(a * b, a, b);
}
inline Extended CheckedDiv(Extended a, Extended b) {
  if (b == 0 && a != 0 && !IsNan(a)) [[unlikely]]
    RaiseDivisionByZero();
  return CheckedResult(a / b, a, b);
}

// A divisor taken for many quotients (the number reader's powers of ten, the minutes and seconds of a
// degree, an axis's span): QuotientBy(x, DivisorOf(d)) is x / d to the bit, with the software type by a
// multiplication with the divisor's reciprocal in place of a division. d must be finite, nonzero and
// normal. No failure checks: the caller's as for x / d.
#if defined(GRIDINTERP_LONG_DOUBLE_IS_X87) && !defined(GRIDINTERP_SOFT_EXTENDED)
struct ExtendedDivisor {
  Extended value;
};
constexpr ExtendedDivisor DivisorOf(Extended d) {
  return {d};
}
inline Extended QuotientBy(Extended x, const ExtendedDivisor &d) {
  return x / d.value;
}
#else
using ExtendedDivisor = SoftExtended::Divisor;
constexpr ExtendedDivisor DivisorOf(Extended d) {
  return SoftExtended::DivisorOf(d);
}
constexpr Extended QuotientBy(Extended x, const ExtendedDivisor &d) {
  return SoftExtended::QuotientBy(x, d);
}
#endif

// x truncated toward zero into a 64-bit integer. A NaN or a magnitude of 2^63 or more raises "Invalid
// floating point operation".
inline int64_t CheckedTruncate(Extended x) {
  if (!(Abs(x) < 0x1p63)) [[unlikely]]
    RaiseInvalidOperation();
  return TruncateToInt64(x);
}
