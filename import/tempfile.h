// SPDX-License-Identifier: MIT
// The importer's way of replacing a file: the new contents go to a temporary file in the folder of the file
// they replace, and only once complete (and the report is out) is it renamed over that file, so that a
// failure or a signal at any moment leaves the old file as it was and nothing behind.
//
// Not for: what is written (gridwriter.h, picture.h) or which files may be written (run.cpp).
#pragma once

#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

// The file OUTPUT stands for: OUTPUT itself, or the end of its chain of symbolic links (the links stay).
struct OutputTarget {
  std::filesystem::path path;
  bool exists = false;
  struct stat status {};
};

// Follows the symbolic links of a file to be written (OUTPUT, PICTURE: role) to the file that will be
// replaced. Raises a Failure unless that is a regular file with no other name (hard link), or absent.
OutputTarget ResolveOutput(const std::string &output, const std::string &role = "OUTPUT");

// The grid file being written, in OUTPUT's folder: unnamed (O_TMPFILE) where the file system allows it, so
// that nothing is left whatever ends the process, and given a name only to be renamed over OUTPUT. Where
// it does not, a named ".OUTPUT.XXXXXX" removed by the destructor and on every catchable signal that the
// caller does not ignore.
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
  // Gives the file OUTPUT's owner (where the process may) and mode, or a new file's mode, and renames it
  // over OUTPUT's target with every signal held back, so that no name is left between the two steps.
  void ReplaceOutput();

private:
  std::string NamePattern() const;

  OutputTarget target_;
  std::filesystem::path folder_;
  int fd_ = -1;
  bool named_ = false;
  std::string path_;
  std::vector<std::pair<int, struct sigaction>> restore_;
};
