// SPDX-License-Identifier: MIT
// ParseNumber, ScaleByPowerOfTen and FormatFixed against a slow exact model of the same rules.
//
// The model never uses extended arithmetic to compute: every product, quotient and sum is formed exactly
// with big integers and rounded to the extended format in software (64-bit significand, ties to even,
// subnormals, overflow), and the decimal digits are cut with integer arithmetic. The powers of ten are the
// exact big integers 10^k rounded the same way. Seeded random inputs then cover long digit runs, extreme
// exponents, the whole extended range and ties at every decimal.
#include "textio/numbers.h"

#include "base/failure.h"
#include "support/exact_numbers.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace exact_model;

// ---------------------------------------------------------------------------------------------------------

// The operation's result, or empty when it raised "Floating point overflow".
template <typename F> auto OrOverflow(F f) -> std::optional<decltype(f())> {
  try {
    return f();
  } catch (const Failure &failure) {
    EXPECT_STREQ(failure.what(), "Floating point overflow");
    return std::nullopt;
  }
}

std::string Describe(const std::optional<long double> &x) {
  return x ? Hex(*x) : "overflow";
}

TEST(NumbersExact, PowerOfTenConstantsAreTheNearestExtendedValues) {
  // 10^n for these n uses one constant alone: 1 x P is P.
  std::vector<int> exponents;
  for (int k = 0; k < 32; ++k)
    exponents.push_back(k);
  for (int j = 1; j < 16; ++j)
    exponents.push_back(32 * j);
  for (int j = 1; j < 10; ++j)
    exponents.push_back(512 * j);
  for (int k : exponents) {
    const long double expected = NearestPowerOfTen(k);
    const long double actual = ScaleByPowerOfTen(1, k);
    EXPECT_TRUE(SameBits(actual, expected))
        << "10^" << k << ": " << Hex(actual) << " expected " << Hex(expected);
  }
  // Exact up to 10^27, rounded from 10^28 on.
  EXPECT_EQ(IntegerOf(NearestPowerOfTen(27)).Decimal(), TenToThe(27).Decimal());
  EXPECT_NE(IntegerOf(NearestPowerOfTen(28)).Decimal(), TenToThe(28).Decimal());
}

// Random extended values: random significand, exponent field in [lowField, highField], random sign.
long double RandomExtended(std::mt19937_64 &rng, int lowField, int highField) {
  const int field = std::uniform_int_distribution<int>(lowField, highField)(rng);
  uint64_t significand = rng();
  if (field == 0)
    significand &= ~(uint64_t{1} << 63);
  else
    significand |= uint64_t{1} << 63;
  return Compose(significand, field, (rng() & 1) != 0);
}

TEST(NumbersExact, ScaleByPowerOfTenMatchesTheModel) {
  std::mt19937_64 rng(5120);
  for (int i = 0; i < 4000; ++i) {
    long double v;
    int32_t n;
    switch (i % 4) {
    case 0: // anywhere
      v = RandomExtended(rng, 0, 32766);
      n = std::uniform_int_distribution<int32_t>(-5125, 5125)(rng);
      break;
    case 1: // ordinary magnitudes, small powers
      v = RandomExtended(rng, 16383 - 70, 16383 + 70);
      n = std::uniform_int_distribution<int32_t>(-40, 40)(rng);
      break;
    case 2: { // results near the top of the range
      v = RandomExtended(rng, 1, 32766);
      const int e = Decompose(v).field - 16383;
      n = static_cast<int32_t>(std::lround((16384 - e) * 0.30103)) +
          std::uniform_int_distribution<int>(-2, 1)(rng);
      break;
    }
    default: { // results near and among the subnormals
      v = RandomExtended(rng, 0, 32766);
      const int e = Decompose(v).field - 16383;
      n = static_cast<int32_t>(std::lround((-16382 - e) * 0.30103)) +
          std::uniform_int_distribution<int>(-20, 2)(rng);
      break;
    }
    }
    if (n >= 5120 || n <= -5120)
      n = std::clamp(n, -5200, 5200);
    const std::optional<long double> expected = ModelScale(v, n);
    const std::optional<long double> actual = OrOverflow([&] { return ScaleByPowerOfTen(v, n); });
    ASSERT_EQ(actual.has_value(), expected.has_value()) << Hex(v) << " x 10^" << n;
    if (expected) {
      ASSERT_TRUE(SameBits(*actual, *expected))
          << Hex(v) << " x 10^" << n << ": " << Hex(*actual) << " expected " << Hex(*expected);
    }
  }
}

std::string RandomDigits(std::mt19937_64 &rng, int count) {
  std::string digits;
  const int style = static_cast<int>(rng() % 4);
  for (int i = 0; i < count; ++i) {
    switch (style) {
    case 0:
      digits.push_back(static_cast<char>('0' + rng() % 10));
      break;
    case 1: // long runs of nines and zeros, where roundings meet ties
      digits.push_back(rng() % 8 == 0 ? static_cast<char>('0' + rng() % 10) : (rng() % 2 ? '9' : '0'));
      break;
    case 2:
      digits.push_back(i == 0 ? static_cast<char>('1' + rng() % 9) : '0');
      break;
    default:
      digits.push_back(i == 0 ? '5' : (rng() % 16 == 0 ? '1' : '0'));
      break;
    }
  }
  return digits;
}

TEST(NumbersExact, ParseNumberMatchesTheModel) {
  std::mt19937_64 rng(4933);
  for (int i = 0; i < 3000; ++i) {
    auto length = [&]() -> int {
      const uint64_t r = rng() % 100;
      if (r < 60)
        return static_cast<int>(rng() % 12);
      if (r < 90)
        return static_cast<int>(rng() % 40);
      if (r < 98)
        return static_cast<int>(rng() % 400);
      return 4925 + static_cast<int>(rng() % 12); // around the end of the extended range
    };
    const std::string spaces(rng() % 3, ' ');
    const std::string sign = rng() % 3 == 0 ? "-" : (rng() % 4 == 0 ? "+" : "");
    const std::string whole = RandomDigits(rng, length());
    const bool point = rng() % 2 == 0;
    const std::string fraction = point ? RandomDigits(rng, length()) : "";
    std::string exponentText;
    int64_t exponent = 0;
    if (rng() % 2 == 0) {
      const uint64_t r = rng() % 4;
      exponent = r == 0   ? static_cast<int64_t>(rng() % 40) - 20
                 : r == 1 ? static_cast<int64_t>(rng() % 10400) - 5200
                 : r == 2 ? static_cast<int64_t>(rng() % 80) + 4890
                          : -static_cast<int64_t>(rng() % 80) - 4920;
      const char *exponentSign = exponent < 0 ? "-" : (rng() % 2 ? "+" : "");
      exponentText = rng() % 2 ? "e" : "E";
      exponentText.append(exponentSign);
      exponentText.append(std::to_string(exponent < 0 ? -exponent : exponent));
    }
    if (whole.empty() && !point && exponentText.empty())
      continue; // a sign alone, or nothing: no number
    const std::string number = sign + whole + (point ? "." : "") + fraction + exponentText;
    const bool garbage = rng() % 4 == 0;
    const std::string text = spaces + number + (garbage ? "x" : "");

    const std::optional<long double> digits = ModelDigits(whole + fraction);
    std::optional<long double> expected;
    if (digits) {
      if (garbage) {
        expected = *digits;
      } else {
        expected = ModelScale(*digits, exponent - static_cast<int64_t>(fraction.size()));
        if (expected && sign == "-")
          expected = -*expected;
      }
    }
    const std::optional<ParsedNumber> actual = OrOverflow([&] { return ParseNumber(U16(text)); });
    const std::string shown =
        text.size() > 80 ? text.substr(0, 40) + "..." + text.substr(text.size() - 40) : text;
    ASSERT_EQ(actual.has_value(), expected.has_value()) << shown;
    if (!expected)
      continue;
    ASSERT_EQ(actual->errorPos, garbage ? static_cast<int32_t>(text.size()) : 0) << shown;
    ASSERT_TRUE(SameBits(actual->value, *expected))
        << shown << ": " << Hex(actual->value) << " expected " << Describe(expected);
  }
}

TEST(NumbersExact, FormatFixedMatchesTheModel) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 6000; ++i) {
    long double x;
    int decimals = static_cast<int>(rng() % 21);
    switch (i % 8) {
    case 0:
      x = RandomExtended(rng, 0, 32766);
      break;
    case 1: // the fixed form's range, below 2^126
      x = RandomExtended(rng, 16383 - 70, 16383 + 125);
      break;
    case 2: { // ties at the last decimal: odd / 2^j has exactly j decimals ending in 5
      const int j = 1 + static_cast<int>(rng() % 24);
      const uint64_t odd = (rng() % (uint64_t{1} << 36)) | 1;
      x = std::ldexp(static_cast<long double>(odd), -j) * ((rng() & 1) ? -1 : 1);
      decimals = std::max(0, j - 1 - static_cast<int>(rng() % 3));
      break;
    }
    case 3: { // short decimals stored as doubles, as in the files
      const int places = 1 + static_cast<int>(rng() % 6);
      const std::string text = std::to_string(rng() % 1000000) + "e-" + std::to_string(places);
      x = static_cast<double>(ParseNumber(U16(text)).value);
      decimals = places - 1;
      break;
    }
    case 4: { // a few units from a power of ten
      x = ScaleByPowerOfTen(1, static_cast<int32_t>(rng() % 45) - 8);
      for (int steps = static_cast<int>(rng() % 7) - 3; steps != 0; steps += steps < 0 ? 1 : -1)
        x = std::nextafter(x, steps < 0 ? 0.0L : 1e50L);
      break;
    }
    case 5: // doubles and floats anywhere
      x = rng() % 2 ? static_cast<long double>(std::bit_cast<double>(rng()))
                    : static_cast<long double>(std::bit_cast<float>(static_cast<uint32_t>(rng())));
      break;
    case 6: // many decimals
      x = RandomExtended(rng, 16383 - 200, 16383 + 120);
      decimals = static_cast<int>(rng() % 240);
      break;
    default: // the scientific form by negative decimals, a quarter of them subnormal
      x = rng() % 4 == 0 ? RandomExtended(rng, 0, 0) : RandomExtended(rng, 0, 32766);
      decimals = -1 - static_cast<int>(rng() % 3);
      break;
    }
    int width = rng() % 16 == 0 ? static_cast<int>(rng() % 300) - 5 : static_cast<int>(rng() % 31);
    if (decimals < 0 && rng() % 2 == 0)
      width = 26; // all 18 significant digits
    const std::string expected = ModelFormat(x, width, decimals);
    const std::string actual = Utf8(FormatFixed(x, width, decimals));
    ASSERT_EQ(actual, expected) << Hex(x) << " width " << width << " decimals " << decimals;
  }
}

// A subnormal enters the decimal scaling with the base-2 exponent -16383, which changes the scaling steps
// and so, now and then, the last digits.
TEST(NumbersExact, SubnormalsInTheScientificFormMatchTheModel) {
  std::mt19937_64 rng(16383);
  for (int i = 0; i < 2000; ++i) {
    const long double x = RandomExtended(rng, 0, 0);
    ASSERT_EQ(Utf8(FormatFixed(x, 26, -1)), ModelFormat(x, 26, -1)) << Hex(x);
  }
}

// Values whose digits were worked out by hand are checked above; these have long digit strings and are
// taken from the model, to show it agrees on the form boundary.
TEST(NumbersExact, FormBoundaryAgreesWithTheModel) {
  const long double below = std::nextafter(0x1p120L, 0.0L);
  EXPECT_EQ(Utf8(FormatFixed(below, 0, 0)), ModelFormat(below, 0, 0));
  EXPECT_EQ(Utf8(FormatFixed(0x1p120L, 0, 0)), ModelFormat(0x1p120L, 0, 0));
}

} // namespace
