// SPDX-License-Identifier: MIT
// Source files as the importer reads them: only regular files, read through the platform file so that every
// failure is a message (never an exception of a stream) and no read is longer than asked for.
#pragma once

#include <cstddef>
#include <string>

// Raises a Failure unless path names a regular file on disk (after following symbolic links; not one of
// GDAL's /vsi... file systems) that can be opened for reading: "cannot read PATH: not found", "PATH is a
// folder, not a file", "PATH is a pipe (FIFO); only regular files are read" and the like, or the system's
// reason.
void CheckSourceFile(const std::string &path);

// The first limit bytes of path (the whole file for std::string::npos). Raises a Failure with the
// system's reason when opening or reading fails.
std::string ReadFileHead(const std::string &path, std::size_t limit);

// The file at path opened for reading, closed when it goes out of scope. Raises a Failure "cannot read
// PATH: REASON" when it cannot be opened.
class SourceFile {
public:
  explicit SourceFile(const std::string &path);
  ~SourceFile();
  SourceFile(const SourceFile &) = delete;
  SourceFile &operator=(const SourceFile &) = delete;

  int fd() const { return fd_; }
  // Lets go of the descriptor: the caller closes it (platform::CloseFile).
  int Release();

private:
  int fd_;
};
