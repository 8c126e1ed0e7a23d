// SPDX-License-Identifier: MIT
// Inside the text channels: the read window and the output buffer, shared by the files that implement
// textchannel.h (channelopen.cpp, channelread.cpp, channelwrite.cpp, numberscan.cpp). Nothing outside
// textio/ includes it.
#pragma once

#include "textio/ioerror.h"
#include "textio/textchannel.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <unistd.h>

namespace textio_internal {

// Reading works on a window of the file this large, refilled by one read() at a time. A grid file of
// 80 MB passes through it in a few dozen reads while the window stays in the processor's caches.
inline constexpr std::size_t kReadBufferSize = 256 * 1024;

// Room after the end mark for the 16-byte and 8-byte loads that classify and convert a token: none of
// them reaches more than 15 bytes past it.
inline constexpr std::size_t kReadPadding = 16;

inline constexpr unsigned char kEndMark = 26;

// A number token is at most this many bytes; a longer run of non-blank bytes is split.
inline constexpr std::size_t kMaxToken = 64;
inline constexpr unsigned char kLf = 10;
inline constexpr unsigned char kCr = 13;

} // namespace textio_internal

// The operations reach into the channel's window and buffers; they are its only users.
struct TextChannelAccess {
  // Makes at least `need` bytes (at most the buffer's size) available at the read position, unless the
  // file ends first. Moves the unread rest to the front of the buffer when it has to read more, so
  // positions into the buffer are invalid afterwards.
  static void Fill(TextChannel &ch, std::size_t need) {
    using namespace textio_internal;
    std::size_t available = ch.inEnd_ - ch.inPos_;
    if (available >= need || ch.noMoreData_)
      return;
    unsigned char *buffer = ch.in_.get();
    if (ch.inPos_ > 0) {
      if (ch.countingLines_) {
        CountLineFeeds(ch);
        ch.countedPos_ = 0;
        ch.droppedBytes_ += static_cast<std::int64_t>(ch.inPos_);
      }
      std::memmove(buffer, buffer + ch.inPos_, available);
      ch.inPos_ = 0;
      ch.inEnd_ = available;
    }
    while (ch.inEnd_ < need && !ch.noMoreData_) {
      const ssize_t got = read(ch.fd_, buffer + ch.inEnd_, kReadBufferSize - ch.inEnd_);
      if (got > 0) {
        ch.inEnd_ += static_cast<std::size_t>(got);
      } else if (got == 0) {
        ch.noMoreData_ = true;
      } else if (errno != EINTR) {
        SetIoError(SystemErrorCode(errno));
        ch.noMoreData_ = true; // the failed read is the end of what this channel can see
      }
    }
    buffer[ch.inEnd_] = kEndMark;
  }

  // Adds the line feeds between countedPos_ and the read position to lineFeeds_.
  static void CountLineFeeds(TextChannel &ch) {
    // memchr from one line feed to the next: a record's bytes hold one or two, so this is a few quick
    // searches where a byte-by-byte count would look at each byte.
    const unsigned char *p = ch.in_.get() + ch.countedPos_;
    const unsigned char *const end = ch.in_.get() + ch.inPos_;
    while (p < end) {
      const void *feed = std::memchr(p, textio_internal::kLf, static_cast<std::size_t>(end - p));
      if (!feed)
        break;
      ++ch.lineFeeds_;
      p = static_cast<const unsigned char *>(feed) + 1;
      ch.lineStart_ = ch.droppedBytes_ + (p - ch.in_.get());
    }
    ch.countedPos_ = ch.inPos_;
  }

  static bool Reading(TextChannel &ch) {
    if (ch.mode_ == TextChannel::Mode::Reading)
      return true;
    SetIoError(IoCode::kNotOpenForInput);
    return false;
  }

  static bool Writing(TextChannel &ch) {
    if (ch.mode_ == TextChannel::Mode::Writing)
      return true;
    SetIoError(IoCode::kNotOpenForOutput);
    return false;
  }

  // The byte at the read position, or the end mark at the end of the file (nothing consumed).
  static unsigned char Peek(TextChannel &ch) {
    Fill(ch, 1);
    return ch.in_[ch.inPos_]; // the end mark stands right after the filled part
  }

  // Opening and closing (channelopen.cpp).
  static void Open(TextChannel &ch, std::u16string_view path, bool forWriting);
  static void OpenOnDescriptor(TextChannel &ch, int fd, std::u16string_view name);
  static void Attach(TextChannel &ch, int fd, bool characterDevice, bool forWriting);
  static void Release(TextChannel &ch);
  static void Close(TextChannel &ch);

  // The output buffer (channelwrite.cpp).
  static bool HandOver(TextChannel &ch);
  static bool Append(TextChannel &ch, const unsigned char *data, std::size_t size);
  static bool AppendSpaces(TextChannel &ch, std::size_t count);
  static void AppendText(TextChannel &ch, std::u16string_view text);
  static void WriteLineEnd(TextChannel &ch);

  // Characters and lines (channelread.cpp).
  static char32_t ReadChar(TextChannel &ch);
  static void AppendRestOfLine(TextChannel &ch, std::u16string &text);
  static std::size_t AppendAsciiWord(TextChannel &ch, std::u16string &text, std::size_t limit);
  static void SkipLine(TextChannel &ch);
  static bool AtEndOfFile(TextChannel &ch);
  static bool AtEndOfFileMark(TextChannel &ch);
  static void ReadToken(TextChannel &ch, std::string &token);
  static bool RestOfLineBlank(TextChannel &ch);
  static void CountLines(TextChannel &ch);
  static std::int64_t LineNumber(TextChannel &ch);
  static std::int64_t ColumnNumber(TextChannel &ch);
  static std::int64_t SinglesReadAtEnd(const TextChannel &ch) { return ch.singlesAtEnd_; }

  // Numbers (numberscan.cpp).
  struct Token;
  static Token ScanNumber(TextChannel &ch);
  static Token ScanOther(TextChannel &ch);
  static Extended ReadNumber(TextChannel &ch);
  static float ReadSingleInline(TextChannel &ch);
  static float ReadSingleGeneral(TextChannel &ch);
  static std::size_t ReadSingles(TextChannel &ch, float *first, std::size_t count, std::ptrdiff_t stride);
};
