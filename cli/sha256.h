// SPDX-License-Identifier: MIT
// SHA-256 (FIPS 180-4), for the provenance lines of a table: the grid file's digest, so that a result can
// be traced to the very grid it came from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256 {
public:
  Sha256();
  void Add(const unsigned char *data, std::size_t size);
  void Add(std::string_view bytes) {
    Add(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
  }
  // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
  std::string HexDigest();

private:
  void Block(const unsigned char *block);

  std::array<uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  std::size_t pendingSize_ = 0;
  uint64_t length_ = 0; // bytes added
};
