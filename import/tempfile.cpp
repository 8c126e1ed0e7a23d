// SPDX-License-Identifier: MIT
#include "import/tempfile.h"

#include "textio/fileidentity.h"

#include "base/failure.h"
#include "base/platform.h"
#include "import/filecheck.h"
#include "textio/ioerror.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The named temporary files being written (only where the file system cannot hold unnamed ones: OUTPUT's
// and PICTURE's at once), each removed when a signal ends the run. A fixed table, so that the signal
// handler allocates nothing: a slot is filled, then marked live, with the ending signals held back.
constexpr int kPendingSlots = 8;
char pendingNames[kPendingSlots][4096];
volatile std::sig_atomic_t pendingLive[kPendingSlots];
int pendingCount = 0;

// The catchable signals that end a process by default: the named temporary files are removed on each.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGPIPE, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL};
constexpr int kEndingCount = static_cast<int>(sizeof kEndingSignals / sizeof kEndingSignals[0]);

// The handlers the run found, given back once no named file is pending; installed[k] says whether the
// handler of kEndingSignals[k] was set (what the caller ignores stays ignored: nohup, trap '' INT).
struct sigaction previousActions[kEndingCount];
bool installed[kEndingCount];

extern "C" void RemovePendingTemps(int signal) {
  for (int k = 0; k < kPendingSlots; ++k)
    if (pendingLive[k])
      unlink(pendingNames[k]);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The ending signals held back while the table and the handlers change, and while a file is created and
// entered, so that no signal falls between the two and leaves the name behind.
class EndingSignalsHeld {
public:
  EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : kEndingSignals)
      sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &previous_);
  }
  ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld &) = delete;
  EndingSignalsHeld &operator=(const EndingSignalsHeld &) = delete;

private:
  sigset_t previous_;
};

// Enters name in the table (the ending signals held back by the caller) and sets the handlers with the
// first one. The slot, or -1 when the name is too long or the table full (never with the importer's two).
int EnterPending(const std::string &name) {
  int slot = 0;
  while (slot < kPendingSlots && pendingLive[slot])
    ++slot;
  if (slot == kPendingSlots || name.size() >= sizeof pendingNames[slot])
    return -1;
  std::memcpy(pendingNames[slot], name.c_str(), name.size() + 1);
  pendingLive[slot] = 1;
  if (pendingCount++ == 0) {
    for (int k = 0; k < kEndingCount; ++k) {
      sigaction(kEndingSignals[k], nullptr, &previousActions[k]);
      installed[k] = previousActions[k].sa_handler != SIG_IGN;
      if (!installed[k])
        continue;
      struct sigaction action {};
      action.sa_handler = RemovePendingTemps;
      sigemptyset(&action.sa_mask);
      sigaction(kEndingSignals[k], &action, nullptr);
    }
  }
  return slot;
}

// Takes slot out of the table (the ending signals held back by the caller), and gives the handlers back
// with the last one.
void LeavePending(int slot) {
  if (slot < 0 || !pendingLive[slot])
    return;
  pendingLive[slot] = 0;
  if (--pendingCount == 0)
    for (int k = 0; k < kEndingCount; ++k)
      if (installed[k])
        sigaction(kEndingSignals[k], &previousActions[k], nullptr);
}

// The sharing lock on the existing file at path, opened for writing (for reading where the process may
// not write it: a read-only file is replaced all the same, and the read lock still keeps console writers
// out). Null when no file has that name; raises a Failure when a console run holds the file, or when it
// cannot be opened.
std::shared_ptr<SharingLock> LockExisting(const std::string &path, const std::string &role,
                                          const std::string &shown) {
  bool forWriting = true;
  int fd = platform::OpenExistingFile(path, true);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
    forWriting = false;
    fd = platform::OpenExistingFile(path, false);
  }
  if (fd < 0) {
    if (errno == ENOENT)
      return nullptr;
    throw Failure("cannot write " + role + " " + shown + ": " + std::strerror(errno));
  }
  auto lock = std::make_shared<SharingLock>(fd);
  int error = 0;
  if (!platform::LockForSharing(fd, forWriting, error))
    throw Failure(LockRefusalText());
  return lock;
}

} // namespace

SharingLock::~SharingLock() {
  platform::CloseFile(fd_);
}

std::string LockRefusalText() {
  return "I/O error " + std::to_string(SystemErrorCode(EAGAIN)) + ".";
}

// Follows the symbolic links of a file to be written (OUTPUT, PICTURE: role) to the file that will be
// replaced, and takes the sharing lock on it where it exists.
OutputTarget ResolveOutput(const std::string &output, const std::string &role) {
  OutputTarget target;
  std::string resolved;
  int error = 0;
  if (!FollowLinks(output, resolved, error)) {
    if (error == ELOOP)
      throw Failure(role + " " + output + " is a chain of more than 40 symbolic links");
    throw Failure("cannot write " + role + " " + output + ": " + std::strerror(error));
  }
  target.path = resolved;
  target.role = role;
  // The temporary file beside it is named ".NAME.XXXXXX": a name that leaves no room for that is refused
  // here, before anything is read, not when the finished file is to be renamed.
  const fs::path folder = target.path.has_parent_path() ? target.path.parent_path() : fs::path(".");
  std::string companion(1, '.');
  companion.append(target.path.filename().string()).append(".XXXXXX");
  if (!platform::NameFits(folder.string(), companion))
    throw Failure(role + " " + output + " is too long a name: the temporary file written beside it (" +
                  std::to_string(companion.size()) +
                  " bytes, 8 more) would pass the longest name its folder allows; choose a shorter name");
  if (lstat(resolved.c_str(), &target.status) != 0) {
    if (errno == ENOENT)
      return target;
    throw Failure("cannot write " + role + " " + output + ": " + std::strerror(errno));
  }
  if (S_ISDIR(target.status.st_mode))
    throw Failure(role + " " + output + " is a folder");
  if (!S_ISREG(target.status.st_mode))
    throw Failure(role + " " + output + " is " + FileKindText(target.status.st_mode) +
                  "; only a regular file is replaced");
  if (target.status.st_nlink > 1)
    throw Failure(role + " " + output + " has " + std::to_string(target.status.st_nlink) +
                  " names (hard links); replacing it would part it from the others");
  target.lock = LockExisting(resolved, role, output);
  target.exists = target.lock != nullptr;
  return target;
}

TempFile::TempFile(const OutputTarget &target) : target_(target) {
  folder_ = target.path.has_parent_path() ? target.path.parent_path() : fs::path(".");
  fd_ = open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    if (access(path_.c_str(), R_OK) == 0)
      return;
    close(fd_); // no /proc: the unnamed file could not be linked in
    fd_ = -1;
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    throw Failure("cannot create a temporary file in " + folder_.string() + ": " + std::strerror(errno));
  }
  const EndingSignalsHeld held;
  std::string pattern = NamePattern();
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0)
    throw Failure("cannot create a temporary file in " + folder_.string() + ": " + std::strerror(errno));
  path_ = pattern;
  named_ = true;
  slot_ = EnterPending(path_);
}

TempFile::~TempFile() {
  const EndingSignalsHeld held;
  if (fd_ >= 0)
    close(fd_);
  if (named_)
    unlink(path_.c_str());
  LeavePending(slot_);
}

void TempFile::Sync() {
  if (fdatasync(fd_) != 0)
    throw Failure(std::string("writing the grid file failed: ") + std::strerror(errno));
}

void TempFile::Prepare() {
  // The file that becomes OUTPUT takes the lock now, after the check and the picture have read it through
  // the text channel (whose own lock would meet this one), and keeps it until the importer lets go.
  int error = 0;
  if (!platform::LockForSharing(fd_, true, error))
    throw Failure(LockRefusalText());
  if (!target_.exists) {
    // A file made under OUTPUT's name during the run (by a console run, say) is held like one that was
    // there from the start, or refused while its writer holds it.
    target_.lock = LockExisting(target_.path.string(), target_.role, target_.path.string());
    if (target_.lock) {
      target_.exists = true;
      if (lstat(target_.path.c_str(), &target_.status) != 0)
        throw Failure("cannot replace " + target_.path.string() + ": " + std::strerror(errno));
    }
  }
  if (target_.exists) {
    const struct stat &old = target_.status;
    if (fchown(fd_, old.st_uid, old.st_gid) != 0 && fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // not allowed to give the file away: it keeps the process's owner
    }
  }
  mode_t mode;
  if (target_.exists) {
    mode = target_.status.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd_, mode) != 0)
    throw Failure("cannot set the mode of the new " + target_.path.string() + ": " + std::strerror(errno));
}

void TempFile::ReplaceTogether(std::span<TempFile *const> files) {
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  // Names for the unnamed files first, all of them, so that a failure here replaces nothing.
  std::vector<std::string> names;
  int error = 0;
  const TempFile *failed = nullptr;
  std::string refusal; // the failure's whole message, where it is not "cannot replace" with error
  for (TempFile *file : files) {
    std::string name = file->path_;
    if (!file->named_) {
      for (int attempt = 0; attempt < 100; ++attempt) {
        name = file->NamePattern();
        const std::size_t x = name.size() - 6;
        unsigned value = static_cast<unsigned>(getpid()) * 7919u + static_cast<unsigned>(attempt) * 104729u +
                         static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t k = 0; k < 6; ++k, value /= 36)
          name[x + k] = "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
        if (linkat(AT_FDCWD, file->path_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
          break;
        error = errno;
        name.clear();
        if (error != EEXIST)
          break;
      }
    }
    if (name.empty()) {
      failed = file;
      break;
    }
    names.push_back(name);
  }
  if (failed != nullptr) {
    for (std::size_t k = 0; k < names.size(); ++k)
      if (!files[k]->named_)
        unlink(names[k].c_str());
  } else {
    for (std::size_t k = 0; k < files.size() && failed == nullptr; ++k) {
      TempFile &file = *files[k];
      // Over the file that was there (its lock held since ResolveOutput or Prepare), or only where the
      // name is still free.
      const std::string target = file.target_.path.string();
      error = platform::RenameFile(names[k], target, file.target_.exists) ? 0 : errno;
      if (error == EEXIST && !file.target_.exists) {
        // A file made under the name since Prepare: replaced only with its sharing lock held.
        try {
          file.target_.lock = LockExisting(target, file.target_.role, target);
          error = platform::RenameFile(names[k], target, true) ? 0 : errno;
        } catch (const Failure &lockFailure) {
          refusal = lockFailure.what();
        }
      }
      if (error == 0 && refusal.empty()) {
        file.named_ = false;
        LeavePending(file.slot_);
        file.slot_ = -1;
        continue;
      }
      failed = &file;
      for (std::size_t later = k; later < files.size(); ++later)
        if (!files[later]->named_)
          unlink(names[later].c_str());
    }
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (!refusal.empty())
    throw Failure(refusal);
  if (failed != nullptr)
    throw Failure("cannot replace " + failed->target_.path.string() + ": " + std::strerror(error));
}

std::string TempFile::NamePattern() const {
  std::string name(1, '.');
  name.append(target_.path.filename().string()).append(".XXXXXX");
  return (folder_ / name).string();
}
