// SPDX-License-Identifier: MIT
#include "textio/codepage.h"

// Decoding walks the bytes, asks Utf8SequenceLength for one valid sequence at a time and falls
// back to a one-byte escape where there is none. Encoding walks the 16-bit units through
// EncodeChar, which turns those escapes back into bytes. Both loops take ASCII themselves and
// advance by at least one unit per turn, so they end on any input.
int Utf8SequenceLength(std::string_view bytes) {
  if (bytes.empty())
    return -1;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80)
    return 1;
  int length;
  unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms: C1 BF would spell
  // 0x7F.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0)
      lo = 0xA0; // no overlong forms
    if (b0 == 0xED)
      hi = 0x9F; // no encoded surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0)
      lo = 0x90;
    if (b0 == 0xF4)
      hi = 0x8F; // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Bytes that are present are judged before a missing one is reported, so E0 80 gives 0 but E0 A0
  // gives -1.
  for (int k = 1; k < length; ++k) {
    if (static_cast<std::size_t>(k) >= bytes.size())
      return -1;
    const auto b = static_cast<unsigned char>(bytes[k]);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
      return 0;
  }
  return length;
}

std::u16string DecodeText(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[pos]);
    if (b0 < 0x80) {
      text.push_back(b0);
      ++pos;
      continue;
    }
    const int length = Utf8SequenceLength(bytes.substr(pos));
    // A sequence cut off by the end (-1) is escaped too. Only one byte is consumed, so the next is
    // tried afresh: E2 82 41 becomes DCE2 DC82 0041.
    if (length <= 0) {
      text.push_back(static_cast<char16_t>(kByteEscapeBase + b0));
      ++pos;
      continue;
    }
    AppendUtf16(text,
                DecodeUtf8Sequence(reinterpret_cast<const unsigned char *>(bytes.data() + pos), length));
    pos += static_cast<std::size_t>(length);
  }
  return text;
}

std::size_t EncodeChar(std::u16string_view text, std::size_t &k, char *out) {
  char32_t c = text[k++];
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  // k is already past the first unit here. Consuming both halves together keeps a low half such as
  // U+DC80 from being read as a byte escape on the next call. D83D DE00 gives 0x10000 + 0xF400 +
  // 0x200 = 0x1F600.
  if (c >= 0xD800 && c <= 0xDBFF && k < text.size() && text[k] >= 0xDC00 && text[k] <= 0xDFFF) {
    c = 0x10000 + ((c - 0xD800) << 10) + (text[k] - 0xDC00);
    ++k;
  } else if (c >= 0xDC80 && c <= 0xDCFF) {
    out[0] = static_cast<char>(c - kByteEscapeBase);
    return 1;
  } else if (c >= 0xD800 && c <= 0xDFFF) {
    out[0] = '?';
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

std::string EncodeText(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  std::size_t k = 0;
  while (k < text.size()) {
    if (text[k] < 0x80) {
      bytes.push_back(static_cast<char>(text[k++]));
      continue;
    }
    char encoded[4];
    const std::size_t length = EncodeChar(text, k, encoded);
    bytes.append(encoded, length);
  }
  return bytes;
}
