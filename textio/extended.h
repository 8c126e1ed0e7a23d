// SPDX-License-Identifier: MIT
// The extended format every number is parsed, formatted and interpolated in, the two narrowing conversions
// that store an extended value into a 64-bit or 32-bit variable, and the checked operations: the one home
// of the floating-point failure rules of arithmetic.
//
// The checks are explicit tests where an x87 unit with the invalid-operation, division-by-zero and overflow
// exceptions unmasked would trap; nothing here touches the floating-point environment.
//
// Not for: parsing or formatting (numbers.h).
#pragma once

#include "base/failure.h"

#include <cmath>
#include <cstdint>
#include <limits>

using Extended = long double; // x87 double-extended: 64-bit significand, 15-bit exponent

static_assert(std::numeric_limits<Extended>::digits == 64,
              "long double must be the x87 80-bit extended format");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384);

// Rounds x to the nearest 64-bit float, ties to even. A finite x whose rounding lies beyond the largest
// finite double raises "Floating point overflow" (so the caller's variable keeps its old value); an
// infinite x stays infinite, a tiny one becomes subnormal or 0, both without a failure.
// (Inline: the keyboard entry and the positions of the console program convert a dozen times a position.)
inline double ToDouble(Extended x) {
  const double result = static_cast<double>(x);
  if (std::isinf(result) && !std::isinf(x)) [[unlikely]]
    RaiseOverflow();
  return result;
}

// The same for 32-bit floats.
inline float ToSingle(Extended x) {
  const float result = static_cast<float>(x);
  if (std::isinf(result) && !std::isinf(x)) [[unlikely]]
    RaiseOverflow();
  return result;
}

// Extended a + b, a - b, a x b, a / b, rounded to nearest. A NaN made from operands that are not NaN raises
// "Invalid floating point operation" (inf - inf, 0 x inf, 0/0, inf/inf); CheckedDiv raises "Floating point
// division by zero" for a nonzero, non-NaN a over zero. A NaN operand passes through without a failure.
inline Extended CheckedResult(Extended result, Extended a, Extended b) {
  if (std::isnan(result) && !std::isnan(a) && !std::isnan(b)) [[unlikely]]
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
  if (b == 0 && a != 0 && !std::isnan(a)) [[unlikely]]
    RaiseDivisionByZero();
  return CheckedResult(a / b, a, b);
}

// x truncated toward zero into a 64-bit integer. A NaN or a magnitude of 2^63 or more raises "Invalid
// floating point operation".
inline int64_t CheckedTruncate(Extended x) {
  if (!(std::fabs(x) < 0x1p63L)) [[unlikely]]
    RaiseInvalidOperation();
  return static_cast<int64_t>(x);
}
