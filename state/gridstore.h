// SPDX-License-Identifier: MIT
// The grid store: the block of node heights that Select grid fills and interpolation reads.
//
// Not for: the grid's bounds and counts, which live in AppState beside it (appstate.h).
#pragma once

#include <cstddef>
#include <cstdint>

// The node heights: 3000 columns by 3000 rows of 32-bit floats in one flat block, indexed from 1 as
// (j, i) = (column, row). The row index varies fastest, so one column's 3000 values are contiguous.
// The block is mapped once, zero-filled, and never resized.
class GridStore {
public:
  static constexpr int32_t kCapacity = 3000;

  GridStore();
  ~GridStore();
  GridStore(const GridStore &) = delete;
  GridStore &operator=(const GridStore &) = delete;

  // j = 1..3000 (column, west to east), i = 1..3000 (row, south to north).
  float &at(int32_t j, int32_t i) { return data_[Offset(j, i)]; }
  float at(int32_t j, int32_t i) const { return data_[Offset(j, i)]; }

  // The whole block, column-major, for loaders that fill it in bulk.
  float *data() { return data_; }
  const float *data() const { return data_; }

  static constexpr std::size_t Offset(int32_t j, int32_t i) {
    return static_cast<std::size_t>(j - 1) * kCapacity + static_cast<std::size_t>(i - 1);
  }
  static constexpr std::size_t kSize = static_cast<std::size_t>(kCapacity) * kCapacity;

private:
  float *data_;
};
