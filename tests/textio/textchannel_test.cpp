// SPDX-License-Identifier: MIT
#include "textio/textchannel.h"

#include "base/failure.h"
#include "support/scratch_folder.h"
#include "support/text.h"
#include "textio/fileidentity.h"
#include "textio/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <iterator>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// The pending code, taken and reset, so each step of a test sees only its own.
int32_t TakeCode() {
  const int32_t code = PendingIoError();
  SetIoError(0);
  return code;
}

// CheckIO's failure for the pending code: its code and message, or code 0 when none was raised.
struct Raised {
  int32_t code = 0;
  std::string message;
};
Raised RunCheckIO() {
  try {
    CheckIO();
  } catch (const IoFailure &failure) {
    return {failure.code(), failure.what()};
  }
  return {};
}

class TextChannelTest : public ::testing::Test {
protected:
  void SetUp() override { SetIoError(0); }
  void TearDown() override { SetIoError(0); }

  std::u16string File(std::string_view bytes, const std::string &name = "file.txt") {
    return U16(folder.Write(name, bytes));
  }
  void OpenBytes(std::string_view bytes) {
    OpenForReading(channel, File(bytes));
    ASSERT_EQ(TakeCode(), 0);
    ASSERT_EQ(channel.mode(), TextChannel::Mode::Reading);
  }

  ScratchFolder folder;
  TextChannel channel;
};

// The value of a run of digits as the number syntax accumulates it: v = v x 10 + digit, each step rounded
// to extended.
long double DigitLoop(const std::string &digits) {
  long double v = 0;
  for (char c : digits)
    v = v * 10 + (c - '0');
  return v;
}

// One ReadNumber: its value and the code it left.
struct Read {
  long double value;
  int32_t code;
};
std::vector<Read> ReadNumbers(TextChannel &channel, int count) {
  std::vector<Read> reads;
  for (int k = 0; k < count; ++k) {
    const long double value = ReadNumber(channel);
    reads.push_back({value, TakeCode()});
  }
  return reads;
}

TEST_F(TextChannelTest, NumberTokensFollowTheByteRules) {
  std::string everyBlank; // every code from 0 to 32 except the end mark
  for (int c = 0; c <= 32; ++c)
    if (c != 26)
      everyBlank.push_back(static_cast<char>(c));
  const std::string seventy(70, '7');
  const std::string ones(65, '1');
  const struct {
    const char *name;
    std::string bytes;
    std::vector<Read> expected;
  } cases[] = {
      {"comma joins one token", "14.5,121.0", {{145, 106}, {0, 0}}},
      {"every blank separates", "1" + everyBlank + "2" + everyBlank, {{1, 0}, {2, 0}, {0, 0}}},
      {"NULs and tabs", std::string("3\0\0\t4\0", 6), {{3, 0}, {4, 0}, {0, 0}}},
      {"mixed line ends", "5\r\n\n\r6\n\r\n7", {{5, 0}, {6, 0}, {7, 0}, {0, 0}}},
      {"70 digits: 64, then 6", seventy, {{DigitLoop(seventy.substr(0, 64)), 0}, {777777, 0}, {0, 0}}},
      {"65 bytes: 64, then 1", ones, {{DigitLoop(ones.substr(0, 64)), 0}, {1, 0}, {0, 0}}},
      {"end mark ends the file", std::string("8 9\x1a 10 11"), {{8, 0}, {9, 0}, {0, 0}, {0, 0}}},
      {"end mark ends a token",
       std::string("12\x1a"
                   "3"),
       {{12, 0}, {0, 0}}},
      {"byte-order mark begins the first token",
       "\xEF\xBB\xBF"
       "12 3",
       {{0, 106}, {3, 0}}},
      {"byte above 127 inside a token",
       "1\xE9"
       "5 2",
       {{1, 106}, {2, 0}}},
      {"no final line end", "-1.5 2.25", {{-1.5L, 0}, {2.25L, 0}, {0, 0}, {0, 0}}},
      {"empty file", "", {{0, 0}, {0, 0}}},
      {"blanks only", " \r\n\t ", {{0, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OpenBytes(c.bytes);
    const auto reads = ReadNumbers(channel, static_cast<int>(c.expected.size()));
    for (std::size_t k = 0; k < reads.size(); ++k) {
      EXPECT_TRUE(SameBits(reads[k].value, c.expected[k].value))
          << "read " << k << ": " << Hex(reads[k].value) << ", expected " << Hex(c.expected[k].value);
      EXPECT_EQ(reads[k].code, c.expected[k].code) << "read " << k;
    }
    CloseChannel(channel);
    ASSERT_EQ(TakeCode(), 0);
  }
}

// The in-place scan must give exactly what the number syntax gives for the same token, whichever way it
// takes: the usual short tokens and everything that falls back.
TEST_F(TextChannelTest, EveryTokenReadsAsTheNumberSyntaxParsesIt) {
  const std::vector<std::string> tokens = {"0",
                                           "-0",
                                           "+7",
                                           "12.345",
                                           "-107.000",
                                           "0.025",
                                           "0.0000001",
                                           "0.00000011",
                                           "5.",
                                           ".5",
                                           "-.5",
                                           "1e5",
                                           "1E+5",
                                           "2.5e-3",
                                           "-3e0",
                                           "1234567890123456789",
                                           "9999999999999999999",
                                           "12345678901234567890",
                                           "18446744073709551615",
                                           "18446744073709551616",
                                           "0.1234567890123456789",
                                           "1e27",
                                           "1e28",
                                           "7e-27",
                                           "7e-28",
                                           "123e-30",
                                           "3.4028235e38",
                                           "1e39",
                                           "4.9e-324",
                                           "1e-4950",
                                           "1e4932",
                                           "0e5120",
                                           "-0e5120",
                                           "00000000000000000000042",
                                           "1e00005",
                                           ".",
                                           "-.",
                                           "e5",
                                           "-",
                                           "+",
                                           "1e",
                                           "1e+",
                                           "1.2.3",
                                           "0x10",
                                           "1e5.5",
                                           "--1",
                                           "1-",
                                           "12e3x"};
  std::string bytes;
  for (const auto &token : tokens)
    bytes += token + " ";
  OpenBytes(bytes);
  for (const auto &token : tokens) {
    SCOPED_TRACE(token);
    const ParsedNumber parsed = ParseNumber(U16(token));
    const long double value = ReadNumber(channel);
    EXPECT_TRUE(SameBits(value, parsed.value)) << Hex(value) << " vs " << Hex(parsed.value);
    EXPECT_EQ(TakeCode(), parsed.errorPos == 0 ? 0 : 106);
  }
}

// ReadSingle takes a shortcut for the usual tokens; it must give ToSingle(ReadNumber) bit for bit, above all
// for values next to a point halfway between two singles, where rounding twice can differ from once.
TEST_F(TextChannelTest, ReadSingleRoundsAsToSingleOfReadNumber) {
  std::string bytes = "0 -0 1 -2.5 16777217 16777219 0.1 3.4028235e38 1e-22 1e22 7e-23 1.5e-39 "
                      "1e39 -1e39 0e5120 1x 12.5e-3 ";
  std::mt19937_64 random(12345);
  for (int k = 0; k < 20000; ++k) {
    // A random single, the point halfway to the next one, written with 13 to 17 significant digits.
    const float f = std::ldexp(static_cast<float>(random() % (1u << 24)) + (1u << 23),
                               static_cast<int>(random() % 120) - 80);
    const double halfway = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 1e30f))) / 2;
    char token[64];
    std::snprintf(token, sizeof token, "%.*e ", 12 + static_cast<int>(random() % 5), halfway);
    bytes += token;
    if (k % 4 == 0) {
      std::snprintf(token, sizeof token, "%.6f ", halfway);
      bytes += token;
    }
  }
  // Short tokens of every shape: signs, 0 to 9 digits before and after an optional point, any blanks.
  const std::string separators[] = {
      " ", "  ", "\t", "\r\n", "\n\n   ", std::string(2, '\0'), std::string(20, ' ')};
  for (int k = 0; k < 60000; ++k) {
    const int shape = static_cast<int>(random() % 3);
    if (shape == 1)
      bytes += '-';
    else if (shape == 2 && k % 7 == 0)
      bytes += '+';
    for (int d = static_cast<int>(random() % 10); d > 0; --d)
      bytes += static_cast<char>('0' + random() % 10);
    if (random() % 4 != 0) {
      bytes += '.';
      for (int d = static_cast<int>(random() % 10); d > 0; --d)
        bytes += static_cast<char>('0' + random() % 10);
    }
    bytes += separators[random() % 7];
  }
  const auto path = File(bytes);
  TextChannel other;
  OpenForReading(channel, path);
  OpenForReading(other, path);
  for (int k = 0; !AtEndOfFile(channel); ++k) {
    float single = 0, viaExtended = 0;
    std::string singleFailure, extendedFailure;
    try {
      single = ReadSingle(channel);
    } catch (const Failure &failure) {
      singleFailure = failure.what();
    }
    const int32_t singleCode = TakeCode();
    const long double extended = ReadNumber(other);
    try {
      viaExtended = ToSingle(extended);
    } catch (const Failure &failure) {
      extendedFailure = failure.what();
    }
    ASSERT_EQ(Bits(single), Bits(viaExtended)) << "token " << k << ": " << Hex(extended);
    ASSERT_EQ(singleFailure, extendedFailure) << "token " << k;
    ASSERT_EQ(singleCode, TakeCode()) << "token " << k;
  }
}

TEST_F(TextChannelTest, ReadSinglesStoresEachNumberAndStopsAfterTheFirstError) {
  OpenBytes("1 2 -3x 4 5 1e39 7");
  float out[12];
  std::fill(std::begin(out), std::end(out), 9.0f);
  EXPECT_EQ(ReadSingles(channel, out, 5, 2), 3u);
  EXPECT_EQ(TakeCode(), 106);
  EXPECT_EQ(Bits(out[0]), Bits(1.0f));
  EXPECT_EQ(Bits(out[2]), Bits(2.0f));
  EXPECT_EQ(Bits(out[4]), Bits(3.0f)); // the partial value, stored before the stop
  EXPECT_EQ(Bits(out[6]), Bits(9.0f));
  // An overflow raises at once, after the numbers before it were stored; the node keeps its value.
  std::fill(std::begin(out), std::end(out), 9.0f);
  EXPECT_THROW(ReadSingles(channel, out, 4, 1), Failure);
  EXPECT_EQ(Bits(out[0]), Bits(4.0f));
  EXPECT_EQ(Bits(out[1]), Bits(5.0f));
  EXPECT_EQ(Bits(out[2]), Bits(9.0f));
  // At the end every number is 0.
  EXPECT_EQ(ReadSingles(channel, out, 3, 1), 3u);
  EXPECT_EQ(Bits(out[0]), Bits(7.0f));
  EXPECT_EQ(Bits(out[1]), Bits(0.0f));
  EXPECT_EQ(TakeCode(), 0);
}

TEST_F(TextChannelTest, TokensAndLinesAcrossTheReadBuffer) {
  // Numbers and line ends at every offset around the edges of the blocks the file is read in.
  std::string bytes;
  std::vector<long double> values;
  for (int k = 0; bytes.size() < 1'200'000; ++k) {
    const int value = (k * 7919) % 200003 - 100000; // thousandths
    const int magnitude = std::abs(value);
    if (value < 0)
      bytes += '-';
    bytes += std::to_string(magnitude / 1000);
    bytes += '.';
    bytes += std::to_string(1000 + magnitude % 1000).substr(1);
    values.push_back(static_cast<long double>(value) / 1000.0L);
    bytes += (k % 3 == 0) ? "\r\n" : (k % 3 == 1) ? " " : "\t\t";
  }
  OpenBytes(bytes);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const long double value = ReadNumber(channel);
    ASSERT_TRUE(SameBits(value, values[k])) << "number " << k << ": " << Hex(value);
  }
  EXPECT_TRUE(SameBits(ReadNumber(channel), 0.0L));
  EXPECT_EQ(TakeCode(), 0);
  CloseChannel(channel);

  // A 64-byte token and a CR LF straddling the edges, at every offset near them.
  for (std::size_t edge : {std::size_t{256 * 1024}, std::size_t{512 * 1024}, std::size_t{1024 * 1024}}) {
    for (std::size_t shift = 0; shift < 70; shift += 3) {
      std::string text(edge - shift, ' ');
      text.append(64, '9');
      text += "8 tail\r\nnext";
      OpenBytes(text);
      EXPECT_TRUE(SameBits(ReadNumber(channel), DigitLoop(std::string(64, '9'))));
      EXPECT_TRUE(SameBits(ReadNumber(channel), 8.0L));
      EXPECT_EQ(Utf8(ReadRestOfLine(channel)), " tail");
      SkipLine(channel);
      EXPECT_EQ(Utf8(ReadRestOfLine(channel)), "next");
      EXPECT_TRUE(AtEndOfFile(channel));
      EXPECT_EQ(TakeCode(), 0);
      CloseChannel(channel);
    }
  }
}

// A run of non-blank bytes much longer than a token, across the edge of the read window, is read as 64-byte
// tokens one after the other, whichever part of a token (digits, fraction, exponent) reaches its end.
TEST_F(TextChannelTest, LongRunsOfDigitsReadAs64ByteTokens) {
  const struct {
    std::string token; // exactly 64 bytes
    long double value;
  } cases[] = {
      {std::string(62, '0') + "12", 12.0L},
      {std::string(60, '0') + ".125", 0.125L},
      {std::string(58, '0') + "1e0002", 100.0L},
  };
  constexpr int kTokens = 6000; // 384 000 bytes, past the first window of 256 KiB
  for (const auto &c : cases) {
    SCOPED_TRACE(c.token);
    ASSERT_EQ(c.token.size(), 64u);
    std::string run;
    for (int k = 0; k < kTokens; ++k)
      run += c.token;
    OpenBytes(run);
    for (int k = 0; k < kTokens; ++k)
      ASSERT_TRUE(SameBits(ReadNumber(channel), c.value)) << "token " << k;
    EXPECT_TRUE(AtEndOfFile(channel));
    EXPECT_EQ(TakeCode(), 0);
    CloseChannel(channel);

    std::vector<float> singles(kTokens + 1, -1.0f);
    OpenBytes(run);
    EXPECT_EQ(ReadSingles(channel, singles.data(), kTokens, 1), static_cast<std::size_t>(kTokens));
    EXPECT_EQ(TakeCode(), 0);
    EXPECT_EQ(std::count(singles.begin(), singles.end(), static_cast<float>(c.value)), kTokens);
    EXPECT_TRUE(AtEndOfFile(channel));
    CloseChannel(channel);
  }
}

// A token with the line and column of its first byte.
struct PlacedToken {
  std::string text;
  int64_t line = 0, column = 0;
  bool operator==(const PlacedToken &) const = default;
};

// The tokens of bytes by the byte rules, found the plain way over the whole text: blanks 0..32, a byte 26
// ends the file, at most 64 bytes a token; lines and columns (in bytes) from 1.
std::vector<PlacedToken> PlainTokens(std::string_view bytes) {
  const std::string_view text = bytes.substr(0, bytes.find('\x1a'));
  std::vector<PlacedToken> tokens;
  int64_t line = 1;
  std::size_t lineStart = 0, pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) <= 32) {
      if (text[pos] == '\n') {
        ++line;
        lineStart = pos + 1;
      }
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) > 32 && pos - start < 64)
      ++pos;
    tokens.push_back(
        {std::string(text.substr(start, pos - start)), line, static_cast<int64_t>(start - lineStart + 1)});
  }
  return tokens;
}

// ReadToken takes the tokens ReadNumber takes, with their places from the line count, whatever the bytes:
// the same tokens as the plain scan (blanks, the end mark, 64-byte runs, lines and columns across the edges
// of the read window), and ReadNumber on the same file gives for each the value and code that the number
// syntax gives for the token's text.
TEST_F(TextChannelTest, ReadTokenTakesWhatReadNumberTakesWithItsPlace) {
  std::string big; // past several read windows, with long lines, long runs and every kind of blank
  for (int k = 0; big.size() < 1'100'000; ++k) {
    switch (k % 7) {
    case 0:
      big += std::to_string(k * 37 % 100003) + "." + std::to_string(k % 1000);
      break;
    case 1:
      big += std::string(static_cast<std::size_t>(k % 150), '9');
      break;
    case 2:
      big += "x" + std::to_string(k) + "e";
      break;
    case 3:
      big += std::string(static_cast<std::size_t>(k % 5000), ' ');
      break;
    case 4:
      big += "-1e" + std::to_string(k % 60);
      break;
    default:
      break;
    }
    big += (k % 11 == 0) ? "\r\n" : (k % 13 == 0) ? "\n\n" : (k % 2 == 0) ? "\t" : " ";
  }
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"places", "  12 abc\r\n\t-3.5e2 " + std::string(70, 'x') + "\n\n7"},
      {"end mark", std::string("1 2\n 3\x1a 4\n5")},
      {"end mark right after a token", std::string("12\x1a"
                                                   "3")},
      {"empty", ""},
      {"blanks only", " \r\n\t "},
      {"no line end at the end", "1\n22 333"},
      {"past several read windows", big},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PlacedToken> expected = PlainTokens(c.bytes);
    OpenBytes(c.bytes);
    CountLines(channel);
    TextChannel numbers;
    OpenForReading(numbers, File(c.bytes, "numbers.txt"));
    std::vector<PlacedToken> read;
    for (;;) {
      const std::string token = ReadToken(channel);
      const int64_t after = ColumnNumber(channel);
      ASSERT_EQ(TakeCode(), 0);
      const long double value = ReadNumber(numbers);
      const int32_t code = TakeCode();
      if (token.empty()) {
        EXPECT_TRUE(SameBits(value, 0.0L));
        EXPECT_EQ(code, 0);
        break;
      }
      const ParsedNumber parsed = ParseNumber(U16(token));
      ASSERT_TRUE(SameBits(value, parsed.value)) << token;
      ASSERT_EQ(code, parsed.errorPos == 0 ? 0 : 106) << token;
      read.push_back({token, LineNumber(channel), after - static_cast<int64_t>(token.size())});
    }
    EXPECT_TRUE(read == expected) << read.size() << " tokens read, " << expected.size() << " expected";
    EXPECT_EQ(AtEndOfFileMark(channel), c.bytes.find('\x1a') != std::string::npos);
    CloseChannel(channel);
    CloseChannel(numbers);
    ASSERT_EQ(TakeCode(), 0);
  }
  // The first places, spelled out.
  const std::vector<PlacedToken> places = PlainTokens(cases[0].bytes);
  const std::vector<PlacedToken> spelled = {{"12", 1, 3},
                                            {"abc", 1, 6},
                                            {"-3.5e2", 2, 2},
                                            {std::string(64, 'x'), 2, 9},
                                            {std::string(6, 'x'), 2, 73},
                                            {"7", 4, 1}};
  EXPECT_TRUE(places == spelled);
}

// RestOfLineBlank tells whether a token follows on the same line, skipping only the blanks before it or
// before the line feed, which stays for SkipLine.
TEST_F(TextChannelTest, RestOfLineBlankStopsAtTheLineFeed) {
  OpenBytes("1 2 \t\r\n 3\n\n4 \x1a 5");
  CountLines(channel);
  EXPECT_EQ(ReadToken(channel), "1");
  EXPECT_FALSE(RestOfLineBlank(channel));
  EXPECT_EQ(ColumnNumber(channel), 3);
  EXPECT_EQ(ReadToken(channel), "2");
  EXPECT_TRUE(RestOfLineBlank(channel));
  EXPECT_EQ(LineNumber(channel), 1);
  SkipLine(channel);
  EXPECT_EQ(LineNumber(channel), 2);
  EXPECT_EQ(ColumnNumber(channel), 1);
  EXPECT_FALSE(RestOfLineBlank(channel));
  EXPECT_EQ(ReadToken(channel), "3");
  EXPECT_TRUE(RestOfLineBlank(channel));
  SkipLine(channel);
  EXPECT_TRUE(RestOfLineBlank(channel)); // an empty line
  SkipLine(channel);
  EXPECT_EQ(ReadToken(channel), "4");
  EXPECT_FALSE(AtEndOfFileMark(channel));
  EXPECT_TRUE(RestOfLineBlank(channel)); // the end mark ends the line and the file
  EXPECT_TRUE(AtEndOfFileMark(channel));
  EXPECT_EQ(ReadToken(channel), "");
  EXPECT_EQ(TakeCode(), 0);
  CloseChannel(channel);
  // Not open for reading: no token, code 104.
  EXPECT_EQ(ReadToken(channel), "");
  EXPECT_EQ(TakeCode(), 104);
  EXPECT_EQ(ColumnNumber(channel), 0);
}

TEST_F(TextChannelTest, ReadCharDecodesOneCharacterAndKeepsOtherBytes) {
  OpenBytes("a\xC3\xA9\xF0\x9F\x98\x80\xE9\r\n\xE2\x82");
  const std::vector<char32_t> expected = {u'a', 0xE9, 0x1F600, 0xDCE9, 13, 10, 0xDCE2, 0xDC82, 26, 26, 26};
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_EQ(static_cast<uint32_t>(ReadChar(channel)), static_cast<uint32_t>(expected[k]))
        << "character " << k;
  EXPECT_EQ(TakeCode(), 0);
  CloseChannel(channel);

  // A sequence cut by the end mark: the lead byte alone, then the end on every call.
  OpenBytes("\xE2\x1a\x82");
  EXPECT_EQ(static_cast<uint32_t>(ReadChar(channel)), 0xDCE2u);
  EXPECT_EQ(static_cast<uint32_t>(ReadChar(channel)), 26u);
  EXPECT_EQ(static_cast<uint32_t>(ReadChar(channel)), 26u);
  EXPECT_TRUE(AtEndOfFile(channel));
  EXPECT_EQ(TakeCode(), 0);
}

TEST_F(TextChannelTest, RestOfLineSkipLineAndEndOfFile) {
  OpenBytes("P 1 2 xyz\r\na\rb\nlast\r");
  EXPECT_EQ(ReadChar(channel), U'P');
  EXPECT_TRUE(SameBits(ReadNumber(channel), 1.0L));
  EXPECT_TRUE(SameBits(ReadNumber(channel), 2.0L));
  EXPECT_EQ(Utf8(ReadRestOfLine(channel)), " xyz");
  EXPECT_FALSE(AtEndOfFile(channel)); // the line end is still there
  EXPECT_EQ(ReadChar(channel), U'\r');
  EXPECT_EQ(Utf8(ReadRestOfLine(channel)), ""); // the LF stays
  SkipLine(channel);
  EXPECT_EQ(Utf8(ReadRestOfLine(channel)), "ab"); // a CR without LF is dropped
  SkipLine(channel);
  EXPECT_EQ(Utf8(ReadRestOfLine(channel)), "last"); // a CR at the very end too
  EXPECT_TRUE(AtEndOfFile(channel));
  SkipLine(channel);
  EXPECT_EQ(Utf8(ReadRestOfLine(channel)), "");
  EXPECT_EQ(TakeCode(), 0);
  CloseChannel(channel);

  // SkipLine discards a CR; the end mark stops everything, also a rest of line.
  OpenBytes("x 1\r\r\ny\x1a"
            "z\n");
  SkipLine(channel);
  EXPECT_EQ(Utf8(ReadRestOfLine(channel)), "y");
  EXPECT_TRUE(AtEndOfFile(channel));
  SkipLine(channel);
  EXPECT_TRUE(AtEndOfFile(channel));
  EXPECT_EQ(static_cast<uint32_t>(ReadChar(channel)), 26u);
  EXPECT_EQ(TakeCode(), 0);
  CloseChannel(channel);

  OpenBytes("");
  EXPECT_TRUE(AtEndOfFile(channel));
  CloseChannel(channel);
  OpenBytes("\n");
  EXPECT_FALSE(AtEndOfFile(channel));
  EXPECT_EQ(TakeCode(), 0);
}

TEST_F(TextChannelTest, FreeTextSurvivesAReadAndAWriteByteForByte) {
  const std::string line = "caf\xE9 \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xFF\xC0\xAF \xE2\x82";
  OpenBytes(line + "\r\n");
  const std::u16string text = ReadRestOfLine(channel);
  CloseChannel(channel);
  TextChannel out;
  const auto path = folder.root() / "out.txt";
  OpenForWriting(out, U16(path.string()));
  WriteText(out, text);
  WriteLineEnd(out);
  CloseChannel(out);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(ScratchFolder::Read(path), line + "\r\n");
}

TEST_F(TextChannelTest, OutputIsHandedOverIn128ByteBlocksAndAtClose) {
  const auto path = folder.root() / "out.txt";
  OpenForWriting(channel, U16(path.string()));
  ASSERT_EQ(TakeCode(), 0);
  std::string expected;
  for (int line = 0; line < 3; ++line) {
    const std::string text(58, static_cast<char>('a' + line));
    WriteText(channel, U16(text));
    WriteLineEnd(channel);
    expected += text + "\r\n";
    EXPECT_EQ(std::filesystem::file_size(path), line < 2 ? 0u : 128u) << "after line " << line;
  }
  CloseChannel(channel);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(ScratchFolder::Read(path), expected); // 180 bytes, nothing after the last line end
  EXPECT_FALSE(channel.IsOpen());
}

TEST_F(TextChannelTest, WriteBytesHandsOverAtOnceAfterTheBufferedBytes) {
  const auto path = folder.root() / "out.txt";
  OpenForWriting(channel, U16(path.string()));
  WriteText(channel, u"head");
  EXPECT_EQ(std::filesystem::file_size(path), 0u); // still in the buffer
  // Raw bytes, whatever they are (no code page, no line-end rule, byte 26 too), out before WriteBytes
  // returns.
  const std::string raw = std::string("a\nb\r\n\x1A\xFF\xC3", 7) + std::string(70000, 'x');
  WriteBytes(channel, raw);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(ScratchFolder::Read(path), "head" + raw);
  WriteBytes(channel, "");
  WriteText(channel, u"tail");
  CloseChannel(channel);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(ScratchFolder::Read(path), "head" + raw + "tail");
  WriteBytes(channel, "x"); // closed: refused like the other writes
  EXPECT_EQ(TakeCode(), 105);
}

TEST_F(TextChannelTest, WriteNumberWritesTheFixedFormText) {
  const auto path = folder.root() / "out.txt";
  OpenForWriting(channel, U16(path.string()));
  WriteNumber(channel, 0.125L, 8, 2);
  WriteNumber(channel, -12.5L, 3, 1);
  WriteLineEnd(channel);
  CloseChannel(channel);
  EXPECT_EQ(TakeCode(), 0);
  // 0.125 rounds half up to 0.13, right-aligned in 8; -12.5 runs past its width of 3, never cut.
  EXPECT_EQ(ScratchFolder::Read(path), "    0.13-12.5\r\n");
}

TEST_F(TextChannelTest, OperationsInTheWrongStateSetTheirCodes) {
  // Closed channel: reading behaves as at the end, writing writes nothing.
  EXPECT_TRUE(SameBits(ReadNumber(channel), 0.0L));
  EXPECT_EQ(TakeCode(), 104);
  EXPECT_EQ(static_cast<uint32_t>(ReadChar(channel)), 26u);
  EXPECT_EQ(TakeCode(), 104);
  EXPECT_EQ(Utf8(ReadRestOfLine(channel)), "");
  EXPECT_EQ(TakeCode(), 104);
  SkipLine(channel);
  EXPECT_EQ(TakeCode(), 104);
  EXPECT_TRUE(AtEndOfFile(channel));
  EXPECT_EQ(TakeCode(), 104);
  WriteText(channel, u"x");
  EXPECT_EQ(TakeCode(), 105);
  WriteNumber(channel, 1.0L, 5, 1);
  EXPECT_EQ(TakeCode(), 105);
  WriteLineEnd(channel);
  EXPECT_EQ(TakeCode(), 103); // replaces the 105
  CloseChannel(channel);
  EXPECT_EQ(TakeCode(), 103);

  // Open for reading: writing is refused, and a line end is 105 since the channel is open.
  OpenBytes("1 2");
  WriteText(channel, u"x");
  EXPECT_EQ(TakeCode(), 105);
  WriteLineEnd(channel);
  EXPECT_EQ(TakeCode(), 105);
  EXPECT_TRUE(SameBits(ReadNumber(channel), 1.0L)); // and reading still works
  CloseChannel(channel);

  // Open for writing: reading is refused and nothing is read.
  const auto path = folder.root() / "out.txt";
  OpenForWriting(channel, U16(path.string()));
  EXPECT_TRUE(SameBits(ReadNumber(channel), 0.0L));
  EXPECT_EQ(TakeCode(), 104);
  CloseChannel(channel);
  EXPECT_EQ(TakeCode(), 0);
}

TEST_F(TextChannelTest, ClosingTwiceIsError103AndTheLastCodeWins) {
  OpenBytes("1x 2");
  ReadNumber(channel); // 106
  CloseChannel(channel);
  CloseChannel(channel); // 103 replaces it
  const Raised raised = RunCheckIO();
  EXPECT_EQ(raised.code, 103);
  EXPECT_EQ(raised.message, "I/O error 103");
  EXPECT_EQ(PendingIoError(), 0); // reset by the check
  EXPECT_EQ(RunCheckIO().code, 0);
}

TEST_F(TextChannelTest, CheckIOMessages) {
  const struct {
    int32_t code;
    const char *message;
  } cases[] = {{2, "The specified file was not found"},
               {4, "Too many open files"},
               {5, "File access denied"},
               {100, "Read beyond end of file"},
               {101, "Disk full"},
               {103, "I/O error 103"},
               {104, "I/O error 104"},
               {105, "I/O error 105"},
               {106, "Invalid numeric input"},
               {28, "I/O error 28"},
               {1005, "I/O error 1005"},
               {-7, "I/O error -7"}};
  for (const auto &c : cases) {
    SetIoError(c.code);
    const Raised raised = RunCheckIO();
    EXPECT_EQ(raised.code, c.code);
    EXPECT_EQ(raised.message, c.message);
  }
}

TEST_F(TextChannelTest, OpeningFailuresAndTheirMessages) {
  const std::string missingFile = (folder.root() / "none.txt").string();
  const std::string missingFolder = (folder.root() / "nofolder" / "x.txt").string();
  const std::string fileAsFolder = folder.Write("plain.txt", "1") + "/x.txt";
  const std::string aFolder = folder.root().string();
  const struct {
    const char *name;
    bool forWriting;
    std::string path;
    int32_t code;
    std::string message;
  } cases[] = {
      {"missing file", false, missingFile, 2, "The specified file was not found"},
      {"missing folder, reading", false, missingFolder, 3, "Invalid file name - " + missingFolder},
      {"missing folder, writing", true, missingFolder, 3, "Invalid file name - " + missingFolder},
      {"a file used as a folder", false, fileAsFolder, 3, "Invalid file name - " + fileAsFolder},
      {"folder as the file, reading", false, aFolder, 5, "File access denied"},
      {"folder as the file, writing", true, aFolder, 5, "File access denied"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.forWriting)
      OpenForWriting(channel, U16(c.path));
    else
      OpenForReading(channel, U16(c.path));
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(Utf8(channel.path()), c.path);
    const Raised raised = RunCheckIO();
    EXPECT_EQ(raised.code, c.code);
    EXPECT_EQ(raised.message, c.message);
    // The channel stayed closed: reading from it is 104, closing it 103.
    ReadNumber(channel);
    EXPECT_EQ(TakeCode(), 104);
  }
  EXPECT_FALSE(std::filesystem::exists(missingFile));
}

TEST_F(TextChannelTest, TooManyOpenFilesIsError4) {
  const auto path = File("1");
  // Lower the limit to the lowest free descriptor, so that the next opening is refused.
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  close(probe);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(probe);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  OpenForReading(channel, path);
  const int32_t code = TakeCode();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(code, 4);
  EXPECT_FALSE(channel.IsOpen());
}

TEST_F(TextChannelTest, WriteFailuresDropTheBuffer) {
  // /dev/full refuses every write with "no space". As a character device it gets every line at its end.
  OpenForWriting(channel, u"/dev/full");
  ASSERT_EQ(TakeCode(), 0);
  WriteText(channel, u"abc");
  EXPECT_EQ(TakeCode(), 0); // only buffered
  WriteLineEnd(channel);
  EXPECT_EQ(TakeCode(), SystemErrorCode(ENOSPC));
  WriteText(channel, u"def"); // the buffer was dropped: only these bytes wait for the close

  // A failing hand-over at the close leaves the channel open with an empty buffer; the next close closes.
  CloseChannel(channel);
  const Raised raised = RunCheckIO();
  EXPECT_EQ(raised.code, SystemErrorCode(ENOSPC));
  EXPECT_EQ(raised.message, "I/O error " + std::to_string(1000 + ENOSPC));
  EXPECT_TRUE(channel.IsOpen());
  CloseChannel(channel);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_FALSE(channel.IsOpen());

  // A full buffer that fails drops the rest of the operation that filled it.
  OpenForWriting(channel, u"/dev/full");
  WriteText(channel, U16(std::string(300, 'x')));
  EXPECT_EQ(TakeCode(), SystemErrorCode(ENOSPC));
  CloseChannel(channel); // nothing left to hand over
  EXPECT_EQ(TakeCode(), 0);
}

// Errors of the system that name none of the codes 2..5 show their number plus 1000, so that none can read
// as one of the codes 2..5 or 100..106: a device's EIO (5) is not "File access denied".
TEST_F(TextChannelTest, SystemErrorsShowTheirNumberPlus1000) {
  const struct {
    const char *name;
    std::u16string path;
    bool forWriting;
    const char *message;
  } cases[] = {
      // Reading the process's own memory at address 0, which is never mapped, fails with EIO.
      {"EIO reading", u"/proc/self/mem", false, "I/O error 1005"},
      {"ENOSPC writing", u"/dev/full", true, "I/O error 1028"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.forWriting) {
      OpenForWriting(channel, c.path);
      WriteText(channel, u"x");
      WriteLineEnd(channel);
    } else {
      OpenForReading(channel, c.path);
      ReadNumber(channel);
    }
    const Raised raised = RunCheckIO();
    EXPECT_EQ(raised.message, c.message);
    CloseChannel(channel);
    SetIoError(0);
  }
}

TEST_F(TextChannelTest, OpeningAgainClosesTheFileStillHeldAndKeepsItsBytes) {
  const auto first = folder.root() / "first.txt";
  OpenForWriting(channel, U16(first.string()));
  WriteText(channel, u"kept");
  WriteLineEnd(channel);
  // The command is abandoned here; the channel is opened again for another file.
  OpenForReading(channel, File("5 6"));
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(ScratchFolder::Read(first), "kept\r\n");
  EXPECT_TRUE(SameBits(ReadNumber(channel), 5.0L));
  CloseChannel(channel);
  EXPECT_EQ(TakeCode(), 0);
}

TEST_F(TextChannelTest, WritingTruncatesAnExistingFile) {
  const auto path = folder.Write("old.txt", "old contents that are longer");
  OpenForWriting(channel, U16(path));
  WriteText(channel, u"new");
  CloseChannel(channel);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(ScratchFolder::Read(path), "new");
}

// Files are opened so that others may read them but none may write them, enforced with locks on the open
// files: a writer is refused while the file is open anywhere else, before anything in it is truncated,
// and is not let in by a reader; readers share.
TEST_F(TextChannelTest, OthersMayReadNoneMayWrite) {
  const struct {
    const char *name;
    bool firstWrites, secondWrites;
    int32_t code; // of the second opening
  } cases[] = {
      {"writer after writer", true, true, SystemErrorCode(EAGAIN)},
      {"writer after reader", false, true, SystemErrorCode(EAGAIN)},
      {"reader after writer", true, false, SystemErrorCode(EAGAIN)},
      {"reader after reader", false, false, 0},
  };
  const auto path = folder.Write("shared.txt", "1 2 3\r\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TextChannel first, second;
    const auto open = [&](TextChannel &channel, bool writes) {
      if (writes)
        OpenForWriting(channel, U16(path));
      else
        OpenForReading(channel, U16(path));
    };
    open(first, c.firstWrites);
    if (c.firstWrites) {
      WriteText(first, u"1 2 3");
      WriteLineEnd(first);
    }
    ASSERT_EQ(TakeCode(), 0);
    const std::string before = ScratchFolder::Read(path);
    open(second, c.secondWrites);
    const Raised raised = RunCheckIO();
    EXPECT_EQ(raised.code, c.code);
    if (c.code != 0) {
      EXPECT_EQ(raised.message, "I/O error " + std::to_string(1000 + EAGAIN));
    }
    EXPECT_EQ(second.IsOpen(), c.code == 0);
    EXPECT_EQ(ScratchFolder::Read(path), before); // nothing truncated
    CloseChannel(first);
    if (second.IsOpen())
      CloseChannel(second);
    EXPECT_EQ(TakeCode(), 0);
    // Once the first has closed the file, the second opening goes through.
    open(second, c.secondWrites);
    EXPECT_EQ(TakeCode(), 0);
    if (c.secondWrites) {
      WriteText(second, u"1 2 3");
      WriteLineEnd(second);
    }
    CloseChannel(second);
    EXPECT_EQ(TakeCode(), 0);
    EXPECT_EQ(ScratchFolder::Read(path), "1 2 3\r\n");
  }
}

// A channel opened on a descriptor writes after what went through it before, without truncating, creates
// no file of its name, and leaves the descriptor open.
TEST_F(TextChannelTest, ChannelOnADescriptorWritesAfterWhatItHolds) {
  const auto path = folder.Write("log.txt", "");
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "head\n", 5), 5);
  OpenForWriting(channel, WriteTarget{u"-", fd});
  EXPECT_EQ(channel.path(), u"-");
  WriteText(channel, u"results");
  WriteLineEnd(channel);
  CloseChannel(channel);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(write(fd, "tail\n", 5), 5);
  close(fd);
  EXPECT_EQ(ScratchFolder::Read(path), "head\nresults\r\ntail\n");
  EXPECT_FALSE(std::filesystem::exists(folder.root() / "-"));
}

// Files are told apart by device and inode, whatever the spelling; a file still to be created by where it
// would be created, every link of its chain followed, so that a link whose target does not exist yet is
// the same file as that target.
TEST_F(TextChannelTest, FileKeysTellFilesByTheirIdentity) {
  const auto input = folder.Write("input.txt", "1 2 3\r\n");
  folder.Write("copy.txt", "1 2 3\r\n");
  std::filesystem::create_directory(folder.root() / "sub");
  std::filesystem::create_hard_link(input, folder.root() / "hard.txt");
  std::filesystem::create_symlink(input, folder.root() / "soft.txt");
  std::filesystem::create_symlink("new.txt", folder.root() / "dangling");
  std::filesystem::create_symlink("dangling", folder.root() / "chain");
  std::filesystem::create_symlink("sub/../new.txt", folder.root() / "dotted");
  std::filesystem::create_symlink("sub", folder.root() / "sublink");
  std::filesystem::create_symlink("loop1", folder.root() / "loop2");
  std::filesystem::create_symlink("loop2", folder.root() / "loop1");
  const auto in = [&](const std::string &name) { return (folder.root() / name).string(); };
  const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
  const struct {
    const char *what;
    std::string a, b;
    bool same;
  } cases[] = {
      {"the same path", in("input.txt"), in("input.txt"), true},
      {"a hard link", in("hard.txt"), in("input.txt"), true},
      {"a symbolic link", in("soft.txt"), in("input.txt"), true},
      {"through ./", in("./input.txt"), in("input.txt"), true},
      {"through a linked folder", in("sublink/../input.txt"), in("input.txt"), true},
      {"an open descriptor's name", byDescriptor, in("input.txt"), true},
      {"a copy with the same bytes", in("copy.txt"), in("input.txt"), false},
      {"a file still to be created", in("new.txt"), in("new.txt"), true},
      {"a dangling link is its target", in("dangling"), in("new.txt"), true},
      {"a chain of links to a file not yet created", in("chain"), in("new.txt"), true},
      {"a link with .. in its target", in("dotted"), in("new.txt"), true},
      {"another name in the same folder", in("other.txt"), in("new.txt"), false},
      {"the same name in another folder", in("sub/new.txt"), in("new.txt"), false},
      {"no file named", in("input.txt"), "", false},
      {"a loop of links names nothing", in("loop1"), in("loop1"), false},
      {"a missing folder names nothing", in("none/new.txt"), in("none/new.txt"), false},
      {"a NUL cuts the name short", in("input.txt") + '\0' + "x", in("input.txt"), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeyOfPath(c.a).SameFileAs(KeyOfPath(c.b)), c.same);
  }
  EXPECT_TRUE(KeyOfDescriptor(fd).SameFileAs(KeyOfPath(input)));
  EXPECT_TRUE(KeyOfPath(input).isRegular);
  EXPECT_FALSE(KeyOfPath("/dev/null").isRegular);
  EXPECT_TRUE(KeyOfPath(in("sub")).isDirectory);
  EXPECT_EQ(KeyOfPath(in("dangling")).kind, FileKey::Kind::ToCreate);
  close(fd);
  EXPECT_FALSE(KeyOfDescriptor(fd).Known());
  EXPECT_FALSE(std::filesystem::exists(folder.root() / "new.txt"));
}

// A file opened for reading by another line reader takes the same sharing lock as a reading channel:
// refused while a channel writes the file, and holding a writer off while it is open.
TEST_F(TextChannelTest, LockedReadingKeepsTheSharingRule) {
  const auto path = folder.Write("positions.txt", "14 30 0 121 0 0\n");
  const std::u16string name = U16(path);
  OpenForWriting(channel, name);
  ASSERT_EQ(TakeCode(), 0);
  int error = 0;
  EXPECT_EQ(OpenLockedForReading(name, error), -1);
  EXPECT_EQ(error, EAGAIN);
  CloseChannel(channel);
  EXPECT_EQ(TakeCode(), 0);
  const int fd = OpenLockedForReading(name, error);
  ASSERT_GE(fd, 0);
  TextChannel writer;
  OpenForWriting(writer, name);
  EXPECT_EQ(TakeCode(), SystemErrorCode(EAGAIN));
  close(fd);
  EXPECT_EQ(OpenLockedForReading(U16(folder.root().string()), error), -1);
  EXPECT_EQ(error, EISDIR);
  EXPECT_EQ(OpenLockedForReading(U16((folder.root() / "none.txt").string()), error), -1);
  EXPECT_EQ(error, ENOENT);
}

} // namespace
