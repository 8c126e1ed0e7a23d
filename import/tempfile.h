// SPDX-License-Identifier: MIT
// The importer's way of replacing a file: the new contents go to a temporary file in the folder of the file
// they replace, and only once complete (and the report is out) is it renamed over that file, so that a
// failure or a signal at any moment leaves the old file as it was and nothing behind.
//
// Not for: what is written (gridwriter.h, picture.h) or which files may be written (run.cpp).
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <sys/stat.h>

// The sharing lock the console program takes on a file it writes (platform::LockForSharing), held on a file
// the importer is about to replace: while it is held no console run writes or reads the file, and the
// importer does not replace a file a console run holds. Released when the last copy goes.
class SharingLock {
public:
  explicit SharingLock(int fd) : fd_(fd) {}
  ~SharingLock();
  SharingLock(const SharingLock &) = delete;
  SharingLock &operator=(const SharingLock &) = delete;

private:
  int fd_;
};

// The words of a refusal by the sharing lock, the console program's for a grid file another run holds:
// "I/O error 1011."
std::string LockRefusalText();

// The file OUTPUT stands for: OUTPUT itself, or the end of its chain of symbolic links (the links stay).
struct OutputTarget {
  std::filesystem::path path;
  std::string role; // "OUTPUT" or "PICTURE", for messages
  bool exists = false;
  struct stat status {};
  std::shared_ptr<SharingLock> lock; // on the existing file, from ResolveOutput until it is replaced
};

// Follows the symbolic links of a file to be written (OUTPUT, PICTURE: role) to the file that will be
// replaced, and takes the sharing lock on it where it exists. Raises a Failure unless that is a regular
// file with no other name (hard link), or absent; when a console run holds it (LockRefusalText); and when
// its name is too long for the temporary file written beside it, which is 8 bytes longer.
OutputTarget ResolveOutput(const std::string &output, const std::string &role = "OUTPUT");

// The grid file being written, in OUTPUT's folder: unnamed (O_TMPFILE) where the file system allows it, so
// that nothing is left whatever ends the process, and given a name only to be renamed over OUTPUT. Where
// it does not, a named ".OUTPUT.XXXXXX" removed by the destructor and on every catchable signal that the
// caller does not ignore (every such file of the run, however many are being written at once). Either way
// the file takes the sharing lock in Prepare, so that after the rename it is OUTPUT locked until the
// importer lets go of it.
class TempFile {
public:
  explicit TempFile(const OutputTarget &target);
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  int fd() const { return fd_; }
  // A path that reads the file (for the unnamed one, through /proc).
  const std::string &path() const { return path_; }

  // Makes the written bytes durable; raises a Failure when that fails.
  void Sync();
  // Everything of the replacement but the rename, done before the report goes out so that the report never
  // announces a file that then fails: takes the sharing lock on the file, gives it OUTPUT's owner (where
  // the process may) and mode, or a new file's mode, and takes the sharing lock of a file that has appeared
  // under OUTPUT's name meanwhile.
  // Raises a Failure, with nothing replaced.
  void Prepare();
  // Renames each prepared file over its target, with every signal held back, so that no name is left
  // between the steps: the unnamed files are first all given names (a failure there removes those names
  // and replaces nothing), then renamed in the order given.
  static void ReplaceTogether(std::span<TempFile *const> files);

private:
  std::string NamePattern() const;

  OutputTarget target_;
  std::filesystem::path folder_;
  int fd_ = -1;
  bool named_ = false;
  int slot_ = -1; // of the named file among those removed on a signal
  std::string path_;
};
