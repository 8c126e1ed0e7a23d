// SPDX-License-Identifier: MIT
// The software extended type against the x87 unit: the operations done both ways, their bits, and random
// operands aimed at the hard cases. For the test of the software type and the long differential run of the
// benchmarks; only where long double is the x87 format.
#pragma once

#include "textio/softextended.h"

#ifdef GRIDINTERP_LONG_DOUBLE_IS_X87

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace soft_check {

// The 80 bits of a value: sign and exponent, then the significand.
struct Bits {
  uint16_t signExponent;
  uint64_t significand;
  bool operator==(const Bits &) const = default;
};

inline Bits BitsOf(long double x) {
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  Bits b{};
  std::memcpy(&b.significand, bytes, 8);
  std::memcpy(&b.signExponent, bytes + 8, 2);
  return b;
}
inline Bits BitsOf(SoftExtended x) {
  return {static_cast<uint16_t>((x.Negative() ? 0x8000u : 0u) | x.Field()), x.Significand()};
}
inline long double Hardware(uint16_t signExponent, uint64_t significand) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signExponent, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}
inline SoftExtended Soft(uint16_t signExponent, uint64_t significand) {
  return SoftExtended::FromParts((signExponent & 0x8000u) != 0, signExponent & 0x7fffu, significand);
}

inline std::string Hex(Bits b) {
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%016llx", b.signExponent,
                static_cast<unsigned long long>(b.significand));
  return text;
}

enum class Op { Add, Sub, Mul, Div };
inline const char *Name(Op op) {
  switch (op) {
  case Op::Add:
    return "+";
  case Op::Sub:
    return "-";
  case Op::Mul:
    return "*";
  case Op::Div:
    return "/";
  }
  return "?";
}

// The x87 result, computed at run time whatever the compiler knows of the operands.
[[gnu::noinline]] inline long double HardwareOp(Op op, long double a, long double b) {
  volatile long double va = a, vb = b;
  switch (op) {
  case Op::Add:
    return va + vb;
  case Op::Sub:
    return va - vb;
  case Op::Mul:
    return va * vb;
  case Op::Div:
    return va / vb;
  }
  return 0;
}
inline SoftExtended SoftOp(Op op, SoftExtended a, SoftExtended b) {
  switch (op) {
  case Op::Add:
    return a + b;
  case Op::Sub:
    return a - b;
  case Op::Mul:
    return a * b;
  case Op::Div:
    return a / b;
  }
  return 0;
}

// Truncation toward zero by the x87 unit (fisttp), which gives 0x8000000000000000 out of range.
[[gnu::noinline]] inline int64_t HardwareTruncate(long double x) {
  int64_t result;
  __asm__("fisttpq %0" : "=m"(result) : "t"(x) : "st");
  return result;
}

// A description of a mismatch, or empty when the software result has the hardware's bits.
inline std::string CompareOp(Op op, Bits a, Bits b) {
  const Bits hardware = BitsOf(
      HardwareOp(op, Hardware(a.signExponent, a.significand), Hardware(b.signExponent, b.significand)));
  const Bits soft =
      BitsOf(SoftOp(op, Soft(a.signExponent, a.significand), Soft(b.signExponent, b.significand)));
  if (hardware == soft)
    return {};
  return Hex(a) + " " + Name(op) + " " + Hex(b) + ": x87 " + Hex(hardware) + ", software " + Hex(soft);
}

inline std::string CompareNarrowing(Bits a) {
  const long double x = Hardware(a.signExponent, a.significand);
  const SoftExtended s = Soft(a.signExponent, a.significand);
  volatile long double vx = x;
  const double hd = static_cast<double>(vx);
  const float hf = static_cast<float>(vx);
  const uint64_t hardwareDouble = std::bit_cast<uint64_t>(hd),
                 softDouble = std::bit_cast<uint64_t>(s.ToDouble());
  const uint32_t hardwareSingle = std::bit_cast<uint32_t>(hf),
                 softSingle = std::bit_cast<uint32_t>(s.ToFloat());
  const int64_t hardwareInteger = HardwareTruncate(x), softInteger = s.TruncateToInt64();
  std::string what;
  char text[160];
  if (hardwareDouble != softDouble) {
    std::snprintf(text, sizeof text, " double x87 %016llx software %016llx;",
                  static_cast<unsigned long long>(hardwareDouble),
                  static_cast<unsigned long long>(softDouble));
    what += text;
  }
  if (hardwareSingle != softSingle) {
    std::snprintf(text, sizeof text, " float x87 %08x software %08x;", hardwareSingle, softSingle);
    what += text;
  }
  if (hardwareInteger != softInteger) {
    std::snprintf(text, sizeof text, " int64 x87 %016llx software %016llx;",
                  static_cast<unsigned long long>(hardwareInteger),
                  static_cast<unsigned long long>(softInteger));
    what += text;
  }
  return what.empty() ? what : Hex(a) + ":" + what;
}

// The six comparisons as six bits.
template <class T> unsigned Comparisons(T a, T b) {
  return (a == b ? 1u : 0u) | (a != b ? 2u : 0u) | (a < b ? 4u : 0u) | (a <= b ? 8u : 0u) |
         (a > b ? 16u : 0u) | (a >= b ? 32u : 0u);
}
inline std::string CompareComparisons(Bits a, Bits b) {
  volatile long double ha = Hardware(a.signExponent, a.significand),
                       hb = Hardware(b.signExponent, b.significand);
  const unsigned hardware = Comparisons<long double>(ha, hb);
  const unsigned soft = Comparisons(Soft(a.signExponent, a.significand), Soft(b.signExponent, b.significand));
  if (hardware == soft)
    return {};
  char text[64];
  std::snprintf(text, sizeof text, ": x87 %02x software %02x", hardware, soft);
  return Hex(a) + " <=> " + Hex(b) + text;
}

// Random operands for the hard cases: significands of all ones, of a single bit, of runs of bits, or random;
// exponents near each other (gaps up to 130, many around 64), near the subnormal range and the overflow
// threshold of the operation; now and then a zero, an infinity or a NaN.
class Operands {
public:
  explicit Operands(uint64_t seed) : random_(seed) {}

  uint64_t Significand() {
    const uint64_t r = random_();
    switch (random_() % 8) {
    case 0:
      return ~uint64_t{0};
    case 1:
      return SoftExtended::kIntegerBit;
    case 2: // top bit and a few low ones
      return SoftExtended::kIntegerBit | (r & 0xff);
    case 3: // random top bits, zeros below
      return SoftExtended::kIntegerBit | (r & ~((uint64_t{1} << (random_() % 64)) - 1));
    case 4: // all ones but a little
      return ~uint64_t{0} - (r & 0xffff);
    case 5: { // a run of ones
      const unsigned low = static_cast<unsigned>(random_() % 63);
      const unsigned length = 1 + static_cast<unsigned>(random_() % (63 - low));
      return SoftExtended::kIntegerBit | (((uint64_t{1} << length) - 1) << low);
    }
    default:
      return SoftExtended::kIntegerBit | r;
    }
  }

  // A sign bit for a biased exponent; a field of 0 gives a subnormal significand.
  Bits Value(int field) {
    const uint16_t sign = (random_() & 1) != 0 ? 0x8000 : 0;
    if (field <= 0) {
      const int shift = static_cast<int>(random_() % 63) + 1;
      return {sign, Significand() >> shift};
    }
    if (field >= 0x7fff)
      field = 0x7ffe;
    return {static_cast<uint16_t>(sign | field), Significand()};
  }

  Bits Special() {
    const uint16_t sign = (random_() & 1) != 0 ? 0x8000 : 0;
    switch (random_() % 5) {
    case 0:
      return {sign, 0};
    case 1:
      return {static_cast<uint16_t>(sign | 0x7fff), SoftExtended::kIntegerBit};
    case 2: // quiet NaN
      return {static_cast<uint16_t>(sign | 0x7fff),
              SoftExtended::kIntegerBit | SoftExtended::kQuietBit | (random_() & ((uint64_t{1} << 62) - 1))};
    case 3: // signalling NaN
      return {static_cast<uint16_t>(sign | 0x7fff),
              SoftExtended::kIntegerBit | 1 | (random_() & ((uint64_t{1} << 62) - 1))};
    default:
      return Value(0);
    }
  }

  // A pair for op.
  void Pair(Op op, Bits &a, Bits &b) {
    const unsigned kind = static_cast<unsigned>(random_() % 64);
    if (kind == 0) {
      a = Special();
      b = Value(static_cast<int>(random_() % 0x7fff));
      if (random_() & 1)
        std::swap(a, b);
      return;
    }
    if (kind == 1) {
      a = Special();
      b = Special();
      return;
    }
    int fa, fb;
    if (op == Op::Add || op == Op::Sub) {
      // A gap around 64 half the time, else small or wide.
      const int gap = kind < 32   ? 60 + static_cast<int>(random_() % 9)
                      : kind < 48 ? static_cast<int>(random_() % 4)
                                  : static_cast<int>(random_() % 131);
      if (kind % 8 == 2) { // near and in the subnormal range
        fa = static_cast<int>(random_() % 70);
      } else if (kind % 8 == 3) { // near overflow
        fa = 0x7ffe - static_cast<int>(random_() % 3);
      } else {
        fa = 16383 + static_cast<int>(random_() % 200) - 100;
      }
      fb = fa - gap;
    } else {
      // The result's exponent near the subnormal range, near overflow, or ordinary.
      fa = 1 + static_cast<int>(random_() % 0x7ffd);
      int target;
      switch (kind % 4) {
      case 0:
        target = static_cast<int>(random_() % 140) - 70; // around the subnormal range
        break;
      case 1:
        target = 0x7ffe - static_cast<int>(random_() % 4);
        break;
      default:
        target = 16383 + static_cast<int>(random_() % 400) - 200;
      }
      // Product: fa + fb - 16383 = target; quotient: fa - fb + 16383 = target.
      fb = op == Op::Mul ? target - fa + 16383 : fa - target + 16383;
      if (fb < 0 || fb > 0x7ffe) {
        fb = 16383 + static_cast<int>(random_() % 60) - 30;
        if (random_() % 4 == 0)
          fb = static_cast<int>(random_() % 3); // a subnormal or tiny operand
      }
    }
    a = Value(fa);
    b = Value(fb);
    if (random_() & 1)
      std::swap(a, b);
  }

  // A single operand for the narrowing conversions: near the double and float subnormal ranges and
  // overflow thresholds, with ties at the cut.
  Bits Narrowable() {
    int field;
    switch (random_() % 6) {
    case 0:
      field = 16383 - 1022 - static_cast<int>(random_() % 60) + 2; // double subnormals
      break;
    case 1:
      field = 16383 - 126 - static_cast<int>(random_() % 30) + 2; // float subnormals
      break;
    case 2:
      field = 16383 + 1023 - static_cast<int>(random_() % 3) + 1; // double overflow
      break;
    case 3:
      field = 16383 + 127 - static_cast<int>(random_() % 3) + 1; // float overflow
      break;
    case 4:
      field = 16383 + static_cast<int>(random_() % 130) - 65; // int64 range edges
      break;
    default:
      field = static_cast<int>(random_() % 0x7fff);
    }
    Bits x = random_() % 32 == 0 ? Special() : Value(field);
    // Now and then a tie at the cut of a double or a float.
    if (random_() % 3 == 0) {
      const int cut = random_() & 1 ? 11 : 40;
      x.significand = (x.significand & ~((uint64_t{1} << cut) - 1)) | (uint64_t{1} << (cut - 1));
    }
    return x;
  }

private:
  std::mt19937_64 random_;
};

} // namespace soft_check

#endif
