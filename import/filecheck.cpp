// SPDX-License-Identifier: MIT
#include "import/filecheck.h"

#include "base/failure.h"
#include "base/platform.h"
#include "textio/replacement.h"

#include <algorithm>
#include <cerrno>

// Vets and reads source files through descriptors that SourceFile owns, turning platform errors
// into Failure messages. CheckSourceFile tests the path's prefix and kind, then opens it once as a
// trial. ReadFileHead opens the path anew without repeating the kind test, so a caller that wants
// regular files only runs CheckSourceFile first.
SourceFile::SourceFile(const std::string &path) : fd_(platform::OpenExistingFile(path, false)) {
  if (fd_ < 0)
    throw Failure("cannot read " + path + ": " + platform::ErrorText(errno));
}

SourceFile::~SourceFile() {
  if (fd_ >= 0)
    platform::CloseFile(fd_);
}

int SourceFile::Release() {
  const int fd = fd_;
  // The destructor skips -1, so the descriptor handed out is not closed twice.
  fd_ = -1;
  return fd;
}

void CheckSourceFile(const std::string &path) {
  if (path.starts_with("/vsi"))
    throw Failure(path + " names one of GDAL's virtual file systems; only files on disk are read");
  platform::FileInfo info;
  if (!platform::PathInfo(path, info)) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw Failure("cannot read " + path + ": not found");
    throw Failure("cannot read " + path + ": " + platform::ErrorText(errno));
  }
  if (info.kind == platform::FileInfo::Kind::Folder)
    throw Failure(path + " is a folder, not a file");
  // Decided before the open below, because opening a pipe for reading can wait for a writer.
  if (info.kind != platform::FileInfo::Kind::Regular)
    throw Failure(path + " is " + FileKindText(info.kind) + "; only regular files are read");
  const SourceFile file(path);
}

std::string ReadFileHead(const std::string &path, std::size_t limit) {
  const SourceFile file(path);
  std::string bytes;
  char buffer[1 << 16];
  while (bytes.size() < limit) {
    // A limit of 70000 asks for 65536 bytes, then at most 4464 if that read was full; a short read
    // just goes round again.
    const std::size_t want = std::min(sizeof buffer, limit - bytes.size());
    const std::ptrdiff_t n = platform::ReadFile(file.fd(), buffer, want);
    if (n < 0)
      throw Failure("cannot read " + path + ": " + platform::ErrorText(errno));
    if (n == 0)
      break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}
