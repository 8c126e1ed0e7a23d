// SPDX-License-Identifier: MIT
// Heights converted with the geoid height N: orthometric H = h - N from ellipsoidal h, or ellipsoidal
// h = H + N from orthometric H. The given height is read from the start of a point's free text.
//
// Arithmetic as everywhere else: the given height parsed to extended by the number syntax, N the
// interpolated 32-bit value, one extended subtraction or addition, rounded to nearest.
#pragma once

#include "state/appstate.h"
#include "textio/extended.h"
#include "textio/numbers.h"

#include <cstddef>
#include <memory>
#include <string_view>

enum class HeightConversion { None, ToOrthometric, ToEllipsoidal };

// A given height, a whole text read by the number syntax (ParseNumber): its value and errorPos. A height
// has a digit before any exponent (".", "-." and "e5" are no height: errorPos 1, where the number syntax
// alone would read 0), and is finite: a number beyond the extended range, and one the syntax reads as an
// infinity (an exponent of 5120 or more, such as 1e9999), raise "Floating point overflow".
ParsedNumber ParseGivenHeight(std::u16string_view text);

// A height at the start of a text: blanks (codes 0..32), then a token of other characters that the number
// syntax reads in full. end is the index of the character that ended the token (the text's length when
// the token runs to the end). found is false when the text holds no token or the token is no number.
// Raises "Floating point overflow" as ParseGivenHeight does.
struct LeadingHeight {
  bool found;
  Extended value;
  std::size_t end;
};
LeadingHeight ReadLeadingHeight(std::u16string_view text);

// given - geoid (ToOrthometric) or given + geoid (ToEllipsoidal), one extended operation. Raises "Invalid
// floating point operation" for inf - inf; None gives the given height unchanged.
Extended ConvertHeight(Extended given, float geoid, HeightConversion to);

// The given heights of a point list, read before a converting batch writes anything.
struct PointHeights {
  HeightConversion to = HeightConversion::None;
  std::unique_ptr<Extended[]> given;   // [1..count]
  std::unique_ptr<std::size_t[]> rest; // [1..count]: where the free text goes on after the height
  int32_t count = 0;
};

// Reads the leading height of every point's free text into heights (allocated once, at full capacity).
// Returns 0 when every point has one, else the index of the first point without one. Raises "Floating
// point overflow" as ReadLeadingHeight does.
int32_t ReadPointHeights(const PointListRecord &list, PointHeights &heights);
