// SPDX-License-Identifier: MIT
// The shortcuts in double of the interpolation against its extended steps, bit for bit: in the plain x86
// build the extended steps are the x87 unit's, in the software build the software type's. Operands aimed
// at the edges of each error bound: values on and next to the points halfway between two singles, exact
// ties, nodes and positions on the grid lines, subnormal, zero and huge heights, infinite nodes.
#include "base/failure.h"
#include "grid/interpolate.h"
#include "grid/methods.h"
#include "grid/rule.h"
#include "support/text.h"
#include "textio/extended.h"
#include "textio/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

uint32_t SingleBits(float x) {
  return std::bit_cast<uint32_t>(x);
}

// The single k steps away from x (k may be negative), across zero as the bit patterns go.
float Step(float x, int k) {
  for (; k > 0; --k)
    x = std::nextafter(x, std::numeric_limits<float>::infinity());
  for (; k < 0; ++k)
    x = std::nextafter(x, -std::numeric_limits<float>::infinity());
  return x;
}

constexpr float kMax = std::numeric_limits<float>::max();

TEST(SingleWithin, DecidesOnlyWhereEveryValueInReachRoundsAlike) {
  struct Case {
    double r, bound;
    bool decided;
    float single;
  };
  const double one = 1, halfUlp = 0x1p-24; // 1 + 2^-24 is halfway between 1 and its successor
  const std::vector<Case> cases = {
      {1.0, 0, true, 1.0f},
      {one + halfUlp, 0, false, 0},           // a tie
      {one + halfUlp - 0x1p-52, 0, false, 0}, // a double's step below it: within the widening
      {one + halfUlp + 0x1p-45, 0, true, Step(1.0f, 1)},
      {one + halfUlp - 0x1p-45, 0, true, 1.0f},
      {one + halfUlp - 0x1p-45, 0x1p-44, false, 0}, // the bound reaches the tie
      {-3.25, 0x1p-30, true, -3.25f},
      {0.0, 0, false, 0}, // either zero: the widening reaches both signs
      {-0.0, 0, false, 0},
      {1e-40, 0, true, 1e-40f}, // a subnormal single
      {0x1p-150, 0, false, 0},  // half the smallest subnormal: a tie with 0
      {static_cast<double>(kMax), 0, true, kMax},
      {0x1.ffffffp127, 0, false, 0}, // the overflow threshold, halfway to the next power of two
      {static_cast<double>(kMax) * 2, 0, false, 0}, // infinite
      {std::numeric_limits<double>::quiet_NaN(), 0, false, 0},
      {1000.0, 0x1p-20, true, 1000.0f},
  };
  for (const Case &c : cases) {
    float result = 12345;
    const bool decided = SingleWithin(c.r, c.bound, result);
    EXPECT_EQ(decided, c.decided) << c.r << " " << c.bound;
    if (decided && c.decided) {
      EXPECT_EQ(SingleBits(result), SingleBits(c.single)) << c.r;
    }
    if (!decided) {
      EXPECT_EQ(result, 12345) << c.r;
    }
  }
}

// ToSingle of a double by the processor's conversion against the extended steps: ties at the single's
// cut, subnormal singles, the overflow threshold, zeros, infinities and NaNs (their payloads kept alike).
TEST(SingleWithin, DoublesToSingleGiveTheExtendedBitsAndFailures) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0x1.000001p0,
                                0x1.0000011p0,
                                0x1.000003p0,
                                0x1p-149,
                                0x1p-150,
                                0x1.8p-150,
                                0x1p-151,
                                0x1.fffffep-127,
                                0x1.ffffffp-127,
                                0x1.fffffep127,
                                0x1.ffffffp127,
                                0x1.fffffefffffffp127,
                                1e300,
                                -1e300,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::bit_cast<double>(uint64_t{0xFFF0000000000123}),
                                std::bit_cast<double>(uint64_t{0x7FF8765432100000})};
  std::mt19937_64 random(32);
  for (int i = 0; i < 20000; ++i) {
    // Random doubles with a cut bit pattern at the single's rounding point now and then.
    uint64_t bits = random();
    if (i % 3 == 0)
      bits = (bits & ~((uint64_t{1} << 29) - 1)) | (uint64_t{1} << 28);
    values.push_back(std::bit_cast<double>(bits));
  }
  int failures = 0;
  for (const double x : values) {
    float fast = 0, steps = 0;
    bool fastRaised = false, stepsRaised = false;
    try {
      fast = ToSingle(x);
    } catch (const Failure &) {
      fastRaised = true;
    }
    try {
      steps = ToSingle(static_cast<Extended>(x));
    } catch (const Failure &) {
      stepsRaised = true;
    }
    const float processor = static_cast<float>(x);
    if ((fastRaised != stepsRaised || SingleBits(fast) != SingleBits(steps) ||
         (!stepsRaised && SingleBits(processor) != SingleBits(steps))) &&
        ++failures <= 20)
      ADD_FAILURE() << std::bit_cast<uint64_t>(x) << ": " << SingleBits(fast) << " " << SingleBits(steps)
                    << " " << SingleBits(processor);
  }
  EXPECT_EQ(failures, 0);
}

// PositionInDouble against PositionInExtended, where it decides; returns whether it decided.
bool CheckPosition(float v, float lo, float hi, int32_t n, int &failures) {
  float fast = 0;
  if (!PositionInDouble(v, lo, hi, n, fast))
    return false;
  const float exact = PositionInExtended(v, lo, hi, n);
  if (SingleBits(fast) != SingleBits(exact) && ++failures <= 20)
    ADD_FAILURE() << "position of " << v << " in " << lo << ".." << hi << " over " << n << ": double " << fast
                  << ", extended " << exact;
  return true;
}

TEST(InterpolationShortcuts, PositionsInDoubleGiveTheExtendedBits) {
  struct Axis {
    float lo, hi;
    int32_t n;
  };
  const std::vector<Axis> axes = {
      {-89.75f, 89.75f, 719}, {-179.75f, 180.0f, 1440}, {-40, 40, 321},           {10, 11, 3},
      {120, 121, 5},          {0, 1e-30f, 3000},        {-1e30f, 1e30f, 2},       {1e-44f, 3e-44f, 3},
      {-0.0f, 1, 3000},       {0.1f, 0.3f, 2999},       {-3000, -2999.75f, 1000}, {5, 6, 1},
  };
  std::mt19937_64 random(1967);
  int failures = 0;
  long decided = 0, asked = 0;
  for (const Axis &a : axes) {
    const double span = static_cast<double>(a.hi) - a.lo;
    std::vector<float> values = {a.lo, a.hi, Step(a.hi, -1), Step(a.lo, 1)};
    // Nodes, and the singles around them.
    for (int32_t k = 0; k < a.n; k += 1 + a.n / 40)
      for (int s = -3; s <= 3; ++s)
        values.push_back(Step(static_cast<float>(a.lo + span * k / std::max(1, a.n - 1)), s));
    // Points whose position falls on or next to the point halfway between two position singles: from
    // a target position p + half its unit back to a coordinate, and that coordinate's neighbours.
    for (int i = 0; i < 400; ++i) {
      const float p = 1 + static_cast<float>(static_cast<double>(random() % 1000000) / 1000000 * (a.n - 1));
      const double target = static_cast<double>(p) + (static_cast<double>(Step(p, 1)) - p) / 2;
      const double coordinate = a.lo + (target - 1) / std::max(1, a.n - 1) * span;
      for (int s = -2; s <= 2; ++s)
        values.push_back(Step(static_cast<float>(coordinate), s));
    }
    for (int i = 0; i < 2000; ++i)
      values.push_back(static_cast<float>(a.lo + span * static_cast<double>(random() % 1000001) / 1000000));
    for (const float v : values) {
      if (!(v >= a.lo && v <= a.hi))
        continue;
      ++asked;
      decided += CheckPosition(v, a.lo, a.hi, a.n, failures) ? 1 : 0;
    }
  }
  EXPECT_EQ(failures, 0);
  // Nearly every position is decided in double; the rest are the ones next to a halfway point.
  EXPECT_GT(decided, asked * 9 / 10) << decided << " of " << asked;
  EXPECT_LT(decided, asked); // the targets next to halfway points reached the bound
  float unused;
  EXPECT_FALSE(PositionInDouble(5, 5, 5, 10, unused)); // lo = hi: the extended steps raise (0/0)
  EXPECT_FALSE(PositionInDouble(4, 5, 6, 10, unused)); // below lo: never asked, never decided
}

// BlendInDouble against BlendInExtended where it decides. A blend whose extended steps raise (a huge
// height overflowing the single range) must not be decided. Returns whether it decided.
bool CheckBlend(float fh, float fm, float sw, float se, float nw, float ne, int &failures) {
  float fast = 0;
  const bool decided = BlendInDouble(fh, fm, sw, se, nw, ne, fast);
  float exact = 0;
  bool raised = false;
  try {
    exact = BlendInExtended(fh, fm, sw, se, nw, ne);
  } catch (const Failure &) {
    raised = true;
  }
  if (decided && (raised || SingleBits(fast) != SingleBits(exact)) && ++failures <= 20)
    ADD_FAILURE() << "blend at " << fh << ", " << fm << " of " << sw << " " << se << " " << nw << " " << ne
                  << ": double " << fast << (raised ? ", extended raises" : ", extended ") << exact;
  return decided;
}

TEST(InterpolationShortcuts, BlendsInDoubleGiveTheExtendedBits) {
  std::mt19937_64 random(2026);
  const auto fraction = [&] {
    return static_cast<float>(static_cast<double>(random() % (1u << 23)) * 0x1p-23);
  };
  const std::vector<float> fractions = {0, 0.5f, 0x1p-23f, 1 - 0x1p-23f, 0.25f, 0.75f, 0.5f + 0x1p-23f};
  const std::vector<float> heights = {0,     -0.0f, 1,      -12.5f, 47.123f, 1e-45f, -1e-45f, 1e-40f,
                                      1e30f, 3e38f, -3e38f, kMax,   -kMax,   1e-8f,  2.5e-3f, 8848.86f};
  int failures = 0;
  long decided = 0, asked = 0, nearTies = 0;
  // Every pair of fractions over node sets from the table (the node heights rotated through it).
  for (const float fh : fractions)
    for (const float fm : fractions)
      for (std::size_t k = 0; k < heights.size(); ++k)
        for (std::size_t step = 1; step < 5; ++step) {
          const float sw = heights[k], se = heights[(k + step) % heights.size()],
                      nw = heights[(k + 2 * step) % heights.size()],
                      ne = heights[(k + 3 * step) % heights.size()];
          CheckBlend(fh, fm, sw, se, nw, ne, failures);
          CheckBlend(fh, fm, sw, sw, sw, sw, failures);
        }
  // Exact ties: halfway between two neighbouring singles, which the double sum holds exactly; left to the
  // extended steps (ties to even). Next to them, on both sides, decided.
  for (const float c : {1.0f, -12.5f, 47.123f, 1e-40f, 8848.86f}) {
    const float next = Step(c, 1);
    float unused;
    EXPECT_FALSE(BlendInDouble(0, 0.5f, c, next, c, next, unused)) << c;
    EXPECT_FALSE(BlendInDouble(0.5f, 0, c, c, next, next, unused)) << c;
    CheckBlend(0, 0.5f + 0x1p-23f, c, next, c, next, failures);
    CheckBlend(0, 0.5f - 0x1p-23f, c, next, c, next, failures);
  }
  // Random heights of a geoid, and random blends of two neighbouring singles (values all over the gap
  // between them, the halfway point among them).
  for (int i = 0; i < 40000; ++i) {
    const float fh = fraction(), fm = fraction();
    if (i % 2 == 0) {
      const auto height = [&] {
        return static_cast<float>(static_cast<double>(random() % 2000000) / 10000 - 100);
      };
      ++asked;
      decided += CheckBlend(fh, fm, height(), height(), height(), height(), failures) ? 1 : 0;
    } else {
      const float c = static_cast<float>(static_cast<double>(random() % 2000000) / 1000 - 1000);
      const float next = Step(c, 1);
      const auto pick = [&] { return (random() & 1) != 0 ? c : next; };
      CheckBlend(fh, fm, pick(), pick(), pick(), pick(), failures);
    }
  }
  // The edge of the bound: one node a unit above the others, weighed (1 - fh) fm = 1/2 - 2^-(k+1) for
  // fh = 2^-k. Between about 2^-26 and 2^-28 of a unit from the tie the double steps stop deciding.
  long decidedNear = 0;
  for (const float c : {1.0f, -12.5f, 47.123f, 3e-41f, 8848.86f, -kMax / 2})
    for (int k = 16; k <= 80; ++k)
      for (const float fm : {0.5f, Step(0.5f, 1), Step(0.5f, -1)}) {
        const float fh = std::ldexp(1.0f, -k);
        const bool near = CheckBlend(fh, fm, c, Step(c, 1), c, c, failures);
        decidedNear += near ? 1 : 0;
        nearTies += near ? 0 : 1;
      }
  EXPECT_GT(nearTies, 0);
  EXPECT_GT(decidedNear, 0);
  EXPECT_EQ(failures, 0);
  EXPECT_GT(decided, asked * 99 / 100) << decided << " of " << asked;
  // An infinite or NaN node is always the extended steps' to judge.
  float unused;
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(BlendInDouble(0.5f, 0.5f, 1, inf, 1, 1, unused));
  EXPECT_FALSE(BlendInDouble(0, 0, 1, inf, 1, 1, unused)); // 0 x inf: the extended steps raise
  EXPECT_FALSE(BlendInDouble(0.5f, 0.5f, 1, 1, std::numeric_limits<float>::quiet_NaN(), 1, unused));
}

// FieldTextInDouble against the extended steps (the quotient of the integer by the power of ten, then to
// double): random field texts of every length, and quotients within a hair of a point halfway between two
// doubles, found as integers n whose n x 2^k lies next to an odd multiple M of 10^15 (M / 2^k halfway),
// where the extended rounding may decide the double: there it must not decide.
TEST(InterpolationShortcuts, FieldTextsInDoubleGiveTheExtendedDouble) {
  using Wide = __int128;
  const auto steps = [](uint64_t n, int f) {
    return ToDouble(ScaleByPowerOfTen(static_cast<Extended>(n), -f));
  };
  int failures = 0;
  long decided = 0, asked = 0;
  const auto check = [&](uint64_t n, int f) {
    double fast = 12345;
    ++asked;
    if (!FieldTextInDouble(n, f, fast))
      return false;
    ++decided;
    if (std::bit_cast<uint64_t>(fast) != std::bit_cast<uint64_t>(steps(n, f)) && ++failures <= 20)
      ADD_FAILURE() << n << " / 10^" << f << ": double " << fast << ", extended steps " << steps(n, f);
    return true;
  };
  std::mt19937_64 random(1015);
  for (int i = 0; i < 200000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 15);
    uint64_t limit = 1;
    for (int k = 0; k < digits; ++k)
      limit *= 10;
    check(random() % limit, 1 + static_cast<int>(random() % 22));
  }
  EXPECT_GT(decided, asked * 99 / 100) << decided << " of " << asked;
  long near = 0, nearDecided = 0;
  const Wide tenTo15 = 1000000000000000;
  for (int i = 0; i < 400000; ++i) {
    const uint64_t n = 100000000000000 + random() % 900000000000000; // 15 digits: n / 10^15 in [0.1, 1)
    for (int k = 54; k <= 58; ++k) {
      const Wide scaled = static_cast<Wide>(n) << k;
      const Wide m = (scaled + tenTo15 / 2) / tenTo15;
      if (m < (Wide{1} << 53) || m >= (Wide{1} << 54) || m % 2 == 0)
        continue;
      const Wide gap = scaled - m * tenTo15;
      if (gap < tenTo15 / 4096 && gap > -tenTo15 / 4096) {
        ++near;
        nearDecided += check(n, 15) ? 1 : 0;
      }
    }
  }
  EXPECT_GT(near, 20);
  EXPECT_EQ(nearDecided, 0);
  double unused;
  EXPECT_FALSE(FieldTextInDouble(0, 3, unused));                 // zero: ParseNumberToDouble's own case
  EXPECT_FALSE(FieldTextInDouble(5, 1, unused));                 // 0.5, a power of two
  EXPECT_FALSE(FieldTextInDouble(uint64_t{1} << 53, 3, unused)); // beyond the integers of a double
  EXPECT_FALSE(FieldTextInDouble(123, 23, unused));              // 10^23 is no double
  EXPECT_EQ(failures, 0);
}

// ParseNumberToDouble against ToDouble of ParseNumber: texts of the fast way and next to it (16 digits,
// signs, points at either end, zeros, exponents, blanks, letters), value and error position.
TEST(InterpolationShortcuts, FieldTextsToDoubleAreParseNumberToDouble) {
  std::vector<std::u16string> texts = {u"0",
                                       u"-0",
                                       u"+0",
                                       u"0.000",
                                       u"-0.0",
                                       u"12.",
                                       u".5",
                                       u"-.25",
                                       u"1.5",
                                       u"10.0",
                                       u"67.56821",
                                       u"-179.99999",
                                       u"123456789012345",
                                       u"1234567890123456",
                                       u"0.123456789012345",
                                       u"-12345678901234.5",
                                       u"1e3",
                                       u"1.5x",
                                       u" 1.5",
                                       u"",
                                       u"-",
                                       u".",
                                       u"+-1",
                                       u"1..2",
                                       u"99999999999999.9",
                                       u"0.000000000000001"};
  std::mt19937_64 random(1016);
  for (int i = 0; i < 20000; ++i) {
    std::u16string text = random() % 3 == 0 ? u"-" : u"";
    const int digits = 1 + static_cast<int>(random() % 17);
    const int point = static_cast<int>(random() % (digits + 2));
    for (int k = 0; k < digits; ++k) {
      if (k == point)
        text += u'.';
      text += static_cast<char16_t>(u'0' + random() % 10);
    }
    texts.push_back(text);
  }
  int failures = 0;
  for (const std::u16string &text : texts) {
    const ParsedDouble fast = ParseNumberToDouble(text);
    const ParsedNumber steps = ParseNumber(text);
    const double want = ToDouble(steps.value);
    if ((std::bit_cast<uint64_t>(fast.value) != std::bit_cast<uint64_t>(want) ||
         fast.errorPos != steps.errorPos) &&
        ++failures <= 20)
      ADD_FAILURE() << "text of " << text.size() << " units: " << fast.value << " at " << fast.errorPos
                    << ", " << want << " at " << steps.errorPos;
  }
  EXPECT_EQ(failures, 0);
}

// The whole interpolation both ways over a grid: points anywhere in it, on its lines, on its edges and
// just inside them, through InterpolateGridBy.
TEST(InterpolationShortcuts, InterpolationWithShortcutsGivesTheExtendedBits) {
  auto store = std::make_unique<GridStore>();
  const int32_t nlat = 61, nlon = 121;
  std::mt19937_64 random(7);
  for (int32_t j = 1; j <= nlon; ++j)
    for (int32_t i = 1; i <= nlat; ++i)
      store->at(j, i) = static_cast<float>(60 * std::sin(i * 0.13) * std::cos(j * 0.21) - 12.5);
  store->at(5, 5) = 0;
  store->at(6, 5) = -0.0f;
  store->at(7, 5) = 1e-42f;
  const float lat1 = -15, lat2 = 15, lon1 = 100.25f, lon2 = 160.25f;
  int failures = 0;
  const auto check = [&](float lat, float lon) {
    const float fast =
        InterpolateGridBy(Steps::Shortcuts, *store, nlat, nlon, lat1, lat2, lon1, lon2, lat, lon);
    const float exact =
        InterpolateGridBy(Steps::Extended, *store, nlat, nlon, lat1, lat2, lon1, lon2, lat, lon);
    if (SingleBits(fast) != SingleBits(exact) && ++failures <= 20)
      ADD_FAILURE() << lat << " " << lon << ": shortcuts " << fast << ", extended " << exact;
  };
  for (int i = 0; i < 20000; ++i)
    check(static_cast<float>(static_cast<double>(random() % 3000001) / 100000 - 15),
          static_cast<float>(static_cast<double>(random() % 6000001) / 100000 + 100.25));
  for (int s = -1; s <= 1; ++s)
    for (float lat = lat1; lat <= lat2; lat += 0.5f)
      for (float lon = lon1; lon <= lon2; lon += 2.5f) {
        check(Step(lat, s), lon);
        check(lat, Step(lon, s));
      }
  check(lat1, lon1);
  check(lat2, lon2);
  check(Step(lat2, 1), lon2); // outside
  EXPECT_EQ(failures, 0);
}

// CubicInDouble against CubicInExtended where it decides; returns whether it decided.
bool CheckCubic(Extended x, Extended y, const float v[12], int &failures) {
  float fast = 0;
  if (!CubicInDouble(NarrowToDouble(x), NarrowToDouble(y), 0x1p-54, v, fast))
    return false;
  const float exact = CubicInExtended(x, y, v);
  if (SingleBits(fast) != SingleBits(exact) && ++failures <= 20)
    ADD_FAILURE() << "cubic at " << NarrowToDouble(x) << ", " << NarrowToDouble(y) << " from " << v[0]
                  << ": double " << fast << ", extended " << exact;
  return true;
}

// u / 2^64 for a 64-bit u: every fraction an extended position in a cell can hold.
Extended Fraction(uint64_t u) {
  return static_cast<Extended>(u) / static_cast<Extended>(0x1p64);
}

// The cell index of a method's position (floor through a double on the x87, without its rounding-mode
// switches) against the extended floor and truncation: on and next to whole numbers, where the double
// nearest rounds onto the whole number above, at the double's limit of 2^52 and beyond, and NaN.
TEST(InterpolationShortcuts, FloorIndexIsTheExtendedFloor) {
  const auto floorSteps = [](Extended p) { return CheckedTruncate(Floor(p)); };
  const Extended tiny = ExtendedFromParts(false, 0, 1); // the least subnormal
  std::vector<Extended> values = {0,
                                  -static_cast<Extended>(0.0),
                                  tiny,
                                  -tiny,
                                  static_cast<Extended>(0x1p52),
                                  static_cast<Extended>(0x1p52) - static_cast<Extended>(0.5),
                                  static_cast<Extended>(0x1p52) + 1,
                                  static_cast<Extended>(0x1p62),
                                  -static_cast<Extended>(0x1p62),
                                  -static_cast<Extended>(0x1p52) - 1};
  for (const int whole : {0, 1, 2, 3, 359, 720, 1439, 2047, 2048, 2999, 3000, -1, -2, -3, -2048})
    for (const double offset : {0.0, 0.5, 0x1p-30, 0x1p-52, 0x1p-53, 0x1p-54, 0x1p-60, 0x1p-63, 0x1p-70}) {
      values.push_back(static_cast<Extended>(whole) + static_cast<Extended>(offset));
      values.push_back(static_cast<Extended>(whole) - static_cast<Extended>(offset));
    }
  std::mt19937_64 random(52);
  for (int i = 0; i < 20000; ++i)
    values.push_back(static_cast<Extended>(static_cast<int64_t>(random() % 7000) - 1000) +
                     Fraction(random() >> (random() % 64)));
  int failures = 0;
  for (const Extended p : values)
    if (gridrule::FloorIndex(p) != floorSteps(p) && ++failures <= 20)
      ADD_FAILURE() << NarrowToDouble(p) << ": " << gridrule::FloorIndex(p) << ", extended " << floorSteps(p);
  EXPECT_EQ(failures, 0);
  // Below the double's integer bound a value next to a whole number rounds to it as a double.
  EXPECT_EQ(gridrule::FloorIndex(static_cast<Extended>(3) - static_cast<Extended>(0x1p-60)), 2);
  EXPECT_EQ(gridrule::FloorIndex(-static_cast<Extended>(0x1p-60)), -1);
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  EXPECT_THROW(gridrule::FloorIndex(nan), Failure);
  EXPECT_THROW(gridrule::FloorIndex(static_cast<Extended>(0x1p63)), Failure);
}

TEST(InterpolationShortcuts, CubicsInDoubleGiveTheExtendedBits) {
  std::mt19937_64 random(240);
  int failures = 0;
  long decided = 0, asked = 0, near = 0, nearDecided = 0;
  float v[12];
  // Geoid-like nodes at random places in the cell, and the cell's corners and edges.
  for (int i = 0; i < 20000; ++i) {
    for (float &node : v)
      node = static_cast<float>(static_cast<double>(random() % 2000000) / 10000 - 100);
    const uint64_t ux = i % 10 == 0 ? 0 : random(), uy = i % 10 == 1   ? 0
                                                         : i % 10 == 2 ? ~uint64_t{0}
                                                                       : random();
    ++asked;
    decided += CheckCubic(Fraction(ux), Fraction(uy), v, failures) ? 1 : 0;
  }
  // The edge of the bound: the east nodes a unit above the west ones, so that the value passes from c to
  // its successor somewhere along x; found to the last bit of x by halving, then x around it.
  for (const float c : {1.0f, -12.5f, 47.123f, 1e-3f, 8848.86f, 1e-38f, -2e38f}) {
    const float next = Step(c, 1);
    for (int n = 0; n < 12; ++n)
      v[n] = kCubicStencil[n][0] >= 1 ? next : c;
    for (const uint64_t uy : {uint64_t{0}, uint64_t{1} << 62, uint64_t{3} << 62, random()}) {
      const Extended y = Fraction(uy);
      uint64_t low = 0, high = ~uint64_t{0};
      const uint32_t lowBits = SingleBits(CubicInExtended(Fraction(low), y, v));
      if (lowBits == SingleBits(CubicInExtended(Fraction(high), y, v)))
        continue;
      while (high - low > 1) {
        const uint64_t middle = low + (high - low) / 2;
        (SingleBits(CubicInExtended(Fraction(middle), y, v)) == lowBits ? low : high) = middle;
      }
      for (int shift = 0; shift < 64; shift += 4)
        for (const int sign : {-1, 1}) {
          const uint64_t ux = sign < 0 ? low - (uint64_t{1} << shift) + 1 : high + (uint64_t{1} << shift) - 1;
          if ((sign < 0 && ux > low) || (sign > 0 && ux < high))
            continue; // past an end of the cell
          ++near;
          nearDecided += CheckCubic(Fraction(ux), y, v, failures) ? 1 : 0;
        }
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(decided, asked * 99 / 100) << decided << " of " << asked;
  EXPECT_GT(near, 100);
  EXPECT_GT(nearDecided, 0);
  EXPECT_LT(nearDecided, near); // x within the bound of the switch: left to the extended steps
}

// The methods both ways over a grid: points anywhere, on its lines and at its edges, where the cubic
// and biquadratic fall back to the bilinear rule.
TEST(InterpolationShortcuts, MethodsWithShortcutsGiveTheExtendedBits) {
  auto store = std::make_unique<GridStore>();
  const int32_t nlat = 41, nlon = 81;
  for (int32_t j = 1; j <= nlon; ++j)
    for (int32_t i = 1; i <= nlat; ++i)
      store->at(j, i) = static_cast<float>(60 * std::sin(i * 0.13) * std::cos(j * 0.21) - 12.5);
  store->at(10, 10) = -1e9f; // no data: the stencils around it fall back
  store->at(20, 20) = 0;
  const GridAreaRecord area{-10, 10, 20, 60};
  std::mt19937_64 random(5);
  int failures = 0;
  const auto check = [&](Method method, double lat, double lon) {
    const float fast = InterpolateMethodBy(Steps::Shortcuts, method, *store, nlat, nlon, area, lat, lon);
    const float exact = InterpolateMethodBy(Steps::Extended, method, *store, nlat, nlon, area, lat, lon);
    if (SingleBits(fast) != SingleBits(exact) && ++failures <= 20)
      ADD_FAILURE() << MethodName(method) << " " << lat << " " << lon << ": shortcuts " << fast
                    << ", extended " << exact;
  };
  for (const Method method : {Method::Cubic, Method::Biquadratic, Method::Bilinear}) {
    for (int i = 0; i < 10000; ++i)
      check(method, static_cast<double>(random() % 2000001) / 100000 - 10,
            static_cast<double>(random() % 4000001) / 100000 + 20);
    for (double lat = -10; lat <= 10; lat += 0.5)
      for (double lon = 20; lon <= 60; lon += 2.5) {
        check(method, lat, lon);
        check(method, std::nextafter(lat, 99.0), lon);
        check(method, lat, std::nextafter(lon, -99.0));
      }
  }
  EXPECT_EQ(failures, 0);
}

} // namespace
