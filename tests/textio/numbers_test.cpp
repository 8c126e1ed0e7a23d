// SPDX-License-Identifier: MIT
// Number syntax, power-of-ten scaling and fixed-point formatting: the fixed cases, bit for bit and text for
// text. The random comparison against an exact model is in numbers_exact_test.cpp.
#include "textio/numbers.h"

#include "base/failure.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// Runs f and reports whether it raised "Floating point overflow" (any other failure fails the test).
template <typename F> bool RaisesOverflow(F f) {
  try {
    f();
  } catch (const Failure &failure) {
    EXPECT_STREQ(failure.what(), "Floating point overflow");
    return true;
  }
  return false;
}

TEST(ParseNumber, SyntaxValuesAndErrorPositions) {
  const struct {
    std::u16string text;
    long double value;
    int32_t errorPos;
  } cases[] = {
      // Whole numbers.
      {u"12.5", 12.5L, 0},
      {u" 12", 12, 0},
      {u"   -12.345e0", -12345 / 1000.0L, 0},
      {u"+7", 7, 0},
      {u".", 0, 0},
      {u"5.", 5, 0},
      {u".5", 0.5L, 0},
      {u"e5", 0, 0},
      {u"-.", -0.0L, 0},
      {u"-0", -0.0L, 0},
      {u"-e7", -0.0L, 0},
      {u"0.0000", 0, 0},
      {u"1E3", 1000, 0},
      {u"1e+3", 1000, 0},
      {u"2500e-2", 25, 0},
      {u"0012.50", 12.5L, 0},
      {u"18446744073709551615", 18446744073709551615.0L, 0}, // 2^64 - 1: still exact
      {u"18446744073709551617", 18446744073709551616.0L, 0}, // 2^64 + 1: ties to even
      {u"18446744073709551619", 18446744073709551620.0L, 0}, // exact after the first rounding
      // A character 0 ends the text.
      {std::u16string(u"12\0x", 4), 12, 0},
      {std::u16string(u"\0"
                      u"5",
                      2),
       0, 1},
      {std::u16string(u"1e\0"
                      u"5",
                      4),
       1, 3},
      // Failures: the digits so far as one integer, no sign, point or exponent applied.
      {u"12x", 12, 3},
      {u"-12x", 12, 4},
      {u"1.25x", 125, 5},
      {u"1.5e+x", 15, 6},
      {u"1e", 1, 3},
      {u"1,5", 1, 2},
      {u"0x10", 0, 2},
      {u"1e5.5", 1, 4},
      {u"", 0, 1},
      {u"   ", 0, 4},
      {u"-", 0, 2},
      {u"+", 0, 2},
      {u"E", 0, 2},
      {u"e-", 0, 3},
      {u"12 ", 12, 3},
      {u"\t1", 0, 1},
      {u"1\t", 1, 2},
      {u"--1", 0, 2},
      {u"- 1", 0, 2},
      {u"1..2", 1, 3},
      {u"1.2.3", 12, 4},
      {u"1e1e1", 1, 4},
      {u"1e+-1", 1, 4},
      {u"\u0661", 0, 1}, // an Arabic-Indic digit is no digit here
      {u"\uff11", 0, 1}, // nor is a full-width one
  };
  for (const auto &c : cases) {
    const ParsedNumber parsed = ParseNumber(c.text);
    EXPECT_EQ(parsed.errorPos, c.errorPos) << Utf8(c.text);
    EXPECT_TRUE(SameBits(parsed.value, c.value)) << Utf8(c.text) << ": " << Hex(parsed.value);
  }
}

TEST(ParseNumber, ExtremeExponents) {
  const struct {
    std::u16string text;
    long double value;
  } cases[] = {
      {u"0e5120", kInf},
      {u"-0e5120", -kInf},
      {u"0e5119", 0},
      {u"1e-5000", 0},
      {u"-1e-5000", -0.0L},
      {u"1e-4951", 0},           // below half the smallest subnormal
      {u"4e-4951", 0x1p-16445L}, // the smallest subnormal
      {u"1e4932", 0},            // checked below against the scaling it stands for
      {u"1e99999999999999999999999999999", kInf},
      {u"0e99999999999999999999999999999", kInf},
      {u"1e-99999999999999999999999999999", 0},
      {u"1e2147483648", kInf},
      {u"1e-2147483649", 0},
      {u"0.000000000000000000000000000000000000000000000000000000000000000000001e69", 1},
  };
  for (const auto &c : cases) {
    const ParsedNumber parsed = ParseNumber(c.text);
    EXPECT_EQ(parsed.errorPos, 0) << Utf8(c.text);
    const long double expected =
        c.value != 0 || c.text != u"1e4932" ? c.value : static_cast<long double>(ScaleByPowerOfTen(1, 4932));
    EXPECT_TRUE(SameBits(parsed.value, expected)) << Utf8(c.text) << ": " << Hex(parsed.value);
  }
  EXPECT_TRUE(std::isfinite(ParseNumber(u"1e4932").value));
}

TEST(ParseNumber, OverflowIsRaisedAtOnce) {
  EXPECT_TRUE(RaisesOverflow([] { ParseNumber(u"1e4933"); }));
  EXPECT_TRUE(RaisesOverflow([] { ParseNumber(u"-12e4932"); }));
  // The digit accumulation itself leaves the range after 4933 nines, even before a bad character.
  const std::u16string nines(4933, u'9');
  EXPECT_TRUE(RaisesOverflow([&] { ParseNumber(nines); }));
  EXPECT_TRUE(RaisesOverflow([&] { ParseNumber(u"." + nines + u"e-9999"); }));
  EXPECT_TRUE(RaisesOverflow([&] { ParseNumber(nines + u"x"); }));
  // One digit fewer stays finite.
  const ParsedNumber fewer = ParseNumber(nines.substr(1) + u"x");
  EXPECT_EQ(fewer.errorPos, 4933);
  EXPECT_TRUE(std::isfinite(fewer.value));
  EXPECT_FALSE(RaisesOverflow([&] { ParseNumber(nines.substr(1) + u"e-4932"); }));
}

TEST(ScaleByPowerOfTen, FixedCases) {
  const struct {
    long double v;
    int32_t n;
    long double expected;
  } cases[] = {
      {kNaN, 0, kNaN},
      {-0.0L, 0, -0.0L},
      {kInf, 0, kInf},
      {0, 5120, kInf},
      {-0.0L, 5120, kInf},
      {-3, 5120, kInf},
      {1, std::numeric_limits<int32_t>::max(), kInf},
      {LDBL_MAX, -5120, 0},
      {-1, -5120, 0},
      {1, std::numeric_limits<int32_t>::min(), 0},
      {-0.0L, 7, -0.0L},
      {kInf, -4000, kInf},
      {-kInf, 4000, -kInf},
      {3, 2, 300},
      {12345, -3, 12345 / 1000.0L},
      {1, 27, 1e27L},
      {LDBL_MIN, -1, LDBL_MIN / 10},              // underflow is silent
      {0x1p-16445L, -1, 0},                       // the smallest subnormal over ten rounds to 0
      {0x1p-16445L * 5, -1, 0x1p-16445L * 0},     // a half: ties to even
      {0x1p-16445L * 15, -1, 0x1p-16445L * 2},    // one and a half: ties to even
      {0x1p-16445L * 25, -1, 0x1p-16445L * 2},    // two and a half: ties to even
      {0x1p-16445L * 35, -1, 0x1p-16445L * 4},    // three and a half: ties to even
      {1.1897314953572317650e4932L, 0, LDBL_MAX}, // the literal is the largest value
  };
  for (const auto &c : cases) {
    const long double result = ScaleByPowerOfTen(c.v, c.n);
    EXPECT_TRUE(SameBits(result, c.expected))
        << Hex(c.v) << " x 10^" << c.n << ": " << Hex(result) << " expected " << Hex(c.expected);
  }
}

TEST(ScaleByPowerOfTen, ResultBeyondTheRangeRaisesOverflow) {
  EXPECT_TRUE(RaisesOverflow([] { ScaleByPowerOfTen(1, 4933); }));
  EXPECT_TRUE(RaisesOverflow([] { ScaleByPowerOfTen(-1, 5119); }));
  EXPECT_TRUE(RaisesOverflow([] { ScaleByPowerOfTen(LDBL_MAX, 1); }));
  EXPECT_TRUE(RaisesOverflow([] { ScaleByPowerOfTen(1e-100L, 5119); }));
  EXPECT_FALSE(RaisesOverflow([] { ScaleByPowerOfTen(LDBL_MIN, 9864); })); // 10^5120 and more: infinity
  EXPECT_FALSE(RaisesOverflow([] { ScaleByPowerOfTen(LDBL_MAX, -1); }));
  EXPECT_FALSE(RaisesOverflow([] { ScaleByPowerOfTen(1e-4000L, 8000); }));
}

std::u16string Spaces(int count) {
  return std::u16string(static_cast<std::size_t>(count), u' ');
}

// One row of a FormatFixed table: the value, width and decimals, and the exact text.
struct FormatCase {
  long double x;
  int32_t width, decimals;
  std::u16string expected;
};

template <std::size_t N> void ExpectFormats(const FormatCase (&cases)[N]) {
  for (const FormatCase &c : cases)
    EXPECT_EQ(Utf8(FormatFixed(c.x, c.width, c.decimals)), Utf8(c.expected))
        << Hex(c.x) << " width " << c.width << " decimals " << c.decimals;
}

TEST(FormatFixed, FixedForm) {
  const FormatCase cases[] = {
      {12.345L, 10, 3, u"    12.345"},
      {0.125L, 8, 2, u"    0.13"},  // a tie at the last decimal goes up
      {-0.125L, 8, 2, u"   -0.13"}, // and away from zero
      {0.375L, 0, 2, u"0.38"},
      {121.015625L, 11, 5, u"  121.01563"},
      {-0.0625L, 10, 3, u"    -0.063"},
      {0.045, 8, 2, u"    0.05"}, // the double nearest 0.045 has the digit string 0.04500000000000000
      {0.045L, 8, 2, u"    0.05"},
      {0.0449999999999999999L, 8, 2, u"    0.05"}, // reduced to 17 decimals first: 0.04500000000000000
      {0.04499999999999999L, 8, 2, u"    0.04"},
      {-0.001L, 8, 2, u"   -0.00"},
      {-0.0L, 8, 2, u"   -0.00"},
      {0.0L, 8, 2, u"    0.00"},
      {-0.4L, 2, 0, u"-0"},
      {0.4L, 0, 0, u"0"},
      {0.5L, 0, 0, u"1"},
      {9.999L, 8, 2, u"   10.00"},
      {2.5L, 1, 0, u"3"},
      {99.5L, 0, 0, u"100"},
      {999999.9999L, 0, 3, u"1000000.000"},
      {123456.789L, 8, 3, u"123456.789"}, // wider than the field, never cut
      {1.0 / 3.0, 25, 20, u"   0.33333333333333331000"},
      {1.0L / 3.0L, 0, 20, u"0.33333333333333333000"},
      {2.0L / 3.0L, 0, 17, u"0.66666666666666667"},
      {2.0L / 3.0L, 0, 16, u"0.6666666666666667"},
      {0.1L, 0, 17, u"0.10000000000000000"},
      {0.1L, 0, 19, u"0.1000000000000000000"},
      {0.1, 0, 20, u"0.10000000000000001000"},
      {1e-17L, 0, 17, u"0.00000000000000001"},
      {4.9e-18L, 0, 17, u"0.00000000000000000"},
      {5e-18L, 0, 17, u"0.00000000000000000"}, // a tie on the digit string rounds to even (0)
      {1.5e-17L, 0, 17, u"0.00000000000000002"},
      {0x1p-16445L, 0, 3, u"0.000"},
      {-0x1p-16445L, 0, 3, u"-0.000"},
      {9.999999999999999999L, 0, 1, u"10.0"},
      {10, 0, 0, u"10"},
      {15.999999999999999999L, 0, 3, u"16.000"},
      {1234567890123456789.0L, 0, 0, u"1234567890123456790"},   // 18 significant digits when m < 10
      {12345678901234567890.0L, 0, 0, u"12345678901234567890"}, // 19 when m >= 10
      {1e20L, 0, 2, u"100000000000000000000.00"},
      {123456789012345678901234567890.0L, 0, 0, u"123456789012345678900000000000"},
      {0x1p119L, 0, 0, u"664613997892457936000000000000000000"},
      {-1e30L, 35, 1, u" -1000000000000000000000000000000.0"},
      {12.5L, 300, 1, Spaces(251) + u"12.5"},              // width capped at 255
      {0.5L, 0, 1000, u"0.5" + std::u16string(215, u'0')}, // decimals capped at 216
      {7, -5, 0, u"7"},
  };
  ExpectFormats(cases);
}

TEST(FormatFixed, ScientificFormAndSpecialValues) {
  const FormatCase cases[] = {
      {2e36, 10, 3, u" 2.0E+0036"},
      {1.25e38f, 10, 3, u" 1.3E+0038"}, // the float is slightly above 1.25e38
      {-1.25e38f, 10, 3, u"-1.3E+0038"},
      {0x1p120L, 0, 0, u" 1.3E+0036"},
      {0x1p120L, 26, 0, u" 1.32922799578491587E+0036"},
      {0x1p120L, 30, 0, u"     1.32922799578491587E+0036"},
      {9.96e40L, 10, 2, u" 1.0E+0041"}, // the carry out of the first digit
      {9.96e40L, 11, 2, u" 9.96E+0040"},
      {9.96e40L, 12, 2, u" 9.960E+0040"},
      {LDBL_MAX, 20, 0, u" 1.18973149536E+4932"},
      {-LDBL_MAX, 10, 0, u"-1.2E+4932"},
      // Negative decimals select the scientific form for every value.
      {0, 10, -1, u" 0.0E+0000"},
      {-0.0L, 12, -1, u"-0.000E+0000"},
      {1, 10, -1, u" 1.0E+0000"},
      {0.001L, 14, -1, u" 1.00000E-0003"},
      {9.99L, 10, -2, u" 1.0E+0001"},
      {0x1p-16445L, 14, -1, u" 3.64520E-4951"}, // the smallest subnormal
      {LDBL_MIN, 14, -1, u" 3.36210E-4932"},
      {kNaN, 10, 3, u"       Nan"},
      {-kNaN, 0, 3, u"Nan"},
      {kInf, 10, 3, u"      +Inf"},
      {-kInf, 2, 3, u"-Inf"},
      {-kInf, 1000, 3, Spaces(251) + u"-Inf"},
  };
  ExpectFormats(cases);
}

// Below 2^120 the fixed form, from 2^120 on the scientific form.
TEST(FormatFixed, FormChangesAtTwoToThe120) {
  const long double below = std::nextafter(0x1p120L, 0.0L);
  EXPECT_EQ(Utf8(FormatFixed(below, 0, 0)), "1329227995784915873000000000000000000");
  EXPECT_EQ(Utf8(FormatFixed(0x1p120L, 0, 0)), " 1.3E+0036");
}

// The one-pass way of a usual field text (sign, up to 19 digits, a point) against the general steps, which
// a leading space (allowed by the syntax, outside the one-pass way) forces: the same value bit for bit and
// the same verdict, on texts at the edges of that way (19 and 20 digits, 2^64 and beyond, a lone point,
// points in every place) and on random ones.
TEST(ParseNumber, UsualTextsAsTheGeneralStepsGiveThem) {
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "+0",
                                    "5.",
                                    ".5",
                                    "-.5",
                                    ".",
                                    "-",
                                    "+",
                                    "1.2.3",
                                    "00000000000000000001",
                                    "9999999999999999999",
                                    "18446744073709551615",
                                    "18446744073709551616",
                                    "99999999999999999999",
                                    "1234567890.123456789",
                                    "0.0000000000000000001",
                                    "-12.34567",
                                    "1e5",
                                    "12 "};
  std::mt19937_64 random(22);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    if (random() % 3 == 0)
      text += random() % 2 ? '-' : '+';
    const int digits = static_cast<int>(random() % 22);
    const int point = static_cast<int>(random() % (digits + 2)) - 1; // -1: none
    for (int d = 0; d < digits; ++d) {
      if (d == point)
        text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    if (point == digits)
      text += '.';
    texts.push_back(text);
  }
  for (const std::string &text : texts) {
    const ParsedNumber direct = ParseNumber(U16(text.c_str()));
    const ParsedNumber general = ParseNumber(U16((" " + text).c_str()));
    EXPECT_TRUE(SameBits(direct.value, general.value)) << text;
    EXPECT_EQ(direct.errorPos, general.errorPos == 0 ? 0 : general.errorPos - 1) << text;
  }
}

} // namespace
