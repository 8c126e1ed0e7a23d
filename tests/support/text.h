// SPDX-License-Identifier: MIT
// Small helpers for comparing texts and numbers exactly in tests.
#pragma once

#include "textio/codepage.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// UTF-8 for test messages.
inline std::string Utf8(std::u16string_view text) {
  return EncodeText(text);
}
inline std::u16string U16(std::string_view text) {
  return DecodeText(text);
}

inline uint32_t Bits(float x) {
  return std::bit_cast<uint32_t>(x);
}
inline uint64_t Bits(double x) {
  return std::bit_cast<uint64_t>(x);
}

// Hexfloat text of an extended value, for failure messages.
inline std::string Hex(long double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%La", x);
  return buffer;
}

// Exact equality of extended values including the sign of zero (the 80 significant bits, no padding).
inline bool SameBits(long double a, long double b) {
  unsigned char pa[16] = {}, pb[16] = {};
  std::memcpy(pa, &a, 10);
  std::memcpy(pb, &b, 10);
  return std::memcmp(pa, pb, 10) == 0;
}
