// SPDX-License-Identifier: MIT
// GeographicLib's geoid PGM files (import/pgm) on arbitrary bytes, the input being the whole file. The
// reader must refuse with Failure or accept a header that holds: 2 to kPgmDimensionLimit columns and
// rows, a finite Offset, a finite Scale above 0, and values that fill the rest of the file exactly. The head
// it is given (kPgmHeaderLimit + 1 bytes at most, as PgmGrid::Open reads it) must give the same outcome as
// the whole input, and an accepted file must open by path and read its first and last rows whole.
#include "fuzz_support.h"
#include "import/pgm.h"

#include <cmath>
#include <vector>

namespace {

struct Outcome {
  bool accepted = false;
  std::string message;
  PgmHeader header;
};

Outcome Parse(std::string_view head, uint64_t fileSize) {
  Outcome outcome;
  try {
    outcome.header = ParsePgmHeader(head, fileSize);
    outcome.accepted = true;
  } catch (const Failure &error) {
    outcome.message = error.what();
  }
  return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  if (!LooksLikePgm(bytes))
    return 0; // the importer hands such a file to GDAL
  const Outcome whole = Parse(bytes, size);
  const Outcome cut = Parse(bytes.substr(0, kPgmHeaderLimit + 1), size);
  FUZZ_CHECK(whole.accepted == cut.accepted);
  FUZZ_CHECK(whole.message == cut.message);
  FUZZ_CHECK(!whole.accepted || whole.message.empty());
  FUZZ_CHECK(whole.accepted || !whole.message.empty());
  if (!whole.accepted)
    return 0;
  const PgmHeader &h = whole.header;
  FUZZ_CHECK(h.width >= 2 && h.width <= kPgmDimensionLimit);
  FUZZ_CHECK(h.height >= 2 && h.height <= kPgmDimensionLimit);
  FUZZ_CHECK(std::isfinite(h.offset) && std::isfinite(h.scale) && h.scale > 0);
  FUZZ_CHECK(h.dataStart <= kPgmHeaderLimit + 1);
  FUZZ_CHECK(h.dataStart + 2 * static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) == size);

  static MemoryFile file("pgm");
  file.Fill(bytes);
  const std::unique_ptr<PgmGrid> grid = PgmGrid::Open(EncodeText(file.path()));
  SourceInfo info;
  grid->Describe(info, 1);
  FUZZ_CHECK(info.layout.columns == h.width && info.layout.rows == h.height);
  FUZZ_CHECK(info.details.size() <= h.comments.size() + 1);
  std::vector<double> row(static_cast<std::size_t>(h.width));
  for (const int64_t r : {int64_t{0}, h.height - 1}) {
    grid->ReadValues(r, 0, h.width, row.data());
    for (const double value : row)
      FUZZ_CHECK(value >= 0 && value <= 65535 && value == std::floor(value));
  }
  return 0;
}
