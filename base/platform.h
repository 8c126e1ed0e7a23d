// SPDX-License-Identifier: MIT
// What POSIX systems and Windows do differently, in one place: opening, reading, writing and closing files
// (with the sharing rule every file is opened with), what a path or an open file is, the zero-filled memory
// of the grid store and the point list, the standard streams and signals of a console program, and the
// error numbers and texts that failures report. The rest of the program calls these and knows no platform.
//
// Files are the C library's descriptors everywhere (on Windows those of its low-level I/O, always in binary
// mode). A failing call returns -1 or false and leaves the reason in errno, in the system's own numbering,
// so callers may compare it with ENOENT, EACCES, EAGAIN and the like; on Windows the system's error is first
// mapped to the errno name that names the same failure on Linux. What is printed or turned into a message
// goes through LinuxErrorNumber and ErrorText, so every platform reports a failure with the same number and
// text as Linux does.
//
// platform_posix.cpp implements it for Linux and other POSIX systems (WebAssembly's included),
// platform_windows.cpp for Windows; each compiles to nothing on the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// Opens the file path names (UTF-8 bytes; a Windows path is converted to wide characters) for reading, or
// for writing (created if missing, never truncated here: see TruncateFile), in binary mode, without
// handing it to started programs and without making a terminal the controlling one. Returns the
// descriptor, or -1 with errno set. On Windows the file is opened with a share mode that lets others read
// it and none write it (a conflicting opening fails with EAGAIN); on POSIX systems that rule is kept by
// LockForSharing.
int OpenFile(const std::string &path, bool forWriting);

// Takes the lock that enforces the sharing rule on a regular file opened on POSIX systems: a shared lock
// for reading, an exclusive one for writing, on the open file itself, so readers never hold back readers
// and a writer is refused while any other opening of the file takes these locks, and vice versa. True when
// taken (or where the file system or platform has no such locks, or the share mode of the opening already
// enforces it); false with error set to EAGAIN when the lock is held elsewhere.
bool LockForSharing(int fd, bool forWriting, int &error);

// A duplicate of fd, not handed to started programs; -1 with errno set on failure.
int DuplicateDescriptor(int fd);

// read() and write(): the count of bytes moved, 0 at the end of a file, -1 with errno set.
std::ptrdiff_t ReadFile(int fd, void *buffer, std::size_t size);
std::ptrdiff_t WriteFile(int fd, const void *data, std::size_t size);

// pread(): up to size bytes of the open file fd from offset on, without moving its position (Windows: from
// offset too; its position is left where the read ends, which no reader of a model relies on). The count
// of bytes moved, 0 at or beyond the end of the file, -1 with errno set.
std::ptrdiff_t ReadFileAt(int fd, void *buffer, std::size_t size, std::uint64_t offset);

// A read-only view of the first size bytes of the open regular file fd (size above 0): the system pages
// in what is read, when it is read, and drops it again under memory pressure (mmap on POSIX systems, a
// file mapping on Windows). The start of the view, or nullptr with errno set: ENODEV where the platform
// maps no files of its own (WebAssembly, whose emulation would copy the whole file into memory; read such a
// file with ReadFileAt), ENOMEM where the view does not fit the address space. handle receives what
// UnmapFile needs besides the start. The view stays valid after fd is closed.
const void *MapFile(int fd, std::uint64_t size, void *&handle);
// Ends a view of MapFile.
void UnmapFile(const void *start, std::uint64_t size, void *handle);

// Cuts the open file to length 0; false with errno set.
bool TruncateFile(int fd);

// Closes fd; false with errno set (the descriptor is gone either way).
bool CloseFile(int fd);

// The characters that separate a path's folders: "/" on POSIX systems, "/" and "\\" on Windows.
#ifdef _WIN32
inline constexpr const char *kPathSeparators = "/\\";
#else
inline constexpr const char *kPathSeparators = "/";
#endif

// What a path or an open file is. device and file together tell one file from every other file of the
// system, whatever names lead to it (device and inode on POSIX systems, the volume's serial number and the
// file's index on Windows).
struct FileInfo {
  enum class Kind { Regular, Folder, CharacterDevice, Pipe, Link, Other } kind = Kind::Other;
  std::uint64_t size = 0; // for a regular file
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};

// What the path (UTF-8) names, links followed; false with errno set when it names nothing.
bool PathInfo(const std::string &path, FileInfo &info);
// What the open file fd is; false with errno set.
bool DescriptorInfo(int fd, FileInfo &info);
// What the path names itself: Kind::Link for a symbolic link, which is not followed (elsewhere as
// PathInfo); false with errno set when it names nothing.
bool LinkInfo(const std::string &path, FileInfo &info);
// The target a symbolic link holds, as written in it; false with errno set (EINVAL when path is no link,
// and always where the platform has no such links).
bool ReadLink(const std::string &path, std::string &target);

// A block of bytes (a whole number of alignment units) of zero-filled memory, backed by the system only
// where it is written, starting on an alignment boundary where the platform makes use of that (huge
// pages), or nullptr. hugePages asks for huge pages where the system has them.
void *ReserveZeroedMemory(std::size_t bytes, std::size_t alignment, bool hugePages);
// Gives back a block of ReserveZeroedMemory of the same size.
void ReleaseZeroedMemory(void *block, std::size_t bytes);
// Asks for huge pages under the whole huge pages of [begin, begin + bytes), where the system has them.
void AdviseHugePages(void *begin, std::size_t bytes);

// The calendar time of t in UTC (gmtime_r, gmtime_s on Windows); false when t cannot be expressed.
bool UtcTime(std::time_t t, std::tm &utc);

// Prepares a console program's process before anything else: each of the standard descriptors 0, 1 and 2
// that is closed is opened on the null device, so that no file the run opens takes the place of standard
// input, output or error (and gets the printed lines); the standard streams are put in binary mode (a line
// ends with LF alone, as on Linux); a file outgrowing the file-size limit becomes a failed write (EFBIG)
// rather than the end of the process, where the system has that signal, and writing to a closed pipe a
// failed write (EPIPE) rather than a silent end. False when a descriptor cannot be
// opened.
bool PrepareConsoleStreams();

// The Linux number of the error the system reports as error (errno in its own numbering): the same number
// on every platform for the same failure. A number without a Linux counterpart is returned as it is.
int LinuxErrorNumber(int error);

// The text Linux's C library gives for the error (errno in the system's own numbering), the same on every
// platform, such as "No such file or directory".
std::string ErrorText(int error);

} // namespace platform
