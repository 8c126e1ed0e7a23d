// ParseNumber, ScaleByPowerOfTen and FormatFixed against a slow exact model of the same rules.
//
// The model never uses extended arithmetic to compute: every product, quotient and sum is formed exactly
// with big integers and rounded to the extended format in software (64-bit significand, ties to even,
// subnormals, overflow), and the decimal digits are cut with integer arithmetic. The powers of ten are the
// exact big integers 10^k rounded the same way. Seeded random inputs then cover long digit runs, extreme
// exponents, the whole extended range and ties at every decimal.
#include "textio/numbers.h"

#include "base/failure.h"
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

using u128 = unsigned __int128;

// ---------------------------------------------------------------------------------------------------------
// A small unsigned big integer: 32-bit limbs, least significant first, no zero limbs at the top.
class Big {
public:
  Big() = default;
  explicit Big(u128 value) {
    while (value != 0) {
      limbs_.push_back(static_cast<uint32_t>(value));
      value >>= 32;
    }
  }

  bool IsZero() const { return limbs_.empty(); }

  int BitLength() const {
    if (limbs_.empty())
      return 0;
    return static_cast<int>(limbs_.size() - 1) * 32 + (32 - __builtin_clz(limbs_.back()));
  }

  bool Bit(int index) const {
    if (index < 0 || index / 32 >= static_cast<int>(limbs_.size()))
      return false;
    return ((limbs_[index / 32] >> (index % 32)) & 1u) != 0;
  }

  bool AnyBitBelow(int index) const {
    for (int i = 0; i < index / 32 && i < static_cast<int>(limbs_.size()); ++i)
      if (limbs_[i] != 0)
        return true;
    for (int i = index / 32 * 32; i < index; ++i)
      if (Bit(i))
        return true;
    return false;
  }

  // The 64 bits from bit `low` (>= 0) upwards.
  uint64_t BitsFrom(int low) const {
    uint64_t result = 0;
    for (int i = 63; i >= 0; --i)
      result = (result << 1) | (Bit(low + i) ? 1u : 0u);
    return result;
  }

  Big &MultiplySmall(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t &limb : limbs_) {
      const uint64_t product = uint64_t{limb} * factor + carry;
      limb = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0)
      limbs_.push_back(static_cast<uint32_t>(carry));
    Trim();
    return *this;
  }

  Big &Add(const Big &other) {
    if (other.limbs_.size() > limbs_.size())
      limbs_.resize(other.limbs_.size(), 0);
    uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const uint64_t sum = uint64_t{limbs_[i]} + (i < other.limbs_.size() ? other.limbs_[i] : 0) + carry;
      limbs_[i] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
    if (carry != 0)
      limbs_.push_back(static_cast<uint32_t>(carry));
    return *this;
  }

  Big ShiftedLeft(int count) const {
    Big result;
    if (IsZero())
      return result;
    result.limbs_.assign(static_cast<std::size_t>(count / 32), 0);
    const int bits = count % 32;
    uint32_t carry = 0;
    for (uint32_t limb : limbs_) {
      result.limbs_.push_back(bits == 0 ? limb : (limb << bits) | carry);
      carry = bits == 0 ? 0 : limb >> (32 - bits);
    }
    if (carry != 0)
      result.limbs_.push_back(carry);
    return result;
  }

  Big ShiftedRight(int count) const {
    Big result;
    const int length = BitLength();
    if (count >= length)
      return result;
    result.limbs_.assign(static_cast<std::size_t>((length - count + 31) / 32), 0);
    for (int i = count; i < length; ++i)
      if (Bit(i))
        result.limbs_[static_cast<std::size_t>((i - count) / 32)] |= 1u << ((i - count) % 32);
    result.Trim();
    return result;
  }

  // Divides in place and returns the remainder.
  uint32_t DivideSmall(uint32_t divisor) {
    uint64_t remainder = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      const uint64_t current = (remainder << 32) | limbs_[i];
      limbs_[i] = static_cast<uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    Trim();
    return static_cast<uint32_t>(remainder);
  }

  std::string Decimal() const {
    if (IsZero())
      return "0";
    Big copy = *this;
    std::string digits;
    while (!copy.IsZero())
      digits.push_back(static_cast<char>('0' + copy.DivideSmall(10)));
    std::reverse(digits.begin(), digits.end());
    return digits;
  }

  bool IsOdd() const { return Bit(0); }

private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0)
      limbs_.pop_back();
  }

  std::vector<uint32_t> limbs_;
};

Big TenToThe(int k) {
  Big result(1);
  for (int i = 0; i < k; ++i)
    result.MultiplySmall(10);
  return result;
}

// ---------------------------------------------------------------------------------------------------------
// The extended format in software.

struct Fields {
  uint64_t significand; // with the explicit integer bit
  int field;            // biased exponent
  bool negative;
};

Fields Decompose(long double x) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, &x, 10);
  Fields f{};
  std::memcpy(&f.significand, bytes, 8);
  f.field = ((bytes[9] & 0x7f) << 8) | bytes[8];
  f.negative = (bytes[9] & 0x80) != 0;
  return f;
}

long double Compose(uint64_t significand, int field, bool negative) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, &significand, 8);
  bytes[8] = static_cast<unsigned char>(field & 0xff);
  bytes[9] = static_cast<unsigned char>(((field >> 8) & 0x7f) | (negative ? 0x80 : 0));
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

// The power of two of the significand's lowest bit for a finite x.
int LowBitExponent(const Fields &f) {
  return (f.field == 0 ? 1 : f.field) - 16383 - 63;
}

struct Rounded {
  long double value; // magnitude
  bool overflow;
};

// (n + a fraction below one when sticky) x 2^exp2, rounded to extended, ties to even.
Rounded RoundToExtended(const Big &n, int exp2, bool sticky) {
  if (n.IsZero())
    return {0.0L, false};
  const int top = n.BitLength() - 1 + exp2;
  int low = std::max(top - 63, -16445); // the weight of the last kept bit; subnormals keep fewer bits
  const int cut = low - exp2;           // bits of n below the kept ones
  uint64_t significand;
  if (cut <= 0) {
    EXPECT_FALSE(sticky) << "the model lost bits";
    significand = n.BitsFrom(0) << -cut;
  } else {
    significand = n.BitsFrom(cut);
    const bool half = n.Bit(cut - 1);
    const bool rest = sticky || n.AnyBitBelow(cut - 1);
    if (half && (rest || (significand & 1u) != 0)) {
      ++significand;
      if (significand == 0) {
        significand = uint64_t{1} << 63;
        ++low;
      }
    }
  }
  if (significand == 0)
    return {0.0L, false};
  const int topOfResult = low + 63 - __builtin_clzll(significand);
  if (topOfResult > 16383)
    return {0.0L, true};
  return {std::ldexp(static_cast<long double>(significand), low), false};
}

// Exact product of two finite magnitudes, rounded once.
Rounded Multiply(long double x, long double y) {
  const Fields a = Decompose(x), b = Decompose(y);
  return RoundToExtended(Big(u128{a.significand} * b.significand), LowBitExponent(a) + LowBitExponent(b),
                         false);
}

// Exact quotient of two finite magnitudes (y normal), rounded once.
Rounded Divide(long double x, long double y) {
  const Fields a = Decompose(x), b = Decompose(y);
  const u128 high = (u128{a.significand} << 64) / b.significand;
  const u128 remainder = (u128{a.significand} << 64) % b.significand;
  const u128 low = (remainder << 64) / b.significand;
  const bool sticky = (remainder << 64) % b.significand != 0;
  Big quotient = Big(high).ShiftedLeft(64);
  quotient.Add(Big(low));
  return RoundToExtended(quotient, LowBitExponent(a) - LowBitExponent(b) - 128, sticky);
}

// An extended value that is an integer, as a big integer.
Big IntegerOf(long double x) {
  const Fields f = Decompose(x);
  const int e = LowBitExponent(f);
  return e >= 0 ? Big(f.significand).ShiftedLeft(e) : Big(f.significand).ShiftedRight(-e);
}

// An extended value rounded to an integer, ties to even.
Big RoundedToInteger(long double x) {
  const Fields f = Decompose(x);
  const int e = LowBitExponent(f);
  const Big significand(f.significand);
  if (e >= 0)
    return significand.ShiftedLeft(e);
  Big whole = significand.ShiftedRight(-e);
  if (significand.Bit(-e - 1) && (significand.AnyBitBelow(-e - 1) || whole.IsOdd()))
    whole.Add(Big(1));
  return whole;
}

// The extended values nearest to the powers of ten that scaling uses.
long double NearestPowerOfTen(int k) {
  static std::vector<std::optional<long double>> cache(4609);
  if (!cache[static_cast<std::size_t>(k)]) {
    const Rounded r = RoundToExtended(TenToThe(k), 0, false);
    EXPECT_FALSE(r.overflow);
    cache[static_cast<std::size_t>(k)] = r.value;
  }
  return *cache[static_cast<std::size_t>(k)];
}

// ---------------------------------------------------------------------------------------------------------
// The model of the three operations. An empty result stands for "Floating point overflow".

std::optional<long double> ModelScale(long double v, int64_t n) {
  if (n == 0)
    return v;
  if (n >= 5120)
    return std::numeric_limits<long double>::infinity();
  if (n <= -5120)
    return 0.0L;
  if (!std::isfinite(v))
    return v;
  const bool negative = std::signbit(v);
  long double magnitude = std::fabs(v);
  const int64_t a = n < 0 ? -n : n;
  std::vector<int> powers = {static_cast<int>(a % 32)};
  if ((a / 32) % 16 != 0)
    powers.push_back(static_cast<int>(32 * ((a / 32) % 16)));
  if (a >= 512)
    powers.push_back(static_cast<int>(512 * (a / 512)));
  for (int k : powers) {
    const Rounded r =
        n > 0 ? Multiply(magnitude, NearestPowerOfTen(k)) : Divide(magnitude, NearestPowerOfTen(k));
    if (r.overflow)
      return std::nullopt;
    magnitude = r.value;
  }
  return negative ? -magnitude : magnitude;
}

// v = v x 10 + digit over all digits, each step rounded; empty on overflow.
std::optional<long double> ModelDigits(const std::string &digits) {
  Big v;
  for (char c : digits) {
    v.MultiplySmall(10);
    Rounded r = RoundToExtended(v, 0, false);
    if (r.overflow)
      return std::nullopt;
    v = IntegerOf(r.value);
    v.Add(Big(static_cast<u128>(c - '0')));
    r = RoundToExtended(v, 0, false);
    if (r.overflow)
      return std::nullopt;
    v = IntegerOf(r.value);
  }
  return RoundToExtended(v, 0, false).value;
}

int ModelBinaryExponent(long double m) {
  return Decompose(m).field - 16383;
}

// m and E with 1 <= m < 16 and a close to m x 10^E.
void ModelReduce(long double &m, int &E) {
  for (;;) {
    const int e = ModelBinaryExponent(m);
    const int k = static_cast<int>(std::floor(e * 1233 / 4096.0));
    if (k == 0)
      return;
    E += k;
    m = *ModelScale(m, -k);
  }
}

// t = m x 10^17, rounded to extended, then to an integer.
Big ModelDigitString(long double m) {
  const Rounded product = Multiply(m, 1e17L);
  return RoundedToInteger(product.value);
}

std::string Padded(const std::string &text, int width) {
  return static_cast<int>(text.size()) < width
             ? std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text
             : text;
}

// n rounded half up after dropping its last `drop` decimal digits.
Big DropDigitsHalfUp(Big n, int drop) {
  if (drop <= 0)
    return n;
  Big half(5);
  for (int i = 1; i < drop; ++i)
    half.MultiplySmall(10);
  n.Add(half);
  for (int i = 0; i < drop; ++i)
    n.DivideSmall(10);
  return n;
}

std::string ModelScientific(bool negative, long double m, int E, int width) {
  const int s = std::clamp(width - 8, 2, 18);
  Big t = ModelDigitString(m);
  std::string digits = t.Decimal();
  if (digits.size() >= 19) {
    ++E; // a lead digit 1: the significant digits start there
  } else {
    digits = std::string(18 - digits.size(), '0') + digits;
  }
  Big kept = DropDigitsHalfUp(t, static_cast<int>(digits.size()) - s);
  std::string keptDigits = kept.Decimal();
  if (kept.IsZero())
    keptDigits = std::string(static_cast<std::size_t>(s), '0');
  if (static_cast<int>(keptDigits.size()) > s) {
    keptDigits.pop_back();
    ++E;
  }
  keptDigits = std::string(static_cast<std::size_t>(s) - keptDigits.size(), '0') + keptDigits;
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%04d", E < 0 ? '-' : '+', E < 0 ? -E : E);
  return Padded(std::string(negative ? "-" : " ") + keptDigits[0] + "." + keptDigits.substr(1) + exponent,
                width);
}

std::string ModelFormat(long double x, int width, int decimals) {
  width = std::min(width, 255);
  decimals = std::min(decimals, 216);
  if (std::isnan(x))
    return Padded("Nan", width);
  if (std::isinf(x))
    return Padded(x > 0 ? "+Inf" : "-Inf", width);
  const bool negative = std::signbit(x);
  long double m = std::fabs(x);
  int E = 0;
  if (decimals < 0) {
    if (m != 0)
      ModelReduce(m, E);
    return ModelScientific(negative, m, E, width);
  }
  if (m >= 10)
    ModelReduce(m, E);
  if (E > 35)
    return ModelScientific(negative, m, E, width);
  // The digits stand for t x 10^(E - 17); keep `decimals` decimals, rounding the cut-off part half up.
  const Big t = ModelDigitString(m);
  const int shift = E - 17 + decimals;
  Big scaled = t;
  for (int i = 0; i < shift; ++i)
    scaled.MultiplySmall(10);
  scaled = DropDigitsHalfUp(scaled, -shift);
  std::string digits = scaled.Decimal();
  if (static_cast<int>(digits.size()) < decimals + 1)
    digits = std::string(static_cast<std::size_t>(decimals + 1) - digits.size(), '0') + digits;
  std::string text = negative ? "-" : "";
  text += digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
  if (decimals > 0)
    text += "." + digits.substr(digits.size() - static_cast<std::size_t>(decimals));
  return Padded(text, width);
}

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
