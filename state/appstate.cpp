#include "state/appstate.h"

#include <algorithm>
#include <cstdlib>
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

namespace {

// count zero-filled Ts. Blocks this large come straight from the system, zero-filled and not backed by
// memory until written, so nothing is touched before a list is read.
template <class T> T *Zeroed(std::size_t count) {
  void *block = std::calloc(count, sizeof(T));
  if (block == nullptr)
    throw std::bad_alloc();
  return static_cast<T *>(block);
}

} // namespace

void PointListRecord::FreeMemory::operator()(void *block) const {
  std::free(block);
}

PointListRecord::PointListRecord()
    : pointLat(Zeroed<float>(kCapacity + 1)), pointLon(Zeroed<float>(kCapacity + 1)),
      bounds(Zeroed<Bounds>(kCapacity + 1)) {}

std::u16string_view PointListRecord::TextColumn::operator[](int32_t i) const {
  // Bounds left by an abandoned read may lie beyond the texts of a later one; the view stays inside.
  const Bounds &b = list_.bounds[i];
  const std::size_t size = list_.texts.size();
  const std::size_t begin = std::min(tail_ ? b.tail : b.name, size);
  const std::size_t end = std::min(std::max(tail_ ? b.end : b.tail, begin), size);
  return std::u16string_view(list_.texts).substr(begin, end - begin);
}

std::unique_ptr<AppState> CreateAppState() {
  return std::make_unique<AppState>();
}

void initbool(AppState &state) {
  state.latDeg = 0;
  state.latMin = 0;
  state.latSec = 0;
  state.lonDeg = 0;
  state.lonMin = 0;
  state.lonSec = 0;
  state.GridValid = false;
  state.LatitudeValid = false;
  state.LongitudeValid = false;
  state.PointsValid = true;
  state.PointFileOpen = false;
  state.OutputFileOpen = false;
}
