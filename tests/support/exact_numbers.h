// SPDX-License-Identifier: MIT
// A slow exact model of ParseNumber, ScaleByPowerOfTen and FormatFixed, for tests that compare against it.
//
// The model never uses extended arithmetic to compute: every product, quotient and sum is formed exactly
// with big integers and rounded to the extended format in software (64-bit significand, ties to even,
// subnormals, overflow), and the decimal digits are cut with integer arithmetic. The powers of ten are the
// exact big integers 10^k rounded the same way.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace exact_model {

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

  // -1, 0 or 1 as this is below, equal to or above other.
  int Compare(const Big &other) const {
    if (limbs_.size() != other.limbs_.size())
      return limbs_.size() < other.limbs_.size() ? -1 : 1;
    for (std::size_t i = limbs_.size(); i-- > 0;)
      if (limbs_[i] != other.limbs_[i])
        return limbs_[i] < other.limbs_[i] ? -1 : 1;
    return 0;
  }

  // this - other, for other not above this.
  Big &Subtract(const Big &other) {
    int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      int64_t difference = int64_t{limbs_[i]} - (i < other.limbs_.size() ? other.limbs_[i] : 0) - borrow;
      borrow = difference < 0;
      if (difference < 0)
        difference += int64_t{1} << 32;
      limbs_[i] = static_cast<uint32_t>(difference);
    }
    Trim();
    return *this;
  }

private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0)
      limbs_.pop_back();
  }

  std::vector<uint32_t> limbs_;
};

inline Big TenToThe(int k) {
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

inline Fields Decompose(long double x) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, &x, 10);
  Fields f{};
  std::memcpy(&f.significand, bytes, 8);
  f.field = ((bytes[9] & 0x7f) << 8) | bytes[8];
  f.negative = (bytes[9] & 0x80) != 0;
  return f;
}

inline long double Compose(uint64_t significand, int field, bool negative) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, &significand, 8);
  bytes[8] = static_cast<unsigned char>(field & 0xff);
  bytes[9] = static_cast<unsigned char>(((field >> 8) & 0x7f) | (negative ? 0x80 : 0));
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

// The power of two of the significand's lowest bit for a finite x.
inline int LowBitExponent(const Fields &f) {
  return (f.field == 0 ? 1 : f.field) - 16383 - 63;
}

struct Rounded {
  long double value; // magnitude
  bool overflow;
};

// (n + a fraction below one when sticky) x 2^exp2, rounded to extended, ties to even.
inline Rounded RoundToExtended(const Big &n, int exp2, bool sticky) {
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
inline Rounded Multiply(long double x, long double y) {
  const Fields a = Decompose(x), b = Decompose(y);
  return RoundToExtended(Big(u128{a.significand} * b.significand), LowBitExponent(a) + LowBitExponent(b),
                         false);
}

// Exact quotient of two finite magnitudes (y normal), rounded once.
inline Rounded Divide(long double x, long double y) {
  const Fields a = Decompose(x), b = Decompose(y);
  const u128 high = (u128{a.significand} << 64) / b.significand;
  const u128 remainder = (u128{a.significand} << 64) % b.significand;
  const u128 low = (remainder << 64) / b.significand;
  const bool sticky = (remainder << 64) % b.significand != 0;
  Big quotient = Big(high).ShiftedLeft(64);
  quotient.Add(Big(low));
  return RoundToExtended(quotient, LowBitExponent(a) - LowBitExponent(b) - 128, sticky);
}

// Exact sum of two finite values, rounded once, ties to even; the sign in negative. An exact zero from two
// values of opposite signs is +0, as rounding to nearest gives.
inline Rounded Sum(long double x, long double y, bool &negative) {
  if (x == 0 && y == 0) {
    negative = std::signbit(x) && std::signbit(y);
    return {0.0L, false};
  }
  if (x == 0 || y == 0) {
    const long double other = x == 0 ? y : x;
    negative = std::signbit(other);
    return {std::fabs(other), false};
  }
  const Fields a = Decompose(x), b = Decompose(y);
  const int low = std::min(LowBitExponent(a), LowBitExponent(b));
  Big ma = Big(a.significand).ShiftedLeft(LowBitExponent(a) - low);
  Big mb = Big(b.significand).ShiftedLeft(LowBitExponent(b) - low);
  if (a.negative == b.negative) {
    negative = a.negative;
    return RoundToExtended(ma.Add(mb), low, false);
  }
  const int order = ma.Compare(mb);
  if (order == 0) {
    negative = false;
    return {0.0L, false};
  }
  negative = order > 0 ? a.negative : b.negative;
  return order > 0 ? RoundToExtended(ma.Subtract(mb), low, false)
                   : RoundToExtended(mb.Subtract(ma), low, false);
}

// An extended value that is an integer, as a big integer.
inline Big IntegerOf(long double x) {
  const Fields f = Decompose(x);
  const int e = LowBitExponent(f);
  return e >= 0 ? Big(f.significand).ShiftedLeft(e) : Big(f.significand).ShiftedRight(-e);
}

// An extended value rounded to an integer, ties to even.
inline Big RoundedToInteger(long double x) {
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
inline long double NearestPowerOfTen(int k) {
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

inline std::optional<long double> ModelScale(long double v, int64_t n) {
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
inline std::optional<long double> ModelDigits(const std::string &digits) {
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

inline int ModelBinaryExponent(long double m) {
  return Decompose(m).field - 16383;
}

// m and E with 1 <= m < 16 and a close to m x 10^E.
inline void ModelReduce(long double &m, int &E) {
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
inline Big ModelDigitString(long double m) {
  const Rounded product = Multiply(m, 1e17L);
  return RoundedToInteger(product.value);
}

inline std::string Padded(const std::string &text, int width) {
  return static_cast<int>(text.size()) < width
             ? std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text
             : text;
}

// n rounded half up after dropping its last `drop` decimal digits.
inline Big DropDigitsHalfUp(Big n, int drop) {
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

inline std::string ModelScientific(bool negative, long double m, int E, int width) {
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

inline std::string ModelFormat(long double x, int width, int decimals) {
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

} // namespace exact_model
