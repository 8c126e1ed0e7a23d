// SPDX-License-Identifier: MIT
#include "batch/conversion.h"

#include "base/failure.h"
#include "textio/numbers.h"

#include <cmath>

ParsedNumber ParseGivenHeight(std::u16string_view text) {
  // A measured height has a digit before any exponent: the number syntax would read ".", "-." or "e5" as
  // 0, and a height of 0 converted would be written as a result.
  const std::size_t exponent = text.find_first_of(u"eE");
  // Without an exponent, find_first_of gives npos and substr takes the whole text.
  const std::u16string_view mantissa = text.substr(0, exponent);
  if (mantissa.find_first_of(u"0123456789") == std::u16string_view::npos)
    return {0, 1};
  const ParsedNumber parsed = ParseNumber(text);
  // Only a text read in full can overflow here; a syntax error goes back to the caller in
  // errorPos.
  if (parsed.errorPos == 0 && IsInf(parsed.value))
    RaiseOverflow();
  return parsed;
}

LeadingHeight ReadLeadingHeight(std::u16string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] <= 32)
    ++start;
  std::size_t end = start;
  while (end < text.size() && text[end] > 32)
    ++end;
  if (end == start)
    return {false, 0, end};
  // For "  12.5 m" start is 2 and end 6, so "12.5" is parsed. end stays an index into the whole
  // text, where the converting output resumes the tail.
  const ParsedNumber parsed = ParseGivenHeight(text.substr(start, end - start));
  return {parsed.errorPos == 0, parsed.value, end};
}

Extended ConvertHeight(Extended given, float geoid, HeightConversion to) {
  switch (to) {
  case HeightConversion::ToOrthometric:
    // With geoid 40, a given 100 becomes 60 here; the addition below turns 60 into 100.
    return CheckedSub(given, geoid);
  case HeightConversion::ToEllipsoidal:
    return CheckedAdd(given, geoid);
  case HeightConversion::None:
    break;
  }
  return given;
}

int32_t ReadPointHeights(const PointListRecord &list, PointHeights &heights) {
  if (!heights.given) {
    // Slot 0 stays unused, so indexes match the 1-based point list.
    heights.given = std::make_unique<Extended[]>(PointListRecord::kCapacity + 1);
    heights.rest = std::make_unique<std::size_t[]>(PointListRecord::kCapacity + 1);
  }
  heights.count = 0;
  for (int32_t i = 1; i <= list.pointCount; ++i) {
    const LeadingHeight height = ReadLeadingHeight(list.pointTail[i]);
    if (!height.found)
      return i;
    heights.given[i] = height.value;
    heights.rest[i] = height.end;
    // Raised only after both entries are stored, so a stop at point i leaves count at i - 1.
    heights.count = i;
  }
  return 0;
}
