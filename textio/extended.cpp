// SPDX-License-Identifier: MIT
#include "textio/extended.h"

#include "base/failure.h"

// ToDouble and ToSingle are inline in the header: they round in hardware or in the software type (to
// nearest, ties to even); an infinite result from a finite source is exactly the case where an x87 store
// with the overflow exception unmasked would trap.
