// SPDX-License-Identifier: MIT
// A file replaced as a whole: the new contents go to a temporary file in the folder of the file they
// replace, and only once complete is it renamed over that file, so that a failure or a signal at any
// moment leaves the old file as it was and nothing behind. Both console programs write their result files
// this way: the importer its OUTPUT and PICTURE, the console program a table or an explanation written to
// a regular file. Every system call goes through base/platform.h.
//
// Sharing: the file to be replaced is held with the sharing lock every program takes on a file it writes
// (platform::LockForSharing) from the moment it is resolved until it is replaced, so no other run writes or
// reads it meanwhile, and a file another run holds is refused before anything is done. The new file takes
// the same lock before it is renamed, so that after the rename it is the file, locked, until its writer
// lets go of it.
//
// Not for: what is written, or which files a run may write (the programs' own rules).
#pragma once

#include "base/failure.h"
#include "base/platform.h"

#include <memory>
#include <span>
#include <string>

// Why a replacement failed, for a program that words its messages itself; the Failure's own message is
// the importer's wording ("cannot write OUTPUT out.txt: Permission denied" and the like).
class ReplacementFailure : public Failure {
public:
  enum class Reason {
    CannotResolve, // the file or its chain of links cannot be looked at (error)
    LinkLoop,      // a chain of more than 40 symbolic links
    NameTooLong,   // no room for the temporary file's name beside it
    Folder,        // a folder
    NotRegular,    // a device, a pipe, a socket: never replaced
    HardLinks,     // a regular file with other names
    Locked,        // another run holds the file
    CannotCreate,  // no temporary file in the folder (error)
    WriteFailed,   // the new bytes could not be made durable (error)
    CannotSetMode, // the new file cannot be given the mode (error)
    CannotReplace, // the rename failed (error)
  };
  ReplacementFailure(Reason reason, int error, const std::string &message)
      : Failure(message), reason_(reason), error_(error) {}
  Reason reason() const { return reason_; }
  int error() const { return error_; } // the system's error number, 0 where there is none
private:
  Reason reason_;
  int error_;
};

// The words of a refusal by the sharing lock, the console program's for a file another run holds:
// "I/O error 1011."
std::string LockRefusalText();

// What a file of the kind is, for a refusal: "a character device", "a block device", "a pipe (FIFO)",
// "a socket", otherwise "not a regular file".
std::string FileKindText(platform::FileInfo::Kind kind);

// The sharing lock held on an existing file that is to be replaced: released when the last copy goes.
class SharingLock {
public:
  explicit SharingLock(int fd) : fd_(fd) {}
  ~SharingLock();
  SharingLock(const SharingLock &) = delete;
  SharingLock &operator=(const SharingLock &) = delete;

private:
  int fd_;
};

// The file a name to be written stands for: the name itself, or the end of its chain of symbolic links
// (the links stay).
struct ReplacementTarget {
  std::string path; // the file replaced (UTF-8)
  std::string role; // what messages call it: "OUTPUT", "PICTURE", "--table-to"
  bool exists = false;
  bool writable = false;   // it exists and this process may write it (else it is replaced all the same)
  platform::FileInfo info; // where it exists: its owner, mode and names are kept or checked
  std::shared_ptr<SharingLock> lock; // on the existing file, until it is replaced
};

// Whether the file path names (links followed) would be replaced through a temporary file: a regular file
// or no file at all. A pipe, a device or a socket is written as it is, streamed.
bool ReplacedThroughTemporary(const std::string &path);

// Follows the symbolic links of the file to be written (path, called role in messages) to the file that
// will be replaced, and takes the sharing lock on it where it exists. Raises a ReplacementFailure unless
// that is a regular file with no other name (hard link), or absent; when another run holds it
// (LockRefusalText); and when its name is too long for the temporary file written beside it, which is 8
// bytes longer (checked first, before the file is looked at).
ReplacementTarget ResolveReplacement(const std::string &path, const std::string &role);

// The new file, in the target's folder: unnamed (O_TMPFILE) where the file system allows it, so that
// nothing is left whatever ends the process, and given a name only to be renamed over the target. Where it
// does not, a named ".NAME.XXXXXX", removed by the destructor and on every catchable signal that the
// process does not ignore (every such file of the run, however many are being written at once).
class ReplacementFile {
public:
  explicit ReplacementFile(const ReplacementTarget &target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile &) = delete;
  ReplacementFile &operator=(const ReplacementFile &) = delete;

  int fd() const { return fd_; }
  // A path that reads the file (for the unnamed one, through /proc).
  const std::string &path() const { return path_; }
  const ReplacementTarget &target() const { return target_; }

  // Makes the written bytes durable; raises a ReplacementFailure "writing WHAT failed: REASON" when that
  // fails.
  void Sync(const std::string &what);
  // Everything of the replacement but the rename, done before a program reports the file written, so
  // that it never announces a file that then fails: takes the sharing lock on the new file, gives it the
  // target's owner (where the process may) and mode, or a new file's mode, and takes the sharing lock of
  // a file that has appeared under the target's name meanwhile. Raises a ReplacementFailure, with nothing
  // replaced.
  void Prepare();
  // Renames each prepared file over its target, with every signal held back, so that no name is left
  // between the steps: the unnamed files are first all given names (a failure there removes those names
  // and replaces nothing), then renamed in the order given. A target that did not exist is only taken
  // while the name is still free, or with the sharing lock of the file that has taken it meanwhile.
  static void ReplaceTogether(std::span<ReplacementFile *const> files);

private:
  std::string NamePattern() const;

  ReplacementTarget target_;
  std::string folder_;
  int fd_ = -1;
  bool named_ = false;
  int slot_ = -1; // of the named file among those removed on a signal
  std::string path_;
};

// One file replaced as a whole, for a writer with nothing else to replace with it: resolved, locked and
// its temporary file made by the constructor (which raises a ReplacementFailure as ResolveReplacement and
// ReplacementFile do), written through fd(), and put in place by Commit (Sync, Prepare and the rename).
// A ReplacingFile destroyed without Commit (a failed or stopped run) leaves the old file whole and no
// temporary file behind.
class ReplacingFile {
public:
  ReplacingFile(const std::string &path, const std::string &role);
  int fd() const { return file_.fd(); }
  const ReplacementTarget &target() const { return file_.target(); }
  // Puts the written file in place of the old one; raises a ReplacementFailure, with the old file whole.
  void Commit();
  bool committed() const { return committed_; }

private:
  ReplacementFile file_;
  bool committed_ = false;
};
