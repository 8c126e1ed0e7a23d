// SPDX-License-Identifier: MIT
// The system code page: how 16-bit texts in memory become bytes in files and paths, and back.
//
// The code page is UTF-8, fixed for the run. A character outside the 16-bit range is held as its
// surrogate pair. A byte that does not belong to a valid UTF-8 sequence is held as the lone low surrogate
// U+DC80 + (byte - 0x80) (bytes 0x80..0xFF only; ASCII is always valid), and encoding turns such a lone
// surrogate back into its byte, so any byte string survives a decode and an encode unchanged. A lone high
// surrogate, or a lone low surrogate outside U+DC80..U+DCFF, cannot be encoded and becomes "?".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::u16string DecodeText(std::string_view bytes);
std::string EncodeText(std::u16string_view text);

// Encodes the character that begins at text[k] (a surrogate pair counts as one) into out, which has room
// for 4 bytes, exactly as EncodeText does; moves k past it and returns the count of bytes.
std::size_t EncodeChar(std::u16string_view text, std::size_t &k, char *out);

// A byte 0x80..0xFF outside a valid sequence is held as kByteEscapeBase + byte.
inline constexpr char16_t kByteEscapeBase = 0xDC00;

// Length in bytes of the UTF-8 sequence at the start of bytes if it is one valid character (1 to 4),
// 0 if it is invalid, or -1 if bytes is a valid but incomplete start of one.
int Utf8SequenceLength(std::string_view bytes);

// Appends the character c (up to U+10FFFF) to text as 16-bit code units: its surrogate pair above U+FFFF,
// one unit otherwise (byte escapes U+DC80..U+DCFF included).
inline void AppendUtf16(std::u16string &text, char32_t c) {
  if (c > 0xFFFF) {
    c -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    text.push_back(static_cast<char16_t>(c));
  }
}

// The character of the valid UTF-8 sequence of length bytes (1 to 4, as Utf8SequenceLength found) at p.
inline char32_t DecodeUtf8Sequence(const unsigned char *p, int length) {
  if (length == 1)
    return p[0];
  char32_t c = p[0] & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (int k = 1; k < length; ++k)
    c = (c << 6) | (p[k] & 0x3F);
  return c;
}
