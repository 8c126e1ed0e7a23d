// SPDX-License-Identifier: MIT
#include "cli/line_reader.h"
#include "cli/messages.h"

#include "base/platform.h"
#include "cli/options.h"
#include "console/program.h"
#include "textio/codepage.h"
#include "textio/ioerror.h"
#include "textio/textchannel.h"

#include <cerrno>
#include <cstring>

// Gives the lines of a descriptor one at a time from a buffer of fixed size, and opens and reports
// on the files those lines come from. Next searches what has arrived and calls Refill only when no
// whole line is there; start_, end_ and scanned_ carry the position between calls.
LineReader::LineReader(int fd, std::FILE *flushBeforeWait)
    : fd_(fd), flush_(flushBeforeWait), buffer_(kBufferSize) {}

LineReader::LineReader(int fd, std::function<void()> beforeWait)
    : fd_(fd), flush_(nullptr), beforeWait_(std::move(beforeWait)), buffer_(kBufferSize) {}

LineReader::Result LineReader::Next(std::string_view &line) {
  while (true) {
    const char *begin = buffer_.data() + start_;
    if (const void *feed = std::memchr(begin + scanned_, '\n', end_ - start_ - scanned_)) {
      const std::size_t length = static_cast<std::size_t>(static_cast<const char *>(feed) - begin);
      if (length > kMaxPositionsLine)
        return Result::TooLong;
      line = std::string_view(begin, length);
      start_ += length + 1;
      scanned_ = 0;
      ended_ = true;
      return Result::Line;
    }
    scanned_ = end_ - start_;
    // Stopping here keeps room for Refill: at most 65536 bytes are kept of a buffer of 131073, so
    // a read always asks for at least 65537 and a result of 0 can only mean the end.
    if (scanned_ > kMaxPositionsLine)
      return Result::TooLong;
    if (atEnd_) {
      if (start_ == end_)
        return Result::End;
      line = std::string_view(begin, end_ - start_);
      start_ = end_;
      scanned_ = 0;
      ended_ = false;
      return Result::Line;
    }
    Refill();
  }
}

void LineReader::Refill() {
  // Moving the unread bytes to the front overwrites the line handed out before, which is why its
  // view ends with the next call.
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (flush_)
    std::fflush(flush_);
  if (beforeWait_)
    beforeWait_();
  std::ptrdiff_t n;
  do
    n = platform::ReadFile(fd_, buffer_.data() + end_, buffer_.size() - end_);
  while (n < 0 && errno == EINTR);
  if (n < 0)
    error_ = errno;
  // A failed read ends the input like a normal end, and bytes already held still come out as a
  // last line, so the caller must ask error() after End.
  if (n <= 0)
    atEnd_ = true;
  else
    end_ += static_cast<std::size_t>(n);
}

int OpenStepInput(const std::string &path, bool table, std::FILE *in, std::FILE *err) {
  if (path == "-")
    return fileno(in);
  int error = 0;
  const int fd = OpenLockedForReading(DecodeText(path), error);
  if (fd >= 0)
    return fd;
  if (error == EAGAIN)
    Say(err, MessageId::HeldByAnotherRun, {std::to_string(SystemErrorCode(error))});
  else
    Say(err, table ? MessageId::CannotReadTable : MessageId::CannotReadPositions,
        {path, platform::ErrorText(error)});
  return -1;
}

std::string LineWhere(std::string_view name, long lineNumber) {
  return std::string(name) + " line " + std::to_string(lineNumber);
}

void ReportLineTooLong(std::string_view name, long lineNumber, std::FILE *out, std::FILE *err) {
  if (out)
    std::fflush(out);
  ReportUsageError(kProgramName,
                   MessageText(MessageId::LineTooLong,
                               {name, std::to_string(lineNumber), std::to_string(kMaxPositionsLine)}),
                   err);
}
