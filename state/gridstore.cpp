// SPDX-License-Identifier: MIT
#include "state/gridstore.h"

#include <new>
#include <sys/mman.h>

GridStore::GridStore() {
  // One anonymous mapping: zero-filled by the system and only backed by memory where a grid is loaded.
  // Huge pages make the first load's page faults, and the column-stride writes of a load, much cheaper.
  const std::size_t bytes = kSize * sizeof(float);
  void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED)
    throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
  data_ = static_cast<float *>(block);
}

GridStore::~GridStore() {
  munmap(data_, kSize * sizeof(float));
}
