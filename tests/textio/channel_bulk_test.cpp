// SPDX-License-Identifier: MIT
// The bulk paths of the channel against the operations they stand for, on random input, bit for bit and
// byte for byte: ReadSingles against ToSingle(ReadNumber) one number at a time, and the writers (which
// encode and format straight into the output buffer) against EncodeText and FormatFixed.
#include "textio/textchannel.h"

#include "base/failure.h"
#include "support/scratch_folder.h"
#include "support/text.h"
#include "textio/codepage.h"
#include "textio/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

class ChannelBulkTest : public ::testing::Test {
protected:
  void SetUp() override { SetIoError(0); }
  void TearDown() override {
    SetIoError(0);
    UseNumberScan(NumberScan::Vector32);
  }
  ScratchFolder folder;
};

// Every way of scanning numbers that this build and processor have: words everywhere, 16-byte vectors on
// x86, 32-byte ones with AVX2.
std::vector<NumberScan> Scans() {
  std::vector<NumberScan> scans;
  for (const NumberScan scan : {NumberScan::Scalar, NumberScan::Vector16, NumberScan::Vector32})
    if (UseNumberScan(scan) == scan)
      scans.push_back(scan);
  return scans;
}

std::string ScanName(NumberScan scan) {
  return scan == NumberScan::Scalar ? "words" : scan == NumberScan::Vector16 ? "16-byte" : "32-byte";
}

// Every outcome of reading a chunk of numbers: the values stored, the count, the pending code, the failure.
struct Chunk {
  std::vector<uint32_t> bits;
  std::size_t stored = 0;
  int32_t code = 0;
  std::string failure;
};

// A random token: mostly the short shapes of grid files, and now and then one that only the general path
// takes (long digit runs, exponents, tokens longer than 64 bytes, malformed ones, bytes above 127, values
// beyond the singles).
std::string RandomToken(std::mt19937_64 &random) {
  std::string token;
  auto digits = [&](int count) {
    for (int d = 0; d < count; ++d)
      token += static_cast<char>('0' + random() % 10);
  };
  switch (random() % 40) {
  case 0:
    digits(16 + static_cast<int>(random() % 60)); // past 19 digits, past one 64-byte block
    break;
  case 1:
    digits(1 + static_cast<int>(random() % 3));
    token += random() % 2 ? "e" : "E-";
    digits(1 + static_cast<int>(random() % 3)); // among them 1e39 and more: an overflow
    break;
  case 2: {
    // Bytes that keep a token off the short path wherever they stand in it.
    static const char *const kOddTokens[] = {"1.5x", "12,5", "1-2", "+-1", "1.2.3",
                                             ".5-",  "1/2",  "--5", "5+"};
    token = kOddTokens[random() % std::size(kOddTokens)];
    break;
  }
  case 3:
    token = random() % 2 ? "\xC3\xA9"
                           "1"
                         : "1..2";
    break;
  case 4:
    digits(9);
    token += '.';
    digits(static_cast<int>(random() % 10));
    break;
  default:
    if (random() % 3 == 0)
      token += random() % 5 == 0 ? '+' : '-';
    digits(static_cast<int>(random() % 9));
    if (random() % 4 != 0) {
      token += '.';
      digits(static_cast<int>(random() % 9));
    }
    if (token.empty())
      token = "0";
    break;
  }
  return token;
}

std::string RandomBlanks(std::mt19937_64 &random) {
  switch (random() % 8) {
  case 0:
    return std::string(1 + random() % 90, ' '); // runs past a whole block
  case 1:
    return "\r\n";
  case 2:
    return std::string(1 + random() % 3, '\0');
  case 3:
    return "\t ";
  default:
    return " ";
  }
}

// ReadSingles gives, chunk after chunk, what one ToSingle(ReadNumber) after another with a check after
// each gives: the same values, the same stop after a pending code or an overflow, the same read position
// (seen by the next chunk and by a character read between chunks), over several read windows, blank runs
// across blocks and an end mark in mid-file.
TEST_F(ChannelBulkTest, ReadSinglesMatchesReadNumberOneAtATime) {
  const std::vector<NumberScan> scans = Scans();
  for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    // The ways in turn, each with and without an end mark where the build has all three.
    UseNumberScan(scans[seed % scans.size()]);
    std::mt19937_64 random(seed);
    std::string bytes;
    while (bytes.size() < 900'000) {
      bytes += RandomToken(random);
      bytes += RandomBlanks(random);
    }
    if (seed >= 3)
      bytes[bytes.size() * 9 / 10] = 26; // nothing after it is visible
    const auto path = U16(folder.Write("numbers.txt", bytes));
    TextChannel bulk, single;
    OpenForReading(bulk, path);
    OpenForReading(single, path);
    ASSERT_EQ(PendingIoError(), 0);

    for (int chunk = 0; chunk < 40000 && !(AtEndOfFile(bulk) && AtEndOfFile(single)); ++chunk) {
      const std::size_t count = 1 + random() % 300;
      const std::ptrdiff_t stride = 1 + static_cast<std::ptrdiff_t>(random() % 3);
      Chunk got, expected;
      std::vector<float> out(count * static_cast<std::size_t>(stride), 7.0f);
      try {
        got.stored = ReadSingles(bulk, out.data(), count, stride);
      } catch (const Failure &failure) {
        got.failure = failure.what();
      }
      got.code = PendingIoError();
      SetIoError(0);
      for (std::size_t k = 0; k < count; ++k)
        got.bits.push_back(Bits(out[k * static_cast<std::size_t>(stride)]));

      std::vector<float> reference(count, 7.0f);
      try {
        for (std::size_t k = 0; k < count; ++k) {
          reference[k] = ToSingle(ReadNumber(single));
          if (PendingIoError() != 0) {
            expected.stored = k + 1;
            break;
          }
        }
        if (expected.stored == 0)
          expected.stored = count;
      } catch (const Failure &failure) {
        expected.failure = failure.what();
      }
      expected.code = PendingIoError();
      SetIoError(0);
      for (float value : reference)
        expected.bits.push_back(Bits(value));

      ASSERT_EQ(got.failure, expected.failure) << "seed " << seed << " chunk " << chunk;
      if (got.failure.empty()) {
        ASSERT_EQ(got.stored, expected.stored) << "seed " << seed << " chunk " << chunk;
      }
      ASSERT_EQ(got.code, expected.code) << "seed " << seed << " chunk " << chunk;
      ASSERT_EQ(got.bits, expected.bits) << "seed " << seed << " chunk " << chunk;
      if (random() % 8 == 0) { // the read position: the next character is the same
        ASSERT_EQ(ReadChar(bulk), ReadChar(single)) << "seed " << seed << " chunk " << chunk;
      }
    }
    EXPECT_TRUE(AtEndOfFile(bulk));
    EXPECT_TRUE(AtEndOfFile(single));
    CloseChannel(bulk);
    CloseChannel(single);
  }
}

// Each token shape at every place around the first two 64-byte block edges, twice in a row and among usual
// tokens: ReadSingles stores what ToSingle(ReadNumber) gives, stops where it stops and leaves the same read
// position, in both block passes. Among them the shapes whose sign, point or odd byte the block masks must
// place right: first or last in a block, cut by a block's end, after a blank at the block's last byte.
TEST_F(ChannelBulkTest, TokenShapesAtBlockEdges) {
  const std::string kShapes[] = {"-12.345",     "+.5",       "5.",
                                 "-0.000",      "12345678",  "1234.5678",
                                 "-.12345678",  "123456789", "12345678.12345678",
                                 "123456789.1", ".",         "-",
                                 "+",           "-.",        "1-2",
                                 "--5",         "1.2.3",     "1..2",
                                 ",5",          "1/2",       "1e5",
                                 "5-",          "\xC3\xA9"};
  for (const NumberScan scan : Scans()) {
    UseNumberScan(scan);
    for (const std::string &shape : kShapes) {
      // One line for each place; each read starts at the beginning of its line.
      std::string bytes;
      for (std::size_t offset = 0; offset < 140; ++offset)
        bytes += std::string(offset, ' ') + shape + " " + shape + std::string(offset % 3, ' ') +
                 " 1.5 -2.25 " + std::string(100, ' ') + "7\n";
      const auto path = U16(folder.Write("shapes.txt", bytes));
      TextChannel bulk, single;
      OpenForReading(bulk, path);
      OpenForReading(single, path);
      for (std::size_t offset = 0; offset < 140; ++offset) {
        std::vector<float> got(5, 7.0f), expected(5, 7.0f);
        std::size_t stored = 0, expectedStored = 5;
        std::string failure, expectedFailure;
        try {
          stored = ReadSingles(bulk, got.data(), got.size(), 1);
        } catch (const Failure &caught) {
          failure = caught.what();
        }
        const int32_t code = PendingIoError();
        SetIoError(0);
        try {
          for (std::size_t k = 0; k < expected.size(); ++k) {
            expected[k] = ToSingle(ReadNumber(single));
            if (PendingIoError() != 0) {
              expectedStored = k + 1;
              break;
            }
          }
        } catch (const Failure &caught) {
          expectedFailure = caught.what();
        }
        const std::string where = shape + " at " + std::to_string(offset) + ", " + ScanName(scan);
        ASSERT_EQ(failure, expectedFailure) << where;
        if (failure.empty()) {
          ASSERT_EQ(stored, expectedStored) << where;
        }
        ASSERT_EQ(code, PendingIoError()) << where;
        SetIoError(0);
        for (std::size_t k = 0; k < got.size(); ++k)
          ASSERT_EQ(Bits(got[k]), Bits(expected[k])) << where << ", number " << k;
        ASSERT_EQ(ReadChar(bulk), ReadChar(single)) << where;
        SkipLine(bulk);
        SkipLine(single);
      }
      CloseChannel(bulk);
      CloseChannel(single);
    }
  }
}

// Every short token shape, as the block passes convert it: an optional sign, 0 to 8 digits before and 0 to
// 8 after an optional point, each with several digit patterns (zeros and nines among them, so that a digit
// in the wrong place or a lost one shows), one after another with one or two blanks: both block passes give
// the bits of ToSingle(ReadNumber) for each.
TEST_F(ChannelBulkTest, EveryShortShapeInEveryBlockPass) {
  std::mt19937_64 random(22);
  std::string bytes;
  std::size_t tokens = 0;
  for (const char *sign : {"", "+", "-"})
    for (int integerDigits = 0; integerDigits <= 8; ++integerDigits)
      for (int fractionDigits = -1; fractionDigits <= 8; ++fractionDigits) { // -1: no point
        if (integerDigits + std::max(fractionDigits, 0) == 0)
          continue;
        for (int pattern = 0; pattern < 6; ++pattern) {
          const auto digit = [&] {
            return pattern == 0 ? '0' : pattern == 1 ? '9' : static_cast<char>('0' + random() % 10);
          };
          bytes += sign;
          for (int k = 0; k < integerDigits; ++k)
            bytes += digit();
          if (fractionDigits >= 0)
            bytes += '.';
          for (int k = 0; k < fractionDigits; ++k)
            bytes += digit();
          bytes += random() % 2 ? " " : "\r\n";
          ++tokens;
        }
      }
  const auto path = U16(folder.Write("shapes.txt", bytes));
  TextChannel single;
  OpenForReading(single, path);
  std::vector<uint32_t> expected;
  for (std::size_t k = 0; k < tokens; ++k)
    expected.push_back(Bits(ToSingle(ReadNumber(single))));
  ASSERT_EQ(PendingIoError(), 0);
  CloseChannel(single);
  for (const NumberScan scan : Scans()) {
    UseNumberScan(scan);
    TextChannel bulk;
    OpenForReading(bulk, path);
    std::vector<float> got(tokens, 7.0f);
    ASSERT_EQ(ReadSingles(bulk, got.data(), tokens, 1), tokens);
    ASSERT_EQ(PendingIoError(), 0);
    for (std::size_t k = 0; k < tokens; ++k)
      ASSERT_EQ(Bits(got[k]), expected[k]) << "number " << k << ", " << ScanName(scan);
    CloseChannel(bulk);
  }
}

// A random text: ASCII runs, characters of two and three bytes, surrogate pairs, lone surrogates, the
// escapes of bytes that are no UTF-8.
std::u16string RandomText(std::mt19937_64 &random) {
  std::u16string text;
  const int length = static_cast<int>(random() % 200);
  for (int k = 0; k < length; ++k) {
    switch (random() % 12) {
    case 0:
      text += static_cast<char16_t>(0x80 + random() % 0x780);
      break;
    case 1:
      text += static_cast<char16_t>(0x800 + random() % 0xD000);
      break;
    case 2:
      text += u"\U0001F600";
      break;
    case 3:
      text += static_cast<char16_t>(0xD800 + random() % 0x800); // lone surrogates and byte escapes
      break;
    default:
      text += static_cast<char16_t>(random() % 0x80);
      break;
    }
  }
  return text;
}

Extended RandomValue(std::mt19937_64 &random) {
  switch (random() % 6) {
  case 0:
    return std::ldexp(static_cast<Extended>(random()), static_cast<int>(random() % 200) - 140);
  case 1:
    return -static_cast<Extended>(random() % 100000) / 1000;
  case 2:
    return static_cast<Extended>(std::bit_cast<float>(static_cast<uint32_t>(random())));
  default:
    return static_cast<Extended>(static_cast<float>(static_cast<int64_t>(random() % 36000000) - 18000000) /
                                 100000);
  }
}

// Texts and numbers written through the channel give the bytes of EncodeText and FormatFixed, spaces in
// front of a number wider than FormatFixed's cap included; while the file is open it holds the whole
// 128-byte blocks of them.
TEST_F(ChannelBulkTest, WritersGiveTheBytesOfEncodeTextAndFormatFixed) {
  std::mt19937_64 random(99);
  const auto path = folder.root() / "out.txt";
  TextChannel channel;
  OpenForWriting(channel, U16(path.string()));
  ASSERT_EQ(PendingIoError(), 0);
  std::string expected;
  for (int k = 0; k < 20000; ++k) {
    if (random() % 2 == 0) {
      const std::u16string text = RandomText(random);
      WriteText(channel, text);
      expected += EncodeText(text);
    } else {
      const Extended x = RandomValue(random);
      const int32_t width = random() % 50 == 0 ? 256 + static_cast<int32_t>(random() % 300)
                                               : static_cast<int32_t>(random() % 20) - 2;
      const int32_t decimals = static_cast<int32_t>(random() % 12) - (random() % 40 == 0 ? 3 : 0);
      WriteNumber(channel, x, width, decimals);
      std::string text = EncodeText(FormatFixed(x, width, decimals));
      if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
      expected += text;
    }
    if (random() % 4 == 0) {
      WriteLineEnd(channel);
      expected += "\r\n";
    }
    if (k % 997 == 0) {
      ASSERT_EQ(std::filesystem::file_size(path), expected.size() / 128 * 128) << "after write " << k;
    }
  }
  CloseChannel(channel);
  ASSERT_EQ(PendingIoError(), 0);
  EXPECT_TRUE(ScratchFolder::Read(path) == expected);
}

// ReadRestOfLine takes ASCII straight into the text and decodes the rest together: the same text as
// DecodeText of the line's bytes, with sequences cut by the window's refills, invalid bytes and lone CRs.
TEST_F(ChannelBulkTest, RestOfLineDecodesAsDecodeText) {
  std::mt19937_64 random(5);
  const std::string pieces[] = {"abc ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\xE9", "\xC3",     "x\ry",         std::string(40, 'z'),
                                "\t"};
  std::string bytes;
  std::vector<std::u16string> expected;
  while (bytes.size() < 700'000) {
    std::string line;
    for (int k = static_cast<int>(random() % 30); k > 0; --k)
      line += pieces[random() % std::size(pieces)];
    bytes += line;
    bytes += random() % 2 ? "\r\n" : "\n";
    std::string kept;
    for (std::size_t k = 0; k < line.size(); ++k)
      if (line[k] != '\r') // a CR not followed by LF is dropped
        kept += line[k];
    expected.push_back(DecodeText(kept));
  }
  TextChannel channel;
  OpenForReading(channel, U16(folder.Write("lines.txt", bytes)));
  for (std::size_t k = 0; k < expected.size(); ++k) {
    ASSERT_EQ(ReadRestOfLine(channel), expected[k]) << "line " << k;
    SkipLine(channel);
  }
  EXPECT_TRUE(AtEndOfFile(channel));
  EXPECT_EQ(PendingIoError(), 0);
}

} // namespace
