// SPDX-License-Identifier: MIT
#include "state/gridstore.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The block in whole huge pages (36 MiB for the store's 34.3 MiB): its last page is a huge one too.
constexpr std::size_t kMappedBytes =
    (GridStore::kSize * sizeof(float) + kHugePage - 1) / kHugePage * kHugePage;

} // namespace

GridStore::GridStore() {
  // One anonymous mapping: zero-filled by the system and only backed by memory where a grid is loaded.
  // Huge pages make the first load's page faults, and the column-stride writes of a load, much cheaper.
  // The block starts on a huge-page boundary, so that all of it can be backed by huge pages: a start
  // anywhere else leaves up to 2 MiB at each end to 4 KiB pages, about 600 more faults in a first load.
  const std::size_t bytes = kMappedBytes;
  const std::size_t reserved = bytes + kHugePage;
  void *block = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED)
    throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t aligned = (address + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > address)
    munmap(block, aligned - address);
  if (const std::size_t tail = address + reserved - (aligned + bytes); tail > 0)
    munmap(reinterpret_cast<void *>(aligned + bytes), tail);
  block = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
  data_ = static_cast<float *>(block);
}

GridStore::~GridStore() {
  munmap(data_, kMappedBytes);
}
