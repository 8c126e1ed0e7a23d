// SPDX-License-Identifier: MIT
// The shortest text of a number without std::to_chars (the WebAssembly build's) against std::to_chars, on
// the values where a printf-based search goes wrong: next to powers of two, where the interval of values
// that read back is not centred and the correctly rounded decimal can miss it while its neighbour hits.
#include "cli/shortest.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

template <typename T> std::string ToChars(T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

template <typename T> std::string ByPrintf(T value) {
  std::string text;
  AppendShortestByPrintf(text, value);
  return text;
}

template <typename T, typename Bits> void ExpectSameAround(Bits bits, int &checked) {
  for (Bits delta = 0; delta < 3; ++delta)
    for (const Bits b : {Bits(bits + delta), Bits(bits - delta)}) {
      const T value = std::bit_cast<T>(b);
      if (!std::isfinite(value))
        continue;
      ASSERT_EQ(ByPrintf(value), ToChars(value)) << "bits " << std::hex << static_cast<std::uint64_t>(b);
      ++checked;
    }
}

TEST(Shortest, WithoutToCharsGivesToCharsText) {
  int checked = 0;
  // Every power of two of both types and its neighbours, both signs.
  for (std::uint32_t exponent = 1; exponent < 255; ++exponent)
    for (const std::uint32_t sign : {0u, 0x80000000u})
      ExpectSameAround<float>(sign | (exponent << 23), checked);
  for (std::uint64_t exponent = 1; exponent < 2047; ++exponent)
    ExpectSameAround<double>(exponent << 52, checked);
  // Subnormals, the extremes, and values the programs write (heights, fractions, spreads).
  for (const double value : {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.1, 46.758, 1e21, 1e22,
                             123456789012345680.0, -0.5770034790039062})
    ExpectSameAround<double>(std::bit_cast<std::uint64_t>(value), checked);
  for (const float value : {1e-45f, 3.4028235e38f, 0.33000183f, 44.083f, 16777216.0f, 1e10f})
    ExpectSameAround<float>(std::bit_cast<std::uint32_t>(value), checked);
  // Random bit patterns.
  std::mt19937_64 random(20270103);
  for (int k = 0; k < 8000; ++k) {
    ExpectSameAround<double>(random(), checked);
    ExpectSameAround<float>(static_cast<std::uint32_t>(random()), checked);
  }
  EXPECT_GT(checked, 90000);
}

} // namespace
