// The extended format every number is parsed, formatted and interpolated in, and the two narrowing
// conversions that store an extended value into a 64-bit or 32-bit variable.
//
// Not for: parsing or formatting (numbers.h).
#pragma once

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
