// SPDX-License-Identifier: MIT
#include "import/gtxoutput.h"

#include "base/failure.h"
#include "base/platform.h"
#include "grid/model.h"
#include "textio/codepage.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <limits>
#include <string>
#include <vector>

namespace {

// Rows read and written at a time: a few MB of a 1' world model.
constexpr int64_t kBandRows = 64;

// The window of source rows first..last (from the south), every column, as Source::Read takes it.
GridWindow Band(const NodeLayout &layout, int64_t first, int64_t last) {
  GridWindow window;
  window.firstRow = first;
  window.lastRow = last;
  window.firstColumn = 0;
  window.lastColumn = layout.columns - 1;
  // Both ends are included: rows 64 to 127 make 64 rows.
  window.rows = static_cast<int32_t>(last - first + 1);
  window.columns = static_cast<int32_t>(layout.columns);
  window.lat1 = RowLat(layout, first);
  window.lat2 = RowLat(layout, last);
  window.lon1 = ColumnLon(layout, 0);
  window.lon2 = ColumnLon(layout, layout.columns - 1);
  window.dlat = layout.dlat;
  window.dlon = layout.dlon;
  return window;
}

// Shifting out the highest byte first gives big-endian order on any machine: 258 in 4 bytes
// becomes 0, 0, 1, 2.
void PutBig(std::string &out, uint64_t bits, int bytes) {
  for (int k = bytes - 1; k >= 0; --k)
    out += static_cast<char>((bits >> (8 * k)) & 0xff);
}

void WriteAll(int fd, const std::string &bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::ptrdiff_t wrote = platform::WriteFile(fd, bytes.data() + done, bytes.size() - done);
    // A write that takes nothing sets no errno, so it is reported as a full disk instead of being
    // retried forever.
    if (wrote <= 0)
      throw Failure("writing the GTX file failed: " + platform::ErrorText(wrote < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(wrote);
  }
}

} // namespace

bool NamesGtxOutput(const std::string &output) {
  // A shorter name would make size() - 4 wrap around, and substr would throw.
  if (output.size() < 4)
    return false;
  std::string end = output.substr(output.size() - 4);
  // Folds ASCII letters only, so the result does not depend on the locale.
  std::transform(end.begin(), end.end(), end.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return end == ".gtx";
}

GtxWritten WriteWholeGtx(const Source &source, float nodataAs, int fd,
                         const std::function<void(int64_t, int64_t)> &progress) {
  const NodeLayout &layout = source.info().layout;
  // Checked before the first write, as the casts to 32 bits below would otherwise cut the counts
  // silently.
  if (layout.rows > std::numeric_limits<int32_t>::max() ||
      layout.columns > std::numeric_limits<int32_t>::max())
    throw Failure("a source of more rows or columns than a GTX header counts (2^31 - 1)");
  std::string bytes;
  for (const double v : {layout.southLat, layout.westLon, layout.dlat, layout.dlon})
    PutBig(bytes, std::bit_cast<uint64_t>(v), 8);
  PutBig(bytes, static_cast<uint32_t>(layout.rows), 4);
  PutBig(bytes, static_cast<uint32_t>(layout.columns), 4);
  WriteAll(fd, bytes);
  GtxWritten written;
  // Starts at the 40 header bytes (four doubles, two 32-bit counts); each node adds 4, so 3 x 4
  // nodes end at 88.
  written.bytes = bytes.size();
  for (int64_t first = 0; first < layout.rows; first += kBandRows) {
    // The last band may be shorter: 150 rows give 0 to 63, 64 to 127 and 128 to 149.
    const int64_t last = std::min(layout.rows - 1, first + kBandRows - 1);
    // The source's own progress is ignored, because the caller is told of rows of the whole model,
    // once per band.
    const WindowValues values = source.Read(Band(layout, first, last), nodataAs, [](int64_t, int64_t) {});
    bytes.clear();
    // The band's rows come north row first: written from its south row up.
    for (int64_t r = last - first; r >= 0; --r)
      for (int64_t c = 0; c < layout.columns; ++c)
        PutBig(bytes,
               std::bit_cast<uint32_t>(values.heights[static_cast<std::size_t>(r * layout.columns + c)]), 4);
    WriteAll(fd, bytes);
    written.bytes += bytes.size();
    written.nodes += (last - first + 1) * layout.columns;
    written.nodata += values.nodataCount;
    // Called without a test for an empty function, unlike in WriteGridFile, so progress must be
    // callable.
    progress(last + 1, layout.rows);
  }
  return written;
}

void CheckGtxFile(const std::string &path, const Source &source, float nodataAs,
                  const std::function<void(int64_t, int64_t)> &progress) {
  const NodeLayout &layout = source.info().layout;
  const std::shared_ptr<const GridModel> model = GridModel::Open(DecodeText(path));
  // The reader reports the format it took the file for; any other means the heights would be read
  // by other rules.
  if (model->FormatName() != "GTX")
    throw Failure("the written GTX file reads as " + std::string(model->FormatName()));
  const ModelLattice &g = model->Shown();
  // Exact comparison works because the corner was written as full 64-bit values. The counts must
  // match before nodes are addressed by the source's rows and columns.
  if (g.nlat != layout.rows || g.fileColumns != layout.columns || g.area.lat1 != layout.southLat ||
      g.area.lon1 != layout.westLon)
    throw Failure("the written GTX file's header does not read back as the source's nodes");
  for (int64_t first = 0; first < layout.rows; first += kBandRows) {
    const int64_t last = std::min(layout.rows - 1, first + kBandRows - 1);
    // Reads the source again in the same bands; nodataAs must be the value used for writing, or
    // the nodata nodes would differ.
    const WindowValues values = source.Read(Band(layout, first, last), nodataAs, [](int64_t, int64_t) {});
    for (int64_t r = first; r <= last; ++r)
      for (int64_t c = 0; c < layout.columns; ++c) {
        // The band holds its north row first while r counts from the south: in band 64 to 127, r =
        // 127 is band row 0 and r = 64 is band row 63.
        const float expected = values.heights[static_cast<std::size_t>((last - r) * layout.columns + c)];
        // Node counts columns and rows from 1, so the south-west node, r = 0 and c = 0, is asked
        // for as 1, 1.
        const float read = model->Node(g, static_cast<int32_t>(c + 1), static_cast<int32_t>(r + 1));
        // Bits are compared so that a changed zero sign shows and equal NaNs pass. The row and
        // column in the message count from 0 at the south-west.
        if (std::bit_cast<uint32_t>(read) != std::bit_cast<uint32_t>(expected))
          throw Failure("the written GTX file holds another value at row " + std::to_string(r) + ", column " +
                        std::to_string(c));
      }
    progress(last + 1, layout.rows);
  }
}
