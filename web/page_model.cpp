// SPDX-License-Identifier: MIT
#include "web/page_model.h"

#include "base/failure.h"

#include <algorithm>
#include <cstring>

// Each pass copies up to the next chunk edge, so a read may span chunks: offset 250, count 20
// takes 6 bytes from chunk 0, then 14 from chunk 1.
void PageModelBytes::Read(uint64_t offset, void *out, std::size_t count) {
  auto *to = static_cast<unsigned char *>(out);
  while (count > 0) {
    const uint64_t chunk = offset / kChunk;
    const std::size_t within = static_cast<std::size_t>(offset % kChunk);
    const std::size_t part = std::min(count, kChunk - within);
    const auto slot = slots_.find(chunk);
    if (slot != slots_.end()) {
      std::memcpy(to, pool_.data() + slot->second + within, part);
    } else {
      std::memset(to, 0, part);
      wanted_.insert(chunk);
    }
    to += part;
    offset += part;
    count -= part;
  }
}

void PageModelBytes::ReadWhole() {
  if (whole_)
    return;
  // Set before the throw, because PageSession::Run checks Wants() before it looks at whether the
  // command ran.
  wholeWanted_ = true;
  // Ends the round: the model is opened again once the file is in the in-memory folder.
  throw Failure("the model's file is being read");
}

void PageModelBytes::StartRound() {
  wanted_.clear();
  wholeWanted_ = false;
}

void PageModelBytes::Forget() {
  slots_.clear();
  // The swap releases the memory, which clear() would keep as capacity; slots_ must be emptied
  // with it, as its offsets point into pool_.
  std::vector<unsigned char>().swap(pool_);
}

std::vector<uint64_t> PageModelBytes::Wanted() const {
  std::vector<uint64_t> chunks(wanted_.begin(), wanted_.end());
  std::sort(chunks.begin(), chunks.end());
  return chunks;
}

void PageModelBytes::Put(uint64_t offset, const unsigned char *bytes, std::size_t count, bool onlyWanted) {
  if (offset % kChunk != 0 || offset >= size_)
    return;
  // The check above keeps offset below size_, so this subtraction cannot wrap.
  count = static_cast<std::size_t>(std::min<uint64_t>(count, size_ - offset));
  for (std::size_t at = 0; at < count; at += kChunk) {
    const uint64_t chunk = (offset + at) / kChunk;
    // A chunk is whole, or the last of the file.
    const std::size_t part = std::min(kChunk, count - at);
    // With a size of 600, chunk 2 is accepted with 88 bytes; with 50 it is dropped and stays
    // wanted.
    if (part < kChunk && offset + at + part != size_)
      break;
    if (slots_.contains(chunk) || (onlyWanted && !wanted_.contains(chunk)))
      continue;
    const std::size_t slot = pool_.size();
    // The last chunk is padded with zeros to a full slot, so HeldBytes() counts 256 for it too.
    pool_.resize(slot + kChunk, 0);
    std::memcpy(pool_.data() + slot, bytes + at, part);
    slots_.emplace(chunk, slot);
  }
}

namespace {

// The const methods still record wanted chunks, since they act on the PageModelBytes shared with
// the session.
class Reader final : public ModelReader {
public:
  explicit Reader(std::shared_ptr<PageModelBytes> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_->Size(); }
  void Read(uint64_t offset, void *out, std::size_t count) const override {
    bytes_->Read(offset, out, count);
  }
  void ReadWhole() const override { bytes_->ReadWhole(); }

private:
  std::shared_ptr<PageModelBytes> bytes_;
};

} // namespace

std::unique_ptr<ModelReader> PageModelReader(std::shared_ptr<PageModelBytes> bytes) {
  return std::make_unique<Reader>(std::move(bytes));
}
