// SPDX-License-Identifier: MIT
// The x87 double-extended format in software, for processors whose long double is another format.
//
// A value is held as the x87 unit holds it: a sign, a 15-bit biased exponent and a 64-bit significand with
// an explicit integer bit. Every operation gives the bits an x87 unit gives with its precision control at
// 64 bits and rounding to nearest, ties to even, all exceptions masked:
// - + - x / are rounded once from the exact result, with gradual underflow (subnormals down to 2^-16445)
//   and overflow to infinity;
// - an invalid operation (inf - inf, 0 x inf, 0/0, inf/inf) gives the x87's default NaN ("real
//   indefinite", negative, significand 0xC000000000000000); a NaN operand gives that NaN quieted, of two
//   NaNs the quiet one, else the one with the larger significand (the positive one when they are equal);
// - conversions from integers, float and double are exact; to double and float they round once from the
//   64-bit significand (subnormals included, no double rounding);
// - truncation to a 64-bit integer gives 0x8000000000000000 for a NaN or a value out of range.
// Everything is constexpr, so tables built at compile time come out the same as with the hardware type.
//
// Where long double is itself the x87 format (x86 targets), values convert to and from long double both
// ways without a change of bits, so tests can compare the software type with the hardware.
//
// Not for: the choice between this type and the hardware one, and the checked operations (extended.h).
#pragma once

#include <bit> // std::countl_zero
#include <cfloat>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#if LDBL_MANT_DIG == 64 && !defined(GRIDINTERP_SOFT_EXTENDED_NO_LONG_DOUBLE)
// long double is the x87 format: the software type converts to and from it without a change of bits.
// (GRIDINTERP_SOFT_EXTENDED_NO_LONG_DOUBLE leaves the conversions out, as on other processors, to check
// that the engine compiles without them.)
#define GRIDINTERP_LONG_DOUBLE_IS_X87 1
#endif
#endif

class SoftExtended {
public:
  static constexpr unsigned kBias = 16383;
  static constexpr unsigned kMaxField = 0x7fff; // infinities and NaNs
  static constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
  static constexpr uint64_t kQuietBit = uint64_t{1} << 62;

  SoftExtended() = default;

  // Exact from every integer type of up to 64 bits.
  template <class T>
  requires std::is_integral_v<T>
  constexpr SoftExtended(T value) { // implicit, as for the built-in type
    if constexpr (std::is_signed_v<T>) {
      const bool negative = value < 0;
      const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(value))
                                          : static_cast<uint64_t>(value);
      *this = FromUnsigned(magnitude, negative);
    } else {
      *this = FromUnsigned(static_cast<uint64_t>(value), false);
    }
  }

  // Exact from double and float (a NaN is quieted, as the x87 load does).
  constexpr SoftExtended(double value) { *this = FromDouble(value); }
  constexpr SoftExtended(float value) { *this = FromDouble(value); }

#ifdef GRIDINTERP_LONG_DOUBLE_IS_X87
  // The same bits as the x87 long double, both ways.
  constexpr SoftExtended(long double value) {
    if (std::is_constant_evaluated()) {
      *this = FromLongDoubleValue(value);
    } else {
      const LongDoubleBits bits = __builtin_bit_cast(LongDoubleBits, value);
      significand_ = bits.significand;
      signExponent_ = bits.signExponent;
    }
  }
  constexpr operator long double() const {
    if (std::is_constant_evaluated())
      return ToLongDoubleValue();
    return __builtin_bit_cast(long double, LongDoubleBits{significand_, signExponent_, 0, 0});
  }
#endif

  // The value from its fields: the sign, the biased exponent (0 to 0x7fff) and the significand with its
  // explicit integer bit.
  static constexpr SoftExtended FromParts(bool negative, unsigned field, uint64_t significand) {
    return Raw(static_cast<uint16_t>((negative ? 0x8000u : 0u) | (field & kMaxField)), significand);
  }
  constexpr bool Negative() const {
    return (signExponent_ >> 15) != 0;
  }
  constexpr unsigned Field() const {
    return signExponent_ & kMaxField;
  }
  constexpr uint64_t Significand() const {
    return significand_;
  }

  static constexpr SoftExtended Infinity(bool negative = false) {
    return FromParts(negative, kMaxField, kIntegerBit);
  }
  // The x87's default NaN.
  static constexpr SoftExtended Indefinite() {
    return FromParts(true, kMaxField, kIntegerBit | kQuietBit);
  }

  constexpr bool IsNan() const {
    return Field() == kMaxField && (significand_ << 1) != 0;
  }
  constexpr bool IsInf() const {
    return Field() == kMaxField && (significand_ << 1) == 0;
  }
  constexpr bool IsFinite() const {
    return Field() != kMaxField;
  }
  constexpr bool IsZero() const {
    return Field() == 0 && significand_ == 0;
  }

  constexpr SoftExtended operator-() const {
    return Raw(signExponent_ ^ 0x8000u, significand_);
  }
  constexpr SoftExtended operator+() const {
    return *this;
  }
  constexpr SoftExtended Abs() const {
    return Raw(signExponent_ & kMaxField, significand_);
  }

  friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) {
    return Sum(a, b, b.Negative());
  }
  friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) {
    return Sum(a, b, !b.Negative());
  }
  friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) {
    return Product(a, b);
  }
  friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) {
    return Quotient(a, b);
  }

  constexpr SoftExtended &operator+=(SoftExtended b) {
    return *this = *this + b;
  }
  constexpr SoftExtended &operator-=(SoftExtended b) {
    return *this = *this - b;
  }
  constexpr SoftExtended &operator*=(SoftExtended b) {
    return *this = *this * b;
  }
  constexpr SoftExtended &operator/=(SoftExtended b) {
    return *this = *this / b;
  }

  // Ordered comparisons: false with a NaN (!= true), -0 equal to +0.
  friend constexpr bool operator==(SoftExtended a, SoftExtended b) {
    return !a.IsNan() && !b.IsNan() && a.Key() == b.Key();
  }
  friend constexpr bool operator<(SoftExtended a, SoftExtended b) {
    return !a.IsNan() && !b.IsNan() && a.Key() < b.Key();
  }
  friend constexpr bool operator>(SoftExtended a, SoftExtended b) {
    return b < a;
  }
  friend constexpr bool operator<=(SoftExtended a, SoftExtended b) {
    return !a.IsNan() && !b.IsNan() && a.Key() <= b.Key();
  }
  friend constexpr bool operator>=(SoftExtended a, SoftExtended b) {
    return b <= a;
  }

  // With a number of another type on either side: that number converted exactly, so that no built-in
  // operator competes (where long double converts both ways).
#define GRIDINTERP_SOFT_MIXED(op, result)                                                                    \
  template <class T>                                                                                         \
  requires std::is_arithmetic_v<T>                                                                           \
  friend constexpr result operator op(SoftExtended a, T b) {                                                 \
    return a op SoftExtended(b);                                                                             \
  }                                                                                                          \
  template <class T>                                                                                         \
  requires std::is_arithmetic_v<T>                                                                           \
  friend constexpr result operator op(T a, SoftExtended b) {                                                 \
    return SoftExtended(a) op b;                                                                             \
  }
  GRIDINTERP_SOFT_MIXED(+, SoftExtended)
  GRIDINTERP_SOFT_MIXED(-, SoftExtended)
  GRIDINTERP_SOFT_MIXED(*, SoftExtended)
  GRIDINTERP_SOFT_MIXED(/, SoftExtended)
  GRIDINTERP_SOFT_MIXED(==, bool)
  GRIDINTERP_SOFT_MIXED(!=, bool)
  GRIDINTERP_SOFT_MIXED(<, bool)
  GRIDINTERP_SOFT_MIXED(>, bool)
  GRIDINTERP_SOFT_MIXED(<=, bool)
  GRIDINTERP_SOFT_MIXED(>=, bool)
#undef GRIDINTERP_SOFT_MIXED

  // Rounded once to double or float, ties to even; beyond the largest finite value, infinity.
  constexpr double ToDouble() const {
    return __builtin_bit_cast(double, Narrow<52, 11>());
  }
  constexpr float ToFloat() const {
    return __builtin_bit_cast(float, static_cast<uint32_t>(Narrow<23, 8>()));
  }
  explicit constexpr operator double() const {
    return ToDouble();
  }
  explicit constexpr operator float() const {
    return ToFloat();
  }

  // Truncated toward zero; a NaN or a value outside the 64-bit range gives 0x8000000000000000 (the x87's
  // integer indefinite).
  constexpr int64_t TruncateToInt64() const {
    const unsigned field = Field();
    if (field < kBias)
      return 0; // |x| < 1, zeros and subnormals included
    const unsigned e = field - kBias;
    if (e >= 63) [[unlikely]] // -2^63 itself, or out of range, infinite or NaN: the same bits
      return std::numeric_limits<int64_t>::min();
    const uint64_t magnitude = significand_ >> (63 - e);
    return Negative() ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude);
  }
  // Truncated toward zero, for values from 0 to below 2^64 (others give 0x8000000000000000).
  constexpr uint64_t TruncateToUint64() const {
    const unsigned field = Field();
    if (field < kBias)
      return 0;
    const unsigned e = field - kBias;
    if (e > 63 || Negative()) [[unlikely]] // out of range, infinite or NaN
      return uint64_t{1} << 63;
    return significand_ >> (63 - e);
  }
  // As for the built-in type: any value but a zero is true.
  explicit constexpr operator bool() const {
    return !IsZero();
  }
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) explicit constexpr operator T() const {
    if constexpr (std::is_signed_v<T>)
      return static_cast<T>(TruncateToInt64());
    else
      return static_cast<T>(TruncateToUint64());
  }

  // The largest integer not above the value; NaNs, infinities and integers unchanged, -0 stays -0.
  constexpr SoftExtended Floor() const {
    const unsigned field = Field();
    if (field >= kBias + 63)
      return *this; // an integer, infinite or NaN
    if (field < kBias) {
      if (IsZero())
        return *this;
      return Negative() ? SoftExtended(-1) : Raw(0, 0);
    }
    const unsigned fractionBits = 63 - (field - kBias);
    const uint64_t mask = (uint64_t{1} << fractionBits) - 1;
    if ((significand_ & mask) == 0)
      return *this;
    const uint64_t whole = significand_ & ~mask;
    if (!Negative())
      return Raw(signExponent_, whole);
    const uint64_t up = whole + (uint64_t{1} << fractionBits);
    if (up == 0) // carried out: the next power of two
      return Raw(static_cast<uint16_t>(signExponent_ + 1), kIntegerBit);
    return Raw(signExponent_, up);
  }

  // The nearest integer, ties to even (as nearbyint in the default rounding mode); NaNs, infinities and
  // integers unchanged, the sign kept for a zero result.
  constexpr SoftExtended RoundToInteger() const {
    const unsigned field = Field();
    if (field >= kBias + 63)
      return *this;
    if (field < kBias - 1) // below 1/2
      return Zero(Negative());
    if (field == kBias - 1) // from 1/2 to below 1: 1/2 itself is a tie to 0
      return significand_ == kIntegerBit ? Zero(Negative())
                                         : Raw(static_cast<uint16_t>(signExponent_ + 1), kIntegerBit);
    const unsigned fractionBits = 63 - (field - kBias);
    const uint64_t unit = uint64_t{1} << fractionBits;
    const uint64_t fraction = significand_ & (unit - 1), half = unit >> 1;
    uint64_t whole = significand_ & ~(unit - 1);
    if (fraction > half || (fraction == half && (whole & unit) != 0)) {
      whole += unit;
      if (whole == 0) // carried out: the next power of two
        return Raw(static_cast<uint16_t>(signExponent_ + 1), kIntegerBit);
    }
    return Raw(signExponent_, whole);
  }

private:
  using Wide = unsigned __int128;

public:
  // The 128-bit product in 32-bit halves: four 64-bit products, the middle ones summed with the low one's
  // upper half in 64 bits (three numbers below 2^32 each), whose carry goes to the upper word. Public for the
  // test that holds it to the 128-bit product.
  static constexpr Wide ProductInHalves(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
    const uint64_t low = a0 * b0, middle1 = a1 * b0, middle2 = a0 * b1, high = a1 * b1;
    const uint64_t middle = (low >> 32) + (middle1 & 0xFFFFFFFF) + (middle2 & 0xFFFFFFFF);
    const uint64_t top = high + (middle1 >> 32) + (middle2 >> 32) + (middle >> 32);
    return (Wide{top} << 64) | ((middle << 32) | (low & 0xFFFFFFFF));
  }

private:
  // The 128-bit product of two 64-bit integers: the processor's multiplication on x86-64 and ARM64,
  // elsewhere (WebAssembly) ProductInHalves, inline, where the library's 128-bit product is a call that
  // multiplies the zero upper words too.
  static constexpr Wide WideProduct(uint64_t a, uint64_t b) {
#if defined(__x86_64__) || defined(__aarch64__)
    return Wide{a} * b;
#else
    return ProductInHalves(a, b);
#endif
  }

  struct LongDoubleBits {
    uint64_t significand;
    uint16_t signExponent;
    uint16_t pad16;
    uint32_t pad32;
  };

#ifdef GRIDINTERP_LONG_DOUBLE_IS_X87
  static_assert(sizeof(long double) == sizeof(LongDoubleBits));

  // The conversions in constant evaluation, where not every compiler can take long double apart bit by bit:
  // by scaling with powers of two, which is exact in the x87 format. (A NaN comes out as the quiet NaN of
  // its sign, without its payload.)
  static constexpr SoftExtended FromLongDoubleValue(long double value) {
    const bool negative = __builtin_copysignl(1.0L, value) < 0;
    if (value != value)
      return FromParts(negative, kMaxField, kIntegerBit | kQuietBit);
    long double magnitude = negative ? -value : value;
    if (magnitude == 0)
      return Zero(negative);
    if (magnitude > std::numeric_limits<long double>::max())
      return Infinity(negative);
    // magnitude = m x 2^(e - 63) with 2^63 <= m < 2^64, or a subnormal with e = 1 - kBias.
    int e = 0;
    while (magnitude >= 2) {
      magnitude /= 2;
      ++e;
    }
    while (magnitude < 1 && e > 1 - static_cast<int>(kBias)) {
      magnitude *= 2;
      --e;
    }
    const uint64_t m = static_cast<uint64_t>(magnitude * 0x1p63L);
    return FromParts(negative,
                     (m & kIntegerBit) != 0 ? static_cast<unsigned>(e + static_cast<int>(kBias)) : 0, m);
  }
  constexpr long double ToLongDoubleValue() const {
    if (IsNan())
      return Negative() ? -__builtin_nanl("") : __builtin_nanl("");
    if (IsInf())
      return Negative() ? -__builtin_infl() : __builtin_infl();
    long double magnitude = static_cast<long double>(significand_);
    int e = static_cast<int>(Field() == 0 ? 1 : Field()) - static_cast<int>(kBias) - 63;
    long double power = 1;
    for (; e > 0; --e)
      power *= 2;
    for (; e < 0; ++e)
      power /= 2;
    magnitude *= power;
    return Negative() ? -magnitude : magnitude;
  }
#endif

  static constexpr SoftExtended Raw(uint16_t signExponent, uint64_t significand) {
    SoftExtended x;
    x.significand_ = significand;
    x.signExponent_ = signExponent;
    return x;
  }
  static constexpr SoftExtended Zero(bool negative) {
    return Raw(negative ? 0x8000u : 0u, 0);
  }

  static constexpr SoftExtended FromUnsigned(uint64_t magnitude, bool negative) {
    if (magnitude == 0)
      return Zero(false);
    const int shift = std::countl_zero(magnitude);
    return FromParts(negative, kBias + 63 - static_cast<unsigned>(shift), magnitude << shift);
  }

  static constexpr SoftExtended FromDouble(double value) {
    const uint64_t bits = __builtin_bit_cast(uint64_t, value);
    const bool negative = (bits >> 63) != 0;
    const unsigned field = static_cast<unsigned>(bits >> 52) & 0x7ff;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (field == 0x7ff)
      return fraction == 0 ? Infinity(negative)
                           : FromParts(negative, kMaxField, kIntegerBit | kQuietBit | (fraction << 11));
    if (field == 0) {
      if (fraction == 0)
        return Zero(negative);
      const int shift = std::countl_zero(fraction); // 12 or more
      return FromParts(negative, kBias - 1022 + 11 - static_cast<unsigned>(shift), fraction << shift);
    }
    return FromParts(negative, field - 1023 + kBias, kIntegerBit | (fraction << 11));
  }

  // A signed key that orders the values that are not NaN, both zeros as 0.
  constexpr __int128 Key() const {
    const __int128 magnitude = static_cast<__int128>((Wide{Field()} << 64) | significand_);
    return Negative() ? -magnitude : magnitude;
  }

  // The result of an operation with a NaN operand: of two NaNs the quiet one, else the larger significand,
  // else the positive one; quieted.
  static constexpr SoftExtended NanResult(SoftExtended a, SoftExtended b) {
    SoftExtended r;
    if (!a.IsNan())
      r = b;
    else if (!b.IsNan())
      r = a;
    else {
      const bool quietA = (a.significand_ & kQuietBit) != 0, quietB = (b.significand_ & kQuietBit) != 0;
      if (quietA != quietB)
        r = quietA ? a : b;
      else if (a.significand_ != b.significand_)
        r = a.significand_ > b.significand_ ? a : b;
      else
        r = a.Negative() ? b : a;
    }
    r.significand_ |= kQuietBit;
    return r;
  }

  // Rounds to nearest, ties to even: the magnitude s / 2^127 x 2^(e - kBias), s with its bit 127 set and its
  // lowest bit standing also for any nonzero bits below it. Subnormal below e = 1, 0 far below it,
  // infinite from e = 0x7fff on.
  static constexpr SoftExtended Round(bool negative, int e, Wide s) {
    const uint16_t sign = negative ? 0x8000u : 0u;
    if (e >= 1) [[likely]] {
      uint64_t high = static_cast<uint64_t>(s >> 64);
      const uint64_t low = static_cast<uint64_t>(s);
      if (low > kIntegerBit || (low == kIntegerBit && (high & 1) != 0)) {
        if (++high == 0) {
          high = kIntegerBit;
          ++e;
        }
      }
      if (e >= static_cast<int>(kMaxField)) [[unlikely]]
        return Raw(sign | kMaxField, kIntegerBit);
      return Raw(static_cast<uint16_t>(sign | static_cast<unsigned>(e)), high);
    }
    const int shift = 65 - e; // bits below the last kept one: 65 and more
    if (shift > 128)
      return Raw(sign, 0); // below half the smallest subnormal
    uint64_t kept = shift == 128 ? 0 : static_cast<uint64_t>(s >> shift);
    const Wide rest = shift == 128 ? s : s & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0))
      ++kept; // may reach 2^63: the smallest normal
    return Raw(static_cast<uint16_t>(sign | static_cast<unsigned>(kept >> 63)), kept);
  }

  static constexpr int CountLeadingZeros(Wide s) {
    const uint64_t high = static_cast<uint64_t>(s >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(s));
  }

  // a + b with b's sign taken as negativeB.
  static constexpr SoftExtended Sum(SoftExtended a, SoftExtended b, bool negativeB) {
    unsigned fa = a.Field(), fb = b.Field();
    if (fa == kMaxField || fb == kMaxField) [[unlikely]] {
      if (a.IsNan() || b.IsNan())
        return NanResult(a, b);
      if (fa == kMaxField && fb == kMaxField)
        return a.Negative() == negativeB ? a : Indefinite();
      return fa == kMaxField ? a : Infinity(negativeB);
    }
    uint64_t ma = a.significand_, mb = b.significand_;
    bool negativeA = a.Negative();
    if (mb == 0) {
      if (ma == 0) // zeros: -0 only from two negative zeros
        return Zero(negativeA && negativeB);
      return a;
    }
    if (ma == 0)
      return Raw(static_cast<uint16_t>((negativeB ? 0x8000u : 0u) | fb), mb);
    // A subnormal's significand counts at the exponent of the smallest normal.
    fa += fa == 0 ? 1 : 0;
    fb += fb == 0 ? 1 : 0;
    if (fa < fb || (fa == fb && ma < mb)) {
      std::swap(fa, fb);
      std::swap(ma, mb);
      std::swap(negativeA, negativeB);
    }
    // Both significands with 62 bits below them; bits of b shifted out of the 128 leave a sticky lowest bit.
    const unsigned gap = fa - fb;
    const Wide wa = Wide{ma} << 62;
    Wide wb = Wide{mb} << 62;
    if (gap >= 126) {
      wb = 1;
    } else if (gap != 0) {
      const bool lost = (wb & ((Wide{1} << gap) - 1)) != 0;
      wb = (wb >> gap) | (lost ? 1 : 0);
    }
    const Wide s = negativeA == negativeB ? wa + wb : wa - wb;
    if (s == 0)
      return Zero(false); // exact cancellation: +0 when rounding to nearest
    const int zeros = CountLeadingZeros(s);
    // The top bit of wa (bit 125) stands for 2^(fa - kBias).
    return Round(negativeA, static_cast<int>(fa) + 2 - zeros, s << zeros);
  }

  // The significand with its top bit set and the exponent it then has (below 1 for subnormals).
  static constexpr void Normalize(uint64_t &m, int &e) {
    const int zeros = std::countl_zero(m);
    m <<= zeros;
    e -= zeros;
  }

  static constexpr SoftExtended Product(SoftExtended a, SoftExtended b) {
    const bool negative = a.Negative() != b.Negative();
    const unsigned fa = a.Field(), fb = b.Field();
    if (fa == kMaxField || fb == kMaxField) [[unlikely]] {
      if (a.IsNan() || b.IsNan())
        return NanResult(a, b);
      if (a.IsZero() || b.IsZero())
        return Indefinite();
      return Infinity(negative);
    }
    uint64_t ma = a.significand_, mb = b.significand_;
    if (ma == 0 || mb == 0)
      return Zero(negative);
    int ea = static_cast<int>(fa), eb = static_cast<int>(fb);
    if ((ma & mb & kIntegerBit) == 0) [[unlikely]] { // a subnormal operand
      ea += fa == 0 ? 1 : 0;
      eb += fb == 0 ? 1 : 0;
      Normalize(ma, ea);
      Normalize(mb, eb);
    }
    Wide p = WideProduct(ma, mb);
    int e = ea + eb - static_cast<int>(kBias) + 1;
    if ((p >> 127) == 0) {
      p <<= 1;
      --e;
    }
    return Round(negative, e, p);
  }

  // (high x 2^64 + low) / divisor for high < divisor and a divisor with its top bit set (a significand):
  // the quotient and the remainder.
  static constexpr uint64_t DivideWide(uint64_t high, uint64_t low, uint64_t divisor, uint64_t &remainder) {
#if defined(__x86_64__)
    if (!std::is_constant_evaluated()) {
      uint64_t quotient;
      __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor) : "cc");
      return quotient;
    }
#endif
    return DivideInHalves(high, low, divisor, remainder);
  }

public:
  // DivideWide without a 128-bit division (which other processors leave to a slow library call): long
  // division in 32-bit digits, each digit estimated from the divisor's top digit by a 64-by-64 division
  // and corrected at most twice, as in Knuth's algorithm D (the divisor is already normalized). Public for
  // the test that holds it to the x87 unit on x86, where DivideWide takes the processor's division.
  static constexpr uint64_t DivideInHalves(uint64_t high, uint64_t low, uint64_t divisor,
                                           uint64_t &remainder) {
    constexpr uint64_t kBase = uint64_t{1} << 32;
    const uint64_t top = divisor >> 32, bottom = divisor & (kBase - 1);
    const uint64_t low1 = low >> 32, low0 = low & (kBase - 1);
    // The upper digit of the quotient, from high and the upper half of low.
    uint64_t q1 = high / top, rest = high - q1 * top;
    while (q1 >= kBase || q1 * bottom > ((rest << 32) | low1)) {
      --q1;
      rest += top;
      if (rest >= kBase)
        break;
    }
    const uint64_t middle = (high << 32) + low1 - q1 * divisor; // below the divisor: the partial remainder
    uint64_t q0 = middle / top;
    rest = middle - q0 * top;
    while (q0 >= kBase || q0 * bottom > ((rest << 32) | low0)) {
      --q0;
      rest += top;
      if (rest >= kBase)
        break;
    }
    remainder = (middle << 32) + low0 - q0 * divisor;
    return (q1 << 32) | q0;
  }

private:
  // a / b, the 128-by-64 divisions of the significands by divide (DivideWide's contract).
  template <class Divide>
  static constexpr SoftExtended QuotientWith(SoftExtended a, SoftExtended b, Divide divide) {
    const bool negative = a.Negative() != b.Negative();
    const unsigned fa = a.Field(), fb = b.Field();
    uint64_t ma = a.significand_, mb = b.significand_;
    if (fa == kMaxField || fb == kMaxField) [[unlikely]] {
      if (a.IsNan() || b.IsNan())
        return NanResult(a, b);
      if (fa == kMaxField)
        return fb == kMaxField ? Indefinite() : Infinity(negative);
      return Zero(negative); // finite / inf
    }
    if (mb == 0) [[unlikely]]
      return ma == 0 ? Indefinite() : Infinity(negative);
    if (ma == 0)
      return Zero(negative);
    int ea = static_cast<int>(fa), eb = static_cast<int>(fb);
    if ((ma & mb & kIntegerBit) == 0) [[unlikely]] {
      ea += fa == 0 ? 1 : 0;
      eb += fb == 0 ? 1 : 0;
      Normalize(ma, ea);
      Normalize(mb, eb);
    }
    // The first 64 bits of the quotient, with their top bit set, and the remainder.
    int e = ea - eb + static_cast<int>(kBias);
    uint64_t remainder;
    uint64_t first;
    if (ma >= mb) {
      first = divide(ma >> 1, ma << 63, mb, remainder);
    } else {
      first = divide(ma, 0, mb, remainder);
      --e;
    }
    // Round looks at the 64 bits below those only as above, at or below 2^63 (normal results), or as zero
    // or not (subnormal ones, whose rounding point lies within the first 64 bits). The next 64 bits are
    // remainder x 2^64 / mb: above 2^63 when 2 x remainder > mb, 2^63 exactly (nothing below) when
    // 2 x remainder = mb, below and nonzero when 0 < 2 x remainder < mb. One word of the same class
    // stands for them, in place of a second division.
    const uint64_t above = mb - remainder; // 2 x remainder against mb, without overflow
    const uint64_t second = remainder == 0       ? 0
                            : remainder < above  ? 1
                            : remainder == above ? kIntegerBit
                                                 : kIntegerBit | 1;
    return Round(negative, e, (Wide{first} << 64) | second);
  }

  static constexpr SoftExtended Quotient(SoftExtended a, SoftExtended b) {
    return QuotientWith(a, b, [](uint64_t high, uint64_t low, uint64_t divisor, uint64_t &remainder) {
      return DivideWide(high, low, divisor, remainder);
    });
  }

public:
  // A divisor taken for many quotients, with the reciprocal of its significand: each quotient's 128-by-64
  // division then takes one 64-by-64 multiplication and at most two corrections in place of a division
  // (Moller and Granlund's division by an invariant integer), a fraction of the long division's time
  // where the processor has no such division. The value must be normal.
  struct Divisor {
    uint64_t significand;
    uint64_t inverse; // floor((2^128 - 1) / significand) - 2^64
    uint16_t signExponent;
  };
  static constexpr Divisor DivisorOf(SoftExtended b) {
    const uint64_t m = b.significand_;
    uint64_t remainder = 0;
    // (2^128 - 1) - 2^64 m = (2^64 - 1 - m) 2^64 + (2^64 - 1), and 2^64 - 1 - m < m.
    return {m, DivideInHalves(~m, ~uint64_t{0}, m, remainder), b.signExponent_};
  }
  // DivideWide by the divisor's inverse (DivisorOf's): the product of the inverse and high, plus high + 1
  // and low, modulo 2^128, holds the quotient or one more in its upper word; the remainder that leaves,
  // against the lower word, says which, and a remainder still at or above the divisor (rarely) takes one
  // more. Public for the test that holds it to the 128-bit integer division.
  static constexpr uint64_t DivideByInverse(uint64_t high, uint64_t low, uint64_t divisor, uint64_t inverse,
                                            uint64_t &remainder) {
    const Wide estimate = WideProduct(inverse, high) + ((Wide{high + 1} << 64) | low);
    uint64_t quotient = static_cast<uint64_t>(estimate >> 64);
    uint64_t rest = low - quotient * divisor; // modulo 2^64
    if (rest > static_cast<uint64_t>(estimate)) {
      --quotient;
      rest += divisor;
    }
    if (rest >= divisor) [[unlikely]] {
      ++quotient;
      rest -= divisor;
    }
    remainder = rest;
    return quotient;
  }
  // a / b to the bit, for the b of DivisorOf.
  static constexpr SoftExtended QuotientBy(SoftExtended a, const Divisor &b) {
    return QuotientWith(a, Raw(b.signExponent, b.significand),
                        [&](uint64_t high, uint64_t low, uint64_t divisor, uint64_t &remainder) {
                          return DivideByInverse(high, low, divisor, b.inverse, remainder);
                        });
  }

private:
  // The bits of the IEEE format with kFraction fraction bits and kExponent exponent bits nearest to the
  // value, ties to even; a NaN keeps its sign and the top of its significand, quieted.
  template <int kFraction, int kExponent> constexpr uint64_t Narrow() const {
    constexpr int kFormatBias = (1 << (kExponent - 1)) - 1;
    constexpr uint64_t kInfinity = ((uint64_t{1} << kExponent) - 1) << kFraction;
    const uint64_t sign = Negative() ? uint64_t{1} << (kFraction + kExponent) : 0;
    const unsigned field = Field();
    uint64_t m = significand_;
    if (field == kMaxField) {
      if ((m << 1) == 0)
        return sign | kInfinity;
      return sign | kInfinity | (uint64_t{1} << (kFraction - 1)) | ((m << 1) >> (64 - kFraction));
    }
    if (m == 0)
      return sign;
    int e = static_cast<int>(field == 0 ? 1 : field);
    Normalize(m, e);
    // The target's biased exponent; at 0 and below, subnormal: fewer bits kept.
    const int target = e - static_cast<int>(kBias) + kFormatBias;
    if (target >= (1 << kExponent) - 1)
      return sign | kInfinity;
    int shift = 63 - kFraction; // bits dropped from m
    if (target < 1)
      shift += 1 - target;
    if (shift > 64)
      return sign; // below half the smallest subnormal
    uint64_t kept = shift == 64 ? 0 : m >> shift;
    const uint64_t rest = shift == 64 ? m : m & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0))
      ++kept;
    // A normal result: kept holds the implicit bit, which adds one to (target - 1); a carry out of the
    // significand steps the exponent, up to infinity. A subnormal one: kept is the field itself, and a
    // carry into the implicit bit makes the smallest normal.
    if (target < 1)
      return sign | kept;
    return sign | ((static_cast<uint64_t>(target - 1) << kFraction) + kept);
  }

  uint64_t significand_;
  uint16_t signExponent_;
};

template <> class std::numeric_limits<SoftExtended> {
public:
  static constexpr bool is_specialized = true;
  static constexpr bool is_signed = true;
  static constexpr bool is_integer = false;
  static constexpr bool is_exact = false;
  static constexpr bool has_infinity = true;
  static constexpr bool has_quiet_NaN = true;
  static constexpr bool has_signaling_NaN = true;
  static constexpr float_round_style round_style = round_to_nearest;
  static constexpr bool is_iec559 = false;
  static constexpr bool is_bounded = true;
  static constexpr bool is_modulo = false;
  static constexpr int digits = 64;
  static constexpr int digits10 = 18;
  static constexpr int max_digits10 = 21;
  static constexpr int radix = 2;
  static constexpr int min_exponent = -16381;
  static constexpr int min_exponent10 = -4931;
  static constexpr int max_exponent = 16384;
  static constexpr int max_exponent10 = 4932;
  static constexpr bool traps = false;
  static constexpr bool tinyness_before = true;

  static constexpr SoftExtended min() { return SoftExtended::FromParts(false, 1, SoftExtended::kIntegerBit); }
  static constexpr SoftExtended max() { return SoftExtended::FromParts(false, 0x7ffe, ~uint64_t{0}); }
  static constexpr SoftExtended lowest() { return -max(); }
  static constexpr SoftExtended epsilon() {
    return SoftExtended::FromParts(false, SoftExtended::kBias - 63, SoftExtended::kIntegerBit);
  }
  static constexpr SoftExtended round_error() {
    return SoftExtended::FromParts(false, SoftExtended::kBias - 1, SoftExtended::kIntegerBit);
  }
  static constexpr SoftExtended infinity() { return SoftExtended::Infinity(); }
  static constexpr SoftExtended quiet_NaN() {
    return SoftExtended::FromParts(false, 0x7fff, SoftExtended::kIntegerBit | SoftExtended::kQuietBit);
  }
  static constexpr SoftExtended signaling_NaN() {
    return SoftExtended::FromParts(false, 0x7fff, SoftExtended::kIntegerBit | (uint64_t{1} << 61));
  }
  static constexpr SoftExtended denorm_min() { return SoftExtended::FromParts(false, 0, 1); }
};
