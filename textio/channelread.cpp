#include "textio/channelaccess.h"

#include "textio/codepage.h"

#include <algorithm>
#include <string>

using namespace textio_internal;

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

std::u16string TextChannelAccess::ReadRestOfLine(TextChannel &ch) {
  if (!Reading(ch))
    return {};
  // ASCII bytes go straight into the text (each is one character whatever follows). From the first other
  // byte on, the bytes are collected and decoded together at the end, so a sequence cut by a refill of
  // the window still decodes whole.
  std::u16string text;
  std::string bytes;
  for (;;) {
    Fill(ch, 2); // a CR is judged by the byte after it
    const unsigned char *buffer = ch.in_.get();
    std::size_t pos = ch.inPos_;
    const std::size_t begin = pos;
    unsigned char c;
    while ((c = buffer[pos]) != kLf && c != kCr && c != kEndMark)
      ++pos;
    if (bytes.empty()) {
      std::size_t ascii = begin;
      while (ascii < pos && buffer[ascii] < 0x80)
        ++ascii;
      text.append(buffer + begin, buffer + ascii);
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
  return text;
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

char32_t ReadChar(TextChannel &channel) {
  return TextChannelAccess::ReadChar(channel);
}

std::u16string ReadRestOfLine(TextChannel &channel) {
  return TextChannelAccess::ReadRestOfLine(channel);
}

void SkipLine(TextChannel &channel) {
  TextChannelAccess::SkipLine(channel);
}

bool AtEndOfFile(TextChannel &channel) {
  return TextChannelAccess::AtEndOfFile(channel);
}
