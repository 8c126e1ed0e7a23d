// SPDX-License-Identifier: MIT
// Which file a path or an open descriptor stands for: the one rule by which every program of the system
// tells that two names mean the same file, so that no run writes into a file it reads, or into a file it
// writes through another name, whatever the spelling (links, hard links, "./", /dev/stdout,
// /proc/self/fd/N).
//
// Not for: what a program does about a clash (its message, its exit status), nor "-" as standard input or
// output: an option that takes "-" that way keys the descriptor itself (KeyOfDescriptor).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct FileKey {
  enum class Kind {
    Unknown,  // nothing can be said: the path can never be opened, or its folder cannot be read
    Existing, // a file that exists: its device and inode
    ToCreate, // a file still to be created: the device and inode of its folder, and its name there
  };
  Kind kind = Kind::Unknown;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;         // ToCreate only
  bool isRegular = false;   // Existing: a regular file (not a device, a pipe, a socket or a folder)
  bool isDirectory = false; // Existing: a folder
  bool isPipe = false;      // Existing: a named pipe (FIFO) or a pipe

  bool Known() const { return kind != Kind::Unknown; }
  // Two keys name the same file: both known and equal in kind, device, inode and name.
  bool SameFileAs(const FileKey &other) const {
    return Known() && kind == other.kind && device == other.device && inode == other.inode &&
           name == other.name;
  }
};

// The key of the file that path (bytes as given to the operating system) names. An existing file, reached
// through any chain of links, is keyed by its device and inode. A path that names no file yet is keyed by
// where an opening for writing would create it: every link of the chain is followed to its target, so a
// link whose target does not exist yet is keyed by that target (its folder and its name), not by the link.
// Unknown for an empty path, a path holding a NUL, a loop of links, or a folder that cannot be looked at.
FileKey KeyOfPath(std::string_view path);

// The path that path's chain of symbolic links leads to: path itself when it is no link, else each link's
// target in turn (a relative target taken from its link's folder) up to the first name that is no link or
// does not exist. Folders on the way are left to the system. False, with the system's error number in
// error (ELOOP for more than 40 links), when a link cannot be read or a name cannot be looked at.
bool FollowLinks(std::string_view path, std::string &target, int &error);

// The key of the file the open descriptor fd is on (a pipe or a terminal too). Unknown when fd is not open.
FileKey KeyOfDescriptor(int fd);
