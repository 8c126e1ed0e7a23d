// SPDX-License-Identifier: MIT
// OUTPUT named *.gtx: the whole source as a NOAA GTX file, with no 3000-node limit and no cut at the seam
// or the poles, for gridinterp-cli --model. The GTX header (big-endian): the south-west node's latitude
// and longitude, the spacings, the rows and columns; then the heights as big-endian 32-bit floats, south
// row first, west to east, the nodata nodes as --nodata-as.
//
// Not for: grid files (gridwriter.h), which keep the window's rules.
#pragma once

#include "import/source.h"

#include <cstdint>
#include <functional>
#include <string>

// Whether OUTPUT names a GTX file (its name ends in ".gtx", any case).
bool NamesGtxOutput(const std::string &output);

struct GtxWritten {
  uint64_t bytes = 0;
  int64_t nodes = 0, nodata = 0;
};

// Writes the whole source to fd as GTX, read and written in bands of rows so that the source is never held
// whole. progress(done, total) after each band. Raises a Failure for a source a GTX header cannot describe
// (more rows or columns than a 32-bit count), a failed read or write.
GtxWritten WriteWholeGtx(const Source &source, float nodataAs, int fd,
                         const std::function<void(int64_t, int64_t)> &progress);

// Reads the GTX file at path back as gridinterp-cli --model reads it (grid/model.h) and compares every node
// and the header with the source's, band by band; raises a Failure naming the first node that differs.
void CheckGtxFile(const std::string &path, const Source &source, float nodataAs,
                  const std::function<void(int64_t, int64_t)> &progress);
