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
  ch.countedPos_ = 0;
  ch.lineFeeds_ = 0;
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

// See RouteWritingToDescriptor.
std::u16string routedPath;
int routedDescriptor = -1;

// The device and inode of the file that path names; false when there is none (or the name holds a NUL,
// which the operating system would cut short). For a writing, a routed path names its descriptor's file.
bool Identity(std::u16string_view path, bool forWriting, platform::FileInfo &info) {
  if (forWriting && !routedPath.empty() && path == routedPath)
    return platform::DescriptorInfo(routedDescriptor, info);
  const std::string name = EncodeText(path);
  return name.find('\0') == std::string::npos && platform::PathInfo(name, info);
}

} // namespace

void RouteWritingToDescriptor(std::u16string_view path, int fd) {
  routedPath.assign(path);
  routedDescriptor = path.empty() ? -1 : fd;
}

bool WouldWriteInto(std::u16string_view path, std::u16string_view file) {
  platform::FileInfo written, named;
  return Identity(path, true, written) && Identity(file, false, named) && written.device == named.device &&
         written.file == named.file;
}

void TextChannelAccess::Open(TextChannel &ch, std::u16string_view path, bool forWriting) {
  Release(ch);
  ch.path_.assign(path);
  const std::string name = EncodeText(path);
  if (name.find('\0') != std::string::npos) {
    // The operating system would see only the part before the NUL: another file than the one named.
    SetIoErrorForPath(IoCode::kPathNotFound, path);
    return;
  }
  const bool routed = forWriting && !routedPath.empty() && path == routedPath;
  int fd;
  if (routed) {
    fd = platform::DuplicateDescriptor(routedDescriptor);
    if (fd < 0) {
      SetIoError(SystemErrorCode(errno));
      return;
    }
  } else {
    // A file to be written is not truncated at the opening: it is locked first, so that a file another
    // writer holds is refused with its bytes untouched.
    fd = platform::OpenFile(name, forWriting);
    if (fd < 0) {
      SetIoErrorForPath(OpenErrorCode(errno, name, forWriting), path);
      return;
    }
  }
  platform::FileInfo info;
  if (!platform::DescriptorInfo(fd, info)) {
    platform::CloseFile(fd);
    SetIoError(IoCode::kNotOpenForOutput); // a file whose type cannot be told
    return;
  }
  if (info.kind == platform::FileInfo::Kind::Folder) {
    platform::CloseFile(fd); // a folder given as the file (opening one for reading succeeds on this system)
    SetIoErrorForPath(IoCode::kAccessDenied, path);
    return;
  }
  if (info.kind == platform::FileInfo::Kind::Regular && !routed) {
    // The sharing rule: others may read the file, none may write it (see platform::LockForSharing).
    int error = 0;
    if (platform::LockForSharing(fd, forWriting, error) && forWriting && info.size > 0 &&
        !platform::TruncateFile(fd))
      error = errno;
    if (error != 0) {
      platform::CloseFile(fd);
      SetIoErrorForPath(SystemErrorCode(error), path);
      return;
    }
  }
  ch.fd_ = fd;
  ch.characterDevice_ = info.kind == platform::FileInfo::Kind::CharacterDevice;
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

void CloseChannel(TextChannel &channel) {
  TextChannelAccess::Close(channel);
}
