// SPDX-License-Identifier: MIT
// Numbers from a channel: ReadNumber, ReadSingle and ReadSingles. Each number is scanned into a small token
// first (sign, digits as one integer, power of ten) and converted second. A usual token (up to 19 digits, an
// exponent of up to 4 digits) is converted here, to the value ParseNumber gives for it; any other token is
// handed to ParseNumber itself, so the number syntax has one meaning for files, fields and labels. The bulk
// readers add a shortcut through doubles for short tokens where the rounding to single is certain the same.
#include "base/platform.h"
#include "textio/bytemasks.h"
#include "textio/channelaccess.h"
#include "textio/codepage.h"
#include "textio/numbers.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

using namespace textio_internal;

namespace {

// The doubles 10^0 .. 10^22, all exact.
constexpr double kExactDoublePowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int32_t kLargestExactDoublePower = 22;

// The doubles nearest to 10^0 .. 10^-22.
constexpr double kNearestDoubleNegativePowersOfTen[] = {
    1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
    1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// The 29 low significand bits of a double that rounding to single drops, and their pattern when the
// double lies exactly halfway between two singles.
constexpr uint64_t kSingleDroppedBits = (uint64_t{1} << 29) - 1;
constexpr uint64_t kSingleHalfway = uint64_t{1} << 28;

// The halfway test of the double shortcut: whether r lies within 4 units of its last place of a point
// halfway between two singles. Only then may r, within 2 units of the exact value q, and q (or q rounded to
// extended) round to different singles; see ReadSingleGeneral.
inline bool NearSingleHalfway(double r) {
  const uint64_t dropped = std::bit_cast<uint64_t>(r) & kSingleDroppedBits;
  return dropped - (kSingleHalfway - 4) <= 8;
}

// Bit k set when byte k of the 16 at p is not blank (above 32).
template <class B> inline unsigned NonBlankMask(const unsigned char *p) {
  return Mask16<B>(p, [](typename B::Vec v) { return B::NonBlank(v); });
}

// Bit k set when byte k of the 16 at p is not blank or is the end mark.
template <class B> inline unsigned StopMask(const unsigned char *p) {
  return Mask16<B>(p, [](typename B::Vec v) { return B::Or(B::NonBlank(v), B::Eq(v, kEndMark)); });
}

// The block the bulk reader classifies at once.
constexpr std::size_t kBlock = 64;

// What the bulk reader knows of a 64-byte block, one bit per byte: not blank (above 32), a decimal point,
// a sign, and the bytes that keep their token off the short path: any byte of a token that is neither a
// digit nor a point nor a sign at the token's start, and every point after the first of a token. Also
// whether the block holds an end mark.
struct BlockMasks {
  uint64_t nonBlank = 0, points = 0, signs = 0, bad = 0;
  bool mark = false;
};

// The masks derived from the classes of the bytes: the bad bits.
[[gnu::always_inline]] inline void FinishMasks(BlockMasks &m, uint64_t digitsOrPoints) {
  const uint64_t starts = m.nonBlank & ~(m.nonBlank << 1);
  // Adding a token's points to its run of non-blank bits clears the run from its first point on and
  // carries into the blank after it, so every further point of the token stays set; no carry passes a
  // blank, so tokens never affect each other.
  const uint64_t furtherPoints = (m.nonBlank + m.points) & m.points;
  m.bad = (m.nonBlank & ~(digitsOrPoints | (m.signs & starts))) | furtherPoints;
}

// A 32-byte vector passed between functions compiled without AVX would change the calling convention; the
// templates below that handle them are only ever inlined into functions compiled for AVX2 (flattened), so
// none is passed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The masks of a block, its bytes classified B::kWidth at a time: the same masks with every unit.
template <class B> inline BlockMasks ClassifyBlock(const unsigned char *p) {
  BlockMasks m;
  uint64_t digitsOrPoints = 0;
  typename B::Vec marks = B::Zero();
  for (unsigned part = 0; part < kBlock / B::kWidth; ++part) {
    const typename B::Vec bytes = B::Load(p + B::kWidth * part);
    const unsigned shift = B::kWidth * part;
    const typename B::Vec points = B::Eq(bytes, '.');
    m.nonBlank |= B::Bits(B::NonBlank(bytes)) << shift;
    marks = B::Or(marks, B::Eq(bytes, kEndMark));
    digitsOrPoints |= B::Bits(B::Or(B::Digit(bytes), points)) << shift;
    m.points |= B::Bits(points) << shift;
    m.signs |= B::Bits(B::Or(B::Eq(bytes, '-'), B::Eq(bytes, '+'))) << shift;
  }
  m.mark = B::Bits(marks) != 0;
  FinishMasks(m, digitsOrPoints);
  return m;
}

// The masks of the low 0 .. 8 bytes of a word.
constexpr uint64_t kLowBytes[] = {0,
                                  0xFF,
                                  0xFFFF,
                                  0xFFFFFF,
                                  0xFFFFFFFF,
                                  0xFFFFFFFFFF,
                                  0xFFFFFFFFFFFF,
                                  0xFFFFFFFFFFFFFF,
                                  0xFFFFFFFFFFFFFFFF};

constexpr uint64_t kIntegerPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value of eight digit values (0 to 9) in the bytes of a little-endian word, the first byte the most
// significant digit: combined pairwise into 2, 4 and 8 digits.
inline uint64_t CombineDigits(uint64_t v) {
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
          (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
         32;
}

// The count of digits that begin the 8 bytes at p (0 to 8), and their value, eight at a time: the bytes
// are taken as one little-endian word, so the first byte is the lowest.
inline unsigned LeadingDigits(const unsigned char *p, uint64_t &value) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  // A byte is a digit when its high nibble is 3 and stays 3 after adding 6. Carries out of a byte only
  // come from bytes that are no digits, so they reach only bytes after the first non-digit.
  const uint64_t notDigit = ((word & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030) |
                            (((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030);
  const unsigned count = notDigit == 0 ? 8 : static_cast<unsigned>(std::countr_zero(notDigit)) / 8;
  if (count == 0) {
    value = 0;
    return 0;
  }
  value = CombineDigits((word - 0x3030303030303030) << (8 * (8 - count)));
  return count;
}

// The value of the count (0 to 8) digits at p.
inline uint64_t KnownDigits(const unsigned char *p, unsigned count) {
  if (count == 0)
    return 0;
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return CombineDigits((word - 0x3030303030303030) << (8 * (8 - count)));
}

// Takes a run of digits at q into digits (digits x 10 + digit for each), moving q past it; returns its
// length. Beyond 19 digits the integer wraps, but such a run never makes a usual token. The scan stops
// once q has reached limit, even inside a run: a run that long is no usual token either, and stopping
// keeps the cost of a token to its own bytes however long the run of digits in the file is.
inline std::ptrdiff_t DigitRun(const unsigned char *&q, uint64_t &digits, const unsigned char *limit) {
  const unsigned char *const start = q;
  for (;;) {
    uint64_t value;
    const unsigned count = LeadingDigits(q, value);
    digits = digits * kIntegerPowersOfTen[count] + value;
    q += count;
    if (count < 8 || q >= limit)
      return q - start;
  }
}

// The single of a short token whose shape is known: sign (0 or 1 byte), integerCount digits, a point at
// token[point] if any, fractionCount digits, at most 8 digits on each side and at least one in all.
// Stores it in result and returns true, unless the double shortcut cannot tell the rounding (then the
// general path decides).
[[gnu::always_inline]] inline bool ShortValue(const unsigned char *token, unsigned sign, unsigned point,
                                              unsigned integerCount, unsigned fractionCount, float &result) {
  uint64_t digits;
  const unsigned count = integerCount + fractionCount;
  if (count <= 8) {
    // All digits in one word: the bytes before the point from one load, the bytes after it from a load
    // one byte further on.
    // Without a point the bytes from the second load lie beyond the digits, where the shift drops them,
    // so the same merge serves both shapes.
    const unsigned char *const mantissa = token + sign;
    uint64_t before, after;
    std::memcpy(&before, mantissa, sizeof before);
    std::memcpy(&after, mantissa + 1, sizeof after);
    const uint64_t low = kLowBytes[integerCount];
    const uint64_t word = (before & low) | (after & ~low);
    // Shifted by 64 - 8 x count bits, written as a shift by -8 x count modulo 64 (one instruction less).
    digits = CombineDigits((word - 0x3030303030303030) << ((0u - 8 * count) & 63));
  } else {
    digits = KnownDigits(token + sign, integerCount) * kIntegerPowersOfTen[fractionCount] +
             KnownDigits(token + point + 1, fractionCount);
  }
  // See ReadSingleGeneral for why this rounds as the extended path does away from halfway points.
  // Converted as a signed integer (one instruction): digits stay below 10^16, so the value is the same,
  // and exact, as 10^16 < 2^53.
  const double r =
      static_cast<double>(static_cast<int64_t>(digits)) * kNearestDoubleNegativePowersOfTen[fractionCount];
  if (NearSingleHalfway(r))
    return false;
  // The sign as a bit flip rather than a branch: signs alternate at random in a grid body, and a
  // mispredicted branch per token costs more than the whole conversion.
  const uint32_t minus = static_cast<uint32_t>(token[0] == '-') << 31;
  result = std::bit_cast<float>(std::bit_cast<uint32_t>(static_cast<float>(r)) ^ minus);
  return true;
}

// The usual short token of a grid body, of the given length at token: an optional sign, at most 8 digits
// before and 8 after an optional point, nothing else. Stores its single in result and returns true, unless
// it has another shape or the double shortcut cannot tell the rounding (then the general path decides).
template <class B>
[[gnu::always_inline]] inline bool ShortToken(const unsigned char *token, unsigned length, float &result) {
  const unsigned digitMask = Mask16<B>(token, [](typename B::Vec v) { return B::Digit(v); });
  const unsigned inToken = (1u << length) - 1;
  const unsigned points = Mask16<B>(token, [](typename B::Vec v) { return B::Eq(v, '.'); }) & inToken;
  const unsigned sign = token[0] == '-' || token[0] == '+' ? 1u : 0u;
  const unsigned point = points != 0 ? static_cast<unsigned>(std::countr_zero(points)) : length;
  const unsigned integerCount = point - sign;
  const unsigned fractionCount = points != 0 ? length - point - 1 : 0;
  if (((digitMask | points | sign) & inToken) != inToken || (points & (points - 1)) != 0 ||
      integerCount + fractionCount < 1 || integerCount > 8 || fractionCount > 8)
    return false;
  return ShortValue(token, sign, point, integerCount, fractionCount, result);
}

// The count of zero bits below the lowest set bit of a word that is not zero (one instruction, where
// std::countr_zero adds a test for zero).
inline unsigned LowestBit(uint64_t word) {
  return static_cast<unsigned>(__builtin_ctzll(word));
}

// ShortToken for a token of 9 to 16 digits (or none) in a classified block, whose bytes are known to be
// digits, at most one point and a sign at its start: sign (0 or 1 byte), point (its place, or the length),
// length.
[[gnu::always_inline]] inline bool LongBlockToken(const unsigned char *token, unsigned sign, unsigned point,
                                                  unsigned length, float &result) {
  const unsigned integerCount = point - sign;
  const unsigned fractionCount = point < length ? length - point - 1 : 0;
  if (integerCount + fractionCount < 1 || integerCount > 8 || fractionCount > 8)
    return false;
  return ShortValue(token, sign, point, integerCount, fractionCount, result);
}

// ShortToken for a token of a classified block whose bytes are known to be digits, at most one point and a
// sign at its start, and which ends inside the block: blanksAfter and stopsAfter are the block's blanks,
// and its points and blanks, shifted down to the token's start.
[[gnu::always_inline]] inline bool BlockToken(const unsigned char *token, uint64_t blanksAfter,
                                              uint64_t stopsAfter, float &result) {
  const unsigned length = LowestBit(blanksAfter);
  // The point's place in the token, or its length when it has none.
  const unsigned point = LowestBit(stopsAfter);
  // Of the bytes that may begin such a token, only the signs lie below the point.
  const unsigned sign = token[0] < '.' ? 1u : 0u;
  const unsigned count = length - sign - (point < length ? 1u : 0u);
  // Up to 8 digits in all is the usual case.
  if (count - 1 >= 8)
    return LongBlockToken(token, sign, point, length, result);
  return ShortValue(token, sign, point, point - sign, count - (point - sign), result);
}

// The tokens of a classified block that the block pass reads: those that end inside the block (they start
// before its last blank; the bytes after that blank begin a token that runs on into the next block, read
// again from its start there), up to the first token with a bad byte (it goes the number-at-a-time way, and
// so does every token after it). None where the block holds an end mark (only the number-at-a-time path
// stops there) or a token longer than the block.
struct BlockSpan {
  uint64_t starts; // the first byte of each token read
  unsigned stop;   // where the read position goes once they are all read
  bool single;     // whether the token at stop goes the number-at-a-time way
};

[[gnu::always_inline]] inline BlockSpan BlockStarts(const BlockMasks &masks) {
  const uint64_t blanks = ~masks.nonBlank;
  if (masks.mark || blanks == 0)
    return {0, 0, true};
  uint64_t starts = masks.nonBlank & ~(masks.nonBlank << 1);
  const unsigned runOn = 64 - static_cast<unsigned>(std::countl_zero(blanks));
  unsigned stop = runOn;
  if (masks.bad != 0) {
    const unsigned badStart =
        63 - static_cast<unsigned>(std::countl_zero(starts & ((uint64_t{2} << LowestBit(masks.bad)) - 1)));
    if (badStart < runOn)
      stop = badStart;
  }
  if (stop < 64)
    starts &= (uint64_t{1} << stop) - 1;
  return {starts, stop, stop != runOn};
}

// The tokens that end inside a classified block, into out, out + stride, ... while left (the count of
// numbers still wanted) stays above zero. Returns how far the read position moves: past the token that
// makes left zero, to the start of a token left to the number-at-a-time path (single set), or to the start
// of the token that runs on into the next block (the block's end if none does).
[[gnu::always_inline]] inline std::size_t BlockTokens(const unsigned char *block, const BlockMasks &masks,
                                                      float *&out, std::ptrdiff_t stride, std::size_t &left,
                                                      bool &single) {
  const BlockSpan span = BlockStarts(masks);
  uint64_t starts = span.starts;
  const uint64_t blanks = ~masks.nonBlank;
  const uint64_t stops = blanks | masks.points;
  while (starts != 0) {
    const unsigned start = LowestBit(starts);
    float value;
    if (!BlockToken(block + start, blanks >> start, stops >> start, value)) {
      single = true;
      return start;
    }
    *out = value;
    out += stride;
    if (--left == 0)
      return start + LowestBit(blanks >> start);
    starts &= starts - 1;
  }
  single = span.single;
  return span.stop;
}

#ifdef GRIDINTERP_X86_VECTORS
// The tables of WideBlockToken. The pshufb masks, one for each integer digit count ic (0 to 8) and digit
// count c (1 to 8), at ic x 8 + c - 1: the c digits of a mantissa that starts at byte 0, its point (if any)
// at byte ic, go to bytes 8 - c .. 7, in order; every other byte becomes zero. The doubles nearest to 10^0
// .. 10^-8, each followed by its negative: the sign of a token goes into the product (a product's
// magnitude does not depend on the signs, and a zero becomes -0 as the sign flip of ShortValue makes it).
// The low four bits of each byte: a digit's value.
struct WideTables {
  alignas(16) unsigned char shuffles[72][16];
  alignas(16) unsigned char lowBits[16];
  double signedPowers[18];
};

constexpr WideTables MakeWideTables() {
  WideTables tables{};
  for (unsigned ic = 0; ic <= 8; ++ic)
    for (unsigned c = 1; c <= 8; ++c) {
      unsigned char *const mask = tables.shuffles[ic * 8 + c - 1];
      for (unsigned j = 0; j < 16; ++j)
        mask[j] = 0x80;
      for (unsigned k = 0; k < c; ++k)
        mask[8 - c + k] = static_cast<unsigned char>(k < ic ? k : k + 1);
    }
  for (unsigned char &bits : tables.lowBits)
    bits = 0x0F;
  for (unsigned n = 0; n <= 8; ++n) {
    tables.signedPowers[2 * n] = kNearestDoubleNegativePowersOfTen[n];
    tables.signedPowers[2 * n + 1] = -kNearestDoubleNegativePowersOfTen[n];
  }
  return tables;
}

constexpr WideTables kWideTables = MakeWideTables();

// BlockToken for processors with AVX2, the single stored at out: a token of up to 8 digits is converted in
// a vector register, its digits moved into place by one shuffle (the point dropped) and combined by
// multiply-adds, which gives the same integer as ShortValue, so the same single.
[[gnu::target("avx2,bmi,bmi2"), gnu::always_inline]] inline bool
WideBlockToken(const unsigned char *token, uint64_t blanksAfter, uint64_t stopsAfter, float *out) {
  const unsigned length = LowestBit(blanksAfter);
  const unsigned point = LowestBit(stopsAfter);
  const unsigned first = token[0];
  // first < '.' and point < length (point is at most length), without branches or flags.
  const unsigned sign = (first - '.') >> 31;
  const unsigned hasPoint = (point - length) >> 31;
  const unsigned count = length - sign - hasPoint;
  if (count - 1 >= 8) [[unlikely]] {
    float value;
    if (!LongBlockToken(token, sign, point, length, value))
      return false;
    *out = value;
    return true;
  }
  const unsigned integerCount = point - sign;
  // Shuffled first: the bytes it clears stay zero when the digits' low bits are taken.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(token + sign));
  const __m128i digits =
      _mm_and_si128(_mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i *>(
                                                kWideTables.shuffles[integerCount * 8 + count - 1]))),
                    _mm_load_si128(reinterpret_cast<const __m128i *>(kWideTables.lowBits)));
  const __m128i pairs = _mm_maddubs_epi16(digits, _mm_set1_epi16(0x010A));
  const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i eight = _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32(0x00012710));
  const unsigned minus = first == '-' ? 1u : 0u;
  const __m128d r = _mm_mul_sd(_mm_cvtepi32_pd(eight),
                               _mm_load_sd(&kWideTables.signedPowers[(count - integerCount) * 2 + minus]));
  if (NearSingleHalfway(_mm_cvtsd_f64(r)))
    return false;
  _mm_store_ss(out, _mm_cvtsd_ss(_mm_setzero_ps(), r));
  return true;
}

// BlockTokens for processors with AVX2: the same steps and results, each token through WideBlockToken.
// The tokens wanted are counted once for the block rather than one by one.
[[gnu::target("avx2,bmi,bmi2")]] inline std::size_t BlockTokensWide(const unsigned char *block,
                                                                    const BlockMasks &masks, float *&out,
                                                                    std::ptrdiff_t stride, std::size_t &left,
                                                                    bool &single) {
  const BlockSpan span = BlockStarts(masks);
  uint64_t starts = span.starts;
  const uint64_t blanks = ~masks.nonBlank;
  // When the block holds the last number wanted (left is at least 1), the tokens after it are dropped.
  uint64_t lastWanted = 0;
  if (static_cast<std::size_t>(std::popcount(starts)) >= left) [[unlikely]] {
    lastWanted = _pdep_u64(uint64_t{1} << (left - 1), starts);
    starts &= lastWanted | (lastWanted - 1);
  }
  const uint64_t taken = starts;
  const uint64_t stops = blanks | masks.points;
  float *o = out;
  while (starts != 0) {
    const unsigned start = LowestBit(starts);
    if (!WideBlockToken(block + start, blanks >> start, stops >> start, o)) {
      left -= static_cast<std::size_t>(std::popcount(taken & ~starts));
      out = o;
      single = true;
      return start;
    }
    o += stride;
    starts &= starts - 1;
  }
  left -= static_cast<std::size_t>(std::popcount(taken));
  out = o;
  if (lastWanted != 0) {
    const unsigned start = LowestBit(lastWanted);
    return start + LowestBit(blanks >> start);
  }
  single = span.single;
  return span.stop;
}

#endif

// The state of ReadSingles's block pass.
struct BlockPass {
  std::size_t pos; // the read position in the window
  float *out;      // where the next number goes
  std::size_t k;   // the numbers stored
};

// The block pass: sixty-four bytes at a time, while the window (filled up to end) holds them and the 16
// after them, and while numbers are wanted and the tokens are usual ones. The bytes are classified B::kWidth
// at a time; with 32-byte vectors the tokens go through BlockTokensWide, otherwise through BlockTokens.
template <class B>
inline void RunBlocks(const unsigned char *buffer, std::size_t end, BlockPass &pass, std::ptrdiff_t stride,
                      std::size_t count) {
  if (end - pass.pos < kBlock + 16)
    return;
  const unsigned char *block = buffer + pass.pos;
  const unsigned char *const last = buffer + end - (kBlock + 16); // the last place a block may start
  std::size_t left = count - pass.k;
  float *out = pass.out;
  bool single = false;
  while (block <= last) {
    const BlockMasks masks = ClassifyBlock<B>(block);
#ifdef GRIDINTERP_X86_VECTORS
    if constexpr (std::is_same_v<B, Avx2Bytes>)
      block += BlockTokensWide(block, masks, out, stride, left, single);
    else
#endif
      block += BlockTokens(block, masks, out, stride, left, single);
    if (single || left == 0)
      break;
  }
  pass = {static_cast<std::size_t>(block - buffer), out, count - left};
}

#pragma GCC diagnostic pop

// RunBlocks for each unit, everything it calls inlined (for Avx2Bytes: compiled for AVX2, BMI and BMI2).
[[gnu::flatten]] void RunBlocksScalar(const unsigned char *buffer, std::size_t end, BlockPass &pass,
                                      std::ptrdiff_t stride, std::size_t count) {
  RunBlocks<ScalarBytes>(buffer, end, pass, stride, count);
}

#ifdef GRIDINTERP_X86_VECTORS
[[gnu::flatten]] void RunBlocksNarrow(const unsigned char *buffer, std::size_t end, BlockPass &pass,
                                      std::ptrdiff_t stride, std::size_t count) {
  RunBlocks<Sse2Bytes>(buffer, end, pass, stride, count);
}

[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] void RunBlocksWide(const unsigned char *buffer,
                                                                  std::size_t end, BlockPass &pass,
                                                                  std::ptrdiff_t stride, std::size_t count) {
  RunBlocks<Avx2Bytes>(buffer, end, pass, stride, count);
}
#endif

// The best way this build and processor have: 32-byte vectors on processors with AVX2, BMI and BMI2 (and
// a system that keeps 32-byte vectors), 16-byte ones on every other x86 processor, words elsewhere.
NumberScan BestNumberScan() {
#ifdef GRIDINTERP_X86_VECTORS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
    return NumberScan::Vector32;
  return NumberScan::Vector16;
#else
  return NumberScan::Scalar;
#endif
}

// The way the scans take at start: the best one, or a lesser one that GRIDINTERP_NUMBER_SCAN names
// ("scalar", "vector16"), so that whole runs of the programs (the end-to-end cases) can take every way on
// one processor.
NumberScan StartNumberScan() {
  const NumberScan best = BestNumberScan();
  const char *const wanted = platform::EnvironmentValue("GRIDINTERP_NUMBER_SCAN");
  if (wanted == nullptr)
    return best;
  const std::string_view name(wanted);
  if (name == "scalar")
    return NumberScan::Scalar;
  if (name == "vector16" && best == NumberScan::Vector32)
    return NumberScan::Vector16;
  return best;
}

// The way the scans take (UseNumberScan).
NumberScan numberScan = StartNumberScan();

#ifdef GRIDINTERP_X86_VECTORS
// Whether the scans classify bytes in words rather than vectors (where the build has no vectors, they
// always do).
inline bool ScanInWords() {
  return numberScan == NumberScan::Scalar;
}
#endif

// The first byte from pos on that is not blank or is the end mark: sixteen bytes at a time. The buffer's
// padding keeps the loads inside it; bytes after the end mark are never looked at.
template <class B> inline std::size_t SkipBlanks(const unsigned char *buffer, std::size_t pos) {
  unsigned mask;
  while ((mask = StopMask<B>(buffer + pos)) == 0)
    pos += 16;
  return pos + static_cast<std::size_t>(std::countr_zero(mask));
}

// The short token after the blanks at pos, all of it within the 32 bytes from pos: its single in value and
// the position after it in next; false when there is none (or a token of another kind, or the rounding is
// in doubt).
template <class B>
[[gnu::always_inline]] inline bool ShortSingleAt(const unsigned char *buffer, std::size_t pos,
                                                 std::size_t &next, float &value) {
  const unsigned stops = StopMask<B>(buffer + pos);
  const std::size_t start = pos + static_cast<std::size_t>(std::countr_zero(stops | 0x10000));
  const unsigned char *const token = buffer + start;
  if (stops == 0 || token[0] == kEndMark)
    return false;
  const unsigned blanks = ~NonBlankMask<B>(token) & 0xFFFF;
  const unsigned length = static_cast<unsigned>(std::countr_zero(blanks | 0x10000));
  if (blanks == 0 || !ShortToken<B>(token, length, value))
    return false;
  next = start + length;
  return true;
}

} // namespace

// What the scan of one number found.
struct TextChannelAccess::Token {
  enum Kind { End, Usual, Other } kind;
  bool negative;   // Usual: a minus sign
  uint64_t digits; // Usual: every digit of the mantissa as one integer
  int32_t n;       // Usual: the exponent minus the count of fraction digits
  Extended value;  // Other: the value the number syntax gives for the token
};

namespace {

// The extended value of a usual token: the digits scaled by one multiplication or division by a power of
// ten from the table ScaleByPowerOfTen uses, as ScaleByPowerOfTen does for these n, or by
// ScaleByPowerOfTen itself.
inline Extended UsualValue(const TextChannelAccess::Token &token) {
  Extended value = static_cast<Extended>(token.digits);
  if (token.n < 0 && token.n > -kSmallPowerCount)
    value = value / kSmallPowersOfTen[-token.n];
  else if (token.n > 0 && token.n < kSmallPowerCount)
    value = value * kSmallPowersOfTen[token.n];
  else if (token.n != 0)
    value = ScaleByPowerOfTen(value, token.n);
  return token.negative ? -value : value;
}

} // namespace

[[gnu::always_inline]] inline TextChannelAccess::Token TextChannelAccess::ScanNumber(TextChannel &ch) {
  const unsigned char *buffer = ch.in_.get();

  // Blanks, line ends included. The end mark after the filled part stops the scan at the window's end.
  std::size_t pos = ch.inPos_;
  for (;;) {
    // Sixteen bytes at a time: the first that is not blank, or is the end mark.
#ifdef GRIDINTERP_X86_VECTORS
    pos = ScanInWords() ? SkipBlanks<ScalarBytes>(buffer, pos) : SkipBlanks<Sse2Bytes>(buffer, pos);
#else
    pos = SkipBlanks<ScalarBytes>(buffer, pos);
#endif
    const unsigned char c = buffer[pos];
    ch.inPos_ = pos;
    if (pos < ch.inEnd_) {
      if (c == kEndMark)
        return {Token::End, false, 0, 0, 0}; // the end-of-file mark: the end of the file
      break;
    }
    Fill(ch, 1);
    if (ch.inPos_ == ch.inEnd_)
      return {Token::End, false, 0, 0, 0}; // the physical end
    pos = ch.inPos_;
  }

  // A whole token, and the byte after it, are in the window (or the file ends, marked by 26).
  if (ch.inEnd_ - ch.inPos_ <= kMaxToken)
    Fill(ch, kMaxToken + 1);
  const unsigned char *const token = buffer + ch.inPos_;

  // The usual token: an optional sign, up to 19 digits with an optional point, an optional exponent of up
  // to 4 digits. The digits of at most 19 of them are below 2^64, so collecting them in an integer is exact,
  // as the extended digit loop is.
  // No scan goes further than one byte past the longest token: whatever lies beyond belongs to the next
  // token, and a usual token never reaches it.
  const unsigned char *const limit = token + kMaxToken + 1;
  const unsigned char *q = token;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+')
    ++q;
  uint64_t digits = 0;
  std::ptrdiff_t count = DigitRun(q, digits, limit);
  std::ptrdiff_t fraction = 0;
  if (*q == '.' && q < limit) {
    ++q;
    fraction = DigitRun(q, digits, limit);
    count += fraction;
  }
  const unsigned char *start;
  unsigned d;
  bool usual = count >= 1 && count <= 19;
  int32_t exponent = 0;
  if ((*q | 0x20) == 'e' && q < limit) {
    ++q;
    const bool negativeExponent = *q == '-';
    if (*q == '-' || *q == '+')
      ++q;
    start = q;
    while ((d = static_cast<unsigned>(*q) - '0') < 10 && q < limit) {
      if (q - start < 4)
        exponent = exponent * 10 + static_cast<int32_t>(d);
      ++q;
    }
    usual = usual && q - start >= 1 && q - start <= 4;
    if (negativeExponent)
      exponent = -exponent;
  }
  if (usual && *q <= 32 && q - token <= static_cast<std::ptrdiff_t>(kMaxToken)) {
    ch.inPos_ += static_cast<std::size_t>(q - token);
    return {Token::Usual, negative, digits, exponent - static_cast<int32_t>(fraction), 0};
  }
  return ScanOther(ch);
}

// Anything else than a usual token: the token as the number syntax sees it.
[[gnu::noinline]] TextChannelAccess::Token TextChannelAccess::ScanOther(TextChannel &ch) {
  const unsigned char *const token = ch.in_.get() + ch.inPos_;
  std::size_t length = 0;
  while (length < kMaxToken && token[length] > 32)
    ++length;
  ch.inPos_ += length;
  const ParsedNumber parsed =
      ParseNumber(DecodeText(std::string_view(reinterpret_cast<const char *>(token), length)));
  if (parsed.errorPos != 0)
    SetIoError(IoCode::kInvalidNumber);
  return {Token::Other, false, 0, 0, parsed.value};
}

Extended TextChannelAccess::ReadNumber(TextChannel &ch) {
  if (!Reading(ch))
    return 0;
  const Token token = ScanNumber(ch);
  switch (token.kind) {
  case Token::Usual:
    return UsualValue(token);
  case Token::Other:
    return token.value;
  default:
    return 0;
  }
}

[[gnu::always_inline]] inline float TextChannelAccess::ReadSingleInline(TextChannel &ch) {
  // The common case of a grid body: a few blanks, then a short token of digits with an optional sign and
  // point, all within the next 32 bytes of the window. It is classified 16 bytes at a time, and its
  // length comes from where the first blank stands. Anything else, and any doubt about the rounding, takes
  // the general path, which starts again from the same read position.
  if (ch.mode_ == TextChannel::Mode::Reading && ch.inEnd_ - ch.inPos_ >= 32) {
    const unsigned char *const buffer = ch.in_.get();
    std::size_t next;
    float value;
#ifdef GRIDINTERP_X86_VECTORS
    const bool found = ScanInWords() ? ShortSingleAt<ScalarBytes>(buffer, ch.inPos_, next, value)
                                     : ShortSingleAt<Sse2Bytes>(buffer, ch.inPos_, next, value);
#else
    const bool found = ShortSingleAt<ScalarBytes>(buffer, ch.inPos_, next, value);
#endif
    if (found) {
      ch.inPos_ = next;
      return value;
    }
  }
  return ReadSingleGeneral(ch);
}

[[gnu::noinline]] float TextChannelAccess::ReadSingleGeneral(TextChannel &ch) {
  if (!Reading(ch))
    return 0;
  const Token token = ScanNumber(ch);
  if (token.kind == Token::Usual) {
    // Digits below 2^53 are exact doubles. Multiplied by 10^n (exact up to 10^22) or by the double nearest
    // to 10^n (n down to -22), they give r within 2 units of the last place of the exact value q. Unless r
    // lies within 4 units of a point halfway between two singles, no such point lies between r and q, so
    // r rounds to the same single as q; and so does q rounded to extended first, which could only make a
    // difference by landing exactly on such a point. Near one, the extended path decides. The magnitudes
    // stay between 10^-22 and 2^53 x 10^22, well inside the normal singles.
    if (token.digits < (uint64_t{1} << 53) && token.n >= -kLargestExactDoublePower &&
        token.n <= kLargestExactDoublePower) {
      const double digits = static_cast<double>(token.digits);
      const double r = token.n < 0 ? digits * kNearestDoubleNegativePowersOfTen[-token.n]
                                   : digits * kExactDoublePowersOfTen[token.n];
      if (!NearSingleHalfway(r)) {
        const float rounded = static_cast<float>(r);
        return token.negative ? -rounded : rounded;
      }
    }
    return ToSingle(UsualValue(token));
  }
  if (token.kind == Token::End)
    ++ch.singlesAtEnd_;
  return token.kind == Token::Other ? ToSingle(token.value) : 0.0f;
}
std::size_t TextChannelAccess::ReadSingles(TextChannel &ch, float *first, std::size_t count,
                                           std::ptrdiff_t stride) {
  float *out = first;
  std::size_t k = 0;
  if (PendingIoError() != IoCode::kNone || ch.mode_ != TextChannel::Mode::Reading) {
    // A code already pending stops after the first number; a channel not open for reading gives zeros.
    for (; k < count; ++k, out += stride) {
      *out = ReadSingleInline(ch);
      if (PendingIoError() != IoCode::kNone)
        return k + 1;
    }
    return count;
  }
  while (k < count) {
    // Sixty-four bytes at a time, while the window holds them and the 16 after them: one pass classifies
    // the block into blank and other bytes, and the tokens that end inside it are found from these masks
    // alone. Finding the next token thus never waits for the last one's bytes to be loaded and looked at,
    // so the conversions of neighbouring tokens overlap.
    BlockPass pass{ch.inPos_, out, k};
    switch (numberScan) {
#ifdef GRIDINTERP_X86_VECTORS
    case NumberScan::Vector32:
      RunBlocksWide(ch.in_.get(), ch.inEnd_, pass, stride, count);
      break;
    case NumberScan::Vector16:
      RunBlocksNarrow(ch.in_.get(), ch.inEnd_, pass, stride, count);
      break;
#endif
    default:
      RunBlocksScalar(ch.in_.get(), ch.inEnd_, pass, stride, count);
      break;
    }
    ch.inPos_ = pass.pos;
    out = pass.out;
    k = pass.k;
    if (k == count)
      break;
    // Near the window's end, at an end mark, or a token the block pass leaves: one number on its own.
    *out = ReadSingleInline(ch);
    out += stride;
    ++k;
    if (PendingIoError() != IoCode::kNone)
      return k;
  }
  return count;
}

Extended ReadNumber(TextChannel &channel) {
  return TextChannelAccess::ReadNumber(channel);
}

float ReadSingle(TextChannel &channel) {
  return TextChannelAccess::ReadSingleInline(channel);
}

std::size_t ReadSingles(TextChannel &channel, float *first, std::size_t count, std::ptrdiff_t stride) {
  return TextChannelAccess::ReadSingles(channel, first, count, stride);
}

std::int64_t SinglesReadAtEnd(const TextChannel &channel) {
  return TextChannelAccess::SinglesReadAtEnd(channel);
}

NumberScan UseNumberScan(NumberScan wanted) {
  const NumberScan best = BestNumberScan();
  numberScan = static_cast<int>(wanted) <= static_cast<int>(best) ? wanted : best;
  return numberScan;
}
