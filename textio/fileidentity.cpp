// SPDX-License-Identifier: MIT
#include "textio/fileidentity.h"

#include <cerrno>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most links a chain may have, as the system's own path resolution allows before ELOOP.
constexpr int kMaxLinks = 40;

FileKey KeyOfStat(const struct stat &info) {
  FileKey key;
  key.kind = FileKey::Kind::Existing;
  key.device = static_cast<std::uint64_t>(info.st_dev);
  key.inode = static_cast<std::uint64_t>(info.st_ino);
  key.isRegular = S_ISREG(info.st_mode);
  key.isDirectory = S_ISDIR(info.st_mode);
  key.isPipe = S_ISFIFO(info.st_mode);
  return key;
}

// The folder part of path, as the system resolves it ("." when there is none, "/" for the root).
std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  std::size_t end = slash;
  while (end > 0 && path[end - 1] == '/')
    --end;
  return end == 0 ? "/" : path.substr(0, end);
}

// The link's target as the system follows it: relative targets are taken from the link's folder.
bool FollowLink(std::string &path) {
  errno = 0;
  std::string target(PATH_MAX, '\0');
  const ssize_t length = readlink(path.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
    return false;
  target.resize(static_cast<std::size_t>(length));
  if (target.front() != '/')
    target = FolderOf(path) + "/" + target;
  path = std::move(target);
  return true;
}

} // namespace

bool FollowLinks(std::string_view path, std::string &target, int &error) {
  target.assign(path);
  struct stat info;
  for (int links = 0;; ++links) {
    if (lstat(target.c_str(), &info) != 0) {
      if (errno == ENOENT)
        return true;
      error = errno;
      return false;
    }
    if (!S_ISLNK(info.st_mode))
      return true;
    if (links == kMaxLinks) {
      error = ELOOP;
      return false;
    }
    if (!FollowLink(target)) {
      error = errno != 0 ? errno : ENAMETOOLONG;
      return false;
    }
  }
}

FileKey KeyOfPath(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos)
    return {};
  struct stat info;
  if (stat(std::string(path).c_str(), &info) == 0)
    return KeyOfStat(info);
  // No file yet: follow the chain of links to the name an opening would create.
  std::string current;
  int error = 0;
  if (!FollowLinks(path, current, error) || lstat(current.c_str(), &info) == 0)
    return {}; // a loop, an unreadable link, or a file stat could not reach
  const std::size_t slash = current.find_last_of('/');
  const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
  if (name.empty() || name == "." || name == "..")
    return {};
  if (stat(FolderOf(current).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return {};
  FileKey key;
  key.kind = FileKey::Kind::ToCreate;
  key.device = static_cast<std::uint64_t>(info.st_dev);
  key.inode = static_cast<std::uint64_t>(info.st_ino);
  key.name = name;
  return key;
}

FileKey KeyOfDescriptor(int fd) {
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0)
    return {};
  return KeyOfStat(info);
}
