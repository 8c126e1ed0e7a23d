// The extended format every number is parsed, formatted and interpolated in, and the two narrowing
// conversions that store an extended value into a 64-bit or 32-bit variable.
//
// Not for: parsing or formatting (numbers.h).
#pragma once

#include "base/failure.h"

#include <cmath>
#include <limits>

using Extended = long double; // x87 double-extended: 64-bit significand, 15-bit exponent

static_assert(std::numeric_limits<Extended>::digits == 64,
              "long double must be the x87 80-bit extended format");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384);

// Rounds x to the nearest 64-bit float, ties to even. A finite x whose rounding lies beyond the largest
// finite double raises "Floating point overflow" (so the caller's variable keeps its old value); an
// infinite x stays infinite, a tiny one becomes subnormal or 0, both without a failure.
double ToDouble(Extended x);

// The same for 32-bit floats.
float ToSingle(Extended x);

// Extended operations with the checks an x87 unit with invalid-operation and division-by-zero unmasked
// would make: a NaN made from operands that are not NaN is an invalid operation (0/0, inf/inf, inf - inf,
// 0 x inf), and a nonzero value divided by zero is a division by zero. Each rounds once, to nearest.
inline Extended CheckedResult(Extended result, Extended a, Extended b) {
  if (std::isnan(result) && !std::isnan(a) && !std::isnan(b))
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
  if (b == 0 && a != 0 && !std::isnan(a))
    RaiseDivisionByZero();
  return CheckedResult(a / b, a, b);
}
