// SPDX-License-Identifier: MIT
// GeographicLib's geoid grids (egm2008-1.pgm, egm96-5.pgm, ...), read without GDAL: binary PGM images of
// 16-bit big-endian values whose header comments say what they mean. A height is Offset + Scale x value
// (the "# Offset" and "# Scale" comments, in metres); GDAL's PNM driver gives only the raw values.
//
// The image covers the globe with a node at every pixel: row 0 at latitude 90, the last row at -90, column
// 0 at longitude 0 and the columns eastwards over 360 degrees. The header is read and checked against the
// file's length when the file is opened; the values are then read row by row, only the runs asked for, so
// that a 1' model (21600 x 10801 values, 467 MB) is cut to a window without being loaded.
//
// Not for: choosing the window (window.h), or turning values into heights (Source::Read does that for every
// format, with the scale and offset this reader puts in SourceInfo).
#pragma once

#include "import/source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The format as --formats and the report name it.
inline constexpr const char *kPgmFormat = "PGM (GeographicLib's geoid grids, 16-bit binary PGM)";

// The header may be at most this long (GeographicLib's own files have headers of about 500 bytes).
inline constexpr std::size_t kPgmHeaderLimit = 65536;

// A geoid grid may have at most this many columns and rows (GeographicLib's finest, 1', has 21600 x 10801).
inline constexpr int64_t kPgmDimensionLimit = 1000000;

// True when head, the first bytes of a file, begins like a PGM image: "P5" (binary) or "P2" (plain text),
// then white space or a comment.
bool LooksLikePgm(std::string_view head);

// What the header says.
struct PgmHeader {
  int64_t width = 0, height = 0;
  double offset = 0, scale = 0;
  uint64_t dataStart = 0; // the byte where the first value begins
  // The comments other than Offset and Scale, in the file's order: the first word (the key) and the rest,
  // both as the file gives them.
  std::vector<std::pair<std::string, std::string>> comments;
};

// Reads the header from head (the file's first bytes; only the first kPgmHeaderLimit + 1 are looked at) and
// checks it against fileSize, the file's length. Raises Failure, naming what was found, for:
// a plain-text PGM (P2), a header longer than kPgmHeaderLimit or cut short, a width, height or maxval that
// is not a whole number, a maxval other than 65535 (an 8-bit PGM among them), fewer than 2 or more than
// kPgmDimensionLimit columns or rows, a missing, repeated or unreadable "# Offset" or "# Scale", one that
// is not finite, a Scale that is not above 0, and a file shorter or longer than the header's values.
PgmHeader ParsePgmHeader(std::string_view head, uint64_t fileSize);

class PgmGrid {
public:
  ~PgmGrid();
  PgmGrid(const PgmGrid &) = delete;
  PgmGrid &operator=(const PgmGrid &) = delete;

  // Opens path and reads its header (ParsePgmHeader). Raises Failure when it cannot be read or the
  // header is refused.
  static std::unique_ptr<PgmGrid> Open(const std::string &path);

  const PgmHeader &header() const { return header_; }

  // Fills what a source says about itself for band (only 1 exists): the format, the node layout, the
  // scale and offset, and the header's comments as report lines. Raises Failure for another band.
  void Describe(SourceInfo &info, int band) const;

  // The stored values of row (0: the row at latitude 90) from column first, count of them, into out.
  // Raises Failure when the read fails or the file has shrunk.
  void ReadValues(int64_t row, int64_t first, int64_t count, double *out) const;

private:
  PgmGrid() = default;
  int fd_ = -1;
  std::string path_;
  PgmHeader header_;
  mutable std::vector<unsigned char> buffer_;
};
