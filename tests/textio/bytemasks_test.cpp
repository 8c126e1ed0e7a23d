// SPDX-License-Identifier: MIT
// The byte classes of the word unit (the one processors without vectors take) against their definitions,
// for every byte value in every place of a word among random neighbours, and against the 16-byte vector
// unit where the build has it.
#include "textio/bytemasks.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace textio_internal;

// Pairs a mask of eight bytes with the plain test of one byte that it must agree with. The lambdas
// in the table capture nothing, which is what lets them convert to these function pointers.
struct Expected {
  const char *name;
  // Bit k answers for the byte at p[k]. The whole 64-bit value is compared, so a stray bit above
  // bit 7 fails as well.
  std::uint64_t (*classOf)(const unsigned char *);
  bool (*holds)(unsigned char);
};

// 0 and 0xFF are the ends of the byte range, where the neighbours value - 1 and value + 1 wrap
// round to 255 and 0.
const Expected kClasses[] = {
    {"not blank",
     [](const unsigned char *p) { return ScalarBytes::Bits(ScalarBytes::NonBlank(ScalarBytes::Load(p))); },
     [](unsigned char b) { return b > 32; }},
    {"digit",
     [](const unsigned char *p) { return ScalarBytes::Bits(ScalarBytes::Digit(ScalarBytes::Load(p))); },
     [](unsigned char b) { return b >= '0' && b <= '9'; }},
    {"above 127",
     [](const unsigned char *p) { return ScalarBytes::Bits(ScalarBytes::High(ScalarBytes::Load(p))); },
     [](unsigned char b) { return b > 127; }},
    {"point",
     [](const unsigned char *p) { return ScalarBytes::Bits(ScalarBytes::Eq(ScalarBytes::Load(p), '.')); },
     [](unsigned char b) { return b == '.'; }},
    {"end mark",
     [](const unsigned char *p) { return ScalarBytes::Bits(ScalarBytes::Eq(ScalarBytes::Load(p), 26)); },
     [](unsigned char b) { return b == 26; }},
    {"zero",
     [](const unsigned char *p) { return ScalarBytes::Bits(ScalarBytes::Eq(ScalarBytes::Load(p), 0)); },
     [](unsigned char b) { return b == 0; }},
    {"0xFF",
     [](const unsigned char *p) { return ScalarBytes::Bits(ScalarBytes::Eq(ScalarBytes::Load(p), 0xFF)); },
     [](unsigned char b) { return b == 0xFF; }},
};

TEST(ByteMasks, WordClassesMatchTheirDefinitions) {
  // A fixed seed, so a failure comes back with the same neighbours.
  std::mt19937_64 random(7);
  unsigned char word[8];
  for (const Expected &c : kClasses)
    for (int value = 0; value < 256; ++value)
      for (unsigned place = 0; place < 8; ++place)
        for (int round = 0; round < 8; ++round) {
          // Neighbours at random, and now and then all of them the bytes just below and above the value
          // (where a carry or borrow between bytes would show).
          for (unsigned k = 0; k < 8; ++k)
            word[k] = round == 0   ? static_cast<unsigned char>(value - 1)
                      : round == 1 ? static_cast<unsigned char>(value + 1)
                                   : static_cast<unsigned char>(random());
          // Set after the neighbours are filled in, since that loop writes this place too.
          word[place] = static_cast<unsigned char>(value);
          std::uint64_t expected = 0;
          // All eight bytes count, not just the one at place, so a wrong bit for a neighbour fails
          // too. For digits, a word starting '1', '.', '7' with no digit after gives bits 0 and 2,
          // that is 5.
          for (unsigned k = 0; k < 8; ++k)
            expected |= static_cast<std::uint64_t>(c.holds(word[k])) << k;
          ASSERT_EQ(c.classOf(word), expected) << c.name << ", byte " << value << " at " << place;
        }
}

TEST(ByteMasks, SixteenByteMasksOfWordsAndVectorsAgree) {
  std::mt19937_64 random(11);
  alignas(16) unsigned char bytes[16];
  for (int round = 0; round < 20000; ++round) {
    // About a quarter of the bytes come from the 11 listed, which crowd the class edges: '/' lies
    // just below '0', and \x80 is the first byte above 127.
    for (unsigned char &b : bytes)
      b = static_cast<unsigned char>(random() % 4 == 0 ? "09./-+ \t\x1a\x80\xff"[random() % 11] : random());
    unsigned expected = 0;
    // 26 is below 33, so the end mark needs its own term: '5', space, 26, tab set bits 0 and 2.
    for (unsigned k = 0; k < 16; ++k)
      expected |= static_cast<unsigned>(bytes[k] > 32 || bytes[k] == 26) << k;
    ASSERT_EQ(Mask16<ScalarBytes>(bytes,
                                  [](ScalarBytes::Vec v) {
                                    return ScalarBytes::Or(ScalarBytes::NonBlank(v), ScalarBytes::Eq(v, 26));
                                  }),
              expected);
#ifdef GRIDINTERP_X86_VECTORS
    ASSERT_EQ(Mask16<Sse2Bytes>(bytes,
                                [](Sse2Bytes::Vec v) {
                                  return Sse2Bytes::Or(Sse2Bytes::NonBlank(v), Sse2Bytes::Eq(v, 26));
                                }),
              expected);
    // Digits have no expected mask here; the word unit serves as reference, its digit class being
    // checked byte by byte in the test above.
    ASSERT_EQ(Mask16<ScalarBytes>(bytes, [](ScalarBytes::Vec v) { return ScalarBytes::Digit(v); }),
              Mask16<Sse2Bytes>(bytes, [](Sse2Bytes::Vec v) { return Sse2Bytes::Digit(v); }));
#endif
  }
}

} // namespace
