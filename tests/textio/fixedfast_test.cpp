// SPDX-License-Identifier: MIT
// The fast path of the results line's two formats against FormatFixed's full steps: FormatFixedTo (which
// tries the fast path first) must give FormatFixed's text for every value, and the fast path must decide
// for every single-precision value below 2^36 except exact ties, which are the only values a results
// line's single-precision numbers can have within its error bound of a half-way point.
//
// The normal run takes a few million values: every binary exponent from below the fast path's tiny bound
// to above its top bound with random 24-, 53- and 64-bit significands, ties at every decimal, values next
// to every power of ten and next to every carry into a new integer digit. GRIDINTERP_EXHAUSTIVE_FORMAT=1
// adds every positive single-precision value between 2^-41 and 2^37 (several minutes).
#include "textio/fixedfast.h"
#include "textio/numbers.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

struct Format {
  int32_t width, decimals;
  long double scale; // 10^decimals
};
constexpr Format kFormats[] = {{11, 5, 1e5L}, {10, 3, 1e3L}, {11, 3, 1e3L}};

// Compares both paths for x in both formats; keeps a count and reports the first differences in full.
class Comparison {
public:
  void Check(long double x) {
    for (const Format &format : kFormats) {
      char fast[kFormattedCapacity];
      const std::string viaFast(fast, FormatFixedTo(fast, x, format.width, format.decimals));
      const std::string exact = Utf8(FormatFixed(x, format.width, format.decimals));
      ++compared_;
      if (viaFast != exact && ++differences_ <= 10)
        ADD_FAILURE() << Hex(x) << " (" << format.width << ", " << format.decimals << "): fast path '"
                      << viaFast << "', FormatFixed '" << exact << "'";
    }
  }

  // Also requires the fast path to decide for a single-precision x below 2^36 unless x is a tie.
  void CheckSingle(float x) {
    Check(x);
    if (!(std::fabs(x) < 0x1p36f))
      return;
    for (const Format &format : kFormats) {
      char text[32];
      if (FormatFixedFast(text, x, format.width, format.decimals) != 0)
        continue;
      const long double scaled = std::fabs(static_cast<long double>(x)) * format.scale; // exact
      if (scaled - std::floor(scaled) != 0.5L && ++undecided_ <= 10)
        ADD_FAILURE() << Hex(x) << " (" << format.width << ", " << format.decimals
                      << "): the fast path gave up on a value that is no tie";
    }
  }

  // x and its neighbours in all three precisions.
  void CheckAround(long double x, int steps) {
    const double d = static_cast<double>(x);
    const float f = static_cast<float>(x);
    long double up = x, down = x;
    double dUp = d, dDown = d;
    float fUp = f, fDown = f;
    Check(x);
    Check(d);
    CheckSingle(f);
    for (int k = 0; k < steps; ++k) {
      up = std::nextafter(up, INFINITY);
      down = std::nextafter(down, -INFINITY);
      dUp = std::nextafter(dUp, INFINITY);
      dDown = std::nextafter(dDown, -INFINITY);
      fUp = std::nextafter(fUp, INFINITY);
      fDown = std::nextafter(fDown, -INFINITY);
      Check(up);
      Check(down);
      Check(dUp);
      Check(dDown);
      CheckSingle(fUp);
      CheckSingle(fDown);
    }
  }

  long compared() const { return compared_; }

private:
  long compared_ = 0, differences_ = 0, undecided_ = 0;
};

// The extended value of a decimal text, as the files' numbers are read.
long double Parsed(const std::string &text) {
  const ParsedNumber parsed = ParseNumber(U16(text));
  EXPECT_EQ(parsed.errorPos, 0) << text;
  return parsed.value;
}

TEST(FormatFixedFast, AgreesWithFormatFixedInEveryBinaryExponent) {
  std::mt19937_64 random(20261215);
  Comparison comparison;
  // From below 2^-40, where every result is 0, to above 2^36, where the fast path gives up.
  for (int exponent = -44; exponent <= 38; ++exponent) {
    for (int k = 0; k < 4000; ++k) {
      const uint64_t bits = random();
      const bool negative = (bits & 1) != 0;
      // Random significands of 24, 53 and 64 bits in [1, 2), scaled into the binade.
      const float f = std::ldexp(1.0f + static_cast<float>(bits >> 41) * 0x1p-23f, exponent);
      const double d = std::ldexp(1.0 + static_cast<double>(bits >> 12) * 0x1p-52, exponent);
      long double e = std::ldexp(static_cast<long double>(bits | (uint64_t{1} << 63)) * 0x1p-63L, exponent);
      comparison.CheckSingle(negative ? -f : f);
      comparison.Check(negative ? -d : d);
      comparison.Check(negative ? -e : e);
    }
    // The ends of the binade.
    comparison.CheckAround(std::ldexp(1.0L, exponent), 3);
  }
  EXPECT_GT(comparison.compared(), 1900000);
}

TEST(FormatFixedFast, AgreesAtTiesOfEveryDecimal) {
  std::mt19937_64 random(7);
  Comparison comparison;
  // Decimal ties: an integer part, p decimals ending in 5, for p = 1..19, read from text and taken to the
  // nearest extended, double and single values and their neighbours.
  for (int p = 1; p <= 19; ++p) {
    for (int k = 0; k < 400; ++k) {
      std::string text = std::to_string(random() % (k < 200 ? 1000 : 100000000000ull)) + ".";
      for (int i = 1; i < p; ++i)
        text += static_cast<char>('0' + random() % 10);
      text += '5';
      comparison.CheckAround(Parsed(text), 2);
      comparison.CheckAround(-Parsed(text), 1);
    }
  }
  // Binary ties: odd multiples of 2^-j are exact ties at the j-th decimal; j = 4 and 6 are the ties of
  // the two formats, which the fast path leaves to FormatFixed.
  for (int j = 1; j <= 24; ++j)
    for (int k = 0; k < 2000; ++k) {
      const uint64_t odd = (random() % (uint64_t{1} << 30)) | 1;
      comparison.CheckAround(std::ldexp(static_cast<long double>(odd), -j), 1);
    }
  EXPECT_GT(comparison.compared(), 900000);
}

TEST(FormatFixedFast, AgreesNextToPowersOfTenAndCarries) {
  Comparison comparison;
  for (int k = -13; k <= 12; ++k) {
    // 10^k itself, and every value that rounds up into a new integer digit in either format
    // (9.9999950, 99.999950, ... and 9.9995, 99.9995, ...), with many neighbours.
    comparison.CheckAround(Parsed("1e" + std::to_string(k)), 64);
    for (const Format &format : kFormats) {
      if (k < 1)
        continue;
      const std::string carry = std::string(static_cast<std::size_t>(k), '9') + "." +
                                std::string(static_cast<std::size_t>(format.decimals), '9') + "5";
      comparison.CheckAround(Parsed(carry), 64);
      comparison.CheckAround(-Parsed(carry), 16);
    }
  }
  // The fast path's own bounds, zeros, infinities and not-a-number.
  comparison.CheckAround(0x1p36L, 64);
  comparison.CheckAround(0x1p-40L, 64);
  for (long double x : {0.0L, -0.0L, static_cast<long double>(INFINITY), -static_cast<long double>(INFINITY),
                        static_cast<long double>(NAN), 1e-4950L, 3e38L})
    comparison.Check(x);
  EXPECT_GT(comparison.compared(), 10000);
}

TEST(FormatFixedFast, OnlyTheResultsLineFormats) {
  char text[32];
  EXPECT_EQ(FormatFixedFast(text, 1.5L, 8, 2), 0u);
  EXPECT_EQ(FormatFixedFast(text, 1.5L, 12, 3), 0u);
  EXPECT_EQ(FormatFixedFast(text, 1.5L, 10, 5), 0u);
  EXPECT_EQ(std::string(text, FormatFixedFast(text, 121.0156L, 11, 5)), "  121.01560");
  EXPECT_EQ(std::string(text, FormatFixedFast(text, -0.0625000001L, 10, 3)), "    -0.063");
  EXPECT_EQ(std::string(text, FormatFixedFast(text, 1321.8046L, 11, 3)), "   1321.805");
}

// Opt-in: every positive single-precision value from 2^-41 up to 2^37.
TEST(FormatFixedFast, EverySingleWhenAsked) {
  const char *asked = std::getenv("GRIDINTERP_EXHAUSTIVE_FORMAT");
  if (asked == nullptr || std::string(asked) != "1")
    GTEST_SKIP() << "set GRIDINTERP_EXHAUSTIVE_FORMAT=1 to compare every single in the range";
  Comparison comparison;
  const uint32_t first = Bits(0x1p-41f), last = Bits(0x1p37f);
  for (uint32_t bits = first; bits <= last; ++bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    comparison.CheckSingle(x);
  }
  EXPECT_EQ(comparison.compared(), 2 * static_cast<long>(last - first + 1));
}

} // namespace
