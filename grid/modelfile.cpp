// SPDX-License-Identifier: MIT
#include "grid/modelfile.h"

#include "base/failure.h"
#include "base/platform.h"
#include "grid/model.h"
#include "textio/ioerror.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Serves byte ranges of a model from a source fixed at construction: a mapped view, a page cache
// filled from the descriptor, or a supplied reader. Read copies straight from the view; otherwise
// ReadPages forwards to the reader or copies piecewise from Page. The cache changes inside const
// calls without a lock, so concurrent reads through it need outside synchronisation.
ModelFile::ModelFile(int fd, uint64_t size) : fd_(fd), size_(size) {
  // The descriptor stays open with the view, so that its sharing lock keeps writers away while the model
  // is read.
  view_ = static_cast<const unsigned char *>(platform::MapFile(fd, size, handle_));
  if (!view_) {
    pages_.assign(kSlots * kPage, 0);
    tags_.assign(kSlots, kNoPage);
  }
}

ModelFile::ModelFile(std::unique_ptr<ModelReader> reader)
    : size_(reader->Size()), reader_(std::move(reader)) {}

ModelFile::~ModelFile() {
  if (view_)
    platform::UnmapFile(view_, size_, handle_);
  if (fd_ >= 0)
    platform::CloseFile(fd_);
}

void ModelFile::ReadPages(uint64_t offset, void *out, std::size_t count) const {
  if (reader_) {
    reader_->Read(offset, out, count);
    return;
  }
  auto *to = static_cast<unsigned char *>(out);
  while (count > 0) {
    const uint64_t page = offset / kPage;
    const std::size_t within = static_cast<std::size_t>(offset % kPage);
    // A piece ends at the page boundary: 8 bytes at offset 4092 take 4 from page 0, then 4 from
    // page 1.
    const std::size_t part = std::min(count, kPage - within);
    const unsigned char *bytes = Page(page);
    std::memcpy(to, bytes + within, part);
    to += part;
    offset += part;
    count -= part;
  }
}

const unsigned char *ModelFile::Page(uint64_t page) const {
  const std::size_t slot = static_cast<std::size_t>(page % kSlots);
  unsigned char *bytes = pages_.data() + slot * kPage;
  if (tags_[slot] == page)
    return bytes;
  // Emptied before the buffer is overwritten, so a read that throws midway cannot leave the old
  // tag on mixed bytes.
  tags_[slot] = kNoPage;
  std::size_t have = 0;
  const uint64_t start = page * kPage;
  // The last page may be short: a 5000-byte file has 904 bytes in page 1.
  const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kPage, size_ - start));
  while (have < want) {
    const std::ptrdiff_t got = platform::ReadFileAt(fd_, bytes + have, want - have, start + have);
    if (got < 0) {
      SetIoError(SystemErrorCode(errno));
      CheckIO();
    }
    if (got == 0)
      throw Failure("the model file is shorter than when it was opened");
    have += static_cast<std::size_t>(got);
  }
  tags_[slot] = page;
  return bytes;
}
