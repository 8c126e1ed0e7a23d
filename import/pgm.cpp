// SPDX-License-Identifier: MIT
#include "import/pgm.h"

#include "base/failure.h"
#include "base/platform.h"
#include "import/filecheck.h"
#include "textio/extended.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// The six characters are spelled out so that the answer depends neither on the locale nor on the
// sign of char, as std::isspace would.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Text of the file for a message or a report line: control characters become "?", and it is cut after
// limit characters.
std::string Shown(std::string_view text, std::size_t limit = 200) {
  // The cast matters where char is signed: without it each byte above 0x7f would be negative,
  // count as below 0x20 and turn into "?". The limit counts bytes, and the "..." comes on top of
  // it.
  std::string shown;
  for (const char c : text.substr(0, limit))
    shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  if (text.size() > limit)
    shown += "...";
  return shown;
}

// Text of nothing but white space gives an empty string.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back()))
    text.remove_suffix(1);
  return std::string(text);
}

// A decimal number in the C locale's syntax (a leading "+" allowed, as GeographicLib's reader allows it),
// the whole text; nothing when the text is something else. "inf", "nan" and numbers beyond the 64-bit
// range are numbers, so that they can be refused as not finite.
std::optional<double> Decimal(const std::string &text) {
  // from_chars takes no leading "+", so one is removed here. In "+-5" it stays, and from_chars
  // then refuses the text; otherwise it would read as -5. A lone "+" is refused too.
  std::string_view digits = text;
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
    digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Anything left over, as in "12 m", makes the text no number. Empty text needs its own test,
  // since there the end reached equals the end wanted.
  if (end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  // "1e400" becomes infinity, which ReadComments refuses as not finite; "1e-400" becomes a value
  // at or next to 0. The copy into a string supplies the terminating zero strtod needs.
  if (error == std::errc::result_out_of_range) // from_chars leaves value as it was: strtod says which way
    return std::strtod(std::string(digits).c_str(), nullptr);
  if (error != std::errc())
    return std::nullopt;
  return value;
}

// Reads the header's tokens and comments, as the PGM format allows them: white space between tokens, a
// comment from "#" to the end of its line wherever white space may stand.
class HeaderScanner {
public:
  // Keeps a view, not a copy: the header bytes must outlive the scanner. fileSize serves the
  // messages only.
  HeaderScanner(std::string_view head, uint64_t fileSize) : head_(head), fileSize_(fileSize) {}

  // The next token (after white space and comments), with the comments before it collected.
  std::string Token(const char *what) {
    // A token ends at white space or at "#". One that runs up to the end of the bytes is refused
    // even if it looks complete, since its remaining digits may be cut off. So after a normal
    // return at_ is inside head_, which DataStart relies on.
    SkipSpaceAndComments();
    const std::size_t start = at_;
    while (at_ < head_.size() && !IsSpace(head_[at_]) && head_[at_] != '#')
      ++at_;
    if (at_ == head_.size())
      CutShort(start == at_ ? what : (std::string("white space after the ") + what).c_str());
    return std::string(head_.substr(start, at_ - start));
  }

  // After maxval: one white space character, then the values.
  uint64_t DataStart() const {
    // Call it directly after the maxval token. With "P5 4 3 65535" and a line feed, at_ is 12 and
    // the values start at 13. Exactly one character is skipped, because the next byte may already
    // be a value that happens to look like white space.
    if (head_[at_] == '#') // Token stopped there, so at_ is inside head_
      throw Failure("a PGM header with a comment straight after maxval; the values follow one white "
                    "space character");
    return at_ + 1;
  }

  // In file order, without the "#" and the line end. The list is complete only once the last token
  // has been read.
  std::vector<std::string> comments;

private:
  void SkipSpaceAndComments() {
    while (at_ < head_.size()) {
      if (IsSpace(head_[at_])) {
        ++at_;
      } else if (head_[at_] == '#') {
        // Either line end character closes a comment. at_ is left on it, and the next pass skips
        // it as white space.
        const std::size_t end = head_.find_first_of("\r\n", at_);
        if (end == std::string_view::npos)
          CutShort("a comment");
        comments.emplace_back(head_.substr(at_ + 1, end - at_ - 1));
        at_ = end;
      } else {
        return;
      }
    }
  }

  // ParsePgmHeader hands over at most kPgmHeaderLimit + 1 bytes. Having that one byte more means
  // the header goes on beyond the limit; having fewer means the file itself ended.
  [[noreturn]] void CutShort(const char *what) const {
    if (head_.size() > kPgmHeaderLimit)
      throw Failure("a PGM header longer than " + std::to_string(kPgmHeaderLimit) +
                    " bytes; GeographicLib's geoid files have headers of a few hundred bytes");
    throw Failure("a truncated PGM file: it ends in its header (" + std::to_string(fileSize_) +
                  " bytes, no " + what + ")");
  }

  std::string_view head_;
  uint64_t fileSize_;
  // Valid because ParsePgmHeader has checked the first three bytes with LooksLikePgm before it
  // makes a scanner.
  std::size_t at_ = 2; // after the magic number
};

// A width, height or maxval: digits only; any value above limit is given as limit + 1.
int64_t WholeNumber(const std::string &token, const char *what, int64_t limit) {
  // A sign is no digit, so the result is never negative.
  if (token.empty() || token.find_first_not_of("0123456789") != std::string::npos)
    throw Failure("a PGM header whose " + std::string(what) + " is \"" + Shown(token, 40) +
                  "\", not a whole number");
  // For "000" the search finds nothing and the minimum keeps the last digit, so the text becomes
  // "0" and not an empty string that stoll would throw on.
  const std::size_t first = std::min(token.find_first_not_of('0'), token.size() - 1); // leading zeros off
  // Up to 18 digits fit a 64-bit integer, so stoll cannot overflow below. Larger numbers need only
  // be recognisable as too large: with limit 65535, both "70000" and a number of 30 digits give
  // 65536.
  if (token.size() - first > 18)
    return limit + 1;
  return std::min<int64_t>(std::stoll(token.substr(first)), limit + 1);
}

// The header's comments: Offset and Scale once each, into header; the rest kept for the report.
void ReadComments(const std::vector<std::string> &comments, PgmHeader &header) {
  // An optional that is still empty means the key has not been seen; this serves both the test for
  // repeats and the one for missing keys.
  std::optional<double> offset, scale;
  std::string offsetText, scaleText;
  for (const std::string &comment : comments) {
    const std::string text = Trimmed(comment);
    // The key runs to the first white space and the value is the trimmed rest: " Offset -108"
    // gives "Offset" and "-108". Keys are compared exactly, so "offset" is kept as an ordinary
    // comment.
    const std::size_t space =
        std::min(text.size(),
                 static_cast<std::size_t>(std::find_if(text.begin(), text.end(), IsSpace) - text.begin()));
    const std::string key = text.substr(0, space);
    const std::string value = Trimmed(std::string_view(text).substr(space));
    if (key != "Offset" && key != "Scale") {
      // An empty comment line is dropped; a key without a value is kept with an empty value.
      if (!text.empty())
        header.comments.emplace_back(key, value);
      continue;
    }
    std::optional<double> &slot = key == "Offset" ? offset : scale;
    (key == "Offset" ? offsetText : scaleText) = value;
    const std::optional<double> number = Decimal(value);
    if (!number)
      throw Failure("the PGM's \"# " + key + "\" is \"" + Shown(value, 40) + "\", not a number");
    if (!std::isfinite(*number))
      throw Failure("the PGM's \"# " + key + "\" is \"" + Shown(value, 40) + "\", not a finite number");
    // A repeat is refused even when both values agree.
    if (slot)
      throw Failure("the PGM gives \"# " + key + "\" twice");
    slot = number;
  }
  for (const auto &[name, slot] : {std::pair("Offset", offset), std::pair("Scale", scale)})
    if (!slot)
      throw Failure(std::string("the PGM has no \"# ") + name +
                    "\" comment: GeographicLib's geoid files give each height as Offset + Scale x "
                    "value, and without it the values are no heights");
  // The message quotes the text from the file, which also explains a scale so small that it was
  // read as 0.
  if (!(*scale > 0))
    throw Failure("the PGM's \"# Scale\" is " + Shown(scaleText, 40) +
                  "; it must be above 0 (GeographicLib refuses such files too)");
  header.offset = *offset;
  header.scale = *scale;
}

} // namespace

// The third byte keeps other text beginning with "P5" from matching. P2 is accepted here so that
// ParsePgmHeader can refuse it with a message of its own.
bool LooksLikePgm(std::string_view head) {
  return head.size() >= 3 && head[0] == 'P' && (head[1] == '5' || head[1] == '2') &&
         (IsSpace(head[2]) || head[2] == '#');
}

// fileSize is the length of the whole file, not of head. Every throw names what is wrong with the
// file; a header that is returned has a finite offset, a scale above 0 and a file length that
// matches its size.
PgmHeader ParsePgmHeader(std::string_view head, uint64_t fileSize) {
  if (!LooksLikePgm(head))
    throw Failure("not a PGM file (it does not begin with P5)");
  if (head[1] == '2')
    throw Failure("a plain PGM (P2, values as text); GeographicLib's geoid files are binary PGM (P5)");
  head = head.substr(0, kPgmHeaderLimit + 1); // as PgmGrid::Open reads it, whatever the caller gives
  HeaderScanner scanner(head, fileSize);
  // The three tokens are read in file order before any is judged, so a header cut short is
  // reported ahead of a bad number in it.
  const std::string widthText = scanner.Token("width");
  const std::string heightText = scanner.Token("height");
  const std::string maxvalText = scanner.Token("maxval");
  PgmHeader header;
  header.dataStart = scanner.DataStart();

  // Anything above 65535 arrives as 65536, so the range test catches it without knowing the real
  // number.
  const int64_t maxval = WholeNumber(maxvalText, "maxval", 65535);
  if (maxval < 1 || maxval > 65535)
    throw Failure("a PGM header with maxval " + Shown(maxvalText, 40) +
                  ", not a PGM's 1 .. 65535; GeographicLib's geoid files have 65535");
  // A PGM with maxval below 256 stores one byte for each value, so the two bytes counted below and
  // in ReadValues would not fit it.
  if (maxval < 256)
    throw Failure("an 8-bit PGM (maxval " + maxvalText +
                  "); GeographicLib's geoid files hold 16-bit values (maxval 65535)");
  if (maxval != 65535)
    throw Failure("a PGM with maxval " + maxvalText +
                  "; GeographicLib's geoid files hold 16-bit values with maxval 65535");

  // Values above the limit arrive as limit + 1 and fail the test below. Two rows are the least
  // that will do: Describe divides by height - 1.
  header.width = WholeNumber(widthText, "width", kPgmDimensionLimit);
  header.height = WholeNumber(heightText, "height", kPgmDimensionLimit);
  if (header.width < 2 || header.height < 2 || header.width > kPgmDimensionLimit ||
      header.height > kPgmDimensionLimit)
    throw Failure("a PGM of " + Shown(widthText, 40) + " x " + Shown(heightText, 40) +
                  " values (columns x rows): a geoid grid has 2 to " + std::to_string(kPgmDimensionLimit) +
                  " of each (GeographicLib's finest, 1', has 21600 x 10801)");

  // Only now, as the scanner collects comments right up to the maxval token.
  ReadComments(scanner.comments, header);

  // A header of 13 bytes with 4 x 3 values needs 2 x 4 x 3 = 24 bytes after it, so the file must
  // be exactly 37 bytes long.
  const uint64_t dataBytes = 2 * static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height);
  // The comparison comes first because the numbers are unsigned: a difference below 0 would wrap
  // to a huge count and pass as enough data.
  const uint64_t held = fileSize > header.dataStart ? fileSize - header.dataStart : 0;
  if (held < dataBytes)
    throw Failure("a truncated PGM file: its header gives " + std::to_string(header.width) + " x " +
                  std::to_string(header.height) + " 16-bit values (" + std::to_string(dataBytes) +
                  " bytes), the file holds " + std::to_string(held) + " bytes after the header");
  if (held > dataBytes)
    throw Failure("a PGM file with " + std::to_string(held - dataBytes) +
                  (held - dataBytes == 1 ? " byte" : " bytes") + " after its last value (its header gives " +
                  std::to_string(header.width) + " x " + std::to_string(header.height) +
                  " 16-bit values); GeographicLib's geoid files hold one image");
  return header;
}

// The object owns the descriptor. When Open throws after taking it over, destroying the half-made
// grid closes it.
PgmGrid::~PgmGrid() {
  if (fd_ >= 0)
    platform::CloseFile(fd_);
}

std::unique_ptr<PgmGrid> PgmGrid::Open(const std::string &path) {
  std::unique_ptr<PgmGrid> grid(new PgmGrid());
  grid->path_ = path;
  // Release gives up the descriptor, so from here on closing it is the grid's task alone.
  grid->fd_ = SourceFile(path).Release();
  platform::FileInfo status;
  if (!platform::DescriptorInfo(grid->fd_, status))
    throw Failure("cannot read " + path + ": " + platform::ErrorText(errno));
  // The header from the same open file whose length it is checked against.
  std::string head(kPgmHeaderLimit + 1, '\0');
  std::size_t done = 0;
  // One read may return fewer bytes than asked for, hence the loop. Reaching the end of the file
  // is normal here, since a small file is shorter than the buffer.
  while (done < head.size()) {
    const std::ptrdiff_t n = platform::ReadFileAt(grid->fd_, head.data() + done, head.size() - done, done);
    if (n < 0)
      throw Failure("cannot read " + path + ": " + platform::ErrorText(errno));
    if (n == 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  // Without this the zero bytes left in the buffer would count as part of a token, and a file
  // ending in its header would be reported as having one that is too long.
  head.resize(done);
  grid->header_ = ParsePgmHeader(head, status.size);
  return grid;
}

// Fills info from the header alone and reads no values. Format, size and the count of bands are
// set before the band is checked, so they are in place even when it throws.
void PgmGrid::Describe(SourceInfo &info, int band) const {
  const PgmHeader &h = header_;
  info.format = kPgmFormat;
  info.width = h.width;
  info.height = h.height;
  info.bands = 1;
  if (band != 1)
    throw Failure("the source has 1 band, no band " + std::to_string(band));
  info.dataType = "UInt16";
  info.crs = "WGS 84 (EPSG:4326)";
  info.southUp = false;
  info.registration = "nodes (GeographicLib PGM: the first row at lat 90, the first column at lon 0)";
  info.registrationTag = "GeographicLib PGM, nodes from 90N 0E";
  NodeLayout &layout = info.layout;
  layout.columns = h.width;
  layout.rows = h.height;
  layout.westLon = 0;
  layout.southLat = -90;
  // The columns go round the globe without repeating the first, so there are as many steps as
  // columns; the rows include both poles, so there is one step fewer than rows. For 21600 x 10801
  // both come to 1/60 degree: 360/21600 and 180/10800. Starting from Extended keeps the division
  // from being one of integers.
  layout.dlon = SnapDegrees(Extended(360) / h.width);
  layout.dlat = SnapDegrees(Extended(180) / (h.height - 1));
  info.hasNodata = false;
  // Passed on, not applied: ReadValues gives the stored integers, and a height is offset + scale x
  // value.
  info.scale = h.scale;
  info.offset = h.offset;
  info.unit.clear();
  info.unitFactor = UnitFactor::Metre;
  info.files = {path_};

  // The header's comments: the known ones by name, the file's own error figures beside the method they
  // are for, the rest as they stand (at most 20 lines).
  std::string description, url, dateTime, maxBilinear, rmsBilinear, maxCubic, rmsCubic;
  std::vector<std::string> others;
  for (const auto &[key, value] : h.comments) {
    // Points at the string reserved for a known key, or at nothing for the rest.
    std::string *known = key == "Description"        ? &description
                         : key == "URL"              ? &url
                         : key == "DateTime"         ? &dateTime
                         : key == "MaxBilinearError" ? &maxBilinear
                         : key == "RMSBilinearError" ? &rmsBilinear
                         : key == "MaxCubicError"    ? &maxCubic
                         : key == "RMSCubicError"    ? &rmsCubic
                                                     : nullptr;
    // The first value that is not empty takes the place. A repeated known key, or one without a
    // value, joins the others, so its text still gets to the report.
    if (known && known->empty() && !value.empty())
      *known = Shown(value);
    else
      others.push_back(Shown(value.empty() ? key : key + " " + value));
  }
  auto &lines = info.details;
  if (!description.empty())
    lines.emplace_back("description:", description);
  if (!url.empty())
    lines.emplace_back("URL:", url);
  if (!dateTime.empty())
    lines.emplace_back("date and time:", dateTime);
  // The unit is added only to a finite number: "0.14" becomes "0.14 m", while "n/a" is shown in
  // quotes as it stands.
  const auto metres = [](const std::string &text) {
    const std::optional<double> value = Decimal(text);
    return value && std::isfinite(*value) ? text + " m" : "\"" + text + "\"";
  };
  // Gives one line for each method, and none when the file has neither figure. With both it reads
  // "max 0.14 m, RMS 0.003 m", followed by the method; with one, the comma is left out.
  const auto errors = [&](const char *key, const std::string &max, const std::string &rms,
                          const char *method) {
    if (max.empty() && rms.empty())
      return;
    std::string text;
    if (!max.empty())
      text = "max " + metres(max);
    if (!rms.empty())
      text += (text.empty() ? "RMS " : ", RMS ") + metres(rms);
    lines.emplace_back(key, text + " (the file's own; " + method + ")");
  };
  errors("bilinear errors:", maxBilinear, rmsBilinear, "the window and gridinterp-cli's default");
  errors("cubic errors:", maxCubic, rmsCubic, "gridinterp-cli --method cubic");
  // With 25 other comments the report shows 20 and then "... and 5 more".
  constexpr std::size_t kShownComments = 20;
  for (std::size_t k = 0; k < others.size() && k < kShownComments; ++k)
    lines.emplace_back("comment:", others[k]);
  if (others.size() > kShownComments)
    lines.emplace_back("comment:", "... and " + std::to_string(others.size() - kShownComments) + " more");
}

// Reads count values of one row from column first on, row 0 being the northernmost. The range is
// not checked here: the caller must keep first + count within the width, or the values run on into
// the next row.
void PgmGrid::ReadValues(int64_t row, int64_t first, int64_t count, double *out) const {
  const std::size_t bytes = 2 * static_cast<std::size_t>(count);
  // The buffer belongs to the object and is reused from call to call although the method is const,
  // so calls on one grid must not overlap in time.
  buffer_.resize(bytes);
  // With dataStart 13 and width 4, row 1 from column 2 starts at 13 + 2 x (1 x 4 + 2) = 25. The
  // factors are widened before they are multiplied.
  const uint64_t start =
      header_.dataStart +
      2 * (static_cast<uint64_t>(row) * static_cast<uint64_t>(header_.width) + static_cast<uint64_t>(first));
  std::size_t done = 0;
  while (done < bytes) {
    const std::ptrdiff_t n = platform::ReadFileAt(fd_, buffer_.data() + done, bytes - done, start + done);
    // Unlike in Open, the end of the file is a failure here: its length was checked against the
    // header when it was opened.
    if (n <= 0)
      throw Failure("reading row " + std::to_string(row) + " of " + path_ + " failed: " +
                    (n < 0 ? platform::ErrorText(errno) : std::string("the file shrank while it was read")));
    done += static_cast<std::size_t>(n);
  }
  // The high byte comes first, whatever the machine's own order: the bytes 1 and 2 give 1 x 256 +
  // 2 = 258.
  for (int64_t k = 0; k < count; ++k)
    out[k] = static_cast<double>(buffer_[2 * static_cast<std::size_t>(k)] << 8 |
                                 buffer_[2 * static_cast<std::size_t>(k) + 1]);
}
