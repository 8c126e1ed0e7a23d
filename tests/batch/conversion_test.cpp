// SPDX-License-Identifier: MIT
// Converted heights: the height at the start of the free text, the one extended operation with N, the
// converting results file, and a seeded comparison with the exact big-integer model of the number rules.
#include "batch/conversion.h"

#include "batch_fixture.h"
#include "support/exact_numbers.h"
#include "textio/numbers.h"

#include <cmath>
#include <random>
#include <string>

namespace {

TEST(LeadingHeight, BlanksThenOneNumberToken) {
  const struct {
    const char *text;
    bool found;
    long double value;
    std::size_t end;
  } cases[] = {
      {" 12.5 benchmark", true, 12.5L, 5},
      {"\t  -0.25", true, -0.25L, 8},
      {" 1e3,rest", false, 0, 9}, // the token runs to the next blank and must be a number in full
      {" .", false, 0, 2},        // no digit: no height, though the number syntax reads "." as 0
      {" -.e5", false, 0, 5},
      {" +7\r", true, 7, 3},
      {" benchmark 12.5", false, 0, 10},
      {"", false, 0, 0},
      {"    ", false, 0, 4},
      {" -", false, 0, 2},
  };
  for (const auto &c : cases) {
    const LeadingHeight height = ReadLeadingHeight(U16(c.text));
    EXPECT_EQ(height.found, c.found) << c.text;
    EXPECT_EQ(height.end, c.end) << c.text;
    if (c.found) {
      EXPECT_TRUE(SameBits(height.value, c.value)) << c.text << ": " << Hex(height.value);
    }
  }
  // Beyond the extended range, and what the syntax reads as an infinity (an exponent of 5120 or more):
  // a height is finite, so both are an overflow. A token that is no number in full is no height at all.
  for (const char16_t *text : {u" 1e4933", u" 0e5120 x", u"-1e9999", u"1e5120\t"}) {
    try {
      ReadLeadingHeight(text);
      ADD_FAILURE() << "no failure: " << Utf8(text);
    } catch (const Failure &failure) {
      EXPECT_STREQ(failure.what(), "Floating point overflow") << Utf8(text);
    }
  }
  EXPECT_FALSE(ReadLeadingHeight(u" 1e9999x").found);
}

TEST(ConvertHeight, OneExtendedOperationWithTheSingleN) {
  // N enters as its 32-bit value: 0.1f is 0.100000001490116119384765625.
  const long double h = 100;
  EXPECT_TRUE(SameBits(ConvertHeight(h, 0.1f, HeightConversion::ToOrthometric), h - 0.1f));
  EXPECT_TRUE(SameBits(ConvertHeight(h, 0.1f, HeightConversion::ToEllipsoidal), h + 0.1f));
  EXPECT_EQ(Utf8(FormatFixed(ConvertHeight(h, 0.1f, HeightConversion::ToOrthometric), 11, 3)), "     99.900");
  // 1 + 2^-40 - 2^-40 stays exact in extended, where a double would have lost the small part.
  EXPECT_TRUE(SameBits(ConvertHeight(1 + 0x1p-40L, 0x1p-40f, HeightConversion::ToOrthometric), 1.0L));
  EXPECT_TRUE(std::isinf(ConvertHeight(INFINITY, 46.5f, HeightConversion::ToOrthometric)));
  try {
    ConvertHeight(INFINITY, INFINITY, HeightConversion::ToOrthometric);
    ADD_FAILURE() << "no failure";
  } catch (const Failure &failure) {
    EXPECT_STREQ(failure.what(), "Invalid floating point operation");
  }
}

using ConvertingOutputTest = BatchTest;

TEST_F(ConvertingOutputTest, LinesCarryTheGivenAndTheConvertedHeight) {
  UseGrid();
  ASSERT_TRUE(SelectPoints("A 10.5 120.5 100.0004 pillar\r\n" // N 2.5
                           "B 10 120 -3.0005\r\n"             // N 1; a tie at the third decimal
                           "C 12 120 7 outside\r\n"))
      << LastError();
  PointHeights heights;
  heights.to = HeightConversion::ToOrthometric;
  ASSERT_EQ(ReadPointHeights(state->PointList, heights), 0);
  window.Choose(PathOf("result.txt"));
  ASSERT_TRUE(RunCommand(window, [&] { ConvertingOutputClick(*state, window, heights); })) << LastError();
  EXPECT_EQ(ReadFile("result.txt"),
            "           A   10.50000  120.50000     2.500    100.000     97.500 pillar\r\n"
            "           B   10.00000  120.00000     1.000     -3.001     -4.001\r\n");
  EXPECT_EQ(Label(LabelId::Label17), "Some points outside grid area");

  ASSERT_TRUE(SelectPoints("A 10.5 120.5 1\r\nB 10 120 height\r\nC 10 120\r\n")) << LastError();
  EXPECT_EQ(ReadPointHeights(state->PointList, heights), 2);
}

// The converted heights against the exact model: parse to extended, one exact sum rounded once, then the
// fixed-point formatting, all in big integers.
TEST(ConvertHeightExact, MatchesTheExactModelOnRandomHeights) {
  using namespace exact_model;
  std::mt19937_64 rng(2026);
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    // Heights as surveyors write them, with ties at the third decimal, many decimals, and extremes.
    const int style = static_cast<int>(rng() % 5);
    std::string whole = std::to_string(rng() % (style == 4 ? 100000000 : 9000));
    std::string fraction;
    const int decimals = style == 0 ? 3 : style == 1 ? 4 : static_cast<int>(rng() % 12);
    for (int k = 0; k < decimals; ++k)
      fraction.push_back(static_cast<char>('0' + rng() % 10));
    if (style == 1)
      fraction[3] = '5'; // x.xxx5: a tie at the third decimal before N is applied
    std::string exponent;
    int64_t exponentValue = 0;
    if (style == 4 && rng() % 2) {
      exponentValue = static_cast<int64_t>(rng() % 9800) - 4900;
      exponent = "e";
      exponent += std::to_string(exponentValue);
    }
    const bool minus = rng() % 3 == 0;
    std::string text = minus ? "-" : "";
    text += whole;
    if (!fraction.empty())
      text += "." + fraction;
    text += exponent;

    // N: a typical geoid height, or any finite 32-bit value.
    float geoid;
    if (rng() % 4 == 0) {
      do
        geoid = std::bit_cast<float>(static_cast<uint32_t>(rng()));
      while (!std::isfinite(geoid));
    } else {
      geoid = static_cast<float>(static_cast<int64_t>(rng() % 200000) - 100000) / 1000.0f;
    }
    const HeightConversion to = rng() % 2 ? HeightConversion::ToOrthometric : HeightConversion::ToEllipsoidal;

    const std::optional<long double> digits = ModelDigits(whole + fraction);
    ASSERT_TRUE(digits);
    std::optional<long double> given =
        ModelScale(*digits, exponentValue - static_cast<int64_t>(fraction.size()));
    if (!given)
      continue; // beyond the extended range: ReadLeadingHeight raises, tested above
    if (minus)
      given = -*given;
    bool negative = false;
    const long double n = to == HeightConversion::ToOrthometric ? -static_cast<long double>(geoid) : geoid;
    const Rounded sum = Sum(*given, n, negative);
    ASSERT_FALSE(sum.overflow);
    const std::string expected = ModelFormat(negative ? -sum.value : sum.value, 11, 3);

    const LeadingHeight height = ReadLeadingHeight(U16(" " + text + " rest"));
    ASSERT_TRUE(height.found) << text;
    ASSERT_TRUE(SameBits(height.value, *given)) << text;
    const std::string actual = Utf8(FormatFixed(ConvertHeight(height.value, geoid, to), 11, 3));
    ASSERT_EQ(actual, expected) << text << (to == HeightConversion::ToOrthometric ? " - " : " + ")
                                << Hex(geoid);
    ++compared;
  }
  EXPECT_GT(compared, 19000);
}

} // namespace
