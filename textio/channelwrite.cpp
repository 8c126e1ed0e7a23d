// SPDX-License-Identifier: MIT
#include "textio/channelaccess.h"

#include "textio/codepage.h"
#include "textio/numbers.h"

#include "textio/bytemasks.h"

#include <algorithm>

using namespace textio_internal;

// Hands the whole output buffer to the operating system. A failure sets the pending code and drops
// the buffered bytes.
bool TextChannelAccess::HandOver(TextChannel &ch) {
  std::size_t done = 0;
  bool ok = true;
  while (done < ch.outLen_) {
    const std::ptrdiff_t wrote = platform::WriteFile(ch.fd_, ch.out_ + done, ch.outLen_ - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      SetIoError(SystemErrorCode(wrote < 0 ? errno : EIO));
      ok = false;
      break;
    }
  }
  ch.outLen_ = 0;
  return ok;
}

// Appends bytes to the output buffer, handing it over each time it is full. When a hand-over fails, the
// rest of these bytes is dropped with the buffer and the result is false.
bool TextChannelAccess::Append(TextChannel &ch, const unsigned char *data, std::size_t size) {
  while (size > 0) {
    const std::size_t part = std::min(size, TextChannel::kOutputBufferSize - ch.outLen_);
    std::memcpy(ch.out_ + ch.outLen_, data, part);
    ch.outLen_ += part;
    data += part;
    size -= part;
    if (ch.outLen_ == TextChannel::kOutputBufferSize && !HandOver(ch))
      return false;
  }
  return true;
}

// Hands the buffered bytes and then data to the operating system, data without copying it. A failure sets
// the pending code and drops the rest.
bool TextChannelAccess::WriteThrough(TextChannel &ch, const unsigned char *data, std::size_t size) {
  if (ch.outLen_ > 0 && !HandOver(ch))
    return false;
  std::size_t done = 0;
  while (done < size) {
    const std::ptrdiff_t wrote = platform::WriteFile(ch.fd_, data + done, size - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      SetIoError(SystemErrorCode(wrote < 0 ? errno : EIO));
      return false;
    }
  }
  return true;
}

// Appends count spaces, as Append would.
bool TextChannelAccess::AppendSpaces(TextChannel &ch, std::size_t count) {
  while (count > 0) {
    const std::size_t part = std::min(count, TextChannel::kOutputBufferSize - ch.outLen_);
    std::memset(ch.out_ + ch.outLen_, ' ', part);
    ch.outLen_ += part;
    count -= part;
    if (ch.outLen_ == TextChannel::kOutputBufferSize && !HandOver(ch))
      return false;
  }
  return true;
}

// Appends the text encoded as EncodeText encodes it, straight into the output buffer: runs of ASCII
// are copied unit by unit, other characters go through EncodeChar. A failed hand-over drops the rest
// of the text, as Append drops the rest of its bytes.
void TextChannelAccess::AppendText(TextChannel &ch, std::u16string_view text) {
  const char16_t *const units = text.data();
  const std::size_t size = text.size();
  std::size_t k = 0;
  while (k < size) {
    unsigned char *const out = ch.out_ + ch.outLen_;
    const std::size_t room = TextChannel::kOutputBufferSize - ch.outLen_;
    const std::size_t limit = std::min(size - k, room);
    std::size_t copied = 0;
    // Eight units at a time while all of them are ASCII (with SSE2), then one by one.
#ifdef GRIDINTERP_X86_VECTORS
    for (; copied + 8 <= limit; copied += 8) {
      const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + k + copied));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(eight, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                            _mm_setzero_si128())) != 0xFFFF)
        break;
      _mm_storel_epi64(reinterpret_cast<__m128i *>(out + copied), _mm_packus_epi16(eight, eight));
    }
#endif
    while (copied < limit && units[k + copied] < 0x80) {
      out[copied] = static_cast<unsigned char>(units[k + copied]);
      ++copied;
    }
    ch.outLen_ += copied;
    k += copied;
    if (ch.outLen_ == TextChannel::kOutputBufferSize) {
      if (!HandOver(ch))
        return;
      continue;
    }
    if (k == size)
      return;
    char encoded[4];
    const std::size_t length = EncodeChar(text, k, encoded);
    if (!Append(ch, reinterpret_cast<const unsigned char *>(encoded), length))
      return;
  }
}

void TextChannelAccess::WriteLineEnd(TextChannel &ch) {
  if (!Writing(ch)) {
    if (!ch.IsOpen())
      SetIoError(IoCode::kFileNotOpen);
    return;
  }
  static constexpr unsigned char kLineEnd[] = {kCr, kLf};
  Append(ch, kLineEnd, sizeof kLineEnd);
  if (ch.characterDevice_ && ch.outLen_ > 0)
    HandOver(ch); // a terminal or printer gets every line as it ends
}

void WriteText(TextChannel &channel, std::u16string_view text) {
  if (!TextChannelAccess::Writing(channel))
    return;
  TextChannelAccess::AppendText(channel, text);
}

void WriteBytes(TextChannel &channel, std::string_view bytes) {
  if (!TextChannelAccess::Writing(channel))
    return;
  TextChannelAccess::WriteThrough(channel, reinterpret_cast<const unsigned char *>(bytes.data()),
                                  bytes.size());
}

void WriteNumber(TextChannel &channel, Extended x, int32_t width, int32_t decimals) {
  if (!TextChannelAccess::Writing(channel))
    return;
  char text[kFormattedCapacity];
  const std::size_t length = FormatFixedTo(text, x, width, decimals);
  // FormatFixed caps the width at 255; a wider field gets the missing spaces in front.
  if (width > 0 && length < static_cast<std::size_t>(width) &&
      !TextChannelAccess::AppendSpaces(channel, static_cast<std::size_t>(width) - length))
    return;
  TextChannelAccess::Append(channel, reinterpret_cast<const unsigned char *>(text), length);
}

void WriteLineEnd(TextChannel &channel) {
  TextChannelAccess::WriteLineEnd(channel);
}
