// SPDX-License-Identifier: MIT
// The line reader behind --positions: lines of a file descriptor read in large blocks, each line at most
// kMaxPositionsLine bytes, without ever enlarging its buffer. It knows nothing of what a line holds.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Opens the file of a --positions or a --table step (table) for reading under the
// sharing lock every file of the run is read with, so that no other run replaces it while it is read; "-"
// is in's descriptor. -1 when it cannot be opened, reported on err: a file another run holds for writing
// in the words the grid file and the point file are refused with ("I/O error 1011."), anything else as
// "cannot read KIND file 'PATH': REASON".
int OpenStepInput(const std::string &path, bool table, std::FILE *in, std::FILE *err);

// "NAME line N": where a message places a line of a file the run reads (NAME: its name, or "standard
// input").
std::string LineWhere(std::string_view name, long lineNumber);

// Reports the usage error of a line longer than kMaxPositionsLine on err: "NAME line N is longer than
// 65536 bytes", after flushing out (so that the lines printed before it stay before it).
void ReportLineTooLong(std::string_view name, long lineNumber, std::FILE *out, std::FILE *err);

// The longest line --positions accepts, line feed not counted; a longer one ends the run as a usage error.
inline constexpr std::size_t kMaxPositionsLine = std::size_t{1} << 16;

// Reads lines from a file descriptor in large blocks. When streaming, the output is flushed before every
// read that may have to wait for more input, so each answer is out before the next line is awaited,
// while lines that have already arrived are answered in one go. A line may be at most kMaxPositionsLine
// bytes long; the buffer holds one such line and one block to be read, and is never enlarged. Every byte
// is looked at once: the search for a line end goes on where the previous search stopped.
class LineReader {
public:
  enum class Result { Line, End, TooLong };

  // fd stays open and owned by the caller; flushBeforeWait may be null (nothing to flush).
  LineReader(int fd, std::FILE *flushBeforeWait);
  // The same with a flush of the caller's own: beforeWait runs before every read that may have to wait.
  LineReader(int fd, std::function<void()> beforeWait);

  // The next line without its line feed (the last line may lack one). The view holds until the next call.
  Result Next(std::string_view &line);

  // Whether the line Next gave last ended with a line feed (only the last line of the input may not).
  bool LineEnded() const { return ended_; }

  // The system's error number of a failed read (which ended the input), or 0.
  int error() const { return error_; }

private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  static constexpr std::size_t kBufferSize = kMaxPositionsLine + 1 + kBlock;

  void Refill();

  int fd_;
  std::FILE *flush_;
  std::function<void()> beforeWait_;
  std::vector<char> buffer_;
  std::size_t start_ = 0, end_ = 0;
  std::size_t scanned_ = 0; // bytes after start_ known to hold no line feed
  bool atEnd_ = false;
  bool ended_ = true;
  int error_ = 0;
};
