// SPDX-License-Identifier: MIT
#include "textio/channelaccess.h"

#include "base/platform.h"
#include "textio/codepage.h"

#include <cerrno>
#include <string>

using namespace textio_internal;

TextChannel::TextChannel() = default;

TextChannel::~TextChannel() {
  if (fd_ >= 0)
    platform::CloseFile(fd_);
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
    platform::CloseFile(ch.fd_);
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
  const std::size_t slash = path.find_last_of(platform::kPathSeparators);
  std::string parent;
  if (slash == std::string::npos)
    parent = ".";
  else if (slash == 0)
    parent = "/";
  else
    parent = path.substr(0, slash);
  platform::FileInfo info;
  return platform::PathInfo(parent, info) && info.kind == platform::FileInfo::Kind::Folder;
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

// Opens name (a path without NUL) for reading or writing with the sharing rule (others may read the file,
// none may write it; see platform::LockForSharing): a file to be written is not truncated at the opening
// but locked first, so that a file another writer holds is refused with its bytes untouched; a folder is
// refused (EISDIR). The descriptor, or -1 with the system's error number in error and the stage that
// failed; info describes the open file.
enum class OpenStage { Open, Type, Share };
int OpenShared(const std::string &name, bool forWriting, platform::FileInfo &info, int &error,
               OpenStage &stage) {
  stage = OpenStage::Open;
  const int fd = platform::OpenFile(name, forWriting);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  stage = OpenStage::Type;
  if (!platform::DescriptorInfo(fd, info)) {
    error = errno;
    platform::CloseFile(fd);
    return -1;
  }
  error = 0;
  if (info.kind == platform::FileInfo::Kind::Folder) { // a folder given as the file (opening one for reading
    error = EISDIR;                                    // succeeds on this system)
    stage = OpenStage::Open;
  } else if (info.kind == platform::FileInfo::Kind::Regular &&
             platform::LockForSharing(fd, forWriting, error) && forWriting && info.size > 0 &&
             !platform::TruncateFile(fd)) {
    error = errno;
  }
  if (error != 0) {
    if (stage != OpenStage::Open)
      stage = OpenStage::Share;
    platform::CloseFile(fd);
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
  platform::FileInfo info;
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
  Attach(ch, fd, info.kind == platform::FileInfo::Kind::CharacterDevice, forWriting);
}

void TextChannelAccess::OpenOnDescriptor(TextChannel &ch, int fd, std::u16string_view name) {
  Release(ch);
  ch.path_.assign(name);
  const int own = platform::DuplicateDescriptor(fd);
  platform::FileInfo info;
  if (own < 0) {
    SetIoError(SystemErrorCode(errno));
    return;
  }
  if (!platform::DescriptorInfo(own, info)) {
    platform::CloseFile(own);
    SetIoError(IoCode::kNotOpenForOutput); // a file whose type cannot be told
    return;
  }
  Attach(ch, own, info.kind == platform::FileInfo::Kind::CharacterDevice, true);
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
  if (!platform::CloseFile(ch.fd_) && errno != EINTR)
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
  platform::FileInfo info;
  OpenStage stage;
  return OpenShared(name, false, info, error, stage);
}

void CloseChannel(TextChannel &channel) {
  TextChannelAccess::Close(channel);
}
