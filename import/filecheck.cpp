// SPDX-License-Identifier: MIT
#include "import/filecheck.h"

#include "base/failure.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    // The holder is filled straight from open(), so after a failed open it carries -1 and must not
    // call close().
    if (fd >= 0)
      close(fd);
  }
};

} // namespace

void CheckSourceFile(const std::string &path) {
  if (path.starts_with("/vsi"))
    throw Failure(path + " names one of GDAL's virtual file systems; only files on disk are read");
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    // ENOTDIR means that something in the middle of the path is not a folder, as in "a.txt/b"; for
    // the user that is as much "not found" as ENOENT.
    if (errno == ENOENT || errno == ENOTDIR)
      throw Failure("cannot read " + path + ": not found");
    throw Failure("cannot read " + path + ": " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode))
    throw Failure(path + " is a folder, not a file");
  // This has to come before the open below: opening a FIFO for reading blocks until some process
  // opens it for writing.
  if (!S_ISREG(info.st_mode))
    throw Failure(path + " is " + FileKindText(info.st_mode) + "; only regular files are read");
  // Opened only to learn whether reading is permitted; the descriptor closes on return and nothing
  // is read from it.
  const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0)
    throw Failure("cannot read " + path + ": " + std::strerror(errno));
}

std::string ReadFileHead(const std::string &path, std::size_t limit) {
  const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0)
    throw Failure("cannot read " + path + ": " + std::strerror(errno));
  std::string bytes;
  char buffer[1 << 16];
  while (bytes.size() < limit) {
    // With a limit of 100000 the first pass asks for 65536 bytes and, if it gets them all, the
    // second for 34464. A shorter read only means another pass.
    const std::size_t want = std::min(sizeof buffer, limit - bytes.size());
    const ssize_t n = read(file.fd, buffer, want);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throw Failure("cannot read " + path + ": " + std::strerror(errno));
    if (n == 0)
      break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::string FileKindText(mode_t mode) {
  if (S_ISCHR(mode))
    return "a character device";
  if (S_ISBLK(mode))
    return "a block device";
  if (S_ISFIFO(mode))
    return "a pipe (FIFO)";
  if (S_ISSOCK(mode))
    return "a socket";
  return "not a regular file";
}
