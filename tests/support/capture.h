// SPDX-License-Identifier: MIT
// A FILE that collects what is written to it, for tests of code that prints to a stream.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

class Capture {
public:
  Capture() : file_(open_memstream(&data_, &size_)) {}
  ~Capture() {
    std::fclose(file_);
    std::free(data_);
  }
  Capture(const Capture &) = delete;
  Capture &operator=(const Capture &) = delete;

  std::FILE *file() { return file_; }
  // Everything written so far.
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

private:
  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE *file_;
};
