// SPDX-License-Identifier: MIT
// Number texts for grid files written by the importer: the fewest digits that Select grid's own number
// parser turns back into exactly the value they stand for.
//
// Not for: the fixed-width numbers of result files and labels (textio/numbers.h, FormatFixed).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Room for any text below: a sign, 19 digits, a point, an exponent.
inline constexpr std::size_t kNumberTextCapacity = 32;

// The shortest decimal text (plain or with an exponent "e-5", no "+" and no leading exponent zeros) that
// ParseNumber followed by the rounding to a 32-bit float gives back as exactly `value`, sign of zero
// included; an infinity or NaN gives "inf", "-inf" or "nan". Writes into out (kNumberTextCapacity bytes) and
// returns the length.
std::size_t HeightText(float value, char *out);

// The same for a 64-bit float and the rounding to a 64-bit float (header numbers).
std::string HeaderText(double value);

// What Select grid stores for a number text: ParseNumber's value rounded to a 32-bit float (ToSingle) or
// to a 64-bit float (ToDouble). The text must be a number (no error position).
float StoredSingle(std::string_view text);
double StoredDouble(std::string_view text);
