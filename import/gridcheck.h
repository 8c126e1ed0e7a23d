// SPDX-License-Identifier: MIT
// --info for a file in the program's own grid format: what Select grid will make of it, and where.
//
// Reads the file with the same rules as Select grid (blanks are the bytes 0..32, a byte 26 ends the file,
// tokens of at most 64 bytes, the number syntax of ParseNumber) but keeps line and column of every token,
// then runs Select grid itself on the file for the verdict. The file is read once, in pieces: the memory
// used does not grow with its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// A token of a grid file and where it starts (line and column from 1, the column in bytes).
struct GridToken {
  std::string text;
  int64_t line = 0, column = 0;
};

// The tokens of a grid file as Select grid's reading sees them, from bytes handed over in pieces of any
// size: read(buffer, capacity) stores up to capacity bytes and returns how many, 0 at the end.
class GridFileScanner {
public:
  using Reader = std::function<std::size_t(char *, std::size_t)>;
  static constexpr std::size_t kTokenLimit = 64; // a longer run of non-blanks is several tokens

  explicit GridFileScanner(Reader read) : read_(std::move(read)) {}

  // The next token; false at the end (of the bytes, or at a byte 26).
  bool Next(GridToken &token);
  // Skips to the start of the next line, and returns how many of the skipped tokens are numbers.
  int64_t SkipLine();
  // Counts the tokens left.
  int64_t CountRest();
  // True when a byte 26 ended the file.
  bool MarkSeen() const { return markSeen_; }

private:
  bool Available(); // at least one byte at pos_, reading more when needed; false at the end
  void Advance();

  Reader read_;
  std::string buffer_;
  std::size_t pos_ = 0;
  int64_t offset_ = 0;    // bytes dropped from the front of buffer_
  int64_t lineStart_ = 0; // absolute offset of the current line's first byte
  int64_t line_ = 1;
  bool ended_ = false, markSeen_ = false;
};

// True when the bytes begin with six numbers that make a header Select grid accepts.
bool LooksLikeGridFile(std::string_view head);

// Prints the check of path to out; a grid file that would not load completely also gets "error: ..." on
// err. Returns 0 when Select grid loads every node, 1 otherwise. A height equal to fill counts as a
// nodata node (the importer's fill), not as a height.
int CheckOwnGridFile(const std::string &path, std::FILE *out, std::FILE *err, float fill = -1e30f);
