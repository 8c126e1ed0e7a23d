// SPDX-License-Identifier: MIT
#include "state/pointlist.h"

#include "base/platform.h"

#include <algorithm>
#include <new>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The block of the point list's arrays: the bounds, then the line numbers, the latitudes and the
// longitudes, in whole huge pages.
constexpr std::size_t kListBlockBytes =
    ((PointListRecord::kCapacity + 1) *
         (sizeof(PointListRecord::Bounds) + sizeof(std::int64_t) + 2 * sizeof(float)) +
     kHugePage - 1) /
    kHugePage * kHugePage;

} // namespace

PointListRecord::PointListRecord() {
  // Zero-filled memory as for the grid store, backed only where a list is read, in huge pages (a page
  // fault per 4 KiB costs more than zeroing a huge page).
  void *block = platform::ReserveZeroedMemory(kListBlockBytes, kHugePage, true);
  if (!block)
    throw std::bad_alloc();
  bounds = static_cast<Bounds *>(block);
  pointLine = reinterpret_cast<std::int64_t *>(bounds + kCapacity + 1);
  pointLat = reinterpret_cast<float *>(pointLine + kCapacity + 1);
  pointLon = pointLat + kCapacity + 1;
}

PointListRecord::~PointListRecord() {
  platform::ReleaseZeroedMemory(bounds, kListBlockBytes);
}

void PointListRecord::ReserveTexts(std::size_t units) {
  texts.reserve(units);
  // Huge pages for the whole huge pages inside the reserved room.
  platform::AdviseHugePages(texts.data(), texts.capacity() * sizeof(char16_t));
}

std::u16string_view PointListRecord::TextColumn::operator[](int32_t i) const {
  // Bounds left by an abandoned read may lie beyond the texts of a later one; the view stays inside.
  const Bounds &b = list_.bounds[i];
  const std::size_t size = list_.texts.size();
  const std::size_t begin = std::min(tail_ ? b.tail : b.name, size);
  const std::size_t end = std::min(std::max(tail_ ? b.end : b.tail, begin), size);
  return std::u16string_view(list_.texts).substr(begin, end - begin);
}
