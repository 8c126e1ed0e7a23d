#include "textio/textchannel.h"

#include "base/failure.h"
#include "textio/codepage.h"
#include "textio/numbers.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <emmintrin.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

constinit thread_local int32_t textio_detail::pendingIoCode = 0;

namespace {

using textio_detail::pendingIoCode;

// Reading works on a window of the file this large, refilled by one read() at a time. A grid file of
// 80 MB passes through it in a few dozen reads while the window stays in the processor's caches.
constexpr std::size_t kReadBufferSize = 256 * 1024;

// A number token is at most this many bytes; a longer run of non-blank bytes is split.
constexpr std::size_t kMaxToken = 64;

constexpr unsigned char kEndMark = 26;
constexpr unsigned char kLf = 10;
constexpr unsigned char kCr = 13;

// The path of the opening that set the pending code, for the message of code 3.
thread_local std::u16string pendingPath;

void SetIoErrorForPath(int32_t code, std::u16string_view path) {
  pendingIoCode = code;
  pendingPath.assign(path);
}

// The extended values of 10^0 .. 10^27, all exact.
constexpr Extended kExactPowersOfTen[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
constexpr int32_t kLargestExactPower = 27;

// The doubles 10^0 .. 10^22, all exact.
constexpr double kExactDoublePowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int32_t kLargestExactDoublePower = 22;

// The doubles nearest to 10^0 .. 10^-22.
constexpr double kNearestDoubleNegativePowersOfTen[] = {
    1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
    1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// The 29 low significand bits of a double that rounding to single drops, and their pattern when the
// double lies exactly halfway between two singles.
constexpr uint64_t kSingleDroppedBits = (uint64_t{1} << 29) - 1;
constexpr uint64_t kSingleHalfway = uint64_t{1} << 28;

// Bit k set when byte k of the 16 is not blank (above 32).
inline unsigned NonBlankMask(__m128i bytes) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(33)), bytes)));
}

// Bit k set when byte k of the 16 at p is not blank or is the end mark.
inline unsigned StopMask(const unsigned char *p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i mark = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kEndMark)));
  return NonBlankMask(bytes) | static_cast<unsigned>(_mm_movemask_epi8(mark));
}

// The first byte from p on that ends the rest of a line: LF, CR or the end mark. Sixteen bytes at a time;
// the end mark after the filled part stops the scan, and the padding after it keeps the loads inside the
// buffer.
inline const unsigned char *LineStop(const unsigned char *p) {
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kLf)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCr))),
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kEndMark))));
    if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops)))
      return p + std::countr_zero(mask);
  }
}

// The first byte in [p, end) above 127, or end. The loads start before end, which lies inside the buffer.
inline const unsigned char *FirstNonAscii(const unsigned char *p, const unsigned char *end) {
  for (; p < end; p += 16)
    if (const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)))))
      return std::min(p + std::countr_zero(mask), end);
  return end;
}

// The first byte from p on that is a space, the end mark or above 127. The end mark after the filled part
// stops the scan; the padding keeps the loads inside the buffer.
inline const unsigned char *WordStop(const unsigned char *p) {
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kEndMark))));
    if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops) | _mm_movemask_epi8(bytes)))
      return p + std::countr_zero(mask);
  }
}

// Appends the ASCII bytes [from, from + count) to text, one 16-bit unit each.
inline void AppendWidened(std::u16string &text, const unsigned char *from, std::size_t count) {
  const std::size_t old = text.size();
  text.resize(old + count);
  char16_t *const to = text.data() + old;
  std::size_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + k));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + k), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + k + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
  }
  for (; k < count; ++k)
    to[k] = from[k];
}

// Room after the end mark for the 16-byte and 8-byte loads that classify and convert a token: none of
// them reaches more than 15 bytes past it.
constexpr std::size_t kReadPadding = 16;

// The block the bulk reader classifies at once.
constexpr std::size_t kBlock = 64;

// Bit k of nonBlank set when byte k of the 64 at p is not blank (above 32); bit k of marks when it is the
// end mark.
inline void ClassifyBlock(const unsigned char *p, uint64_t &nonBlank, uint64_t &marks) {
  nonBlank = 0;
  marks = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * part));
    nonBlank |= static_cast<uint64_t>(NonBlankMask(bytes)) << (16 * part);
    marks |= static_cast<uint64_t>(static_cast<unsigned>(
                 _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kEndMark))))))
             << (16 * part);
  }
}

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value of eight digit values (0 to 9) in the bytes of a little-endian word, the first byte the most
// significant digit: combined pairwise into 2, 4 and 8 digits.
inline uint64_t CombineDigits(uint64_t v) {
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
          (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
         32;
}

// The count of digits that begin the 8 bytes at p (0 to 8), and their value, eight at a time: the bytes
// are taken as one little-endian word, so the first byte is the lowest.
inline unsigned LeadingDigits(const unsigned char *p, uint64_t &value) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  // A byte is a digit when its high nibble is 3 and stays 3 after adding 6. Carries out of a byte only
  // come from bytes that are no digits, so they reach only bytes after the first non-digit.
  const uint64_t notDigit = ((word & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030) |
                            (((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030);
  const unsigned count = notDigit == 0 ? 8 : static_cast<unsigned>(std::countr_zero(notDigit)) / 8;
  if (count == 0) {
    value = 0;
    return 0;
  }
  value = CombineDigits((word - 0x3030303030303030) << (8 * (8 - count)));
  return count;
}

// The value of the count (0 to 8) digits at p.
inline uint64_t KnownDigits(const unsigned char *p, unsigned count) {
  if (count == 0)
    return 0;
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return CombineDigits((word - 0x3030303030303030) << (8 * (8 - count)));
}

// Takes a run of digits at q into digits (digits x 10 + digit for each), moving q past it; returns its
// length. Beyond 19 digits the integer wraps, but such a run never makes a usual token.
inline std::ptrdiff_t DigitRun(const unsigned char *&q, uint64_t &digits) {
  const unsigned char *const start = q;
  for (;;) {
    uint64_t value;
    const unsigned count = LeadingDigits(q, value);
    digits = digits * kPowersOfTen[count] + value;
    q += count;
    if (count < 8)
      return q - start;
  }
}

} // namespace

// The operations below reach into the channel's window and buffers; they are its only users.
struct TextChannelAccess {
  // Makes at least `need` bytes (at most the buffer's size) available at the read position, unless the
  // file ends first. Moves the unread rest to the front of the buffer when it has to read more, so
  // positions into the buffer are invalid afterwards.
  static void Fill(TextChannel &ch, std::size_t need) {
    std::size_t available = ch.inEnd_ - ch.inPos_;
    if (available >= need || ch.noMoreData_)
      return;
    unsigned char *buffer = ch.in_.get();
    if (ch.inPos_ > 0) {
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
        SetIoError(errno);
        ch.noMoreData_ = true; // the failed read is the end of what this channel can see
      }
    }
    buffer[ch.inEnd_] = kEndMark;
  }

  static bool Reading(TextChannel &ch) {
    if (ch.mode_ == TextChannel::Mode::Reading)
      return true;
    SetIoError(104);
    return false;
  }

  static bool Writing(TextChannel &ch) {
    if (ch.mode_ == TextChannel::Mode::Writing)
      return true;
    SetIoError(105);
    return false;
  }

  // The byte at the read position, or the end mark at the end of the file (nothing consumed).
  static unsigned char Peek(TextChannel &ch) {
    Fill(ch, 1);
    return ch.in_[ch.inPos_]; // the end mark stands right after the filled part
  }

  // Hands the whole output buffer to the operating system. A failure sets the pending code and drops
  // the buffered bytes.
  static bool HandOver(TextChannel &ch) {
    std::size_t done = 0;
    bool ok = true;
    while (done < ch.outLen_) {
      const ssize_t wrote = write(ch.fd_, ch.out_ + done, ch.outLen_ - done);
      if (wrote > 0) {
        done += static_cast<std::size_t>(wrote);
      } else if (wrote < 0 && errno == EINTR) {
        continue;
      } else {
        SetIoError(wrote < 0 ? errno : EIO);
        ok = false;
        break;
      }
    }
    ch.outLen_ = 0;
    return ok;
  }

  // Appends bytes to the output buffer, handing it over each time it is full. When a hand-over fails, the
  // rest of these bytes is dropped with the buffer and the result is false.
  static bool Append(TextChannel &ch, const unsigned char *data, std::size_t size) {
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

  // Appends count spaces, as Append would.
  static bool AppendSpaces(TextChannel &ch, std::size_t count) {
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
  static void AppendText(TextChannel &ch, std::u16string_view text) {
    const char16_t *const units = text.data();
    const std::size_t size = text.size();
    std::size_t k = 0;
    while (k < size) {
      unsigned char *const out = ch.out_ + ch.outLen_;
      const std::size_t room = TextChannel::kOutputBufferSize - ch.outLen_;
      const std::size_t limit = std::min(size - k, room);
      std::size_t copied = 0;
      // Eight units at a time while all of them are ASCII, then one by one.
      for (; copied + 8 <= limit; copied += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + k + copied));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(
                _mm_and_si128(eight, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128())) !=
            0xFFFF)
          break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + copied), _mm_packus_epi16(eight, eight));
      }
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

  // Lets go of whatever the channel held: a file still open (left by an abandoned command) gets its
  // buffered bytes and is closed. Failures there belong to the abandoned command and are not reported.
  static void Release(TextChannel &ch) {
    if (ch.fd_ >= 0) {
      if (ch.mode_ == TextChannel::Mode::Writing && ch.outLen_ > 0) {
        const int32_t saved = pendingIoCode;
        HandOver(ch);
        pendingIoCode = saved;
      }
      close(ch.fd_);
    }
    ch.fd_ = -1;
    ch.mode_ = TextChannel::Mode::Closed;
    ch.characterDevice_ = false;
    ch.outLen_ = 0;
    ch.inPos_ = 0;
    ch.inEnd_ = 0;
    ch.noMoreData_ = false;
  }

  static void Open(TextChannel &ch, std::u16string_view path, bool forWriting);

  struct Token;
  static Token ScanNumber(TextChannel &ch);
  static Token ScanOther(TextChannel &ch);
  static Extended UsualValue(const Token &token);
  static Extended ReadNumber(TextChannel &ch);
  static float ReadSingle(TextChannel &ch);
  static float ReadSingleInline(TextChannel &ch);
  static bool ShortToken(const unsigned char *token, unsigned length, float &result);
  static std::size_t ReadSingles(TextChannel &ch, float *first, std::size_t count, std::ptrdiff_t stride);
  static float ReadSingleGeneral(TextChannel &ch);
  static char32_t ReadChar(TextChannel &ch);
  static void AppendRestOfLine(TextChannel &ch, std::u16string &text);
  static std::size_t AppendAsciiWord(TextChannel &ch, std::u16string &text, std::size_t limit);
  static void SkipLine(TextChannel &ch);
  static bool AtEndOfFile(TextChannel &ch);
  static void WriteLineEnd(TextChannel &ch);
  static void Close(TextChannel &ch);
};

TextChannel::TextChannel() = default;

TextChannel::~TextChannel() {
  if (fd_ >= 0)
    close(fd_);
}

// ---------------------------------------------------------------------------------------------------------
// Opening and closing

namespace {

// Whether the folder that would hold the file at path exists.
bool ParentIsFolder(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  std::string parent;
  if (slash == std::string::npos)
    parent = ".";
  else if (slash == 0)
    parent = "/";
  else
    parent = path.substr(0, slash);
  struct stat info;
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The code an opening sets for the operating system's error number.
int32_t OpenErrorCode(int error, const std::string &path, bool forWriting) {
  switch (error) {
  case ENOENT:
    // Creating a file fails this way only when its folder is missing.
    if (forWriting || !ParentIsFolder(path))
      return 3;
    return 2;
  case ENOTDIR:
    return 3;
  case EMFILE:
  case ENFILE:
    return 4;
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR:
    return 5;
  default:
    return error;
  }
}

} // namespace

void TextChannelAccess::Open(TextChannel &ch, std::u16string_view path, bool forWriting) {
  Release(ch);
  ch.path_.assign(path);
  const std::string name = EncodeText(path);
  if (name.find('\0') != std::string::npos) {
    // The operating system would see only the part before the NUL: another file than the one named.
    SetIoErrorForPath(3, path);
    return;
  }
  const int flags = forWriting ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
  const int fd = open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    SetIoErrorForPath(OpenErrorCode(errno, name, forWriting), path);
    return;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    SetIoError(105); // a file whose type cannot be told
    return;
  }
  if (S_ISDIR(info.st_mode)) {
    close(fd); // a folder given as the file (opening one for reading succeeds on this system)
    SetIoErrorForPath(5, path);
    return;
  }
  ch.fd_ = fd;
  ch.characterDevice_ = S_ISCHR(info.st_mode);
  if (forWriting) {
    ch.mode_ = TextChannel::Mode::Writing;
  } else {
    ch.mode_ = TextChannel::Mode::Reading;
    if (!ch.in_)
      ch.in_.reset(new unsigned char[kReadBufferSize + 1 + kReadPadding]()); // zeroed: no byte is undefined
    ch.in_[0] = kEndMark;
  }
}

void TextChannelAccess::Close(TextChannel &ch) {
  if (!ch.IsOpen()) {
    SetIoError(103);
    return;
  }
  if (ch.mode_ == TextChannel::Mode::Writing && ch.outLen_ > 0 && !HandOver(ch))
    return; // stays open with an empty buffer, so that a later close closes it
  if (close(ch.fd_) != 0 && errno != EINTR)
    SetIoError(errno);
  ch.fd_ = -1;
  Release(ch);
}

void OpenForReading(TextChannel &channel, std::u16string_view path) {
  TextChannelAccess::Open(channel, path, false);
}

void OpenForWriting(TextChannel &channel, std::u16string_view path) {
  TextChannelAccess::Open(channel, path, true);
}

void CloseChannel(TextChannel &channel) {
  TextChannelAccess::Close(channel);
}

// ---------------------------------------------------------------------------------------------------------
// Reading

// What the scan of one number found.
struct TextChannelAccess::Token {
  enum Kind { End, Usual, Other } kind;
  bool negative;   // Usual: a minus sign
  uint64_t digits; // Usual: every digit of the mantissa as one integer
  int32_t n;       // Usual: the exponent minus the count of fraction digits
  Extended value;  // Other: the value the number syntax gives for the token
};

[[gnu::always_inline]] inline TextChannelAccess::Token TextChannelAccess::ScanNumber(TextChannel &ch) {
  const unsigned char *buffer = ch.in_.get();

  // Blanks, line ends included. The end mark after the filled part stops the scan at the window's end.
  std::size_t pos = ch.inPos_;
  for (;;) {
    // Sixteen bytes at a time: the first that is not blank, or is the end mark. The buffer's padding
    // keeps the loads inside it; bytes after the end mark are never looked at.
    unsigned mask;
    while ((mask = StopMask(buffer + pos)) == 0)
      pos += 16;
    pos += static_cast<std::size_t>(std::countr_zero(mask));
    const unsigned char c = buffer[pos];
    ch.inPos_ = pos;
    if (pos < ch.inEnd_) {
      if (c == kEndMark)
        return {Token::End, false, 0, 0, 0}; // the end-of-file mark: the end of the file
      break;
    }
    Fill(ch, 1);
    if (ch.inPos_ == ch.inEnd_)
      return {Token::End, false, 0, 0, 0}; // the physical end
    pos = ch.inPos_;
  }

  // A whole token, and the byte after it, are in the window (or the file ends, marked by 26).
  if (ch.inEnd_ - ch.inPos_ <= kMaxToken)
    Fill(ch, kMaxToken + 1);
  const unsigned char *const token = buffer + ch.inPos_;

  // The usual token: an optional sign, up to 19 digits with an optional point, an optional exponent of up
  // to 4 digits. The digits of at most 19 of them are below 2^64, so collecting them in an integer is exact,
  // as the extended digit loop is.
  const unsigned char *q = token;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+')
    ++q;
  uint64_t digits = 0;
  std::ptrdiff_t count = DigitRun(q, digits);
  std::ptrdiff_t fraction = 0;
  if (*q == '.') {
    ++q;
    fraction = DigitRun(q, digits);
    count += fraction;
  }
  const unsigned char *start;
  unsigned d;
  bool usual = count >= 1 && count <= 19;
  int32_t exponent = 0;
  if ((*q | 0x20) == 'e') {
    ++q;
    const bool negativeExponent = *q == '-';
    if (*q == '-' || *q == '+')
      ++q;
    start = q;
    while ((d = static_cast<unsigned>(*q) - '0') < 10) {
      if (q - start < 4)
        exponent = exponent * 10 + static_cast<int32_t>(d);
      ++q;
    }
    usual = usual && q - start >= 1 && q - start <= 4;
    if (negativeExponent)
      exponent = -exponent;
  }
  if (usual && *q <= 32 && q - token <= static_cast<std::ptrdiff_t>(kMaxToken)) {
    ch.inPos_ += static_cast<std::size_t>(q - token);
    return {Token::Usual, negative, digits, exponent - static_cast<int32_t>(fraction), 0};
  }
  return ScanOther(ch);
}

// Anything else than a usual token: the token as the number syntax sees it.
[[gnu::noinline]] TextChannelAccess::Token TextChannelAccess::ScanOther(TextChannel &ch) {
  const unsigned char *const token = ch.in_.get() + ch.inPos_;
  std::size_t length = 0;
  while (length < kMaxToken && token[length] > 32)
    ++length;
  ch.inPos_ += length;
  const ParsedNumber parsed =
      ParseNumber(DecodeText(std::string_view(reinterpret_cast<const char *>(token), length)));
  if (parsed.errorPos != 0)
    SetIoError(106);
  return {Token::Other, false, 0, 0, parsed.value};
}

// The extended value of a usual token: the digits scaled by one multiplication or division by an exact
// power of ten, as ScaleByPowerOfTen does for these n, or by ScaleByPowerOfTen itself.
inline Extended TextChannelAccess::UsualValue(const Token &token) {
  Extended value = static_cast<Extended>(token.digits);
  if (token.n < 0 && token.n >= -kLargestExactPower)
    value = value / kExactPowersOfTen[-token.n];
  else if (token.n > 0 && token.n <= kLargestExactPower)
    value = value * kExactPowersOfTen[token.n];
  else if (token.n != 0)
    value = ScaleByPowerOfTen(value, token.n);
  return token.negative ? -value : value;
}

Extended TextChannelAccess::ReadNumber(TextChannel &ch) {
  if (!Reading(ch))
    return 0;
  const Token token = ScanNumber(ch);
  switch (token.kind) {
  case Token::Usual:
    return UsualValue(token);
  case Token::Other:
    return token.value;
  default:
    return 0;
  }
}

float TextChannelAccess::ReadSingle(TextChannel &ch) {
  return ReadSingleInline(ch);
}

std::size_t TextChannelAccess::ReadSingles(TextChannel &ch, float *first, std::size_t count,
                                           std::ptrdiff_t stride) {
  float *out = first;
  std::size_t k = 0;
  if (pendingIoCode != 0 || ch.mode_ != TextChannel::Mode::Reading) {
    // A code already pending stops after the first number; a channel not open for reading gives zeros.
    for (; k < count; ++k, out += stride) {
      *out = ReadSingleInline(ch);
      if (pendingIoCode != 0)
        return k + 1;
    }
    return count;
  }
  while (k < count) {
    // Sixty-four bytes at a time, while the window holds them and the 16 after them: one pass classifies
    // the block into blank and other bytes, and the tokens that end inside it are found from these masks
    // alone. Finding the next token thus never waits for the last one's bytes to be loaded and looked at,
    // so the conversions of neighbouring tokens overlap.
    const unsigned char *const buffer = ch.in_.get();
    const std::size_t end = ch.inEnd_;
    std::size_t pos = ch.inPos_;
    bool single = false; // the next number goes the number-at-a-time way
    while (end - pos >= kBlock + 16) {
      const unsigned char *const block = buffer + pos;
      uint64_t nonBlank, marks;
      ClassifyBlock(block, nonBlank, marks);
      if (marks != 0) { // an end mark: only the number-at-a-time path stops there
        single = true;
        break;
      }
      const uint64_t blanks = ~nonBlank;
      uint64_t starts = nonBlank & ~(nonBlank << 1);
      std::size_t next = kBlock;
      while (starts != 0) {
        const unsigned start = static_cast<unsigned>(std::countr_zero(starts));
        const uint64_t after = blanks >> start;
        if (after == 0) { // the token runs on into the next block
          next = start;
          single = start == 0;
          break;
        }
        const unsigned length = static_cast<unsigned>(std::countr_zero(after));
        float value;
        if (length > 15 || !ShortToken(block + start, length, value)) {
          next = start;
          single = true;
          break;
        }
        *out = value;
        out += stride;
        if (++k == count) {
          next = start + length;
          break;
        }
        starts &= starts - 1;
      }
      pos += next;
      if (single || k == count)
        break;
    }
    ch.inPos_ = pos;
    if (k == count)
      break;
    // Near the window's end, at an end mark, or a token the block pass leaves: one number on its own.
    *out = ReadSingleInline(ch);
    out += stride;
    ++k;
    if (pendingIoCode != 0)
      return k;
  }
  return count;
}

[[gnu::always_inline]] inline bool TextChannelAccess::ShortToken(const unsigned char *token, unsigned length,
                                                                 float &result) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(token));
  const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const unsigned digitMask = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
  const unsigned inToken = (1u << length) - 1;
  const unsigned points =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')))) & inToken;
  const unsigned sign = token[0] == '-' || token[0] == '+' ? 1u : 0u;
  const unsigned point = points != 0 ? static_cast<unsigned>(std::countr_zero(points)) : length;
  const unsigned integerCount = point - sign;
  const unsigned fractionCount = points != 0 ? length - point - 1 : 0;
  if (((digitMask | points | sign) & inToken) != inToken || (points & (points - 1)) != 0 ||
      integerCount + fractionCount < 1 || integerCount > 8 || fractionCount > 8)
    return false;
  uint64_t digits;
  const unsigned count = integerCount + fractionCount;
  if (count <= 8) {
    // All digits in one word: the bytes before the point from one load, the bytes after it from a load
    // one byte further on.
    const unsigned char *const mantissa = token + sign;
    uint64_t before, after;
    std::memcpy(&before, mantissa, sizeof before);
    std::memcpy(&after, mantissa + 1, sizeof after);
    const uint64_t low = integerCount >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * integerCount)) - 1;
    const uint64_t word = points != 0 ? (before & low) | (after & ~low) : before;
    digits = CombineDigits((word - 0x3030303030303030) << (8 * (8 - count)));
  } else {
    digits = KnownDigits(token + sign, integerCount) * kPowersOfTen[fractionCount] +
             KnownDigits(token + point + 1, fractionCount);
  }
  // See ReadSingleGeneral for why this rounds as the extended path does away from halfway points.
  const double r = static_cast<double>(digits) * kNearestDoubleNegativePowersOfTen[fractionCount];
  const uint64_t dropped = std::bit_cast<uint64_t>(r) & kSingleDroppedBits;
  if (digits >= (uint64_t{1} << 53) || dropped - (kSingleHalfway - 4) <= 8)
    return false;
  const float rounded = static_cast<float>(r);
  result = token[0] == '-' ? -rounded : rounded;
  return true;
}

[[gnu::always_inline]] inline float TextChannelAccess::ReadSingleInline(TextChannel &ch) {
  // The common case of a grid body: a few blanks, then a short token of digits with an optional sign and
  // point, all within the next 32 bytes of the window. It is classified 16 bytes at a time, and its
  // length comes from where the first blank stands. Anything else, and any doubt about the rounding, takes
  // the general path, which starts again from the same read position.
  if (ch.mode_ == TextChannel::Mode::Reading && ch.inEnd_ - ch.inPos_ >= 32) {
    const unsigned char *const buffer = ch.in_.get();
    const unsigned stops = StopMask(buffer + ch.inPos_);
    const std::size_t start = ch.inPos_ + static_cast<std::size_t>(std::countr_zero(stops | 0x10000));
    const unsigned char *const token = buffer + start;
    if (stops != 0 && token[0] != kEndMark) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(token));
      const unsigned blanks = ~NonBlankMask(bytes) & 0xFFFF;
      const unsigned length = static_cast<unsigned>(std::countr_zero(blanks | 0x10000));
      float value;
      if (blanks != 0 && ShortToken(token, length, value)) {
        ch.inPos_ = start + length;
        return value;
      }
    }
  }
  return ReadSingleGeneral(ch);
}

[[gnu::noinline]] float TextChannelAccess::ReadSingleGeneral(TextChannel &ch) {
  if (!Reading(ch))
    return 0;
  const Token token = ScanNumber(ch);
  if (token.kind == Token::Usual) {
    // Digits below 2^53 are exact doubles. Multiplied by 10^n (exact up to 10^22) or by the double nearest
    // to 10^n (n down to -22), they give r within 2 units of the last place of the exact value q. Unless r
    // lies within 4 units of a point halfway between two singles, no such point lies between r and q, so
    // r rounds to the same single as q; and so does q rounded to extended first, which could only make a
    // difference by landing exactly on such a point. Near one, the extended path decides. The magnitudes
    // stay between 10^-22 and 2^53 x 10^22, well inside the normal singles.
    if (token.digits < (uint64_t{1} << 53) && token.n >= -kLargestExactDoublePower &&
        token.n <= kLargestExactDoublePower) {
      const double digits = static_cast<double>(token.digits);
      const double r = token.n < 0 ? digits * kNearestDoubleNegativePowersOfTen[-token.n]
                                   : digits * kExactDoublePowersOfTen[token.n];
      const uint64_t dropped = std::bit_cast<uint64_t>(r) & kSingleDroppedBits;
      if (dropped - (kSingleHalfway - 4) > 8) {
        const float rounded = static_cast<float>(r);
        return token.negative ? -rounded : rounded;
      }
    }
    return ToSingle(UsualValue(token));
  }
  return token.kind == Token::Other ? ToSingle(token.value) : 0.0f;
}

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
    return 0xDC00 + *p;
  }
  char32_t c = *p & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (int k = 1; k < length; ++k)
    c = (c << 6) | (p[k] & 0x3F);
  ch.inPos_ += static_cast<std::size_t>(length);
  return c;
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

Extended ReadNumber(TextChannel &channel) {
  return TextChannelAccess::ReadNumber(channel);
}

float ReadSingle(TextChannel &channel) {
  return TextChannelAccess::ReadSingle(channel);
}

std::size_t ReadSingles(TextChannel &channel, float *first, std::size_t count, std::ptrdiff_t stride) {
  return TextChannelAccess::ReadSingles(channel, first, count, stride);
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

// ---------------------------------------------------------------------------------------------------------
// Writing

void TextChannelAccess::WriteLineEnd(TextChannel &ch) {
  if (!Writing(ch)) {
    if (!ch.IsOpen())
      SetIoError(103);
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

// ---------------------------------------------------------------------------------------------------------
// The pending code

int32_t PendingIoError() {
  return pendingIoCode;
}

void SetIoError(int32_t code) {
  pendingIoCode = code;
  pendingPath.clear();
}

void CheckIO() {
  const int32_t code = pendingIoCode;
  if (code == 0)
    return;
  pendingIoCode = 0;
  std::string message;
  switch (code) {
  case 2:
    message = "The specified file was not found";
    break;
  case 3:
    message = "Invalid file name - " + EncodeText(pendingPath);
    break;
  case 4:
    message = "Too many open files";
    break;
  case 5:
    message = "File access denied";
    break;
  case 100:
    message = "Read beyond end of file";
    break;
  case 101:
    message = "Disk full";
    break;
  case 106:
    message = "Invalid numeric input";
    break;
  default:
    message = "I/O error " + std::to_string(code);
    break;
  }
  pendingPath.clear();
  throw IoFailure(code, message);
}
