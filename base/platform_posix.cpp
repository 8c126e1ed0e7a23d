// SPDX-License-Identifier: MIT
// platform.h on Linux and other POSIX systems (WebAssembly's emulation of them included).
#ifndef _WIN32

#include "base/platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifdef __EMSCRIPTEN__
// The names under which node's process reaches its standard streams' files (NODERAWFS: the machine's own).
const char *const kStandardNames[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
#endif

void Describe(const struct stat &status, platform::FileInfo &info) {
  using Kind = platform::FileInfo::Kind;
  info.kind = S_ISREG(status.st_mode)    ? Kind::Regular
              : S_ISDIR(status.st_mode)  ? Kind::Folder
              : S_ISCHR(status.st_mode)  ? Kind::CharacterDevice
              : S_ISFIFO(status.st_mode) ? Kind::Pipe
              : S_ISLNK(status.st_mode)  ? Kind::Link
                                         : Kind::Other;
  info.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  info.device = static_cast<std::uint64_t>(status.st_dev);
  info.file = static_cast<std::uint64_t>(status.st_ino);
}

} // namespace

namespace platform {

int OpenFile(const std::string &path, bool forWriting) {
  const int flags = forWriting ? O_WRONLY | O_CREAT : O_RDONLY;
  return open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
}

bool LockForSharing(int fd, bool forWriting, int &error) {
#ifdef F_OFD_SETLK
  // An open file description lock: it belongs to this opening, not to the process, so two channels of
  // one process keep the rule between them too; it is released when the opening is closed.
  struct flock lock {};
  lock.l_type = forWriting ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0; // the whole file, however long it grows
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
    return true;
  if (errno != EAGAIN && errno != EACCES)
    return true; // a file system without locks leaves the sharing unenforced
  error = EAGAIN;
  return false;
#else
  // No locks that belong to an opening (WebAssembly's file system emulation): the sharing is unenforced.
  (void)fd;
  (void)forWriting;
  (void)error;
  return true;
#endif
}

int DuplicateDescriptor(int fd) {
#ifdef __EMSCRIPTEN__
  // In WebAssembly under node the standard streams are node's own descriptors, which cannot be
  // duplicated: the stream itself stands for its duplicate, and CloseFile leaves it open.
  if (fd >= 0 && fd <= 2)
    return fd;
#endif
#ifdef F_DUPFD_CLOEXEC
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
#else
  return dup(fd);
#endif
}

std::ptrdiff_t ReadFile(int fd, void *buffer, std::size_t size) {
  return read(fd, buffer, size);
}

std::ptrdiff_t WriteFile(int fd, const void *data, std::size_t size) {
  return write(fd, data, size);
}

std::ptrdiff_t ReadFileAt(int fd, void *buffer, std::size_t size, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EINVAL;
    return -1;
  }
  return pread(fd, buffer, size, static_cast<off_t>(offset));
}

const void *MapFile(int fd, std::uint64_t size, void *&handle) {
  handle = nullptr;
#ifdef __EMSCRIPTEN__
  // Emscripten's mmap reads the whole file into the heap: no view at all, the caller reads the parts.
  (void)fd;
  (void)size;
  errno = ENODEV;
  return nullptr;
#else
  if (size == 0 || size > SIZE_MAX) {
    errno = size == 0 ? EINVAL : ENOMEM;
    return nullptr;
  }
  void *start = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  return start == MAP_FAILED ? nullptr : start;
#endif
}

void UnmapFile(const void *start, std::uint64_t size, void *) {
#ifndef __EMSCRIPTEN__
  if (start)
    munmap(const_cast<void *>(start), static_cast<std::size_t>(size));
#else
  (void)start;
  (void)size;
#endif
}

bool TruncateFile(int fd) {
  return ftruncate(fd, 0) == 0;
}

bool CloseFile(int fd) {
#ifdef __EMSCRIPTEN__
  if (fd >= 0 && fd <= 2) // see DuplicateDescriptor
    return true;
#endif
  return close(fd) == 0;
}

bool PathInfo(const std::string &path, FileInfo &info) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0)
    return false;
  Describe(status, info);
  return true;
}

bool DescriptorInfo(int fd, FileInfo &info) {
  struct stat status;
#ifdef __EMSCRIPTEN__
  if (fd >= 0 && fd <= 2) // see DuplicateDescriptor
    return PathInfo(kStandardNames[fd], info);
#endif
  if (fstat(fd, &status) != 0)
    return false;
  Describe(status, info);
  return true;
}

bool LinkInfo(const std::string &path, FileInfo &info) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0)
    return false;
  Describe(status, info);
  return true;
}

bool ReadLink(const std::string &path, std::string &target) {
  target.assign(PATH_MAX, '\0');
  const ssize_t length = readlink(path.c_str(), target.data(), target.size());
  if (length < 0)
    return false;
  if (length == 0 || static_cast<std::size_t>(length) >= target.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.resize(static_cast<std::size_t>(length));
  return true;
}

void *ReserveZeroedMemory(std::size_t bytes, std::size_t alignment, bool hugePages) {
#ifdef __linux__
  // One anonymous mapping: zero-filled by the system and backed by memory only where written. It starts on
  // an alignment boundary, so that all of it can be backed by huge pages (a start anywhere else leaves up
  // to one huge page at each end to small pages): mapped one unit larger, the ends beyond the boundaries
  // given back.
  const std::size_t reserved = bytes + alignment;
  void *block = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED)
    return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t aligned = (address + alignment - 1) / alignment * alignment;
  if (aligned > address)
    munmap(block, aligned - address);
  if (const std::size_t tail = address + reserved - (aligned + bytes); tail > 0)
    munmap(reinterpret_cast<void *>(aligned + bytes), tail);
  block = reinterpret_cast<void *>(aligned);
  if (hugePages)
    AdviseHugePages(block, bytes);
  return block;
#else
  // Elsewhere no huge pages: the mapping as it comes.
  (void)alignment;
  (void)hugePages;
  void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
#endif
}

void ReleaseZeroedMemory(void *block, std::size_t bytes) {
  munmap(block, bytes);
}

void AdviseHugePages(void *begin, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t last = (start + bytes) / kHugePage * kHugePage;
  if (first < last)
    madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

bool UtcTime(std::time_t t, std::tm &utc) {
  return gmtime_r(&t, &utc) != nullptr;
}

bool PrepareConsoleStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
      continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0)
      return false;
    if (opened != fd) { // cannot happen while the lower descriptors are open; kept safe anyway
      const bool moved = dup2(opened, fd) == fd;
      close(opened);
      if (!moved)
        return false;
    }
  }
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN); // a closed pipe is a failed write, reported, not a silent end
#endif
  return true;
}

} // namespace platform

#endif
