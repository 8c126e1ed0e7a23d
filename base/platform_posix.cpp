// SPDX-License-Identifier: MIT
// platform.h on Linux and other POSIX systems (WebAssembly's emulation of them included).
#ifndef _WIN32

#include "base/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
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
              : S_ISBLK(status.st_mode)  ? Kind::BlockDevice
              : S_ISFIFO(status.st_mode) ? Kind::Pipe
              : S_ISSOCK(status.st_mode) ? Kind::Socket
              : S_ISLNK(status.st_mode)  ? Kind::Link
                                         : Kind::Other;
  info.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  info.device = static_cast<std::uint64_t>(status.st_dev);
  info.file = static_cast<std::uint64_t>(status.st_ino);
  info.links = static_cast<std::uint64_t>(status.st_nlink);
  info.permissions = static_cast<std::uint32_t>(status.st_mode & 07777);
  info.owner = static_cast<std::uint32_t>(status.st_uid);
  info.group = static_cast<std::uint32_t>(status.st_gid);
}

// Replaces the trailing "XXXXXX" of pattern by six letters and digits drawn from the process, the attempt
// and the clock, so that the attempts of one process and of others differ.
void FillPattern(std::string &pattern, unsigned attempt) {
  const std::size_t x = pattern.size() - 6;
  unsigned value = static_cast<unsigned>(getpid()) * 7919u + attempt * 104729u +
                   static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (std::size_t k = 0; k < 6; ++k, value /= 36)
    pattern[x + k] = "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
}

// The files removed on an ending signal: each slot filled, then marked live, with the signals held back.
constexpr int kRemovalSlots = 8;
char removalNames[kRemovalSlots][4096];
volatile std::sig_atomic_t removalLive[kRemovalSlots];
int removalCount = 0;

// The catchable signals that end a process by default.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGPIPE, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL};
constexpr int kEndingCount = static_cast<int>(sizeof kEndingSignals / sizeof kEndingSignals[0]);

// The handlers found, given back once no name is left; installed[k] says whether the handler of
// kEndingSignals[k] was set (what the process ignores stays ignored).
struct sigaction previousActions[kEndingCount];
bool installed[kEndingCount];

// The text written when a mapped file is found cut short (SIGBUS), and whether its handler is in place.
const char *volatile mappedFileFaultText = "error: a mapped file was cut short while it was read\n";
#ifndef __EMSCRIPTEN__
std::atomic<bool> mappedFileGuarded{false};

extern "C" void EndOnMappedFileFault(int) {
  for (int k = 0; k < kRemovalSlots; ++k)
    if (removalLive[k])
      unlink(removalNames[k]);
  const char *text = mappedFileFaultText;
  std::size_t length = 0;
  while (text[length] != '\0')
    ++length;
  while (length > 0) {
    const ssize_t written = write(2, text, length);
    if (written <= 0)
      break;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
  _exit(1);
}
#endif

extern "C" void RemoveOnEndingSignal(int signal) {
  for (int k = 0; k < kRemovalSlots; ++k)
    if (removalLive[k])
      unlink(removalNames[k]);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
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

int OpenExistingFile(const std::string &path, bool forWriting) {
  return open(path.c_str(), (forWriting ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
}

bool RenameFile(const std::string &from, const std::string &to, bool replace) {
  if (replace)
    return rename(from.c_str(), to.c_str()) == 0;
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
    // A file system that cannot refuse atomically: checked just before instead.
#endif
  struct stat status;
  if (lstat(to.c_str(), &status) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

bool NameFits(const std::string &folder, const std::string &name) {
  errno = 0;
  const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return name.size() <= static_cast<std::size_t>(longest > 0 ? longest : 255);
}

int DuplicateDescriptor(int fd) {
#ifdef __EMSCRIPTEN__
  // In WebAssembly under node the standard streams are node's own descriptors, which cannot be
  // duplicated: the stream itself stands for its duplicate, and CloseFile leaves it open.
  if (fd >= 0 && fd <= 2)
    return fd;
#endif
#if defined(F_DUPFD_CLOEXEC) && defined(__EMSCRIPTEN__)
  return fcntl(fd, F_DUPFD_CLOEXEC, 3); // the lowest free number there can be 0 to 2, node's own streams
#elif defined(F_DUPFD_CLOEXEC)
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
#else
  return dup(fd);
#endif
}

std::ptrdiff_t ReadFile(int fd, void *buffer, std::size_t size) {
  ssize_t n;
  do
    n = read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

std::ptrdiff_t WriteFile(int fd, const void *data, std::size_t size) {
  ssize_t n;
  do
    n = write(fd, data, size);
  while (n < 0 && errno == EINTR);
  return n;
}

std::ptrdiff_t ReadFileAt(int fd, void *buffer, std::size_t size, std::uint64_t offset) {
  ssize_t n;
  do
    n = pread(fd, buffer, size, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return n;
}

bool SyncFile(int fd) {
#if defined(__linux__) || defined(__EMSCRIPTEN__)
  return fdatasync(fd) == 0;
#else
  return fsync(fd) == 0;
#endif
}

bool RemoveFile(const std::string &path) {
  return unlink(path.c_str()) == 0;
}

int CreateTemporaryFile(std::string &pattern) {
  if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  const std::string given = pattern;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    pattern = given;
    FillPattern(pattern, attempt);
#ifdef __EMSCRIPTEN__
    // There the umask is node's, which the C library cannot tell (umask answers 0777): the file is created
    // with a new file's mode at once, the umask applied by node, and SetModeOf leaves it so.
    const mode_t mode = 0666;
#else
    const mode_t mode = 0600;
#endif
    const int fd = open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
#ifdef __EMSCRIPTEN__
    // WebAssembly's file system emulation duplicates a descriptor by opening its file again with the same
    // flags, which O_EXCL makes fail: the new file is opened a second time without it (mkostemp's
    // descriptors have the same fault), and the text channels can write through a duplicate.
    if (fd >= 0) {
      const int again = open(pattern.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
      close(fd);
      return again;
    }
#endif
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

int CreateUnnamedFile(const std::string &folder, std::string &readPath) {
#ifdef O_TMPFILE
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EISDIR || errno == EINVAL)
      errno = EOPNOTSUPP; // a kernel or file system that takes O_TMPFILE for a plain opening
    return -1;
  }
  readPath = "/proc/self/fd/" + std::to_string(fd);
  if (access(readPath.c_str(), R_OK) == 0)
    return fd;
  close(fd); // no /proc: the unnamed file could neither be read by name nor linked in
  errno = EOPNOTSUPP;
  return -1;
#else
  (void)folder;
  (void)readPath;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

bool LinkUnnamedFile(int fd, std::string &pattern) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const std::string given = pattern;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    pattern = given;
    FillPattern(pattern, attempt);
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, pattern.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return true;
    if (errno != EEXIST)
      return false;
  }
  return false;
}

void KeepOwner(int fd, const FileInfo &old) {
  const auto owner = static_cast<uid_t>(old.owner);
  const auto group = static_cast<gid_t>(old.group);
  if (fchown(fd, owner, group) != 0 && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
    // not allowed to give the file away: it keeps the process's owner
  }
}

bool SetModeOf(int fd, const FileInfo *old) {
  mode_t mode;
  if (old != nullptr) {
    mode = static_cast<mode_t>(old->permissions);
  } else {
#ifdef __EMSCRIPTEN__
    return true; // created with a new file's mode (CreateTemporaryFile)
#endif
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  return fchmod(fd, mode) == 0;
}

SignalsHeld::SignalsHeld(bool every) {
  static_assert(sizeof(sigset_t) <= sizeof previous_);
  sigset_t held;
  if (every) {
    sigfillset(&held);
  } else {
    sigemptyset(&held);
    for (int signal : kEndingSignals)
      sigaddset(&held, signal);
  }
  sigprocmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t *>(previous_));
}

SignalsHeld::~SignalsHeld() {
  sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t *>(previous_), nullptr);
}

int RemoveOnSignal(const std::string &path) {
  int slot = 0;
  while (slot < kRemovalSlots && removalLive[slot])
    ++slot;
  if (slot == kRemovalSlots || path.size() >= sizeof removalNames[slot])
    return -1;
  std::memcpy(removalNames[slot], path.c_str(), path.size() + 1);
  removalLive[slot] = 1;
  if (removalCount++ == 0) {
    for (int k = 0; k < kEndingCount; ++k) {
      sigaction(kEndingSignals[k], nullptr, &previousActions[k]);
      installed[k] = previousActions[k].sa_handler != SIG_IGN;
      if (!installed[k])
        continue;
      struct sigaction action {};
      action.sa_handler = RemoveOnEndingSignal;
      sigemptyset(&action.sa_mask);
      sigaction(kEndingSignals[k], &action, nullptr);
    }
  }
  return slot;
}

void KeepOnSignal(int slot) {
  if (slot < 0 || slot >= kRemovalSlots || !removalLive[slot])
    return;
  removalLive[slot] = 0;
  if (--removalCount == 0)
    for (int k = 0; k < kEndingCount; ++k)
      if (installed[k])
        sigaction(kEndingSignals[k], &previousActions[k], nullptr);
}

void IgnoreBrokenPipes() {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

const char *EnvironmentValue(const char *name) {
  return std::getenv(name);
}

void UnsetEnvironment(const char *name) {
  unsetenv(name);
}

bool IsTerminal(std::FILE *stream) {
  return isatty(fileno(stream)) != 0;
}

unsigned long ProcessId() {
  return static_cast<unsigned long>(getpid());
}

std::string RealPath(const std::string &path) {
  char *real = realpath(path.c_str(), nullptr);
  if (real == nullptr)
    return {};
  std::string resolved(real);
  std::free(real);
  return resolved;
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
  if (start == MAP_FAILED)
    return nullptr;
  // A page of the view past the end of a file cut short meanwhile raises SIGBUS: the run ends with a
  // message instead of a crash (the sharing lock keeps this program's writers away, not every program).
  if (!mappedFileGuarded.exchange(true)) {
    struct sigaction action {};
    action.sa_handler = EndOnMappedFileFault;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
  }
  return start;
#endif
}

void SetMappedFileFaultText(const char *text) {
  if (text)
    mappedFileFaultText = text;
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
#elif defined(__EMSCRIPTEN__)
  // WebAssembly: no pages to map. Memory above the heap's break has never been written: a WebAssembly
  // memory starts zeroed and grows zeroed, and emscripten's allocator never moves the break back (its
  // dlmalloc cannot trim). So of a block from the allocator only the part below the break as it was before
  // (the top of the heap that the allocator extended) may hold old bytes, and only that part is cleared,
  // where the emulated anonymous mapping clears all of it byte by byte (36 MB of the grid store, 0.02 s of
  // a short run of the console program in node).
  (void)alignment;
  (void)hugePages;
  constexpr std::size_t kWasmPage = 65536; // the mapping's alignment
  const auto fresh = reinterpret_cast<std::uintptr_t>(sbrk(0));
  void *block = nullptr;
  if (posix_memalign(&block, kWasmPage, bytes) != 0)
    return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  if (start < fresh)
    std::memset(block, 0, std::min<std::uintptr_t>(bytes, fresh - start));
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
#ifdef __EMSCRIPTEN__
  (void)bytes;
  std::free(block);
#else
  munmap(block, bytes);
#endif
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
