// SPDX-License-Identifier: MIT
#include "textio/numbers.h"

#include "base/failure.h"
#include "textio/fixedfast.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Powers of ten as extended values.
//
// Each constant is the extended value nearest to its power of ten, ties to even. They are derived at
// compile time from exact integer arithmetic: 10^k = 5^k x 2^k, so 5^k is built as a big integer, rounded
// to a 64-bit significand and scaled by the exact power of two.

// An unsigned big integer just large enough for 5^4608 (10700 bits), for compile-time use only.
class PowerOfFive {
public:
  static constexpr int kLimbs = 340; // 32-bit limbs, least significant first

  constexpr PowerOfFive() : limbs_{}, size_(1) { limbs_[0] = 1; }

  // Multiplies by 5^count.
  constexpr void MultiplyByFivePower(int count) {
    while (count > 0) {
      const int step = count < 13 ? count : 13; // 5^13 < 2^32
      uint64_t factor = 1;
      for (int i = 0; i < step; ++i)
        factor *= 5;
      uint64_t carry = 0;
      for (int i = 0; i < size_; ++i) {
        const uint64_t product = limbs_[i] * factor + carry;
        limbs_[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
      }
      if (carry != 0)
        limbs_[size_++] = static_cast<uint32_t>(carry);
      count -= step;
    }
  }

  constexpr int BitLength() const {
    const uint32_t top = limbs_[size_ - 1];
    int bits = 0;
    while ((top >> bits) != 0)
      ++bits;
    return (size_ - 1) * 32 + bits;
  }

  constexpr bool Bit(int index) const { return ((limbs_[index / 32] >> (index % 32)) & 1u) != 0; }

  constexpr bool AnyBitBelow(int index) const {
    for (int i = 0; i < index; ++i)
      if (Bit(i))
        return true;
    return false;
  }

  // The 64 bits from bit `low` upwards.
  constexpr uint64_t BitsFrom(int low) const {
    uint64_t result = 0;
    for (int i = 63; i >= 0; --i) {
      const int index = low + i;
      result = (result << 1) | ((index < size_ * 32 && Bit(index)) ? 1u : 0u);
    }
    return result;
  }

private:
  std::array<uint32_t, kLimbs> limbs_;
  int size_;
};

// 2^exponent for exponent >= 0, exactly, by repeated squaring.
constexpr Extended TwoToThe(int exponent) {
  Extended result = 1, base = 2;
  while (exponent > 0) {
    if ((exponent & 1) != 0)
      result *= base;
    exponent >>= 1;
    if (exponent > 0) // squaring past the last bit would leave the range
      base *= base;
  }
  return result;
}

// The extended value nearest to 5^k x 2^k, given fivePower = 5^k.
constexpr Extended NearestPowerOfTen(const PowerOfFive &fivePower, int k) {
  const int length = fivePower.BitLength();
  int shift = length > 64 ? length - 64 : 0;
  uint64_t significand = fivePower.BitsFrom(shift);
  if (shift > 0 && fivePower.Bit(shift - 1) &&
      (fivePower.AnyBitBelow(shift - 1) || (significand & 1u) != 0)) {
    ++significand;
    if (significand == 0) { // carried out of 64 bits
      significand = uint64_t{1} << 63;
      ++shift;
    }
  }
  return static_cast<Extended>(significand) * TwoToThe(shift + k);
}

struct PowerTables {
  std::array<Extended, kSmallPowerCount> units; // 10^0 .. 10^31
  Extended thirtyTwos[16];                      // 10^(32 j), j = 1..15 (entry 0 unused)
  Extended fiveTwelves[10];                     // 10^(512 j), j = 1..9 (entry 0 unused)
};

constexpr PowerTables BuildPowerTables() {
  PowerTables tables{};
  PowerOfFive power; // 5^k for the current k
  int k = 0;
  auto advanceTo = [&](int target) {
    power.MultiplyByFivePower(target - k);
    k = target;
  };
  for (int i = 0; i < 32; ++i) {
    advanceTo(i);
    tables.units[i] = NearestPowerOfTen(power, k);
  }
  tables.thirtyTwos[0] = 1;
  for (int j = 1; j < 16; ++j) {
    advanceTo(32 * j);
    tables.thirtyTwos[j] = NearestPowerOfTen(power, k);
  }
  tables.fiveTwelves[0] = 1;
  for (int j = 1; j < 10; ++j) {
    advanceTo(512 * j);
    tables.fiveTwelves[j] = NearestPowerOfTen(power, k);
  }
  return tables;
}

constexpr PowerTables kPowers = BuildPowerTables();

constexpr Extended kLargestExtended = std::numeric_limits<Extended>::max();

// ---------------------------------------------------------------------------------------------------------
// Parsing.

// While the accumulated integer stays below 2^64 the extended steps v x 10 + digit are exact, so the digits
// are gathered in a 64-bit integer first and only continue in extended arithmetic beyond that.
class DigitAccumulator {
public:
  void Add(unsigned digit) {
    if (!extended_) {
      if (integer_ <= kLastExactInteger) {
        integer_ = integer_ * 10 + digit;
        return;
      }
      value_ = static_cast<Extended>(integer_);
      extended_ = true;
    }
    const Extended product = value_ * 10;
    value_ = product + static_cast<Extended>(digit);
    if (value_ > kLargestExtended)
      RaiseOverflow();
  }

  Extended Value() const { return extended_ ? value_ : static_cast<Extended>(integer_); }

private:
  // Largest integer u with u x 10 + 9 < 2^64.
  static constexpr uint64_t kLastExactInteger = (std::numeric_limits<uint64_t>::max() - 9) / 10;

  uint64_t integer_ = 0;
  Extended value_ = 0;
  bool extended_ = false;
};

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

int32_t Position(std::size_t index) {
  return index < static_cast<std::size_t>(std::numeric_limits<int32_t>::max())
             ? static_cast<int32_t>(index + 1)
             : std::numeric_limits<int32_t>::max();
}

// Beyond these bounds the power of ten is certain to give infinity or zero.
constexpr int32_t kScaleLimit = 5120;
// Exponent digits stop counting here; any count of fraction digits a text can hold is far smaller.
constexpr int64_t kExponentCap = int64_t{1} << 50;

// ---------------------------------------------------------------------------------------------------------
// Formatting.

constexpr int32_t kMaxWidth = 255;
constexpr int32_t kMaxDecimals = 216;
constexpr int kFixedLimitExponent = 35; // larger decimal exponents take the scientific form
constexpr uint64_t kTenTo18 = 1000000000000000000ull;

// The unbiased base-2 exponent from the exponent field; a subnormal (field 0) counts as -16383.
int BinaryExponent(Extended m) {
  return static_cast<int>(ExtendedPartsOf(m).field) - static_cast<int>(kExtendedBias);
}

// Reduces a nonzero magnitude to 1 <= m < 16 with a close to m x 10^E.
void ReduceToDecimalExponent(Extended &m, int &E) {
  for (;;) {
    const int e = BinaryExponent(m);
    const int k = (e * 1233) >> 12; // floor(e x 1233 / 4096), also for negative e
    if (k == 0)
      return;
    E += k;
    m = ScaleByPowerOfTen(m, -k);
  }
}

// Rounds 0 <= x < 2^63 to the nearest integer, ties to even. Above 2^63 an extended value has no fraction
// bits, so adding 2^63 rounds once in the default rounding mode, and taking it off again is exact. This is
// what nearbyint does, without the library call that saves and restores the floating-point environment.
uint64_t RoundToInteger(Extended x) {
  constexpr Extended kTwoTo63 = 0x1p63;
  const Extended shifted = x + kTwoTo63;
  return static_cast<uint64_t>(shifted - kTwoTo63);
}

// The digit string of m: G[0] the lead digit, G[1..18] the digits of t = m x 10^17 (rounded to extended,
// then to an integer, ties to even in both), G[19..limit-1] zeros.
void BuildDigits(Extended m, unsigned char *G, int limit) {
  const Extended scaled = m * Extended(100000000000000000);
  uint64_t t = RoundToInteger(scaled);
  G[0] = 0;
  if (t >= kTenTo18) {
    G[0] = 1;
    t -= kTenTo18;
  }
  // Two halves of nine digits each, taken apart in 32-bit arithmetic.
  uint32_t high = static_cast<uint32_t>(t / 1000000000u), low = static_cast<uint32_t>(t % 1000000000u);
  for (int i = 18; i >= 10; --i) {
    G[i] = static_cast<unsigned char>(low % 10);
    low /= 10;
    G[i - 9] = static_cast<unsigned char>(high % 10);
    high /= 10;
  }
  for (int i = 19; i < limit; ++i)
    G[i] = 0;
}

// Rounds the decimal digits G[first..last] at the digit after them, half up: when G[last + 1] is 5 or
// more, one is added to G[last] and carried towards G[first]. A carry out of G[first] (every kept digit
// was 9) leaves 1 followed by zeros and returns true, so the caller raises its decimal exponent.
bool RoundHalfUp(unsigned char *G, int first, int last) {
  if (G[last + 1] < 5)
    return false;
  for (int i = last;; --i) {
    if (++G[i] <= 9)
      return false;
    G[i] = 0;
    if (i == first) {
      G[first] = 1;
      return true;
    }
  }
}

// Copies the text to out right-aligned in width characters, never cut; returns the length written.
std::size_t RightAligned(char *out, const char *text, int32_t length, int32_t width) {
  const int32_t padding = width > length ? width - length : 0;
  std::memset(out, ' ', static_cast<std::size_t>(padding));
  std::memcpy(out + padding, text, static_cast<std::size_t>(length));
  return static_cast<std::size_t>(padding + length);
}

std::size_t Scientific(char *out, bool negative, Extended m, int E, int32_t width) {
  int32_t s = width - 8;
  if (s < 2)
    s = 2;
  if (s > 18)
    s = 18;
  unsigned char G[20];
  BuildDigits(m, G, 20);
  int first = 1;
  if (G[0] == 1) {
    first = 0;
    ++E;
  }
  if (RoundHalfUp(G, first, first + s - 1))
    ++E;
  char text[32];
  int32_t length = 0;
  text[length++] = negative ? '-' : ' ';
  text[length++] = static_cast<char>('0' + G[first]);
  text[length++] = '.';
  for (int i = 1; i < s; ++i)
    text[length++] = static_cast<char>('0' + G[first + i]);
  text[length++] = 'E';
  text[length++] = E < 0 ? '-' : '+';
  int magnitude = E < 0 ? -E : E;
  for (int i = 3; i >= 0; --i) {
    text[length + i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  length += 4;
  return RightAligned(out, text, length, width);
}

} // namespace

constinit const std::array<Extended, kSmallPowerCount> kSmallPowersOfTen = kPowers.units;

namespace {

// The powers of ten 10^0 to 10^19 as divisors, for the fraction digits of a usual field text.
constexpr std::array<ExtendedDivisor, 20> FractionDivisors() {
  std::array<ExtendedDivisor, 20> divisors{};
  for (std::size_t k = 0; k < divisors.size(); ++k)
    divisors[k] = DivisorOf(kPowers.units[k]);
  return divisors;
}
constexpr std::array<ExtendedDivisor, 20> kFractionDivisors = FractionDivisors();

} // namespace

Extended ScaleByPowerOfTen(Extended v, int32_t n) {
  if (n == 0)
    return v;
  if (n >= kScaleLimit)
    return std::numeric_limits<Extended>::infinity();
  if (n <= -kScaleLimit)
    return 0;
  const int32_t a = n < 0 ? -n : n;
  const int32_t middle = (a >> 5) & 15;
  const int32_t high = a >> 9;
  Extended result = v;
  if (n > 0) {
    result *= kSmallPowersOfTen[a & 31];
    if (middle != 0)
      result *= kPowers.thirtyTwos[middle];
    if (high != 0)
      result *= kPowers.fiveTwelves[high];
    // The factors are at least 1, so an overflow at any step leaves the final result infinite.
    if (IsInf(result) && !IsInf(v))
      RaiseOverflow();
  } else {
    result /= kSmallPowersOfTen[a & 31];
    if (middle != 0)
      result /= kPowers.thirtyTwos[middle];
    if (high != 0)
      result /= kPowers.fiveTwelves[high];
  }
  return result;
}

// Extended rounding on the way to double: RN64 then RN53 of x = integer / 10^fraction differs from RN53(x)
// only where RN64(x) falls on a point halfway between two doubles that x itself is not on, that is for x
// within half an extended unit (2^-11 of a double unit) of such a point. q = RN53(x) is the division in
// double, x - q = r / 10^fraction with r = integer - q x 10^fraction, whose product is split exactly in
// two doubles (Dekker's product, without a fused multiply-add); integer - the product's upper half is
// exact (the two within a factor of two of each other), and the lower half's subtraction rounds once, at
// most 2^-53 of |r|. |x - q| is at most half a double unit u of q; the point halfway is at u / 2 when q is
// no power of two (below a power of two the units are halved: left to the extended steps). So |r| below
// 10^fraction x u / 2 x (1 - 2^-10) puts x at least 2^-10 of u from every point halfway, beyond the
// reach of the extended rounding, and RN53(RN64(x)) = q.
bool FieldTextInDouble(uint64_t integer, int fraction, double &result) {
  constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (integer == 0 || integer >= (uint64_t{1} << 53) || fraction < 1 || fraction > 22)
    return false;
  const double n = static_cast<double>(integer), d = kPowers[fraction];
  const double q = n / d;
  const uint64_t bits = std::bit_cast<uint64_t>(q);
  if ((bits & ((uint64_t{1} << 52) - 1)) == 0)
    return false; // a power of two
  // Dekker's split of q and d into halves of 26 bits, their products exact.
  const auto split = [](double v, double &high, double &low) {
    const double c = 134217729.0 * v; // 2^27 + 1
    high = c - (c - v);
    low = v - high;
  };
  double qh, ql, dh, dl;
  split(q, qh, ql);
  split(d, dh, dl);
  const double p = q * d;
  const double e = ((qh * dh - p) + qh * dl + ql * dh) + ql * dl; // q x d = p + e exactly
  const double r = (n - p) - e;
  const double unit = std::bit_cast<double>(bits & (uint64_t{0x7FF} << 52)) * 0x1p-52;
  if (!(std::fabs(r) < d * unit * 0.5 * (1 - 0x1p-10)))
    return false;
  result = q;
  return true;
}

namespace {

// The digits of a field's usual text from k on, with at most one point among or after them: their
// integer (exact while it stays below 2^64), their count, the digits after the point (-1: no point) and
// where the scan stopped.
struct UsualDigits {
  uint64_t integer = 0;
  int digitCount = 0, fraction = -1;
  std::size_t end = 0;
};

UsualDigits ScanUsualDigits(const char16_t *chars, std::size_t length, std::size_t k) {
  UsualDigits d;
  for (; k < length; ++k) {
    const char16_t c = chars[k];
    if (c >= u'0' && c <= u'9') {
      d.integer = d.integer * 10 + static_cast<unsigned>(c - u'0');
      ++d.digitCount;
      d.fraction += d.fraction >= 0 ? 1 : 0;
    } else if (c == u'.' && d.fraction < 0) {
      d.fraction = 0;
    } else {
      break;
    }
  }
  d.end = k;
  return d;
}

} // namespace

ParsedDouble ParseNumberToDouble(std::u16string_view text) {
  if constexpr (kDoubleShortcuts) {
    const char16_t *chars = text.data();
    const std::size_t length = text.size();
    if (length > 0 && length <= 17) {
      std::size_t k = chars[0] == u'-' || chars[0] == u'+' ? 1 : 0;
      const UsualDigits d = ScanUsualDigits(chars, length, k);
      const uint64_t integer = d.integer;
      const int digitCount = d.digitCount, fraction = d.fraction;
      k = d.end;
      // Below 10^15 an integer is a double: no fraction digits, or none but zeros, give it exactly.
      double value = static_cast<double>(integer);
      if (k == length && digitCount >= 1 && digitCount <= 15 &&
          (fraction <= 0 || integer == 0 || FieldTextInDouble(integer, fraction, value)))
        return {chars[0] == u'-' ? -value : value, 0};
    }
  }
  const ParsedNumber parsed = ParseNumber(text);
  return {ToDouble(parsed.value), parsed.errorPos};
}

ParsedNumber ParseNumber(std::u16string_view text) {
  const char16_t *chars = text.data();
  const std::size_t length = text.size();

  // The usual text of a field: an optional sign, 1 to 19 digits with an optional point among or after
  // them, nothing else (no blanks, no exponent). Its value in one pass: the digits in an integer, exact as
  // the accumulator below is while it stays below 2^64, then one division by 10^fraction digits, the step
  // ScaleByPowerOfTen takes for fewer than 32 of them. Any other text takes the general steps.
  if (length > 0 && length <= 21) {
    std::size_t k = chars[0] == u'-' || chars[0] == u'+' ? 1 : 0;
    const UsualDigits d = ScanUsualDigits(chars, length, k);
    const uint64_t integer = d.integer;
    const int digitCount = d.digitCount, fraction = d.fraction;
    k = d.end;
    if (k == length && digitCount >= 1 && digitCount <= 19) {
      Extended value = static_cast<Extended>(integer);
      if (fraction > 0)
        value = QuotientBy(value, kFractionDivisors[fraction]);
      return {chars[0] == u'-' ? -value : value, 0};
    }
  }

  // A character 0 ends the text as well as its real end.
  auto at = [&](std::size_t index) -> char16_t { return index < length ? chars[index] : u'\0'; };

  std::size_t i = 0;
  while (at(i) == u' ')
    ++i;
  bool negative = false;
  if (at(i) == u'+' || at(i) == u'-') {
    negative = at(i) == u'-';
    ++i;
  }
  if (at(i) == u'\0')
    return {0, Position(i)};

  DigitAccumulator digits;
  int64_t fractionDigits = 0;
  while (IsDigit(at(i)))
    digits.Add(static_cast<unsigned>(at(i++) - u'0'));
  if (at(i) == u'.') {
    ++i;
    while (IsDigit(at(i))) {
      digits.Add(static_cast<unsigned>(at(i++) - u'0'));
      ++fractionDigits;
    }
  }

  int64_t exponent = 0;
  if (at(i) == u'E' || at(i) == u'e') {
    ++i;
    bool exponentNegative = false;
    if (at(i) == u'+' || at(i) == u'-') {
      exponentNegative = at(i) == u'-';
      ++i;
    }
    if (!IsDigit(at(i)))
      return {digits.Value(), Position(i)};
    while (IsDigit(at(i))) {
      if (exponent < kExponentCap)
        exponent = exponent * 10 + (at(i) - u'0');
      ++i;
    }
    if (exponentNegative)
      exponent = -exponent;
  }
  if (at(i) != u'\0')
    return {digits.Value(), Position(i)};

  int64_t n = exponent - fractionDigits;
  if (n > kScaleLimit)
    n = kScaleLimit;
  if (n < -kScaleLimit)
    n = -kScaleLimit;
  const Extended value = ScaleByPowerOfTen(digits.Value(), static_cast<int32_t>(n));
  return {negative ? -value : value, 0};
}

namespace {

// FormatFixed's own steps, for every value and format.
std::size_t FormatFixedExactTo(char *out, Extended x, int32_t width, int32_t decimals) {
  if (width > kMaxWidth)
    width = kMaxWidth;
  if (decimals > kMaxDecimals)
    decimals = kMaxDecimals;
  if (IsNan(x))
    return RightAligned(out, "Nan", 3, width);
  if (IsInf(x))
    return RightAligned(out, x > 0 ? "+Inf" : "-Inf", 4, width);

  const bool negative = SignBit(x);
  const Extended a = Abs(x);
  Extended m = a;
  int E = 0;
  if (decimals < 0) {
    if (a != 0)
      ReduceToDecimalExponent(m, E);
    return Scientific(out, negative, m, E, width);
  }
  if (a >= 10)
    ReduceToDecimalExponent(m, E);
  if (E > kFixedLimitExponent)
    return Scientific(out, negative, m, E, width);

  // G holds the lead digit, 18 digits and zeros up to the digit after the last decimal.
  const int c = E + 1 + decimals;
  unsigned char G[kFixedLimitExponent + kMaxDecimals + 4];
  BuildDigits(m, G, c + 2 > 19 ? c + 2 : 19);
  if (c < 18)
    RoundHalfUp(G, 0, c); // G[0] is at most 1, so the carry never runs out of it

  char text[kMaxWidth + 8];
  int32_t length = 0;
  if (negative)
    text[length++] = '-';
  for (int i = G[0] == 1 ? 0 : 1; i <= E + 1; ++i)
    text[length++] = static_cast<char>('0' + G[i]);
  if (decimals > 0) {
    text[length++] = '.';
    for (int i = E + 2; i <= c; ++i)
      text[length++] = static_cast<char>('0' + G[i]);
  }
  return RightAligned(out, text, length, width);
}

} // namespace

std::size_t FormatFixedTo(char *out, Extended x, int32_t width, int32_t decimals) {
  // The two formats of the results line first try the fast path, which gives the same text or gives up.
  if (const std::size_t length = FormatFixedFast(out, x, width, decimals))
    return length;
  return FormatFixedExactTo(out, x, width, decimals);
}

std::u16string FormatFixed(Extended x, int32_t width, int32_t decimals) {
  char text[kFormattedCapacity];
  const std::size_t length = FormatFixedExactTo(text, x, width, decimals);
  return std::u16string(text, text + length);
}
