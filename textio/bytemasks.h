// SPDX-License-Identifier: MIT
// Inside the text channels: bytes classified many at a time, one bit per byte, by three byte-class units
// of the same shape: ScalarBytes (8 bytes in a 64-bit word, plain integer arithmetic, on every processor),
// Sse2Bytes (16 bytes, x86) and Avx2Bytes (32 bytes, x86 processors with AVX2). Code written once against
// that shape (Load, the classes, Or, Bits) runs with any of them, and gives the same masks with each.
// Nothing outside textio/ and its tests includes it.
//
// Avx2Bytes's functions are compiled for AVX2 (gnu::target); a caller that uses them through a template
// is itself compiled for AVX2 and flattened (gnu::flatten), so that they are inlined into it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <immintrin.h>
#define GRIDINTERP_X86_VECTORS 1
#endif

static_assert(std::endian::native == std::endian::little, "the byte masks take the first byte as the lowest");

namespace textio_internal {

// Eight bytes in a 64-bit word (the first byte the lowest). A class is a word with the high bit of each
// byte set where the byte belongs to it and every other bit clear; no step carries from one byte into the
// next, so the bytes never affect each other.
struct ScalarBytes {
  static constexpr unsigned kWidth = 8;
  using Vec = std::uint64_t;
  static constexpr std::uint64_t kOnes = 0x0101010101010101;
  static constexpr std::uint64_t kHigh = 0x8080808080808080;
  static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;

  static Vec Load(const unsigned char *p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  static Vec Zero() { return 0; }
  static Vec Or(Vec a, Vec b) { return a | b; }
  // Bytes equal to c: a byte of v ^ c is zero only there; adding 0x7F to its low seven bits sets its high
  // bit unless they are all zero.
  static Vec Eq(Vec v, unsigned char c) {
    const std::uint64_t t = v ^ (kOnes * c);
    return ~(((t & kLow7) + kLow7) | t | kLow7);
  }
  // Bytes above c (c below 128): the high bit set, or the low seven bits above c.
  static Vec Above(Vec v, unsigned char c) { return (((v & kLow7) + kOnes * (0x7Fu - c)) | v) & kHigh; }
  // Bytes above 32: no blank.
  static Vec NonBlank(Vec v) { return Above(v, 32); }
  // Bytes '0' to '9': the high bit clear, the low seven bits at least 0x30 and not at least 0x3A.
  static Vec Digit(Vec v) {
    const std::uint64_t low = v & kLow7;
    return (low + kOnes * 0x50) & ~(low + kOnes * 0x46) & ~v & kHigh;
  }
  // Bytes above 127.
  static Vec High(Vec v) { return v & kHigh; }
  // One bit per byte, byte k at bit k: each high bit moved down to bit 56 + k by one multiplication, whose
  // partial products all land on different bits (no carries).
  static std::uint64_t Bits(Vec flags) { return ((flags & kHigh) >> 7) * 0x0102040810204080 >> 56; }
};

#ifdef GRIDINTERP_X86_VECTORS
// Sixteen bytes in an SSE2 register. A class is a register with the bytes that belong to it all ones.
struct Sse2Bytes {
  static constexpr unsigned kWidth = 16;
  using Vec = __m128i;

  static Vec Load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
  static Vec Zero() { return _mm_setzero_si128(); }
  static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec Eq(Vec v, unsigned char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c))); }
  static Vec NonBlank(Vec v) { return _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(33)), v); }
  static Vec Digit(Vec v) {
    const __m128i values = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    return _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
  }
  static Vec High(Vec v) { return v; } // Bits takes the high bits alone
  static std::uint64_t Bits(Vec flags) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(flags)));
  }
};

// Thirty-two bytes in an AVX2 register, as Sse2Bytes. The register is wrapped in a struct: code written
// once for every unit is compiled without AVX, and a bare 32-byte vector passed to or returned from a
// function there would change the calling convention (which clang refuses), while a struct holding one is
// passed in memory; every function here is inlined into its AVX2 caller anyway, so no value ever is.
struct Avx2Bytes {
  static constexpr unsigned kWidth = 32;
  struct Vec {
    __m256i v;
  };

  [[gnu::target("avx2")]] static Vec Load(const unsigned char *p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p))};
  }
  [[gnu::target("avx2")]] static Vec Zero() { return {_mm256_setzero_si256()}; }
  [[gnu::target("avx2")]] static Vec Or(Vec a, Vec b) { return {_mm256_or_si256(a.v, b.v)}; }
  [[gnu::target("avx2")]] static Vec Eq(Vec v, unsigned char c) {
    return {_mm256_cmpeq_epi8(v.v, _mm256_set1_epi8(static_cast<char>(c)))};
  }
  [[gnu::target("avx2")]] static Vec NonBlank(Vec v) {
    return {_mm256_cmpeq_epi8(_mm256_max_epu8(v.v, _mm256_set1_epi8(33)), v.v)};
  }
  [[gnu::target("avx2")]] static Vec Digit(Vec v) {
    const __m256i values = _mm256_sub_epi8(v.v, _mm256_set1_epi8('0'));
    return {_mm256_cmpeq_epi8(_mm256_min_epu8(values, _mm256_set1_epi8(9)), values)};
  }
  [[gnu::target("avx2")]] static Vec High(Vec v) { return v; }
  [[gnu::target("avx2")]] static std::uint64_t Bits(Vec flags) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(flags.v)));
  }
};

// The unit of the code that needs no choice at run time.
using NativeBytes = Sse2Bytes;
#else
using NativeBytes = ScalarBytes;
#endif

// The mask of the 16 bytes at p for a class: bit k set when byte k belongs to it. B is 8 or 16 bytes wide.
template <class B, class Class> inline unsigned Mask16(const unsigned char *p, Class classOf) {
  static_assert(B::kWidth == 8 || B::kWidth == 16);
  std::uint64_t mask = 0;
  for (unsigned part = 0; part < 16 / B::kWidth; ++part)
    mask |= B::Bits(classOf(B::Load(p + B::kWidth * part))) << (B::kWidth * part);
  return static_cast<unsigned>(mask);
}

} // namespace textio_internal
