// Text-file channels: the byte rules every file of the system is read and written with, the pending I/O
// error code and CheckIO.
//
// Byte rules: LF ends a line, CR LF too (a CR not followed by LF is no line end); byte 26 is the end-of-file
// mark, never consumed, and nothing after it is visible; bytes 0..32 are blanks that separate numbers.
// Writing ends lines with CR LF and never writes byte 26. Texts are converted with the system code page
// (codepage.h).
//
// The operations never raise an I/O failure themselves: they record a pending code (the last one wins)
// and carry on; CheckIO turns the pending code into an IoFailure and resets it. Only "Floating point
// overflow" from number parsing or formatting is raised at once.
//
// Not for: the formats of the grid, point and result files (grid/, batch/).
#pragma once

#include "textio/extended.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TextChannel {
public:
  enum class Mode { Closed, Reading, Writing };

  static constexpr std::size_t kOutputBufferSize = 128;

  TextChannel();
  ~TextChannel(); // releases the file without flushing, as the end of the program would
  TextChannel(const TextChannel &) = delete;
  TextChannel &operator=(const TextChannel &) = delete;

  Mode mode() const { return mode_; }
  bool IsOpen() const { return mode_ != Mode::Closed; }
  const std::u16string &path() const { return path_; }

private:
  friend struct TextChannelAccess;

  Mode mode_ = Mode::Closed;
  std::u16string path_;
  int fd_ = -1;
  bool characterDevice_ = false;

  // Reading: a window of the file, refilled in large blocks. The buffer is allocated at the channel's
  // first opening for reading and kept; one byte past the filled part always holds a 26, so scans stop
  // there without a bounds test.
  std::unique_ptr<unsigned char[]> in_;
  std::size_t inPos_ = 0;
  std::size_t inEnd_ = 0;
  bool noMoreData_ = false; // the operating system reported the physical end (or a read error)

  // Writing: bytes appended but not yet handed to the operating system.
  unsigned char out_[kOutputBufferSize];
  std::size_t outLen_ = 0;
};

// Opening. The channel is set up afresh for path. A file it still held (only after an abandoned command)
// is closed first, its buffered bytes handed over, so no descriptor leaks and nothing is lost. A refusal
// leaves the channel closed and sets 2 (no such file), 3 (no such folder), 4 (too many open files), 5
// (access denied, read-only target, a folder given as the file) or the system's own error number.
void OpenForReading(TextChannel &channel, std::u16string_view path);
void OpenForWriting(TextChannel &channel, std::u16string_view path); // creates or truncates

// Hands buffered bytes over and closes. Not open: sets 103.
void CloseChannel(TextChannel &channel);

// Reading; on a channel not open for reading each sets 104 and behaves as at the end of the file.
Extended ReadNumber(TextChannel &channel); // at the end: 0, no error; malformed token: 106, partial value
// ReadNumber rounded to a 32-bit float exactly as ToSingle rounds it, raising "Floating point overflow" the
// same way (before anything is stored). For loaders of many numbers: the usual short tokens are converted
// without the extended arithmetic wherever the result is known to be the same.
float ReadSingle(TextChannel &channel);
// ReadSingle into first[0], first[stride], ... for up to count numbers, stopping right after the first
// number that leaves a code pending (it is stored, as with a check after each number). Returns how many
// were stored. Raises "Floating point overflow" as ReadSingle does, after storing the numbers before.
std::size_t ReadSingles(TextChannel &channel, float *first, std::size_t count, std::ptrdiff_t stride);
char32_t ReadChar(TextChannel &channel);             // one character; at the end: 26 on every call
std::u16string ReadRestOfLine(TextChannel &channel); // up to the line end, not consuming it
void AppendRestOfLine(TextChannel &channel, std::u16string &text); // ReadRestOfLine's text, appended
// Takes at most limit characters as ReadChar would, one at a time, as long as each is an ASCII character
// other than the space and the end-of-file mark and lies in the part of the file already buffered;
// appends them to text and returns how many. Never sets a pending code (not open for reading: takes none).
std::size_t AppendAsciiWord(TextChannel &channel, std::u16string &text, std::size_t limit);
void SkipLine(TextChannel &channel);    // up to and including the next LF
bool AtEndOfFile(TextChannel &channel); // end seen at the read position; consumes nothing

// Writing; on a channel not open for writing each sets 105 and writes nothing.
void WriteText(TextChannel &channel, std::u16string_view text);
void WriteNumber(TextChannel &channel, Extended x, int32_t width, int32_t decimals);
void WriteLineEnd(TextChannel &channel); // CR LF; on a closed channel 103 replaces the 105

// The pending I/O error code of this thread (0: none).
int32_t PendingIoError();
void SetIoError(int32_t code);

namespace textio_detail {
extern constinit thread_local int32_t pendingIoCode; // the pending code itself; only textchannel.cpp sets it
}

// Whether a code is pending: the test CheckIO makes, inline, for loops that check after every number.
inline bool IoErrorPending() {
  return textio_detail::pendingIoCode != 0;
}

// Raises IoFailure for a pending code and resets the code; does nothing when none is pending.
// Messages: 2 "The specified file was not found", 3 "Invalid file name - " and the path, 4 "Too many open
// files", 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric
// input", any other "I/O error N".
void CheckIO();
