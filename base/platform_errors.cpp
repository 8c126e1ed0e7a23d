// SPDX-License-Identifier: MIT
// The error numbers and texts of platform.h: Linux's, on every platform.
#include "base/platform.h"

#include <cerrno>
#include <cstring>

namespace {

#if !(defined(__linux__) && defined(__GLIBC__))
// The errors the program can meet in its files and streams: the name this system gives each, its number
// on Linux and the text Linux's C library gives it.
struct KnownError {
  int error;
  int linux;
  const char *text;
};

const KnownError kKnownErrors[] = {
    {EPERM, 1, "Operation not permitted"},
    {ENOENT, 2, "No such file or directory"},
    {EINTR, 4, "Interrupted system call"},
    {EIO, 5, "Input/output error"},
    {ENXIO, 6, "No such device or address"},
    {EBADF, 9, "Bad file descriptor"},
    {EAGAIN, 11, "Resource temporarily unavailable"},
    {ENOMEM, 12, "Cannot allocate memory"},
    {EACCES, 13, "Permission denied"},
    {EBUSY, 16, "Device or resource busy"},
    {EEXIST, 17, "File exists"},
    {EXDEV, 18, "Invalid cross-device link"},
    {ENODEV, 19, "No such device"},
    {ENOTDIR, 20, "Not a directory"},
    {EISDIR, 21, "Is a directory"},
    {EINVAL, 22, "Invalid argument"},
    {ENFILE, 23, "Too many open files in system"},
    {EMFILE, 24, "Too many open files"},
    {EFBIG, 27, "File too large"},
    {ENOSPC, 28, "No space left on device"},
    {ESPIPE, 29, "Illegal seek"},
    {EROFS, 30, "Read-only file system"},
    {EPIPE, 32, "Broken pipe"},
    {ENAMETOOLONG, 36, "File name too long"},
    {ELOOP, 40, "Too many levels of symbolic links"},
};

const KnownError *Known(int error) {
  for (const KnownError &known : kKnownErrors)
    if (known.error == error)
      return &known;
  return nullptr;
}
#endif

} // namespace

namespace platform {

int LinuxErrorNumber(int error) {
#if defined(__linux__) && defined(__GLIBC__)
  return error;
#else
  const KnownError *known = Known(error);
  return known ? known->linux : error;
#endif
}

std::string ErrorText(int error) {
#if defined(__linux__) && defined(__GLIBC__)
  return std::strerror(error);
#else
  const KnownError *known = Known(error);
  return known ? known->text : std::strerror(error);
#endif
}

} // namespace platform
