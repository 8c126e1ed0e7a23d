// SPDX-License-Identifier: MIT
#include "import/tempfile.h"

#include "base/failure.h"
#include "import/filecheck.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A named temporary file being written (only where the file system cannot hold an unnamed one), removed
// when a signal ends the run.
char pendingTemp[4096];

// The catchable signals that end a process by default: a named temporary file is removed on each.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGPIPE, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL};

extern "C" void RemovePendingTemp(int signal) {
  if (pendingTemp[0] != '\0')
    unlink(pendingTemp);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

} // namespace

// Follows the symbolic links of a file to be written (OUTPUT, PICTURE: role) to the file that will be
// replaced. Raises a Failure unless that is a regular file with no other name (hard link), or absent.
OutputTarget ResolveOutput(const std::string &output, const std::string &role) {
  OutputTarget target;
  target.path = output;
  for (int hops = 0;; ++hops) {
    if (lstat(target.path.c_str(), &target.status) != 0) {
      if (errno == ENOENT)
        return target;
      throw Failure("cannot write " + role + " " + output + ": " + std::strerror(errno));
    }
    if (!S_ISLNK(target.status.st_mode))
      break;
    if (hops >= 40)
      throw Failure(role + " " + output + " is a chain of more than 40 symbolic links");
    char link[4096];
    const ssize_t n = readlink(target.path.c_str(), link, sizeof link - 1);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof link - 1)
      throw Failure("cannot follow the symbolic link " + target.path.string());
    const fs::path next(std::string(link, static_cast<std::size_t>(n)));
    target.path = next.is_absolute() ? next : target.path.parent_path() / next;
  }
  if (S_ISDIR(target.status.st_mode))
    throw Failure(role + " " + output + " is a folder");
  if (!S_ISREG(target.status.st_mode))
    throw Failure(role + " " + output + " is " + FileKindText(target.status.st_mode) +
                  "; only a regular file is replaced");
  if (target.status.st_nlink > 1)
    throw Failure(role + " " + output + " has " + std::to_string(target.status.st_nlink) +
                  " names (hard links); replacing it would part it from the others");
  target.exists = true;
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
  std::string pattern = NamePattern();
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0)
    throw Failure("cannot create a temporary file in " + folder_.string() + ": " + std::strerror(errno));
  path_ = pattern;
  named_ = true;
  if (path_.size() < sizeof pendingTemp)
    std::memcpy(pendingTemp, path_.c_str(), path_.size() + 1);
  for (int signal : kEndingSignals) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN)
      continue; // what the caller ignores stays ignored (nohup, trap '' INT)
    struct sigaction action {};
    action.sa_handler = RemovePendingTemp;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    restore_.emplace_back(signal, previous);
  }
}
TempFile::~TempFile() {
  if (fd_ >= 0)
    close(fd_);
  if (named_)
    unlink(path_.c_str());
  pendingTemp[0] = '\0';
  for (const auto &[signal, previous] : restore_)
    sigaction(signal, &previous, nullptr);
}

void TempFile::Sync() {
  if (fdatasync(fd_) != 0)
    throw Failure(std::string("writing the grid file failed: ") + std::strerror(errno));
}
void TempFile::ReplaceOutput() {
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

  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  std::string name = path_;
  int error = 0;
  if (!named_) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      name = NamePattern();
      const std::size_t x = name.size() - 6;
      unsigned value = static_cast<unsigned>(getpid()) * 7919u + static_cast<unsigned>(attempt) * 104729u +
                       static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
      for (std::size_t k = 0; k < 6; ++k, value /= 36)
        name[x + k] = "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
      if (linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        break;
      error = errno;
      name.clear();
      if (error != EEXIST)
        break;
    }
  }
  if (!name.empty()) {
    error = rename(name.c_str(), target_.path.c_str()) == 0 ? 0 : errno;
    if (error != 0)
      unlink(name.c_str());
    else if (named_)
      named_ = false;
  }
  pendingTemp[0] = '\0';
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (error != 0)
    throw Failure("cannot replace " + target_.path.string() + ": " + std::strerror(error));
}

std::string TempFile::NamePattern() const {
  std::string name(1, '.');
  name.append(target_.path.filename().string()).append(".XXXXXX");
  return (folder_ / name).string();
}
