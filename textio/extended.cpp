// SPDX-License-Identifier: MIT
#include "textio/extended.h"

#include "base/failure.h"

#include <cmath>

// The conversions round in hardware (to nearest, ties to even); an infinite result from a finite source is
// exactly the case where an x87 store with the overflow exception unmasked would trap.
double ToDouble(Extended x) {
  const double result = static_cast<double>(x);
  if (std::isinf(result) && !std::isinf(x))
    RaiseOverflow();
  return result;
}

float ToSingle(Extended x) {
  const float result = static_cast<float>(x);
  if (std::isinf(result) && !std::isinf(x))
    RaiseOverflow();
  return result;
}
