// SPDX-License-Identifier: MIT
// The EGM96 grid of Debian's proj-data (15' nodes in a GTX file), read byte by byte without GDAL, for the
// tests and benchmarks that compare with the published model.
#pragma once

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Where proj-data installs the model.
inline constexpr const char *kEgm96 = "/usr/share/proj/egm96_15.gtx";

// A GTX file: 40 header bytes (south, west, spacings as big-endian doubles, rows and columns as big-endian
// 32-bit integers), then the heights as big-endian floats, south row first.
struct Gtx {
  double south = 0, west = 0, dlat = 0, dlon = 0;
  int32_t rows = 0, columns = 0;
  std::vector<float> values; // south row first; fewer than rows x columns when the file is cut short

  // The node of a row (from the south) and a column (from the west, taken around the globe).
  float At(int64_t row, int64_t column) const {
    column = ((column % columns) + columns) % columns;
    return values[static_cast<std::size_t>(row * columns + column)];
  }
};

// The file's header and as many whole heights as it holds; a file shorter than the header (or missing)
// gives 0 rows and columns.
inline Gtx ReadGtx(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Gtx gtx;
  if (bytes.size() < 40)
    return gtx;
  std::size_t at = 0;
  const auto get = [&](int size) {
    uint64_t bits = 0;
    for (int k = 0; k < size; ++k)
      bits = bits << 8 | static_cast<unsigned char>(bytes[at++]);
    return bits;
  };
  gtx.south = std::bit_cast<double>(get(8));
  gtx.west = std::bit_cast<double>(get(8));
  gtx.dlat = std::bit_cast<double>(get(8));
  gtx.dlon = std::bit_cast<double>(get(8));
  gtx.rows = static_cast<int32_t>(get(4));
  gtx.columns = static_cast<int32_t>(get(4));
  for (int64_t k = 0; k < int64_t{gtx.rows} * gtx.columns && at + 4 <= bytes.size(); ++k)
    gtx.values.push_back(std::bit_cast<float>(static_cast<uint32_t>(get(4))));
  return gtx;
}
