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
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

struct FileInfo; // below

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

// Opens the file path names (UTF-8) as OpenFile does, but only where it exists already (never creating it),
// to hold the sharing lock on a file that is replaced rather than written in place. Returns the descriptor,
// or -1 with errno set (ENOENT when there is no such file).
int OpenExistingFile(const std::string &path, bool forWriting);

// Gives the file from (UTF-8) the name to, in one step: over a file of that name where replace is set,
// otherwise only while no file has that name (false with errno EEXIST when one has, where the file system
// can tell atomically; elsewhere as a check just before). False with errno set.
bool RenameFile(const std::string &from, const std::string &to, bool replace);

// Whether a file named name (one path component, UTF-8) fits folder's limit on the length of a name: the
// folder's NAME_MAX in bytes on POSIX systems (255 where the folder cannot tell), 255 UTF-16 units on
// Windows.
bool NameFits(const std::string &folder, const std::string &name);

// A duplicate of fd, not handed to started programs; -1 with errno set on failure.
int DuplicateDescriptor(int fd);

// read() and write(): the count of bytes moved, 0 at the end of a file, -1 with errno set. A call that a
// signal interrupts before any byte moved (EINTR) is made again here, so callers never see EINTR.
std::ptrdiff_t ReadFile(int fd, void *buffer, std::size_t size);
std::ptrdiff_t WriteFile(int fd, const void *data, std::size_t size);
// pread(): up to size bytes from offset of the file, without moving the descriptor's position on POSIX
// systems (on Windows the position is left after the bytes read); as ReadFile otherwise.
std::ptrdiff_t ReadFileAt(int fd, void *buffer, std::size_t size, std::uint64_t offset);

// Makes the bytes written to fd durable (fdatasync, FlushFileBuffers); false with errno set.
bool SyncFile(int fd);

// Removes the name path (UTF-8); false with errno set.
bool RemoveFile(const std::string &path);

// Temporary files, for a file replaced by a new one renamed over it. pattern is a path (UTF-8) that ends
// in "XXXXXX"; those six characters are replaced by letters and digits that make a name no file has.
//
// A new file under pattern's name, opened for reading and writing with mode 0600, never handed to started
// programs: exclusively created (O_EXCL; CREATE_NEW with FILE_ATTRIBUTE_TEMPORARY on Windows, shared for
// reading and for renaming or removal while open). Returns the descriptor with pattern holding the name,
// or -1 with errno set.
int CreateTemporaryFile(std::string &pattern);
// A file without a name in folder (UTF-8), opened for reading and writing: nothing is left of it whatever
// ends the process, until LinkUnnamedFile gives it a name (O_TMPFILE on Linux). readPath is set to a path
// that opens the same file for reading (through /proc). -1 with errno set; EOPNOTSUPP where the system or
// the folder's file system has no such files, or where no such path reads it.
int CreateUnnamedFile(const std::string &folder, std::string &readPath);
// Gives the unnamed file of CreateUnnamedFile (fd) the name pattern makes (see above); false with errno set.
bool LinkUnnamedFile(int fd, std::string &pattern);

// Gives the new file fd the owner and group of the file it replaces (described by old), as far as the
// process may (a file it may not give away keeps the process's owner; nothing where the system has no
// owners).
void KeepOwner(int fd, const FileInfo &old);
// Gives the new file fd the permission bits of old, or where old is null those of a file newly created by
// OpenFile (0666 less the umask). False with errno set; true where the system has no such bits.
bool SetModeOf(int fd, const FileInfo *old);

// The signals that end a process by default and can be caught (SIGHUP, SIGINT, SIGTERM and the others on
// POSIX systems; on Windows the console's Ctrl+C, Ctrl+Break and close): held back while a SignalsHeld
// lives, so that a change of the files to remove on one, or a rename that must not stop half way, is not
// cut. every holds every signal that can be held, not only those.
class SignalsHeld {
public:
  explicit SignalsHeld(bool every = false);
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
  alignas(8) unsigned char previous_[256]; // the signal mask found, restored at the end
};

// Files removed when one of those signals ends the process: a fixed table, so that the handler allocates
// nothing and calls only what a signal handler may. The handlers are installed with the first name entered
// and the ones found are given back when the last one leaves; a signal the process ignores (nohup, trap ''
// INT) stays ignored. The caller holds the signals back (SignalsHeld) around both calls. The handler removes
// every name in the table, then ends the process by the same signal.
//
// Enters path (UTF-8); returns its slot, or -1 when the table is full or the name too long.
int RemoveOnSignal(const std::string &path);
// Takes the slot of RemoveOnSignal out of the table (nothing for -1).
void KeepOnSignal(int slot);

// Ignores the signal of a write to a closed pipe, where the system has it, so that such a write fails
// (EPIPE) rather than ending the process.
void IgnoreBrokenPipes();
// The value of the environment variable name, or null where it is not set.
const char *EnvironmentValue(const char *name);
// Removes the variable name from the process's environment (where it is set).
void UnsetEnvironment(const char *name);
// Whether the stream is a terminal.
bool IsTerminal(std::FILE *stream);
// The process's number, for names that must differ from those of other processes.
unsigned long ProcessId();
// The full path of the file path names (UTF-8), every link and "." and ".." resolved; empty when it names
// nothing.
std::string RealPath(const std::string &path);

// Whether a file held open by this process (OpenExistingFile) can be renamed over: true on POSIX systems;
// false on Windows, where the share mode of the opening refuses it, so the holder lets go just before.
#ifdef _WIN32
inline constexpr bool kHeldFileCanBeReplaced = false;
#else
inline constexpr bool kHeldFileCanBeReplaced = true;
#endif

// A read-only view of the first size bytes of the open regular file fd (size above 0): the system pages
// in what is read, when it is read, and drops it again under memory pressure (mmap on POSIX systems, a
// file mapping on Windows). The start of the view, or nullptr with errno set: ENODEV where the platform
// maps no files of its own (WebAssembly, whose emulation would copy the whole file into memory; read such a
// file with ReadFileAt), ENOMEM where the view does not fit the address space. handle receives what
// UnmapFile needs besides the start. The view stays valid after fd is closed.
const void *MapFile(int fd, std::uint64_t size, void *&handle);
// Ends a view of MapFile.
void UnmapFile(const void *start, std::uint64_t size, void *handle);
// What the process writes to its standard error before it ends with status 1 when a view of MapFile
// cannot be read because its file was cut short on the disk while it was read (POSIX systems raise
// SIGBUS; Windows refuses to cut a mapped file). The files to remove on an ending signal are removed
// first. text is kept, not copied; without it, a text of the platform's own.
void SetMappedFileFaultText(const char *text);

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
  enum class Kind {
    Regular,
    Folder,
    CharacterDevice,
    BlockDevice,
    Pipe,
    Socket,
    Link,
    Other
  } kind = Kind::Other;
  std::uint64_t size = 0; // for a regular file
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t links = 1;       // the file's names (hard links)
  std::uint32_t permissions = 0; // the permission bits (07777) on POSIX systems; 0 on Windows
  std::uint32_t owner = 0;       // user and group on POSIX systems; 0 on Windows
  std::uint32_t group = 0;
  // False where the system cannot give device and file for a file on disk (Windows under wine, for standard
  // output redirected to a file): the file is written all the same, but no other name can be told to be it.
  bool identified = true;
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

#ifdef _WIN32
// The arguments wmain receives (UTF-16, as Windows holds the command line), as UTF-8 bytes: what main's
// argv holds on other systems, so that every name reaches the file calls whole whatever the code page.
// A lone surrogate becomes U+FFFD.
std::vector<std::string> Utf8Arguments(int argc, wchar_t **argv);
#endif

// The Linux number of the error the system reports as error (errno in its own numbering): the same number
// on every platform for the same failure. A number without a Linux counterpart is returned as it is.
int LinuxErrorNumber(int error);

// The text Linux's C library gives for the error (errno in the system's own numbering), the same on every
// platform, such as "No such file or directory".
std::string ErrorText(int error);

} // namespace platform
