// SPDX-License-Identifier: MIT
#include "textio/replacement.h"

#include "textio/fileidentity.h"
#include "textio/ioerror.h"

#include <cerrno>
#include <string_view>
#include <vector>

namespace {

using Kind = platform::FileInfo::Kind;
using Reason = ReplacementFailure::Reason;

bool IsSeparator(char c) {
  return std::string_view(platform::kPathSeparators).find(c) != std::string_view::npos;
}

// The folder the file path names lies in, as it is written in path ("." when it names none), and the
// name of the file there.
std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of(platform::kPathSeparators);
  if (slash == std::string::npos)
    return ".";
  std::size_t end = slash;
  while (end > 0 && IsSeparator(path[end - 1]))
    --end;
  return end == 0 ? path.substr(0, 1) : path.substr(0, end);
}

std::string NameOf(const std::string &path) {
  const std::size_t slash = path.find_last_of(platform::kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of the temporary file beside the file called name: ".NAME.XXXXXX".
std::string CompanionName(const std::string &name) {
  std::string companion(1, '.');
  companion.append(name).append(".XXXXXX");
  return companion;
}

// The sharing lock on the existing file at path, opened for writing (for reading where the process may not
// write it: a read-only file is replaced all the same, and the read lock still keeps writers out). Null
// when no file has that name; raises a ReplacementFailure when another run holds the file, or when it
// cannot be opened.
std::shared_ptr<SharingLock> LockExisting(const std::string &path, const std::string &role,
                                          const std::string &shown, bool *writable = nullptr) {
  bool forWriting = true;
  int fd = platform::OpenExistingFile(path, true);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
    forWriting = false;
    fd = platform::OpenExistingFile(path, false);
  }
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT)
      return nullptr;
    throw ReplacementFailure(Reason::CannotResolve, error,
                             "cannot write " + role + " " + shown + ": " + platform::ErrorText(error));
  }
  auto lock = std::make_shared<SharingLock>(fd);
  if (writable != nullptr)
    *writable = forWriting;
  int error = 0;
  if (!platform::LockForSharing(fd, forWriting, error))
    throw ReplacementFailure(Reason::Locked, error, LockRefusalText());
  return lock;
}

} // namespace

SharingLock::~SharingLock() {
  platform::CloseFile(fd_);
}

std::string LockRefusalText() {
  return "I/O error " + std::to_string(SystemErrorCode(EAGAIN)) + ".";
}

std::string FileKindText(platform::FileInfo::Kind kind) {
  switch (kind) {
  case Kind::CharacterDevice:
    return "a character device";
  case Kind::BlockDevice:
    return "a block device";
  case Kind::Pipe:
    return "a pipe (FIFO)";
  case Kind::Socket:
    return "a socket";
  default:
    return "not a regular file";
  }
}

bool ReplacedThroughTemporary(const std::string &path) {
  std::string resolved;
  int error = 0;
  platform::FileInfo info;
  if (!FollowLinks(path, resolved, error) || !platform::LinkInfo(resolved, info))
    return true; // nothing there, or nothing that can be looked at: ResolveReplacement says which
  return info.kind == Kind::Regular;
}

ReplacementTarget ResolveReplacement(const std::string &path, const std::string &role) {
  ReplacementTarget target;
  std::string resolved;
  int error = 0;
  if (!FollowLinks(path, resolved, error)) {
    if (error == ELOOP)
      throw ReplacementFailure(Reason::LinkLoop, error,
                               role + " " + path + " is a chain of more than 40 symbolic links");
    throw ReplacementFailure(Reason::CannotResolve, error,
                             "cannot write " + role + " " + path + ": " + platform::ErrorText(error));
  }
  target.path = resolved;
  target.role = role;
  // A name that leaves no room for the temporary file's is refused here, before anything is read, not when
  // the finished file is to be renamed.
  const std::string companion = CompanionName(NameOf(resolved));
  if (!platform::NameFits(FolderOf(resolved), companion))
    throw ReplacementFailure(
        Reason::NameTooLong, ENAMETOOLONG,
        role + " " + path + " is too long a name: the temporary file written beside it (" +
            std::to_string(companion.size()) +
            " bytes, 8 more) would pass the longest name its folder allows; choose a shorter name");
  if (!platform::LinkInfo(resolved, target.info)) {
    error = errno;
    if (error == ENOENT)
      return target;
    throw ReplacementFailure(Reason::CannotResolve, error,
                             "cannot write " + role + " " + path + ": " + platform::ErrorText(error));
  }
  if (target.info.kind == Kind::Folder)
    throw ReplacementFailure(Reason::Folder, 0, role + " " + path + " is a folder");
  if (target.info.kind != Kind::Regular)
    throw ReplacementFailure(Reason::NotRegular, 0,
                             role + " " + path + " is " + FileKindText(target.info.kind) +
                                 "; only a regular file is replaced");
  if (target.info.links > 1)
    throw ReplacementFailure(Reason::HardLinks, 0,
                             role + " " + path + " has " + std::to_string(target.info.links) +
                                 " names (hard links); replacing it would part it from the others");
  target.lock = LockExisting(resolved, role, path, &target.writable);
  target.exists = target.lock != nullptr;
  return target;
}

ReplacementFile::ReplacementFile(const ReplacementTarget &target)
    : target_(target), folder_(FolderOf(target.path)) {
  fd_ = platform::CreateUnnamedFile(folder_, path_);
  if (fd_ >= 0)
    return;
  if (errno != EOPNOTSUPP) {
    const int error = errno;
    throw ReplacementFailure(Reason::CannotCreate, error,
                             "cannot create a temporary file in " + folder_ + ": " +
                                 platform::ErrorText(error));
  }
  // Created and entered in the table of names removed on a signal with the signals held back, so that no
  // signal falls between the two and leaves the name behind.
  const platform::SignalsHeld held;
  std::string pattern = NamePattern();
  fd_ = platform::CreateTemporaryFile(pattern);
  if (fd_ < 0) {
    const int error = errno;
    throw ReplacementFailure(Reason::CannotCreate, error,
                             "cannot create a temporary file in " + folder_ + ": " +
                                 platform::ErrorText(error));
  }
  path_ = pattern;
  named_ = true;
  slot_ = platform::RemoveOnSignal(path_);
}

ReplacementFile::~ReplacementFile() {
  const platform::SignalsHeld held;
  if (fd_ >= 0)
    platform::CloseFile(fd_);
  if (named_)
    platform::RemoveFile(path_);
  platform::KeepOnSignal(slot_);
}

void ReplacementFile::Sync(const std::string &what) {
  if (!platform::SyncFile(fd_)) {
    const int error = errno;
    throw ReplacementFailure(Reason::WriteFailed, error,
                             "writing " + what + " failed: " + platform::ErrorText(error));
  }
}

void ReplacementFile::Prepare() {
  // The new file takes the lock now, after its writer may have read it back through a text channel (whose
  // own lock would meet this one), and keeps it until the writer lets go.
  int error = 0;
  if (!platform::LockForSharing(fd_, true, error))
    throw ReplacementFailure(Reason::Locked, error, LockRefusalText());
  if (!target_.exists) {
    // A file made under the target's name during the run (by another run, say) is held like one that was
    // there from the start, or refused while its writer holds it.
    target_.lock = LockExisting(target_.path, target_.role, target_.path);
    if (target_.lock) {
      target_.exists = true;
      if (!platform::LinkInfo(target_.path, target_.info)) {
        error = errno;
        throw ReplacementFailure(Reason::CannotReplace, error,
                                 "cannot replace " + target_.path + ": " + platform::ErrorText(error));
      }
    }
  }
  if (target_.exists)
    platform::KeepOwner(fd_, target_.info);
  if (!platform::SetModeOf(fd_, target_.exists ? &target_.info : nullptr)) {
    error = errno;
    throw ReplacementFailure(Reason::CannotSetMode, error,
                             "cannot set the mode of the new " + target_.path + ": " +
                                 platform::ErrorText(error));
  }
}

void ReplacementFile::ReplaceTogether(std::span<ReplacementFile *const> files) {
  std::vector<std::string> names;
  int error = 0;
  const ReplacementFile *failed = nullptr;
  std::string refusal; // the failure's whole message, where it is not "cannot replace" with error
  Reason refusalReason = Reason::Locked;
  {
    const platform::SignalsHeld held(true);
    // Names for the unnamed files first, all of them, so that a failure here replaces nothing.
    for (ReplacementFile *file : files) {
      std::string name = file->path_;
      if (!file->named_) {
        name = file->NamePattern();
        if (!platform::LinkUnnamedFile(file->fd_, name)) {
          error = errno;
          failed = file;
          break;
        }
      }
      names.push_back(name);
    }
    if (failed != nullptr) {
      for (std::size_t k = 0; k < names.size(); ++k)
        if (!files[k]->named_)
          platform::RemoveFile(names[k]);
    } else {
      for (std::size_t k = 0; k < files.size() && failed == nullptr; ++k) {
        ReplacementFile &file = *files[k];
        // Over the file that was there (its lock held since it was resolved or prepared), or only where
        // the name is still free.
        const std::string &target = file.target_.path;
        if (!platform::kHeldFileCanBeReplaced)
          file.target_.lock.reset(); // the share mode of the holding opening would refuse the rename
        error = platform::RenameFile(names[k], target, file.target_.exists) ? 0 : errno;
        if (error == EEXIST && !file.target_.exists) {
          // A file made under the name since Prepare: replaced only with its sharing lock held.
          try {
            file.target_.lock = LockExisting(target, file.target_.role, target);
            if (!platform::kHeldFileCanBeReplaced)
              file.target_.lock.reset();
            error = platform::RenameFile(names[k], target, true) ? 0 : errno;
          } catch (const ReplacementFailure &lockFailure) {
            refusal = lockFailure.what();
            refusalReason = lockFailure.reason();
            error = lockFailure.error();
          }
        }
        if (error == 0 && refusal.empty()) {
          file.named_ = false;
          platform::KeepOnSignal(file.slot_);
          file.slot_ = -1;
          continue;
        }
        failed = &file;
        for (std::size_t later = k; later < files.size(); ++later)
          if (!files[later]->named_)
            platform::RemoveFile(names[later]);
      }
    }
  }
  if (!refusal.empty())
    throw ReplacementFailure(refusalReason, error, refusal);
  if (failed != nullptr)
    throw ReplacementFailure(Reason::CannotReplace, error,
                             "cannot replace " + failed->target_.path + ": " + platform::ErrorText(error));
}

std::string ReplacementFile::NamePattern() const {
  const std::string name = CompanionName(NameOf(target_.path));
  return IsSeparator(folder_.back()) ? folder_ + name : folder_ + "/" + name;
}

ReplacingFile::ReplacingFile(const std::string &path, const std::string &role)
    : file_(ResolveReplacement(path, role)) {}

void ReplacingFile::Commit() {
  file_.Sync(file_.target().path);
  file_.Prepare();
  ReplacementFile *const file = &file_;
  ReplacementFile::ReplaceTogether(std::span<ReplacementFile *const>(&file, 1));
  committed_ = true;
}
