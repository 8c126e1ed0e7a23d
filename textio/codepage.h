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

// Length in bytes of the UTF-8 sequence at the start of bytes if it is one valid character (1 to 4),
// 0 if it is invalid, or -1 if bytes is a valid but incomplete start of one.
int Utf8SequenceLength(std::string_view bytes);
