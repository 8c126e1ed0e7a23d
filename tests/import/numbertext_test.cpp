// SPDX-License-Identifier: MIT
// Number texts of written grid files: the fewest digits that Select grid's parser loads back exactly.
#include "import/numbertext.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

std::string Height(float value) {
  char text[kNumberTextCapacity];
  return std::string(text, HeightText(value, text));
}

TEST(HeightText, Table) {
  const struct {
    float value;
    const char *text;
  } kCases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {1.5f, "1.5"},
      {-17.161579f, "-17.16158"},  // fewer digits than the literal: the same float
      {13.5038185f, "13.5038185"}, // 9 digits needed
      {0.1f, "0.1"},
      {-1e30f, "-1e30"}, // the default nodata fill: no "+", no exponent zeros
      {1e-5f, "1e-5"},
      {100000000.0f, "1e8"},
      {16777216.0f, "16777216"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {-8999999488.0f, "-9e9"}, // the outside value
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(Height(c.value), c.text) << std::hexfloat << c.value;
    EXPECT_EQ(std::bit_cast<uint32_t>(StoredSingle(c.text)), std::bit_cast<uint32_t>(c.value)) << c.text;
  }
}

// Random bit patterns: each text loads back to its float and is no longer than the shortest correctly
// rounded text.
TEST(HeightText, RandomFloatsLoadBack) {
  std::mt19937 random(2024);
  for (int k = 0; k < 200000; ++k) {
    const float value = std::bit_cast<float>(static_cast<uint32_t>(random()));
    if (!std::isfinite(value))
      continue;
    const std::string text = Height(value);
    ASSERT_EQ(std::bit_cast<uint32_t>(StoredSingle(text)), std::bit_cast<uint32_t>(value))
        << text << " " << std::hexfloat << value;
    char shortest[64];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    const std::string_view reference(shortest, static_cast<std::size_t>(end - shortest));
    const std::size_t digits = std::count_if(
        text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.find('e'), text.size())),
        [](char c) { return c >= '0' && c <= '9'; });
    const std::size_t referenceDigits = std::count_if(
        reference.begin(),
        reference.begin() + static_cast<std::ptrdiff_t>(std::min(reference.find('e'), reference.size())),
        [](char c) { return c >= '0' && c <= '9'; });
    ASSERT_LE(digits, referenceDigits) << text << " against " << reference;
  }
}

TEST(HeaderText, Table) {
  const struct {
    double value;
    const char *text;
  } kCases[] = {
      {-89.75, "-89.75"},
      {1.0 / 24, "0.041666666666666664"},
      {7.083333333333333, "7.083333333333333"},
      {-179.97916666666666, "-179.97916666666666"},
      {0.25, "0.25"},
      {1e-7, "1e-7"},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(HeaderText(c.value), c.text);
    EXPECT_EQ(std::bit_cast<uint64_t>(StoredDouble(c.text)), std::bit_cast<uint64_t>(c.value)) << c.text;
  }
}

// A report on a file whose header or heights read as an infinity or NaN names them instead of failing.
TEST(NumberText, NonFiniteValuesAreNamed) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(HeaderText(inf), "inf");
  EXPECT_EQ(HeaderText(-inf), "-inf");
  EXPECT_EQ(HeaderText(std::numeric_limits<double>::quiet_NaN()), "nan");
  char text[kNumberTextCapacity];
  EXPECT_EQ(std::string(text, HeightText(-std::numeric_limits<float>::infinity(), text)), "-inf");
}

} // namespace
