// SPDX-License-Identifier: MIT
// A fast path of FormatFixed for the number formats of the results line: width 11 with 5 decimals
// (latitude, longitude), width 10 with 3 decimals (height) and width 11 with 3 decimals (the given and
// converted heights of a converting run).
//
// FormatFixed reduces a magnitude a to a decimal digit string in extended arithmetic (a division or two
// by powers of ten, a product by 10^17 and a rounding to an integer) and then rounds that string half up
// at the last decimal. For a below 2^36 those steps stay within a relative error far below 2^-56 of
// a x 10^decimals, so the text is that of the exact value a x 10^decimals rounded half up, unless the
// exact value lies within that error of a half-way point between two results. The fast path computes the
// exact value in integer arithmetic and formats it; where it lies too close to a half-way point (exact
// ties included), or a is 2^36 or more, not a number or infinite, it gives up and FormatFixed's own
// steps decide.
//
// Not for: other widths and decimals, or the scientific form (numbers.h).
#pragma once

#include "textio/extended.h"

#include <cstddef>
#include <cstdint>

// FormatFixed's text of x for (width, decimals) = (11, 5), (10, 3) or (11, 3), as ASCII into out (room for 32
// bytes); returns its length, or 0 when it cannot decide (or is asked for another format) and wrote
// nothing that counts.
std::size_t FormatFixedFast(char *out, Extended x, int32_t width, int32_t decimals);
