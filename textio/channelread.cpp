// SPDX-License-Identifier: MIT
#include "textio/channelaccess.h"

#include "textio/bytemasks.h"
#include "textio/codepage.h"

#include <algorithm>
#include <bit>
#include <string>

using namespace textio_internal;

namespace {

// The first byte from p on that ends the rest of a line: LF, CR or the end mark. Sixteen bytes at a time;
// the end mark after the filled part stops the scan, and the padding after it keeps the loads inside the
// buffer.
inline const unsigned char *LineStop(const unsigned char *p) {
  using B = NativeBytes;
  for (;; p += 16) {
    const unsigned mask =
        Mask16<B>(p, [](B::Vec v) { return B::Or(B::Or(B::Eq(v, kLf), B::Eq(v, kCr)), B::Eq(v, kEndMark)); });
    if (mask != 0)
      return p + std::countr_zero(mask);
  }
}

// The first byte in [p, end) above 127, or end. The loads start before end, which lies inside the buffer.
inline const unsigned char *FirstNonAscii(const unsigned char *p, const unsigned char *end) {
  using B = NativeBytes;
  for (; p < end; p += 16)
    if (const unsigned mask = Mask16<B>(p, [](B::Vec v) { return B::High(v); }))
      return std::min(p + std::countr_zero(mask), end);
  return end;
}

// The first byte from p on that is a space, the end mark or above 127. The end mark after the filled part
// stops the scan; the padding keeps the loads inside the buffer.
inline const unsigned char *WordStop(const unsigned char *p) {
  using B = NativeBytes;
  for (;; p += 16) {
    const unsigned mask =
        Mask16<B>(p, [](B::Vec v) { return B::Or(B::Or(B::Eq(v, ' '), B::Eq(v, kEndMark)), B::High(v)); });
    if (mask != 0)
      return p + std::countr_zero(mask);
  }
}

// Appends the ASCII bytes [from, from + count) to text, one 16-bit unit each.
inline void AppendWidened(std::u16string &text, const unsigned char *from, std::size_t count) {
  const std::size_t old = text.size();
  text.resize(old + count);
  char16_t *const to = text.data() + old;
  std::size_t k = 0;
#ifdef GRIDINTERP_X86_VECTORS
  for (; k + 16 <= count; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + k));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + k), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + k + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
  }
#endif
  for (; k < count; ++k)
    to[k] = from[k];
}

} // namespace

char32_t TextChannelAccess::ReadChar(TextChannel &ch) {
  if (!Reading(ch))
    return kEndMark;
  Fill(ch, 4);
  const std::size_t available = ch.inEnd_ - ch.inPos_;
  const unsigned char *p = ch.in_.get() + ch.inPos_;
  if (available == 0 || *p == kEndMark)
    return kEndMark;
  if (*p < 0x80) {
    ++ch.inPos_;
    return *p;
  }
  // The end mark never continues a sequence, so a sequence cut by it counts as invalid, like one cut by
  // the physical end.
  const int length = Utf8SequenceLength(
      std::string_view(reinterpret_cast<const char *>(p), std::min<std::size_t>(available, 4)));
  if (length <= 0) {
    // Not UTF-8: this byte alone, as the escape that writing turns back into the same byte.
    ++ch.inPos_;
    return kByteEscapeBase + *p;
  }
  ch.inPos_ += static_cast<std::size_t>(length);
  return DecodeUtf8Sequence(p, length);
}

void TextChannelAccess::AppendRestOfLine(TextChannel &ch, std::u16string &text) {
  if (!Reading(ch))
    return;
  // ASCII bytes go straight into the text (each is one character whatever follows). From the first other
  // byte on, the bytes are collected and decoded together at the end, so a sequence cut by a refill of
  // the window still decodes whole.
  std::string bytes;
  for (;;) {
    Fill(ch, 2); // a CR is judged by the byte after it
    const unsigned char *buffer = ch.in_.get();
    const std::size_t begin = ch.inPos_;
    const std::size_t pos = static_cast<std::size_t>(LineStop(buffer + begin) - buffer);
    const unsigned char c = buffer[pos];
    if (bytes.empty()) {
      const std::size_t ascii =
          static_cast<std::size_t>(FirstNonAscii(buffer + begin, buffer + pos) - buffer);
      AppendWidened(text, buffer + begin, ascii - begin);
      bytes.append(reinterpret_cast<const char *>(buffer + ascii), pos - ascii);
    } else {
      bytes.append(reinterpret_cast<const char *>(buffer + begin), pos - begin);
    }
    ch.inPos_ = pos;
    if (c == kCr) {
      if (pos + 1 < ch.inEnd_ || ch.noMoreData_) {
        if (buffer[pos + 1] == kLf)
          break;     // the line end, left for SkipLine
        ++ch.inPos_; // a lone CR is dropped
      }
      continue;
    }
    if (pos < ch.inEnd_ || ch.noMoreData_)
      break; // LF, the end mark or the end of the file
  }
  if (!bytes.empty())
    text += DecodeText(bytes);
}

std::size_t TextChannelAccess::AppendAsciiWord(TextChannel &ch, std::u16string &text, std::size_t limit) {
  if (ch.mode_ != TextChannel::Mode::Reading)
    return 0;
  const unsigned char *const buffer = ch.in_.get();
  const std::size_t begin = ch.inPos_;
  const std::size_t count =
      std::min(static_cast<std::size_t>(WordStop(buffer + begin) - (buffer + begin)), limit);
  AppendWidened(text, buffer + begin, count);
  ch.inPos_ = begin + count;
  return count;
}

void TextChannelAccess::SkipLine(TextChannel &ch) {
  if (!Reading(ch))
    return;
  for (;;) {
    Fill(ch, 1);
    const unsigned char *buffer = ch.in_.get();
    std::size_t pos = ch.inPos_;
    unsigned char c;
    while ((c = buffer[pos]) != kLf && c != kEndMark)
      ++pos;
    ch.inPos_ = pos;
    if (c == kLf) {
      ++ch.inPos_;
      return;
    }
    if (pos < ch.inEnd_ || ch.noMoreData_)
      return; // the end of the file
  }
}

bool TextChannelAccess::AtEndOfFile(TextChannel &ch) {
  if (!Reading(ch))
    return true;
  return Peek(ch) == kEndMark; // also what stands after the last byte of the file
}

bool TextChannelAccess::AtEndOfFileMark(TextChannel &ch) {
  if (!Reading(ch))
    return false;
  Fill(ch, 1);
  return ch.inPos_ < ch.inEnd_ && ch.in_[ch.inPos_] == kEndMark;
}

void TextChannelAccess::ReadToken(TextChannel &ch, std::string &token) {
  token.clear();
  if (!Reading(ch))
    return;
  for (;;) { // the blanks before it; the end mark (also after the file's last byte) ends the file
    const unsigned char c = Peek(ch);
    if (c == kEndMark)
      return;
    if (c > 32)
      break;
    ++ch.inPos_;
  }
  Fill(ch, kMaxToken + 1); // the token and the byte after it, or the end mark
  const unsigned char *const start = ch.in_.get() + ch.inPos_;
  std::size_t length = 0;
  while (length < kMaxToken && start[length] > 32)
    ++length;
  token.assign(reinterpret_cast<const char *>(start), length);
  ch.inPos_ += length;
}

bool TextChannelAccess::RestOfLineBlank(TextChannel &ch) {
  if (!Reading(ch))
    return true;
  for (;;) {
    const unsigned char c = Peek(ch);
    if (c == kLf || c == kEndMark)
      return true;
    if (c > 32)
      return false;
    ++ch.inPos_;
  }
}

void TextChannelAccess::CountLines(TextChannel &ch) {
  if (ch.mode_ != TextChannel::Mode::Reading)
    return;
  ch.countingLines_ = true;
  ch.countedPos_ = ch.inPos_;
  ch.lineFeeds_ = 0;
  ch.droppedBytes_ = 0;
  ch.lineStart_ = static_cast<std::int64_t>(ch.inPos_);
}

std::int64_t TextChannelAccess::LineNumber(TextChannel &ch) {
  if (ch.mode_ != TextChannel::Mode::Reading || !ch.countingLines_)
    return 0;
  CountLineFeeds(ch);
  return ch.lineFeeds_ + 1;
}

std::int64_t TextChannelAccess::ColumnNumber(TextChannel &ch) {
  if (ch.mode_ != TextChannel::Mode::Reading || !ch.countingLines_)
    return 0;
  CountLineFeeds(ch);
  return ch.droppedBytes_ + static_cast<std::int64_t>(ch.inPos_) - ch.lineStart_ + 1;
}

char32_t ReadChar(TextChannel &channel) {
  return TextChannelAccess::ReadChar(channel);
}

std::u16string ReadRestOfLine(TextChannel &channel) {
  std::u16string text;
  TextChannelAccess::AppendRestOfLine(channel, text);
  return text;
}

void AppendRestOfLine(TextChannel &channel, std::u16string &text) {
  TextChannelAccess::AppendRestOfLine(channel, text);
}

std::size_t AppendAsciiWord(TextChannel &channel, std::u16string &text, std::size_t limit) {
  return TextChannelAccess::AppendAsciiWord(channel, text, limit);
}

void SkipLine(TextChannel &channel) {
  TextChannelAccess::SkipLine(channel);
}

bool AtEndOfFile(TextChannel &channel) {
  return TextChannelAccess::AtEndOfFile(channel);
}

bool AtEndOfFileMark(TextChannel &channel) {
  return TextChannelAccess::AtEndOfFileMark(channel);
}

std::string ReadToken(TextChannel &channel) {
  std::string token;
  TextChannelAccess::ReadToken(channel, token);
  return token;
}

bool RestOfLineBlank(TextChannel &channel) {
  return TextChannelAccess::RestOfLineBlank(channel);
}

void CountLines(TextChannel &channel) {
  TextChannelAccess::CountLines(channel);
}

std::int64_t LineNumber(TextChannel &channel) {
  return TextChannelAccess::LineNumber(channel);
}

std::int64_t ColumnNumber(TextChannel &channel) {
  return TextChannelAccess::ColumnNumber(channel);
}
