// SPDX-License-Identifier: MIT
// The bytes of a model's file (grid/model.h): a view of the whole file where the platform maps files, else
// pages read as they are asked for and kept in a small direct-mapped cache, so that the nodes of one cell
// cost a read or two and a model is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

class ModelReader; // grid/model.h

class ModelFile {
public:
  // Takes fd (open for reading, size bytes long) and closes it at the end.
  ModelFile(int fd, uint64_t size);
  // Bytes handed in by a reader of the front end's own: read through it, with no cache here.
  explicit ModelFile(std::unique_ptr<ModelReader> reader);
  ~ModelFile();
  ModelFile(const ModelFile &) = delete;
  ModelFile &operator=(const ModelFile &) = delete;

  uint64_t Size() const { return size_; }
  const ModelReader *Reader() const { return reader_.get(); }

  // count bytes from offset into out; the caller keeps them inside the file. Raises IoFailure for a read
  // that fails, and a Failure for a file found shorter than when it was opened. Inline for the view, so
  // that a node's read of a mapped model is one load.
  void Read(uint64_t offset, void *out, std::size_t count) const {
    if (view_)
      std::memcpy(out, view_ + offset, count);
    else
      ReadPages(offset, out, count);
  }

private:
  static constexpr std::size_t kPage = 4096, kSlots = 256;
  static constexpr uint64_t kNoPage = std::numeric_limits<uint64_t>::max();

  void ReadPages(uint64_t offset, void *out, std::size_t count) const;
  const unsigned char *Page(uint64_t page) const;

  int fd_ = -1;
  uint64_t size_;
  std::unique_ptr<ModelReader> reader_;
  const unsigned char *view_ = nullptr;
  void *handle_ = nullptr;
  mutable std::vector<unsigned char> pages_;
  mutable std::vector<uint64_t> tags_;
};
