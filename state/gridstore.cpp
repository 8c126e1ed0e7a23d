// SPDX-License-Identifier: MIT
#include "state/gridstore.h"

#include "base/platform.h"

#include <cstdint>
#include <new>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The block in whole huge pages (36 MiB for the store's 34.3 MiB): its last page is a huge one too.
constexpr std::size_t kMappedBytes =
    (GridStore::kSize * sizeof(float) + kHugePage - 1) / kHugePage * kHugePage;

} // namespace

GridStore::GridStore() {
  // Zero-filled memory, backed only where a grid is loaded. Huge pages make the first load's page faults,
  // and the column-stride writes of a load, much cheaper. The block starts on a huge-page boundary, so
  // that all of it can be backed by huge pages: a start anywhere else leaves up to 2 MiB at each end to
  // 4 KiB pages, about 600 more faults in a first load.
  void *block = platform::ReserveZeroedMemory(kMappedBytes, kHugePage, true);
  if (!block)
    throw std::bad_alloc();
  data_ = static_cast<float *>(block);
}

GridStore::~GridStore() {
  platform::ReleaseZeroedMemory(data_, kMappedBytes);
}
