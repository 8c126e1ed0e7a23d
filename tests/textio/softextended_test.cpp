// SPDX-License-Identifier: MIT
// The software extended type against the x87 unit, bit for bit: every pair of a table of edge values
// through + - x / and the comparisons, the narrowing conversions and truncation of each, the exact
// conversions in, and seeded random operands aimed at the hard cases. (Where long double is not the x87
// format there is nothing to compare with; the end-to-end runs of the cross builds check the type there.)
#include "support/soft_extended_check.h"
#include "textio/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#ifdef GRIDINTERP_LONG_DOUBLE_IS_X87

namespace {

using soft_check::Bits;
using soft_check::BitsOf;
using soft_check::Op;

constexpr uint64_t kTop = uint64_t{1} << 63;
constexpr uint64_t kOnes = ~uint64_t{0};
constexpr uint16_t kNeg = 0x8000;
constexpr uint16_t kOne = 16383; // the field of 1

// Edge values, each with both signs in the pairs below.
std::vector<Bits> EdgeValues() {
  std::vector<Bits> values = {
      {0, 0},                            // zero
      {0, 1},                            // the smallest subnormal, 2^-16445
      {0, 3},                            // three of them: halves round to even
      {0, kTop - 1},                     // the largest subnormal
      {0, kTop >> 1},                    // a subnormal of one bit
      {1, kTop},                         // the smallest normal
      {1, kTop | 1},                     // and one step above
      {2, kOnes},                        // just below 2^-16381
      {64, kTop},                        // 2^-16319: products with 2^-64 reach subnormals
      {kOne, kTop},                      // 1
      {kOne, kTop | 1},                  // 1 + 2^-63 (odd last bit)
      {kOne, kOnes},                     // 2 - 2^-63
      {kOne - 1, kOnes},                 // 1 - 2^-64
      {kOne + 1, 0xC000000000000000},    // 3
      {kOne - 4, 0xCCCCCCCCCCCCCCCD},    // 0.1
      {kOne - 2, 0xAAAAAAAAAAAAAAAB},    // 1/3
      {kOne - 63, kTop},                 // 2^-63: a gap of 63 from 1
      {kOne - 64, kTop},                 // 2^-64: half an ulp of 1, a tie
      {kOne - 64, kTop | 1},             // just above the tie
      {kOne - 65, kTop},                 // 2^-65: a quarter ulp
      {kOne - 65, kOnes},                // just below half an ulp
      {kOne - 66, kOnes},                // a gap of 66
      {kOne - 66, kTop},                 //
      {kOne - 67, kTop | 1},             // beyond: only the sticky bit counts
      {kOne + 62, kOnes},                // 2^63 - 1, the largest int64
      {kOne + 63, kTop},                 // 2^63
      {kOne + 63, kTop | 1},             //
      {kOne + 64, kTop},                 // 2^64
      {kOne + 1023, kOnes},              // above the largest double
      {kOne + 1023, 0xFFFFFFFFFFFFF800}, // the largest double
      {kOne + 1023, 0xFFFFFFFFFFFFFC00}, // half an ulp above it: a tie that overflows
      {kOne - 1022, kTop},               // the smallest normal double
      {kOne - 1074, kTop},               // the smallest subnormal double
      {kOne - 1075, kTop},               // half of it: a tie to 0
      {kOne - 1075, kTop | 1},           // just above
      {kOne - 1074, 0xC000000000000000}, // 1.5 of it: a tie to 2
      {kOne - 127, 0xFFFFFF7FFFFFFFFF},  // below the smallest normal float, rounding up to it
      {kOne - 149, kTop},                // the smallest subnormal float
      {kOne - 150, kTop},                // half of it
      {kOne + 127, 0xFFFFFF8000000000},  // half an ulp above the largest float
      {kOne + 127, 0xFFFFFF0000000000},  // the largest float
      {kOne, 0x8000000000000C00},        // a double tie, rounding up
      {kOne, 0x8000000000000400},        // a double tie, to even (down)
      {kOne, 0x8000008000000000},        // a float tie, to even
      {kOne, 0x8000018000000000},        // a float tie, up
      {0x7ffd, kOnes},                   // half the largest
      {0x7ffe, kTop},                    // 2^16383
      {0x7ffe, kOnes},                   // the largest
      {0x7fff, kTop},                    // infinity
      {0x7fff, 0xC000000000000000},      // the default quiet NaN
      {0x7fff, 0xC000000000000001},      // a quiet NaN with a payload
      {0x7fff, 0xFFFFFFFFFFFFFFFF},      // the largest quiet NaN
      {0x7fff, 0x8000000000000001},      // a signalling NaN
      {0x7fff, 0xBFFFFFFFFFFFFFFF},      // the largest signalling NaN
  };
  const std::size_t count = values.size();
  for (std::size_t i = 0; i < count; ++i)
    values.push_back({static_cast<uint16_t>(values[i].signExponent | kNeg), values[i].significand});
  return values;
}

TEST(SoftExtended, EveryPairOfEdgeValuesGivesTheX87Bits) {
  const std::vector<Bits> values = EdgeValues();
  int failures = 0;
  for (Op op : {Op::Add, Op::Sub, Op::Mul, Op::Div})
    for (const Bits &a : values)
      for (const Bits &b : values) {
        const std::string mismatch = soft_check::CompareOp(op, a, b);
        if (!mismatch.empty() && ++failures <= 20)
          ADD_FAILURE() << mismatch;
        const std::string ordered = soft_check::CompareComparisons(a, b);
        if (!ordered.empty() && op == Op::Add && ++failures <= 20)
          ADD_FAILURE() << ordered;
      }
  EXPECT_EQ(failures, 0);
}

TEST(SoftExtended, NarrowingAndTruncationOfEdgeValuesGiveTheX87Bits) {
  std::vector<Bits> values = EdgeValues();
  // Around the ends of the int64 range and of the rounding to integers.
  for (uint64_t significand : {kTop, kTop | 1, kOnes, kOnes - 1, 0xC000000000000000})
    for (int field = kOne - 2; field <= kOne + 65; ++field)
      for (uint16_t sign : {uint16_t{0}, kNeg})
        values.push_back({static_cast<uint16_t>(sign | field), significand});
  for (const Bits &a : values)
    EXPECT_EQ(soft_check::CompareNarrowing(a), "");
}

TEST(SoftExtended, ConversionsInAreExact) {
  std::vector<double> doubles = {0.0,
                                 -0.0,
                                 1.0,
                                 -0.1,
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::min(),
                                 std::numeric_limits<double>::denorm_min(),
                                 -std::numeric_limits<double>::denorm_min() * 12345,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::bit_cast<double>(uint64_t{0xFFF0000000000001}), // a signalling NaN
                                 std::bit_cast<double>(uint64_t{0x7FF8000000000123})};
  for (double d : doubles) {
    volatile double vd = d;
    EXPECT_EQ(soft_check::BitsOf(SoftExtended(d)), soft_check::BitsOf(static_cast<long double>(vd)))
        << std::bit_cast<uint64_t>(d);
    volatile float vf = static_cast<float>(d);
    const float f = vf;
    EXPECT_EQ(soft_check::BitsOf(SoftExtended(f)), soft_check::BitsOf(static_cast<long double>(vf)))
        << std::bit_cast<uint32_t>(f);
  }
  for (int64_t i : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{3}, std::numeric_limits<int64_t>::max(),
                    std::numeric_limits<int64_t>::min(), int64_t{-1000000007}})
    EXPECT_EQ(soft_check::BitsOf(SoftExtended(i)), soft_check::BitsOf(static_cast<long double>(i))) << i;
  for (uint64_t u : {uint64_t{0}, kOnes, kTop, kTop + 1, uint64_t{12345}})
    EXPECT_EQ(soft_check::BitsOf(SoftExtended(u)), soft_check::BitsOf(static_cast<long double>(u))) << u;
  EXPECT_EQ(SoftExtended(kOnes).TruncateToUint64(), kOnes);
  EXPECT_EQ(SoftExtended(12345.75).TruncateToUint64(), 12345u);
  // As a condition: true for anything but a zero, a tiny fraction and a NaN included.
  EXPECT_TRUE(static_cast<bool>(SoftExtended(0.25)) && static_cast<bool>(SoftExtended::Indefinite()));
  EXPECT_FALSE(static_cast<bool>(SoftExtended(-0.0)));
}

TEST(SoftExtended, FloorRoundingAndClassificationMatchTheLibrary) {
  for (const Bits &a : EdgeValues()) {
    const long double x = soft_check::Hardware(a.signExponent, a.significand);
    const SoftExtended s = soft_check::Soft(a.signExponent, a.significand);
    EXPECT_EQ(s.IsNan(), std::isnan(x)) << soft_check::Hex(a);
    EXPECT_EQ(s.IsInf(), std::isinf(x)) << soft_check::Hex(a);
    EXPECT_EQ(s.IsFinite(), std::isfinite(x)) << soft_check::Hex(a);
    EXPECT_EQ(s.Negative(), std::signbit(x)) << soft_check::Hex(a);
    if (!std::isnan(x)) {
      EXPECT_EQ(soft_check::BitsOf(s.Floor()), soft_check::BitsOf(std::floor(x))) << soft_check::Hex(a);
      EXPECT_EQ(soft_check::BitsOf(s.RoundToInteger()), soft_check::BitsOf(std::nearbyint(x)))
          << soft_check::Hex(a);
      EXPECT_EQ(soft_check::BitsOf(s.Abs()), soft_check::BitsOf(std::fabs(x))) << soft_check::Hex(a);
      EXPECT_EQ(soft_check::BitsOf(-s), soft_check::BitsOf(-x)) << soft_check::Hex(a);
    }
  }
  for (long double x : {2.5L, -2.5L, -0.25L, 0.25L, -1.0L, 0x1p62L + 0.5L, -0x1p62L - 0.5L, -0x1p63L + 1})
    EXPECT_EQ(soft_check::BitsOf(SoftExtended(x).Floor()), soft_check::BitsOf(std::floor(x)))
        << static_cast<double>(x);
}

// A table built at compile time comes out with the hardware's bits.
constexpr SoftExtended kThird = SoftExtended(1) / 3;
constexpr SoftExtended kTiny = SoftExtended(std::numeric_limits<double>::denorm_min()) / 0x1p60;
constexpr long double kTenth = SoftExtended(1) / 10;
static_assert(SoftExtended(0.5) + SoftExtended(0.25) == SoftExtended(0.75));
static_assert(SoftExtended(1.5L) == 1.5);

TEST(SoftExtended, ConstantExpressionsGiveTheX87Bits) {
  volatile long double one = 1;
  EXPECT_EQ(soft_check::BitsOf(kThird), soft_check::BitsOf(one / 3));
  EXPECT_EQ(soft_check::BitsOf(kTiny),
            soft_check::BitsOf(static_cast<long double>(std::numeric_limits<double>::denorm_min()) * one /
                               0x1p60L));
  EXPECT_EQ(soft_check::BitsOf(kTenth), soft_check::BitsOf(one / 10));
  EXPECT_EQ(soft_check::BitsOf(std::numeric_limits<SoftExtended>::max()),
            soft_check::BitsOf(std::numeric_limits<long double>::max()));
  EXPECT_EQ(soft_check::BitsOf(std::numeric_limits<SoftExtended>::denorm_min()),
            soft_check::BitsOf(std::numeric_limits<long double>::denorm_min()));
  EXPECT_EQ(soft_check::BitsOf(std::numeric_limits<SoftExtended>::epsilon()),
            soft_check::BitsOf(std::numeric_limits<long double>::epsilon()));
  // The engine's constants written as quotients are the literals the hardware build had.
  EXPECT_EQ(soft_check::BitsOf(SoftExtended(1) / 10000000), soft_check::BitsOf(1e-7L));
}

// Quotients a hair's breadth from the rounding point: the significands chosen so that a / b lies within
// d / 2b of a point halfway between two 64-bit quotients (d = +-1, +-3), below and above it, with results
// normal and subnormal. A division that can give no exact tie lands on both sides of every rounding point.
TEST(SoftExtended, QuotientsNextToTheRoundingPointGiveTheX87Bits) {
  using Wide = unsigned __int128;
  std::mt19937_64 random(38);
  int failures = 0, cases = 0;
  // The inverse of an odd b modulo 2^128, by Newton steps (each doubles the bits that are right).
  const auto inverse = [](Wide b) {
    Wide x = b; // right to 3 bits for an odd b
    for (int i = 0; i < 6; ++i)
      x *= 2 - b * x;
    return x;
  };
  for (int i = 0; i < 8000; ++i) {
    const uint64_t b = (random() | kTop) | 1;
    const int d = (i % 2 == 0 ? 1 : -1) * (i % 4 < 2 ? 1 : 3);
    // a x 2^k = (2q + 1) b / 2 - d / 2 for an integer q: (2q + 1) b = d modulo 2^(k + 1). The quotient
    // takes ma x 2^63 / mb when ma >= mb, ma x 2^64 / mb when not: k = 63 for a >= b, 64 for a < b.
    const int k = i % 8 < 4 ? 64 : 63;
    const Wide modulus_mask = (Wide{1} << (k + 1)) - 1;
    const Wide odd = (static_cast<Wide>(static_cast<__int128>(d)) * inverse(b)) & modulus_mask;
    // (2q + 1) b - d, up to 129 bits: its low 128 bits and a carry.
    const Wide low = static_cast<uint64_t>(odd) * Wide{b};
    Wide product = low + ((odd >> 64) != 0 ? Wide{b} << 64 : 0);
    bool carry = product < low;
    const Wide before = product;
    product -= static_cast<Wide>(static_cast<__int128>(d));
    if (d > 0 && product > before)
      carry = false; // borrowed from the carry
    else if (d < 0 && product < before)
      carry = true;
    const Wide a = (product >> (k + 1)) | (carry ? Wide{1} << (127 - k) : 0);
    if ((a >> 64) != 0 || (static_cast<uint64_t>(a) & kTop) == 0 || ((a >= b) != (k == 63)))
      continue;
    // The remainder of a x 2^k / b is (b - d) / 2: d / 2 from half of b.
    const Wide remainder = (a << k) % b;
    ASSERT_EQ(static_cast<__int128>(2 * remainder) - static_cast<__int128>(b), -d);
    // Fields for a normal result, and for subnormal ones with their rounding point inside the quotient.
    const int resultField =
        i % 16 < 12 ? 1 + static_cast<int>(random() % 0x7ffd) : -static_cast<int>(random() % 64);
    const int fb = 16383 + static_cast<int>(random() % 200) - 100;
    const int fa = resultField + fb - 16383;
    if (fa < 1 || fa > 0x7ffe)
      continue;
    const uint16_t sign = (random() & 1) != 0 ? kNeg : 0;
    const Bits x{static_cast<uint16_t>(fa | sign), static_cast<uint64_t>(a)}, y{static_cast<uint16_t>(fb), b};
    ++cases;
    const std::string mismatch = soft_check::CompareOp(Op::Div, x, y);
    if (!mismatch.empty() && ++failures <= 20)
      ADD_FAILURE() << mismatch;
  }
  EXPECT_GT(cases, 1000);
  EXPECT_EQ(failures, 0);
}

// The long division in 32-bit digits that other processors take for the quotient's 128-by-64 division,
// against the 128-bit integer division: divisors with the top bit set, dividends below divisor x 2^64,
// where the estimate of a digit is too high (a top digit of the divisor followed by zeros or ones), the
// largest dividends, and random ones.
TEST(SoftExtended, DivisionInHalvesGivesTheQuotientAndTheRemainder) {
  using Wide = unsigned __int128;
  std::vector<uint64_t> divisors = {kTop,
                                    kTop | 1,
                                    kOnes,
                                    kOnes - 1,
                                    0x8000000100000000,
                                    0x80000000FFFFFFFF,
                                    0xFFFFFFFF00000000,
                                    0xFFFFFFFF00000001,
                                    0xC000000000000000,
                                    0xCCCCCCCCCCCCCCCD,
                                    0xDE0B6B3A76400000}; // 10^18 normalized
  std::mt19937_64 random(1993);
  for (int i = 0; i < 40; ++i)
    divisors.push_back(random() | kTop);
  int failures = 0;
  const auto check = [&](uint64_t high, uint64_t low, uint64_t divisor) {
    if (high >= divisor)
      return; // the quotient would not fit in 64 bits: never asked
    uint64_t remainder = 0;
    const uint64_t quotient = SoftExtended::DivideInHalves(high, low, divisor, remainder);
    const Wide n = (Wide{high} << 64) | low;
    if ((quotient != static_cast<uint64_t>(n / divisor) || remainder != static_cast<uint64_t>(n % divisor)) &&
        ++failures <= 20)
      ADD_FAILURE() << std::hex << high << ":" << low << " / " << divisor << ": " << quotient << " rest "
                    << remainder;
  };
  for (const uint64_t d : divisors) {
    for (const uint64_t high :
         {uint64_t{0}, uint64_t{1}, d - 1, d >> 1, ((d >> 32) << 32) - 1, d - (uint64_t{1} << 32)})
      for (const uint64_t low :
           {uint64_t{0}, kOnes, kTop, uint64_t{0xFFFFFFFF}, uint64_t{0xFFFFFFFF00000000}})
        check(high, low, d);
    for (int i = 0; i < 2000; ++i)
      check(random() % d, random(), d);
  }
  for (int i = 0; i < 200000; ++i) {
    const uint64_t d = random() | kTop;
    check(random() % d, random(), d);
  }
  EXPECT_EQ(failures, 0);
}

// The division of a significand by a divisor's inverse against the 128-bit integer division, on the
// divisors of the long division's test: the largest and smallest dividends, and random ones.
TEST(SoftExtended, DivisionByTheInverseGivesTheQuotientAndTheRemainder) {
  using Wide = unsigned __int128;
  std::vector<uint64_t> divisors = {kTop,
                                    kTop | 1,
                                    kOnes,
                                    kOnes - 1,
                                    0x8000000100000000,
                                    0xFFFFFFFF00000001,
                                    0xCCCCCCCCCCCCCCCD,
                                    0xA000000000000000,
                                    0xDE0B6B3A76400000};
  std::mt19937_64 random(2011);
  for (int i = 0; i < 200; ++i)
    divisors.push_back(random() | kTop);
  int failures = 0;
  for (const uint64_t d : divisors) {
    const uint64_t inverse = SoftExtended::DivisorOf(SoftExtended::FromParts(false, kOne, d)).inverse;
    const auto check = [&](uint64_t high, uint64_t low) {
      uint64_t remainder = 0;
      const uint64_t quotient = SoftExtended::DivideByInverse(high, low, d, inverse, remainder);
      const Wide n = (Wide{high} << 64) | low;
      if ((quotient != static_cast<uint64_t>(n / d) || remainder != static_cast<uint64_t>(n % d)) &&
          ++failures <= 20)
        ADD_FAILURE() << std::hex << high << ":" << low << " / " << d << ": " << quotient << " rest "
                      << remainder;
    };
    for (const uint64_t high : {uint64_t{0}, uint64_t{1}, d - 1, d >> 1})
      for (const uint64_t low : {uint64_t{0}, kOnes, kTop, d - 1, d, -d})
        check(high, low);
    for (int i = 0; i < 2000; ++i)
      check(random() % d, random());
  }
  EXPECT_EQ(failures, 0);
}

// The 128-bit product in 32-bit halves that WebAssembly takes against the 128-bit product: carries out of
// each half and out of the middle sum (all ones, the top bits), zeros, and random operands.
TEST(SoftExtended, ProductInHalvesIsTheProduct) {
  using Wide = unsigned __int128;
  std::vector<uint64_t> edges = {0,     1,    0xFFFFFFFF, uint64_t{1} << 32,  0xFFFFFFFF00000000,
                                 kOnes, kTop, kTop | 1,   0x8000000080000000, 0x7FFFFFFFFFFFFFFF};
  std::mt19937_64 random(128);
  for (int i = 0; i < 20; ++i)
    edges.push_back(random());
  int failures = 0;
  const auto check = [&](uint64_t a, uint64_t b) {
    const Wide got = SoftExtended::ProductInHalves(a, b), want = Wide{a} * b;
    if (got != want && ++failures <= 20)
      ADD_FAILURE() << std::hex << a << " x " << b;
  };
  for (const uint64_t a : edges)
    for (const uint64_t b : edges)
      check(a, b);
  for (int i = 0; i < 100000; ++i)
    check(random(), random());
  EXPECT_EQ(failures, 0);
}

// Quotients by a divisor taken with its inverse against the x87 unit's: the powers of ten that the number
// reader divides by, under the integers of a field text (exact quotients, ties, the largest), and random
// normal divisors under the edge values and random operands.
TEST(SoftExtended, QuotientsByADivisorGiveTheX87Bits) {
  std::mt19937_64 random(1016);
  int failures = 0, cases = 0;
  const auto check = [&](SoftExtended a, SoftExtended b) {
    ++cases;
    const SoftExtended quotient = SoftExtended::QuotientBy(a, SoftExtended::DivisorOf(b));
    const Bits got = BitsOf(static_cast<long double>(quotient)),
               want = BitsOf(static_cast<long double>(a) / static_cast<long double>(b)),
               generic = BitsOf(static_cast<long double>(a / b));
    if ((got != want || generic != want) && ++failures <= 20)
      ADD_FAILURE() << std::hex << BitsOf(static_cast<long double>(a)).significand << " / "
                    << BitsOf(static_cast<long double>(b)).significand << ": " << got.signExponent << ":"
                    << got.significand << ", x87 " << want.signExponent << ":" << want.significand;
  };
  const auto of = [](const Bits &x) {
    return SoftExtended::FromParts((x.signExponent & kNeg) != 0, x.signExponent & 0x7fff, x.significand);
  };
  long double power = 1;
  for (int k = 0; k < 20; ++k, power *= 10) {
    const SoftExtended b = power;
    const uint64_t p = static_cast<uint64_t>(power);
    for (const uint64_t n : {uint64_t{1}, uint64_t{5}, p, p / 2, p + 1, 3 * p / 2,
                             uint64_t{9999999999999999999u}, uint64_t{1234567}, uint64_t{4500000}, kOnes})
      check(static_cast<SoftExtended>(static_cast<long double>(n)), b);
    for (int i = 0; i < 3000; ++i) {
      const uint64_t n = random() % (i % 2 ? 100000000 : 10000000000000000000u);
      check(static_cast<SoftExtended>(static_cast<long double>(n)), b);
    }
  }
  const std::vector<Bits> edges = EdgeValues();
  for (int i = 0; i < 200; ++i) {
    const Bits divisor{static_cast<uint16_t>((random() & 1 ? kNeg : 0) | (1 + random() % 0x7ffd)),
                       random() | kTop};
    for (const Bits &a : edges)
      check(of(a), of(divisor));
    for (int j = 0; j < 50; ++j)
      check(of({static_cast<uint16_t>(random()), random() | kTop}), of(divisor));
  }
  EXPECT_GT(cases, 60000);
  EXPECT_EQ(failures, 0);
}

// Random operands aimed at the hard cases, a modest count for every run (the long run is the benchmark
// program softextended_run).
TEST(SoftExtended, RandomOperandsGiveTheX87Bits) {
  soft_check::Operands operands(20261215);
  int failures = 0;
  for (Op op : {Op::Add, Op::Sub, Op::Mul, Op::Div})
    for (int i = 0; i < 20000; ++i) {
      Bits a, b;
      operands.Pair(op, a, b);
      const std::string mismatch = soft_check::CompareOp(op, a, b);
      if (!mismatch.empty() && ++failures <= 20)
        ADD_FAILURE() << mismatch;
    }
  for (int i = 0; i < 20000; ++i) {
    const std::string mismatch = soft_check::CompareNarrowing(operands.Narrowable());
    if (!mismatch.empty() && ++failures <= 20)
      ADD_FAILURE() << mismatch;
  }
  EXPECT_EQ(failures, 0);
}

} // namespace

#endif
