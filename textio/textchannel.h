// SPDX-License-Identifier: MIT
// Text-file channels: the byte rules every file of the system is read and written with.
//
// Byte rules: LF ends a line, CR LF too (a CR not followed by LF is no line end); byte 26 is the end-of-file
// mark, never consumed, and nothing after it is visible; bytes 0..32 are blanks that separate numbers.
// Writing ends lines with CR LF and never writes byte 26. Texts are converted with the system code page
// (codepage.h).
//
// The operations never raise an I/O failure themselves: they record a pending code (the last one wins)
// and carry on; CheckIO (ioerror.h) turns the pending code into an IoFailure and resets it. Only "Floating
// point overflow" from number parsing or formatting is raised at once.
//
// The work is spread by job: opening and closing (channelopen.cpp), characters and lines
// (channelread.cpp), numbers (numberscan.cpp), the output buffer (channelwrite.cpp).
//
// Not for: the formats of the grid, point and result files (grid/, batch/).
#pragma once

#include "textio/extended.h"
#include "textio/ioerror.h"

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

  // Line counting, once asked for (CountLines): the line feeds in the bytes before inPos_ that were counted
  // so far, which are those before countedPos_ in the window and every byte the window has dropped; for
  // the column, the bytes the window has dropped since and where the line of the last counted line feed
  // starts, both counted from the read position at CountLines.
  bool countingLines_ = false;
  std::size_t countedPos_ = 0;
  std::int64_t lineFeeds_ = 0;
  std::int64_t droppedBytes_ = 0;
  std::int64_t lineStart_ = 0;

  // Numbers read as singles that met the end of the file instead of a token (each read as 0).
  std::int64_t singlesAtEnd_ = 0;

  // Writing: bytes appended but not yet handed to the operating system.
  unsigned char out_[kOutputBufferSize];
  std::size_t outLen_ = 0;
};

// Opening. The channel is set up afresh for path. A file it still held (only after an abandoned command)
// is closed first, its buffered bytes handed over, so no descriptor leaks and nothing is lost. A refusal
// leaves the channel closed and sets kFileNotFound (2), kPathNotFound (3, no such folder), kTooManyOpenFiles
// (4), kAccessDenied (5: access denied, read-only target, a folder given as the file) or SystemErrorCode of
// the system's error number.
void OpenForReading(TextChannel &channel, std::u16string_view path);
void OpenForWriting(TextChannel &channel, std::u16string_view path); // creates or truncates
// Sharing: a regular file is opened so that others may read it but none may write it, enforced with a lock
// on the open file (shared for reading, exclusive for writing). An opening that meets a conflicting lock is
// refused with SystemErrorCode(EAGAIN) before the file is truncated, so its bytes stay as they were.

// Opens the channel for writing on a duplicate of the open descriptor fd, which the caller keeps: the bytes
// follow what was written through fd before (its offset, its append mode), nothing is created, truncated
// or locked, and closing the channel leaves fd open. name is what the channel's path reports. For a console
// program whose results go to its standard output. A descriptor that cannot be duplicated sets
// SystemErrorCode of the system's error number.
void OpenForWritingOnDescriptor(TextChannel &channel, int fd, std::u16string_view name);

// Where a file to be written goes: the file at path, or, when descriptor is 0 or more, that open descriptor
// (OpenForWritingOnDescriptor), with path as the name messages give.
struct WriteTarget {
  std::u16string path;
  int descriptor = -1;
};
// OpenForWriting of the target's path, or OpenForWritingOnDescriptor of its descriptor.
void OpenForWriting(TextChannel &channel, const WriteTarget &target);

// Opens path for reading as OpenForReading does (the same sharing lock, a folder refused) and hands the
// descriptor to the caller, who reads it with rules of its own and closes it. -1 with the system's error
// number in error (EISDIR for a folder, EAGAIN for a file another run holds for writing).
int OpenLockedForReading(std::u16string_view path, int &error);

// Hands buffered bytes over and closes. Not open: sets kFileNotOpen (103).
void CloseChannel(TextChannel &channel);

// Reading; on a channel not open for reading each sets kNotOpenForInput (104) and behaves as at the end of
// the file. A failed read sets SystemErrorCode of the system's error number and is the end of what the
// channel sees.

// The next number, blanks before it skipped. At the end: 0, no error. A malformed token sets
// kInvalidNumber (106) and gives its partial value (as ParseNumber). Raises "Floating point overflow" for a
// value beyond the extended range.
Extended ReadNumber(TextChannel &channel);
// ReadNumber rounded to a 32-bit float exactly as ToSingle rounds it, raising "Floating point overflow" the
// same way (before anything is stored). For loaders of many numbers: the usual short tokens are converted
// without the extended arithmetic wherever the result is known to be the same.
float ReadSingle(TextChannel &channel);
// ReadSingle into first[0], first[stride], ... for up to count numbers, stopping right after the first
// number that leaves a code pending (it is stored, as with a check after each number). Returns how many
// were stored. Raises "Floating point overflow" as ReadSingle does, after storing the numbers before.
std::size_t ReadSingles(TextChannel &channel, float *first, std::size_t count, std::ptrdiff_t stride);
// ReadSingles classifies its text with 32-byte vectors (AVX2) where the processor has them, with 16-byte ones
// elsewhere; both give the same results. For tests of both ways: asks for the wide way (where the processor
// has it) or the narrow one, and returns whether the wide one is now taken.
bool UseWideNumberScan(bool wanted);
// One character. A valid UTF-8 sequence of 1 to 4 bytes gives its character (a 4-byte sequence gives one
// value above U+FFFF, not a surrogate pair); a byte 0x80..0xFF that begins no valid sequence (a sequence cut
// by the end mark or the end of the file included) gives U+DC80..U+DCFF, the escape that writing turns back
// into the same byte, and consumes that byte alone. At the end: 26 on every call.
char32_t ReadChar(TextChannel &channel);
std::u16string ReadRestOfLine(TextChannel &channel);               // up to the line end, not consuming it
void AppendRestOfLine(TextChannel &channel, std::u16string &text); // ReadRestOfLine's text, appended
// Takes at most limit characters as ReadChar would, one at a time, as long as each is an ASCII character
// other than the space and the end-of-file mark and lies in the part of the file already buffered;
// appends them to text and returns how many. Never sets a pending code (not open for reading: takes none).
std::size_t AppendAsciiWord(TextChannel &channel, std::u16string &text, std::size_t limit);
void SkipLine(TextChannel &channel);    // up to and including the next LF
bool AtEndOfFile(TextChannel &channel); // end seen at the read position; consumes nothing
// Whether the read position stands at an end-of-file mark (a byte 26 of the file), not at its physical end.
bool AtEndOfFileMark(TextChannel &channel);
// For a reader that reports on a file's text rather than loading it: the next token as ReadNumber takes it,
// without its value. Blanks are skipped, then the bytes up to the next blank or end mark are the token, at
// most 64 of them (a longer run of non-blanks is several tokens, as for ReadNumber). Empty at the end of the
// file. Sets no pending code other than a failed read's (not open for reading: kNotOpenForInput, empty).
std::string ReadToken(TextChannel &channel);
// Skips the blanks before the next token or line feed; true when a line feed or the end of the file comes
// first (the line feed is not consumed), false when a token does.
bool RestOfLineBlank(TextChannel &channel);
// Line numbers for a reader that reports where things stand in its file: from CountLines on, LineNumber is
// 1 plus the line feeds consumed since, each byte counted once, and ColumnNumber is 1 plus the bytes
// consumed since the last of them (since CountLines, before the first). For a channel open for reading;
// otherwise (and until CountLines) both are 0. Opening the channel again stops the counting.
void CountLines(TextChannel &channel);
std::int64_t LineNumber(TextChannel &channel);
std::int64_t ColumnNumber(TextChannel &channel);
// How many numbers ReadSingle and ReadSingles read since the channel was opened found the end of the file
// (the physical end or an end-of-file byte) instead of a number, each read as 0.
std::int64_t SinglesReadAtEnd(const TextChannel &channel);

// Writing; on a channel not open for writing each sets kNotOpenForOutput (105) and writes nothing. A
// failed hand-over to the system sets SystemErrorCode of its error number and drops the buffered bytes.
void WriteText(TextChannel &channel, std::u16string_view text);
// FormatFixed(x, width, decimals) as bytes; a width beyond 255 gets the missing spaces in front.
void WriteNumber(TextChannel &channel, Extended x, int32_t width, int32_t decimals);
void WriteLineEnd(TextChannel &channel); // CR LF; on a closed channel kFileNotOpen (103) replaces the 105
