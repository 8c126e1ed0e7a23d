// SPDX-License-Identifier: MIT
#include "textio/channelaccess.h"

#include "textio/codepage.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

using namespace textio_internal;

TextChannel::TextChannel() = default;

TextChannel::~TextChannel() {
  if (fd_ >= 0)
    close(fd_);
}

// Lets go of whatever the channel held: a file still open (left by an abandoned command) gets its
// buffered bytes and is closed. Failures there belong to the abandoned command and are not reported.
void TextChannelAccess::Release(TextChannel &ch) {
  if (ch.fd_ >= 0) {
    if (ch.mode_ == TextChannel::Mode::Writing && ch.outLen_ > 0) {
      const int32_t saved = PendingIoError();
      if (!HandOver(ch))
        SetIoError(saved);
    }
    close(ch.fd_);
  }
  ch.fd_ = -1;
  ch.mode_ = TextChannel::Mode::Closed;
  ch.characterDevice_ = false;
  ch.outLen_ = 0;
  ch.inPos_ = 0;
  ch.inEnd_ = 0;
  ch.noMoreData_ = false;
  ch.countingLines_ = false;
  ch.singlesAtEnd_ = 0;
  ch.countedPos_ = 0;
  ch.lineFeeds_ = 0;
  ch.droppedBytes_ = 0;
  ch.lineStart_ = 0;
}

namespace {

// Whether the folder that would hold the file at path exists.
bool ParentIsFolder(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  std::string parent;
  if (slash == std::string::npos)
    parent = ".";
  else if (slash == 0)
    parent = "/";
  else
    parent = path.substr(0, slash);
  struct stat info;
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The code an opening sets for the operating system's error number.
int32_t OpenErrorCode(int error, const std::string &path, bool forWriting) {
  switch (error) {
  case ENOENT:
    // Creating a file fails this way only when its folder is missing.
    if (forWriting || !ParentIsFolder(path))
      return IoCode::kPathNotFound;
    return IoCode::kFileNotFound;
  case ENOTDIR:
    return IoCode::kPathNotFound;
  case EMFILE:
  case ENFILE:
    return IoCode::kTooManyOpenFiles;
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR:
    return IoCode::kAccessDenied;
  default:
    return SystemErrorCode(error);
  }
}

// Takes the lock that enforces the sharing every file is opened with: others may read it, none may write
// it. A reading channel holds a shared lock and a writing channel an exclusive one, on its own open file
// (an open file description lock, released when the channel closes it), so readers never hold back
// readers, and a writer is refused while any channel of any process that takes these locks has the file
// open, and vice versa. False with the system's sharing error (EAGAIN) when the lock is held elsewhere; a
// file system without locks leaves the sharing unenforced.
bool LockForSharing(int fd, bool forWriting, int &error) {
  struct flock lock {};
  lock.l_type = forWriting ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0; // the whole file, however long it grows
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
    return true;
  if (errno != EAGAIN && errno != EACCES)
    return true;
  error = EAGAIN;
  return false;
}

// Opens name (a path without NUL) for reading or writing with the sharing rule: a file to be written is
// not truncated at the opening but locked first, so that a file another writer holds is refused with its
// bytes untouched; a folder is refused (EISDIR). The descriptor, or -1 with the system's error number in
// error and the stage that failed; info describes the open file.
enum class OpenStage { Open, Type, Share };
int OpenShared(const std::string &name, bool forWriting, struct stat &info, int &error, OpenStage &stage) {
  const int flags = forWriting ? O_WRONLY | O_CREAT : O_RDONLY;
  stage = OpenStage::Open;
  const int fd = open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  stage = OpenStage::Type;
  if (fstat(fd, &info) != 0) {
    error = errno;
    close(fd);
    return -1;
  }
  error = 0;
  if (S_ISDIR(info.st_mode)) { // a folder given as the file (opening one for reading succeeds on this system)
    error = EISDIR;
    stage = OpenStage::Open;
  } else if (S_ISREG(info.st_mode) && LockForSharing(fd, forWriting, error) && forWriting &&
             info.st_size > 0 && ftruncate(fd, 0) != 0) {
    error = errno;
  }
  if (error != 0) {
    if (stage != OpenStage::Open)
      stage = OpenStage::Share;
    close(fd);
    return -1;
  }
  return fd;
}

} // namespace

void TextChannelAccess::Open(TextChannel &ch, std::u16string_view path, bool forWriting) {
  Release(ch);
  ch.path_.assign(path);
  const std::string name = EncodeText(path);
  if (name.find('\0') != std::string::npos) {
    // The operating system would see only the part before the NUL: another file than the one named.
    SetIoErrorForPath(IoCode::kPathNotFound, path);
    return;
  }
  struct stat info;
  int error = 0;
  OpenStage stage;
  const int fd = OpenShared(name, forWriting, info, error, stage);
  if (fd < 0) {
    if (stage == OpenStage::Type)
      SetIoError(IoCode::kNotOpenForOutput); // a file whose type cannot be told
    else if (stage == OpenStage::Share)
      SetIoErrorForPath(SystemErrorCode(error), path);
    else
      SetIoErrorForPath(OpenErrorCode(error, name, forWriting), path);
    return;
  }
  Attach(ch, fd, S_ISCHR(info.st_mode), forWriting);
}

void TextChannelAccess::OpenOnDescriptor(TextChannel &ch, int fd, std::u16string_view name) {
  Release(ch);
  ch.path_.assign(name);
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  struct stat info;
  if (own < 0) {
    SetIoError(SystemErrorCode(errno));
    return;
  }
  if (fstat(own, &info) != 0) {
    close(own);
    SetIoError(IoCode::kNotOpenForOutput); // a file whose type cannot be told
    return;
  }
  Attach(ch, own, S_ISCHR(info.st_mode), true);
}

void TextChannelAccess::Attach(TextChannel &ch, int fd, bool characterDevice, bool forWriting) {
  ch.fd_ = fd;
  ch.characterDevice_ = characterDevice;
  if (forWriting) {
    ch.mode_ = TextChannel::Mode::Writing;
  } else {
    ch.mode_ = TextChannel::Mode::Reading;
    if (!ch.in_)
      ch.in_.reset(new unsigned char[kReadBufferSize + 1 + kReadPadding]()); // zeroed: no byte is undefined
    ch.in_[0] = kEndMark;
  }
}

void TextChannelAccess::Close(TextChannel &ch) {
  if (!ch.IsOpen()) {
    SetIoError(IoCode::kFileNotOpen);
    return;
  }
  if (ch.mode_ == TextChannel::Mode::Writing && ch.outLen_ > 0 && !HandOver(ch))
    return; // stays open with an empty buffer, so that a later close closes it
  if (close(ch.fd_) != 0 && errno != EINTR)
    SetIoError(SystemErrorCode(errno));
  ch.fd_ = -1;
  Release(ch);
}

void OpenForReading(TextChannel &channel, std::u16string_view path) {
  TextChannelAccess::Open(channel, path, false);
}

void OpenForWriting(TextChannel &channel, std::u16string_view path) {
  TextChannelAccess::Open(channel, path, true);
}

void OpenForWritingOnDescriptor(TextChannel &channel, int fd, std::u16string_view name) {
  TextChannelAccess::OpenOnDescriptor(channel, fd, name);
}

void OpenForWriting(TextChannel &channel, const WriteTarget &target) {
  if (target.descriptor >= 0)
    TextChannelAccess::OpenOnDescriptor(channel, target.descriptor, target.path);
  else
    TextChannelAccess::Open(channel, target.path, true);
}

int OpenLockedForReading(std::u16string_view path, int &error) {
  const std::string name = EncodeText(path);
  if (name.find('\0') != std::string::npos) {
    error = ENOENT;
    return -1;
  }
  struct stat info;
  OpenStage stage;
  return OpenShared(name, false, info, error, stage);
}

void CloseChannel(TextChannel &channel) {
  TextChannelAccess::Close(channel);
}
