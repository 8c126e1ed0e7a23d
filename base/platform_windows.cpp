// SPDX-License-Identifier: MIT
// platform.h on Windows: the C library's low-level descriptors over handles opened with the wide-character
// calls, in binary mode.
#ifdef _WIN32

#include "base/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// The path as Windows's wide-character calls take it: UTF-8 converted to UTF-16. Bytes that are no valid
// UTF-8 become U+FFFD, so such a name is not found rather than another file opened.
std::wstring Wide(const std::string &path) {
  if (path.empty())
    return {};
  const int units = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), units);
  return wide;
}

// The UTF-16 text as UTF-8 bytes.
std::string Narrow(const wchar_t *text) {
  const int length = static_cast<int>(wcslen(text));
  if (length == 0)
    return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

// The errno name that names on Linux the failure Windows reports as error.
int ErrnoOf(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_NAME:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_PATHNAME:
    return ENOENT;
  case ERROR_DIRECTORY:
    return ENOTDIR;
  case ERROR_ACCESS_DENIED:
  case ERROR_CANNOT_MAKE:
    return EACCES;
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return EAGAIN; // what the lock of the POSIX build meets
  case ERROR_TOO_MANY_OPEN_FILES:
    return EMFILE;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  case ERROR_WRITE_PROTECT:
    return EROFS;
  case ERROR_FILENAME_EXCED_RANGE:
    return ENAMETOOLONG;
  case ERROR_INVALID_HANDLE:
    return EBADF;
  case ERROR_BROKEN_PIPE:
  case ERROR_NO_DATA:
    return EPIPE;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
    return ENOMEM;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return EEXIST;
  case ERROR_NOT_SAME_DEVICE:
    return EXDEV;
  default:
    return EIO;
  }
}

bool Describe(HANDLE handle, platform::FileInfo &info) {
  using Kind = platform::FileInfo::Kind;
  const DWORD type = GetFileType(handle);
  info = {};
  if (type == FILE_TYPE_CHAR) {
    info.kind = Kind::CharacterDevice;
    return true;
  }
  if (type != FILE_TYPE_DISK) {
    info.kind = type == FILE_TYPE_PIPE ? Kind::Pipe : Kind::Other;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION file;
  if (!GetFileInformationByHandle(handle, &file)) {
    // A file on disk whose identity the system does not give (wine, for standard output redirected to a
    // file): a regular file without identity, written like any other, its size asked for on its own.
    info.kind = Kind::Regular;
    info.identified = false;
    LARGE_INTEGER size;
    if (GetFileSizeEx(handle, &size) && size.QuadPart > 0)
      info.size = static_cast<std::uint64_t>(size.QuadPart);
    return true;
  }
  info.kind = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::Regular;
  info.size = (std::uint64_t{file.nFileSizeHigh} << 32) | file.nFileSizeLow;
  info.device = file.dwVolumeSerialNumber;
  info.file = (std::uint64_t{file.nFileIndexHigh} << 32) | file.nFileIndexLow;
  info.links = file.nNumberOfLinks;
  return true;
}

// The handle's descriptor of the C library's low-level I/O, in binary mode; -1 with errno set (the handle
// closed) when there is no descriptor left.
int DescriptorOf(HANDLE handle, int access) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_NOINHERIT | access);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

// The files removed when the console ends the process: each slot filled, then marked live.
constexpr int kRemovalSlots = 8;
wchar_t removalNames[kRemovalSlots][32768];
volatile LONG removalLive[kRemovalSlots];
int removalCount = 0;

// Ctrl+C, Ctrl+Break, the console closed, the user logging off or the system shutting down: every file of
// the table is removed (opened to allow that, it goes when the process's handles close), and the default
// handler then ends the process.
BOOL WINAPI RemoveOnConsoleEnd(DWORD) {
  for (int k = 0; k < kRemovalSlots; ++k)
    if (removalLive[k])
      DeleteFileW(removalNames[k]);
  return FALSE;
}

} // namespace

namespace platform {

int OpenFile(const std::string &path, bool forWriting) {
  // Others may read the file, none may write it: the rule the POSIX build keeps with its locks.
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, nullptr,
                  forWriting ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                 _O_BINARY | _O_NOINHERIT | (forWriting ? _O_WRONLY : _O_RDONLY));
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

int OpenExistingFile(const std::string &path, bool forWriting) {
  const HANDLE handle = CreateFileW(Wide(path).c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                 _O_BINARY | _O_NOINHERIT | (forWriting ? _O_WRONLY : _O_RDONLY));
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

bool RenameFile(const std::string &from, const std::string &to, bool replace) {
  // Without MOVEFILE_REPLACE_EXISTING the system refuses a name that is taken (ERROR_ALREADY_EXISTS).
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
    return true;
  errno = ErrnoOf(GetLastError());
  return false;
}

bool NameFits(const std::string &, const std::string &name) {
  return Wide(name).size() <= 255;
}

std::vector<std::string> Utf8Arguments(int argc, wchar_t **argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int k = 0; k < argc; ++k)
    arguments.push_back(Narrow(argv[k]));
  return arguments;
}

bool LockForSharing(int, bool, int &) {
  return true; // the share mode of the opening keeps the rule
}

int DuplicateDescriptor(int fd) {
  return _dup(fd);
}

std::ptrdiff_t ReadFile(int fd, void *buffer, std::size_t size) {
  const unsigned part = size > 0x40000000 ? 0x40000000u : static_cast<unsigned>(size);
  return _read(fd, buffer, part);
}

std::ptrdiff_t WriteFile(int fd, const void *data, std::size_t size) {
  const unsigned part = size > 0x40000000 ? 0x40000000u : static_cast<unsigned>(size);
  return _write(fd, data, part);
}

std::ptrdiff_t ReadFileAt(int fd, void *buffer, std::size_t size, std::uint64_t offset) {
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD part = size > 0x40000000 ? 0x40000000u : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle), buffer, part, &got, &at)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF)
      return 0;
    errno = ErrnoOf(error);
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

bool SyncFile(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1) {
    errno = EBADF;
    return false;
  }
  if (FlushFileBuffers(reinterpret_cast<HANDLE>(handle)))
    return true;
  errno = ErrnoOf(GetLastError());
  return false;
}

bool RemoveFile(const std::string &path) {
  if (DeleteFileW(Wide(path).c_str()))
    return true;
  errno = ErrnoOf(GetLastError());
  return false;
}

int CreateTemporaryFile(std::string &pattern) {
  if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  const std::string given = pattern;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    pattern = given;
    unsigned value = static_cast<unsigned>(GetCurrentProcessId()) * 7919u + attempt * 104729u +
                     static_cast<unsigned>(GetTickCount64());
    for (std::size_t k = pattern.size() - 6; k < pattern.size(); ++k, value /= 36)
      pattern[k] = "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
    // Shared for reading, and for the rename over the file it replaces and a removal while it is open.
    const HANDLE handle = CreateFileW(Wide(pattern).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
      return DescriptorOf(handle, _O_RDWR);
    errno = ErrnoOf(GetLastError());
    if (errno != EEXIST)
      return -1;
  }
  return -1;
}

int CreateUnnamedFile(const std::string &, std::string &) {
  errno = EOPNOTSUPP; // no such files: a named one instead
  return -1;
}

bool LinkUnnamedFile(int, std::string &) {
  errno = EOPNOTSUPP;
  return false;
}

void KeepOwner(int, const FileInfo &) {}

bool SetModeOf(int, const FileInfo *) {
  return true;
}

SignalsHeld::SignalsHeld(bool) {
  (void)previous_; // the console's handler runs in a thread of its own: there is nothing to hold back
}

SignalsHeld::~SignalsHeld() = default;

int RemoveOnSignal(const std::string &path) {
  int slot = 0;
  while (slot < kRemovalSlots && removalLive[slot])
    ++slot;
  const std::wstring wide = Wide(path);
  if (slot == kRemovalSlots || wide.size() >= sizeof removalNames[slot] / sizeof(wchar_t))
    return -1;
  std::wmemcpy(removalNames[slot], wide.c_str(), wide.size() + 1);
  InterlockedExchange(&removalLive[slot], 1);
  if (removalCount++ == 0)
    SetConsoleCtrlHandler(RemoveOnConsoleEnd, TRUE);
  return slot;
}

void KeepOnSignal(int slot) {
  if (slot < 0 || slot >= kRemovalSlots || !removalLive[slot])
    return;
  InterlockedExchange(&removalLive[slot], 0);
  if (--removalCount == 0)
    SetConsoleCtrlHandler(RemoveOnConsoleEnd, FALSE);
}

void IgnoreBrokenPipes() {} // no such signal: a write to a closed pipe fails

const char *EnvironmentValue(const char *name) {
  return std::getenv(name);
}

void UnsetEnvironment(const char *name) {
  _putenv_s(name, ""); // an empty value removes the variable
}

bool IsTerminal(std::FILE *stream) {
  return _isatty(_fileno(stream)) != 0;
}

unsigned long ProcessId() {
  return GetCurrentProcessId();
}

std::string RealPath(const std::string &path) {
  const HANDLE handle = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return {};
  std::wstring full(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (length == 0 || length >= full.size())
    return {};
  full.resize(length);
  if (full.starts_with(L"\\\\?\\"))
    full.erase(0, 4); // the long-path prefix the call adds
  return Narrow(full.c_str());
}

const void *MapFile(int fd, std::uint64_t size, void *&handle) {
  handle = nullptr;
  const intptr_t file = _get_osfhandle(fd);
  if (file == -1) {
    errno = EBADF;
    return nullptr;
  }
  if (size == 0 || size > SIZE_MAX) {
    errno = size == 0 ? EINVAL : ENOMEM;
    return nullptr;
  }
  const HANDLE mapping =
      CreateFileMappingW(reinterpret_cast<HANDLE>(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    errno = ErrnoOf(GetLastError());
    return nullptr;
  }
  const void *start = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
  if (!start) {
    errno = ErrnoOf(GetLastError());
    CloseHandle(mapping);
    return nullptr;
  }
  handle = mapping;
  return start;
}

void UnmapFile(const void *start, std::uint64_t, void *handle) {
  if (start)
    UnmapViewOfFile(start);
  if (handle)
    CloseHandle(static_cast<HANDLE>(handle));
}

// Windows refuses to cut a file while a view of it is mapped: no fault to report.
void SetMappedFileFaultText(const char *) {}

bool TruncateFile(int fd) {
  const errno_t error = _chsize_s(fd, 0);
  if (error != 0)
    errno = error;
  return error == 0;
}

bool CloseFile(int fd) {
  return _close(fd) == 0;
}

bool PathInfo(const std::string &path, FileInfo &info) {
  // Opened for its attributes only, with every sharing allowed, so that no opening of others is in the
  // way; FILE_FLAG_BACKUP_SEMANTICS lets it open folders too.
  const HANDLE handle = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return false;
  }
  const bool described = Describe(handle, info);
  CloseHandle(handle);
  return described;
}

bool DescriptorInfo(int fd, FileInfo &info) {
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1) {
    errno = EBADF;
    return false;
  }
  return Describe(reinterpret_cast<HANDLE>(handle), info);
}

bool LinkInfo(const std::string &path, FileInfo &info) {
  return PathInfo(path, info); // links are followed by the system's own opening
}

bool ReadLink(const std::string &, std::string &) {
  errno = EINVAL;
  return false;
}

void *ReserveZeroedMemory(std::size_t bytes, std::size_t, bool) {
  // Committed pages are zero-filled and backed by memory only once touched.
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseZeroedMemory(void *block, std::size_t) {
  VirtualFree(block, 0, MEM_RELEASE);
}

void AdviseHugePages(void *, std::size_t) {}

bool UtcTime(std::time_t t, std::tm &utc) {
  return gmtime_s(&utc, &t) == 0;
}

bool PrepareConsoleStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1)
      continue;
    const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0)
      return false;
    if (opened != fd) {
      const bool moved = _dup2(opened, fd) == 0;
      _close(opened);
      if (!moved)
        return false;
    }
  }
  // Binary mode: no CR added before each LF written, none taken away from what is read.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
  return true;
}

} // namespace platform

#endif
