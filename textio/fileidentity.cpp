// SPDX-License-Identifier: MIT
#include "textio/fileidentity.h"

#include "base/platform.h"

#include <cerrno>
#include <string>

namespace {

// The most links a chain may have, as the system's own path resolution allows before ELOOP.
constexpr int kMaxLinks = 40;

using Kind = platform::FileInfo::Kind;

FileKey KeyOfInfo(const platform::FileInfo &info) {
  if (!info.identified)
    return {}; // a file without identity is no other name's file, nor one it could be told apart from
  FileKey key;
  key.kind = FileKey::Kind::Existing;
  key.device = info.device;
  key.inode = info.file;
  key.isRegular = info.kind == Kind::Regular;
  key.isDirectory = info.kind == Kind::Folder;
  key.isPipe = info.kind == Kind::Pipe;
  return key;
}

// Whether c separates a path's folders.
bool IsSeparator(char c) {
  return std::string_view(platform::kPathSeparators).find(c) != std::string_view::npos;
}

// The folder part of path, as the system resolves it ("." when there is none, "/" for the root).
std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of(platform::kPathSeparators);
  if (slash == std::string::npos)
    return ".";
  std::size_t end = slash;
  while (end > 0 && IsSeparator(path[end - 1]))
    --end;
  return end == 0 ? "/" : path.substr(0, end);
}

// The link's target as the system follows it: relative targets are taken from the link's folder.
bool FollowLink(std::string &path) {
  std::string target;
  if (!platform::ReadLink(path, target))
    return false;
  if (!IsSeparator(target.front()))
    target = FolderOf(path) + "/" + target;
  path = std::move(target);
  return true;
}

} // namespace

bool FollowLinks(std::string_view path, std::string &target, int &error) {
  target.assign(path);
  platform::FileInfo info;
  for (int links = 0;; ++links) {
    if (!platform::LinkInfo(target, info)) {
      if (errno == ENOENT)
        return true;
      error = errno;
      return false;
    }
    if (info.kind != Kind::Link)
      return true;
    if (links == kMaxLinks) {
      error = ELOOP;
      return false;
    }
    if (!FollowLink(target)) {
      error = errno;
      return false;
    }
  }
}

FileKey KeyOfPath(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos)
    return {};
  platform::FileInfo info;
  if (platform::PathInfo(std::string(path), info))
    return KeyOfInfo(info);
  // No file yet: follow the chain of links to the name an opening would create.
  std::string current;
  int error = 0;
  if (!FollowLinks(path, current, error) || platform::LinkInfo(current, info))
    return {}; // a loop, an unreadable link, or a file stat could not reach
  const std::size_t slash = current.find_last_of(platform::kPathSeparators);
  const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
  if (name.empty() || name == "." || name == "..")
    return {};
  if (!platform::PathInfo(FolderOf(current), info) || info.kind != Kind::Folder)
    return {};
  FileKey key;
  key.kind = FileKey::Kind::ToCreate;
  key.device = info.device;
  key.inode = info.file;
  key.name = name;
  return key;
}

FileKey KeyOfDescriptor(int fd) {
  platform::FileInfo info;
  if (fd < 0 || !platform::DescriptorInfo(fd, info))
    return {};
  return KeyOfInfo(info);
}
