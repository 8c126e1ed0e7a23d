// SPDX-License-Identifier: MIT
#include "textio/extended.h"

#include "base/failure.h"

#include <cmath>

// ToDouble and ToSingle are inline in the header: they round in hardware (to nearest, ties to even); an
// infinite result from a finite source is exactly the case where an x87 store with the overflow exception
// unmasked would trap.
