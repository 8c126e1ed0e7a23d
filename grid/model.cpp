// SPDX-License-Identifier: MIT
#include "grid/model.h"

#include "base/failure.h"
#include "base/platform.h"
#include "base/texts.h"
#include "grid/geotiff.h"
#include "grid/gridfile.h"
#include "grid/modelfile.h"
#include "grid/rule.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/ioerror.h"
#include "textio/numbers.h"
#include "textio/textchannel.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

uint32_t Bits32(const unsigned char *b, bool big) {
  return big ? uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]
             : uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
}
uint64_t Bits64(const unsigned char *b, bool big) {
  return big ? uint64_t{Bits32(b, true)} << 32 | Bits32(b + 4, true)
             : uint64_t{Bits32(b + 4, false)} << 32 | Bits32(b, false);
}
double Double(const unsigned char *b, bool big) {
  return std::bit_cast<double>(Bits64(b, big));
}
int32_t Int32(const unsigned char *b, bool big) {
  return static_cast<int32_t>(Bits32(b, big));
}

[[noreturn]] void NoModel(const std::string &why) {
  throw Failure("not a geoid model: " + why);
}

// A spacing and node counts that make a lattice: a positive finite spacing, counts of 2 or more that fit
// the rules' 32-bit counts.
bool Plausible(double south, double west, double dlat, double dlon, int64_t rows, int64_t columns) {
  return std::isfinite(south) && std::isfinite(west) && std::isfinite(dlat) && std::isfinite(dlon) &&
         dlat > 0 && dlon > 0 && rows >= 2 && columns >= 2 && rows <= 1000000 && columns <= 1000000 &&
         south >= -90 && south + (static_cast<double>(rows) - 1) * dlat <= 90 + dlat / 2 && west >= -360 &&
         west <= 360 && (static_cast<double>(columns) - 1) * dlon <= 360 + dlon / 2;
}

// The extent's bounds from the south-west node, the spacings and the counts (each bound rounded once from
// extended), the seam and the poles.
void Frame(ModelLattice &g, double south, double west, double dlat, double dlon, int32_t rows,
           int32_t columns) {
  g.area.lat1 = south;
  g.area.lon1 = west;
  g.area.dlat = dlat;
  g.area.dlon = dlon;
  g.area.lat2 = ToDouble(static_cast<Extended>(south) + static_cast<Extended>(rows - 1) * dlat);
  // A north row within a nanodegree of the pole is on it: a header's spacing is the 64-bit float nearest
  // 180 / (rows - 1), whose multiple misses 90 by a rounding.
  if (Abs(static_cast<Extended>(g.area.lat2) - 90) < static_cast<Extended>(1) / 1000000000)
    g.area.lat2 = 90;
  g.nlat = rows;
  g.fileColumns = columns;
  g.nlon = columns;
  g.area.lon2 = ToDouble(static_cast<Extended>(west) + static_cast<Extended>(columns - 1) * dlon);
  // Round the globe: 360 / dlon columns (to a millionth of a column), or one more repeating the first.
  const Extended turns = static_cast<Extended>(360) / dlon;
  const Extended period = NearestInteger(turns);
  if (Abs(turns - period) < static_cast<Extended>(1) / 1000000 && period >= 2 &&
      (period == columns || period + 1 == columns)) {
    g.period = static_cast<int64_t>(period);
    g.nlon = static_cast<int32_t>(g.period + 1);
    g.area.lon2 = ToDouble(static_cast<Extended>(west) + 360);
    const bool even = g.period % 2 == 0;
    g.southJoin = even && south == -90;
    g.northJoin = even && g.area.lat2 == 90;
  }
  g.lat1 = ToSingle(g.area.lat1);
  g.lat2 = ToSingle(g.area.lat2);
  g.lon1 = ToSingle(g.area.lon1);
  g.lon2 = ToSingle(g.area.lon2);
}

// A lattice as a source of nodes for rule.h.
struct LatticeNodes {
  const GridModel &model;
  const ModelLattice &g;

  float At(int32_t column, int32_t row) const { return model.Node(g, column, row); }
  bool Fits(int64_t row0, int64_t row1, int64_t column0, int64_t column1) const {
    const int64_t last = g.nlat - 1;
    const bool rows =
        (row0 >= 0 || (g.southJoin && row0 >= -last)) && (row1 <= last || (g.northJoin && row1 <= 2 * last));
    const bool columns = g.period > 0 || (column0 >= 0 && column1 <= g.nlon - 1);
    return rows && columns;
  }
  void Resolve(int64_t &column, int64_t &row) const {
    const int64_t last = g.nlat - 1;
    if (row < 0 || row > last) {
      row = row < 0 ? -row : 2 * last - row;
      column += g.period / 2;
    }
    if (g.period > 0)
      column = ((column % g.period) + g.period) % g.period;
  }
  bool ClampSouth() const { return g.southJoin; }
  int PolarCell(int64_t row0) const {
    return g.southJoin && row0 == 0 ? -1 : g.northJoin && row0 == g.nlat - 2 ? 1 : 0;
  }
};

// A longitude outside [lon1, lon2] taken modulo 360 to the first value from lon1 on.
Extended Wrapped(Extended lon, double lon1) {
  const Extended turns = Floor((lon - static_cast<Extended>(lon1)) / 360);
  return lon - turns * 360;
}

// --- The formats -----------------------------------------------------------------------------------------

struct Probe {
  const ModelFile &file;
  std::string head; // the first bytes (up to 4 KiB)
  bool gtxName;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// GeographicLib's PGM: "P5", comment lines (# Offset X, # Scale Y among them), width, height and maxval
// 65535, one blank, then big-endian 16-bit values, north row first, from 0 E, the rows from 90 N to 90 S.
ModelLattice ReadPgm(const Probe &probe) {
  const std::string &h = probe.head;
  std::size_t at = 2;
  double offset = 0, scale = 0;
  bool hasOffset = false, hasScale = false;
  std::string tokens[3];
  for (int k = 0; k < 3; ++k) {
    while (true) {
      while (at < h.size() && IsBlank(h[at]))
        ++at;
      if (at < h.size() && h[at] == '#') {
        const std::size_t end = h.find('\n', at);
        if (end == std::string::npos)
          NoModel("a PGM header longer than 4096 bytes");
        const std::string line = h.substr(at + 1, end - at - 1);
        std::size_t w = line.find_first_not_of(" \t");
        if (w != std::string::npos) {
          const std::size_t keyEnd = line.find_first_of(" \t", w);
          const std::string key = line.substr(w, keyEnd - w);
          if ((key == "Offset" || key == "Scale") && keyEnd != std::string::npos) {
            const std::string text = line.substr(keyEnd);
            char *stop = nullptr;
            const double value = std::strtod(text.c_str(), &stop);
            (key == "Offset" ? offset : scale) = value;
            (key == "Offset" ? hasOffset : hasScale) = stop != text.c_str();
          }
        }
        at = end + 1;
        continue;
      }
      break;
    }
    const std::size_t start = at;
    while (at < h.size() && !IsBlank(h[at]))
      ++at;
    tokens[k] = h.substr(start, at - start);
  }
  if (at >= h.size())
    NoModel("a PGM header longer than 4096 bytes");
  ++at; // the one blank after maxval
  const auto whole = [](const std::string &t) {
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
      return int64_t{-1};
    return static_cast<int64_t>(std::atol(t.c_str()));
  };
  const int64_t width = whole(tokens[0]), height = whole(tokens[1]), maxval = whole(tokens[2]);
  if (maxval != 65535)
    NoModel("a PGM whose maxval is not 65535 (GeographicLib's geoid files hold 16-bit values)");
  if (width < 2 || height < 3 || width > 1000000 || height > 1000000)
    NoModel("a PGM of " + tokens[0] + " x " + tokens[1] + " values");
  if (!hasOffset || !hasScale || !std::isfinite(offset) || !std::isfinite(scale))
    NoModel("a PGM without its \"# Offset\" and \"# Scale\" comments");
  if (probe.file.Size() != at + static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2)
    NoModel("a PGM whose size is not that of its " + tokens[0] + " x " + tokens[1] + " values");
  ModelLattice g;
  Frame(g, -90, 0, ToDouble(static_cast<Extended>(180) / (height - 1)),
        ToDouble(static_cast<Extended>(360) / width), static_cast<int32_t>(height),
        static_cast<int32_t>(width));
  // Whatever the spacing's rounding, the extent of a PGM is the globe: rows from pole to pole, columns from
  // 0 E round to 360 E.
  g.area.lat2 = 90;
  g.lat2 = 90;
  g.period = width;
  g.nlon = static_cast<int32_t>(width + 1);
  g.area.lon2 = 360;
  g.lon2 = 360;
  g.southJoin = g.northJoin = width % 2 == 0;
  g.encoding = ModelLattice::Encoding::PgmValue;
  g.offset = offset;
  g.scale = scale;
  g.rowStride = -2 * width;
  g.columnStride = 2;
  g.origin = at + static_cast<uint64_t>(height - 1) * static_cast<uint64_t>(width) * 2;
  return g;
}

// NOAA GTX: south, west, dlat, dlon as big-endian doubles, rows, columns as big-endian 32-bit integers,
// then big-endian floats, south row first, west to east.
bool ReadGtx(const Probe &probe, ModelLattice &g) {
  if (probe.head.size() < 40)
    return false;
  const auto *b = reinterpret_cast<const unsigned char *>(probe.head.data());
  const double south = Double(b, true), west = Double(b + 8, true), dlat = Double(b + 16, true),
               dlon = Double(b + 24, true);
  const int32_t rows = Int32(b + 32, true), columns = Int32(b + 36, true);
  if (!Plausible(south, west, dlat, dlon, rows, columns) ||
      probe.file.Size() != 40 + uint64_t(rows) * uint64_t(columns) * 4)
    return false;
  Frame(g, south, west, dlat, dlon, rows, columns);
  g.encoding = ModelLattice::Encoding::FloatBig;
  g.origin = 40;
  g.rowStride = int64_t{columns} * 4;
  g.columnStride = 4;
  return true;
}

// NGS .bin (GEOID18, GEOID12B): south, west (0..360 E), dlat, dlon as doubles, rows, columns, ikind (1:
// 32-bit floats) as 32-bit integers, all in the byte order that gives ikind 1; the floats south row first.
bool ReadNgsBin(const Probe &probe, ModelLattice &g) {
  if (probe.head.size() < 44)
    return false;
  const auto *b = reinterpret_cast<const unsigned char *>(probe.head.data());
  for (const bool big : {false, true}) {
    if (Int32(b + 40, big) != 1)
      continue;
    const double south = Double(b, big), west = Double(b + 8, big), dlat = Double(b + 16, big),
                 dlon = Double(b + 24, big);
    const int32_t rows = Int32(b + 32, big), columns = Int32(b + 36, big);
    if (!Plausible(south, west, dlat, dlon, rows, columns) ||
        probe.file.Size() != 44 + uint64_t(rows) * uint64_t(columns) * 4)
      continue;
    Frame(g, south, west, dlat, dlon, rows, columns);
    g.encoding = big ? ModelLattice::Encoding::FloatBig : ModelLattice::Encoding::FloatLittle;
    g.origin = 44;
    g.rowStride = int64_t{columns} * 4;
    g.columnStride = 4;
    return true;
  }
  return false;
}

// NTv2: records of 16 bytes, an 8-character name and an 8-byte value. The overview (NUM_OREC records:
// NUM_OREC, NUM_SREC, NUM_FILE, GS_TYPE, ...), then for each of NUM_FILE sub-grids NUM_SREC header records
// (SUB_NAME, PARENT, CREATED, UPDATED, S_LAT, N_LAT, E_LONG, W_LONG, LAT_INC, LONG_INC, GS_COUNT) and
// GS_COUNT node records of four floats, the first N. Latitudes and longitudes in seconds (GS_TYPE
// SECONDS; MINUTES and DEGREES scale them), longitudes positive west: rows from the south, and within a
// row from the east. The integers' byte order is the one that makes NUM_OREC 11.
std::vector<ModelLattice> ReadNtv2(const ModelFile &file) {
  unsigned char record[16];
  file.Read(0, record, 16);
  const bool big = Int32(record + 8, false) != 11;
  const auto recordAt = [&](uint64_t offset, const char *name) {
    if (offset + 16 > file.Size())
      NoModel("an NTv2 file cut short before its " + std::string(name) + " record");
    file.Read(offset, record, 16);
    if (std::memcmp(record, name, std::strlen(name)) != 0)
      NoModel("an NTv2 file without its " + std::string(name) + " record where it belongs");
    return record + 8;
  };
  const int32_t overview = Int32(recordAt(0, "NUM_OREC"), big);
  const int32_t subHeader = Int32(recordAt(16, "NUM_SREC"), big);
  const int32_t files = Int32(recordAt(32, "NUM_FILE"), big);
  const std::string type(reinterpret_cast<const char *>(recordAt(48, "GS_TYPE")), 8);
  double unit = 3600;
  if (type.starts_with("MINUTES"))
    unit = 60;
  else if (type.starts_with("DEGREES"))
    unit = 1;
  if (overview < 4 || subHeader < 11 || files < 1 || files > 100000)
    NoModel("an NTv2 file whose overview counts are not those of NTv2");
  std::vector<ModelLattice> lattices;
  uint64_t at = uint64_t(overview) * 16;
  for (int32_t k = 0; k < files; ++k) {
    const double s = Double(recordAt(at + 4 * 16, "S_LAT"), big);
    const double n = Double(recordAt(at + 5 * 16, "N_LAT"), big);
    const double e = Double(recordAt(at + 6 * 16, "E_LONG"), big);
    const double w = Double(recordAt(at + 7 * 16, "W_LONG"), big);
    const double dlat = Double(recordAt(at + 8 * 16, "LAT_INC"), big);
    const double dlon = Double(recordAt(at + 9 * 16, "LONG_INC"), big);
    const int32_t count = Int32(recordAt(at + 10 * 16, "GS_COUNT"), big);
    const Extended rowsExact = NearestInteger((static_cast<Extended>(n) - s) / dlat) + 1;
    const Extended columnsExact = NearestInteger((static_cast<Extended>(w) - e) / dlon) + 1;
    if (!(dlat > 0 && dlon > 0 && rowsExact >= 2 && columnsExact >= 2 && rowsExact <= 1000000 &&
          columnsExact <= 1000000))
      NoModel("an NTv2 sub-grid whose bounds and spacings make no lattice");
    const int32_t rows = static_cast<int32_t>(rowsExact), columns = static_cast<int32_t>(columnsExact);
    const uint64_t data = at + uint64_t(subHeader) * 16;
    if (int64_t{rows} * columns != count || data + uint64_t(count) * 16 > file.Size())
      NoModel("an NTv2 sub-grid whose GS_COUNT is not its rows x columns, or cut short");
    ModelLattice g;
    Frame(g, ToDouble(static_cast<Extended>(s) / unit), ToDouble(-static_cast<Extended>(w) / unit),
          ToDouble(static_cast<Extended>(dlat) / unit), ToDouble(static_cast<Extended>(dlon) / unit), rows,
          columns);
    g.encoding = big ? ModelLattice::Encoding::FloatBig : ModelLattice::Encoding::FloatLittle;
    g.origin = data + uint64_t(columns - 1) * 16; // the west column is the last of a row
    g.rowStride = int64_t{columns} * 16;
    g.columnStride = -16;
    lattices.push_back(std::move(g));
    at = data + uint64_t(count) * 16;
  }
  return lattices;
}

// A GeoTIFF's images (grid/geotiff.h), each a lattice of its own.
std::vector<ModelLattice> GeoTiffLattices(const GeoTiffModel &tiff) {
  std::vector<ModelLattice> lattices;
  const std::vector<GeoTiffFrame> &frames = tiff.Frames();
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const GeoTiffFrame &f = frames[k];
    if (!Plausible(f.south, f.west, f.dlat, f.dlon, f.rows, f.columns))
      NoModel("a GeoTIFF whose georeferencing makes no lattice of latitude and longitude" +
              (frames.size() > 1 ? " (image " + std::to_string(f.directory) + ")" : std::string()) + ": " +
              std::to_string(f.columns) + " x " + std::to_string(f.rows) +
              " nodes, where a model needs at least 2 x 2, every one within 90 S..90 N and 360 W..360 E");
    ModelLattice g;
    Frame(g, f.south, f.west, f.dlat, f.dlon, static_cast<int32_t>(f.rows), static_cast<int32_t>(f.columns));
    g.encoding = ModelLattice::Encoding::GeoTiff;
    g.image = k;
    lattices.push_back(std::move(g));
  }
  return lattices;
}

// The project's grid file, any size: the header by Select grid's rules but the count of rows and columns,
// the nodes by the text channel's number reader, north row first; nodes the file ends without read as 0.
ModelLattice ReadGridFile(std::u16string_view path, int64_t &missing) {
  TextChannel file;
  OpenForReading(file, path);
  CheckIO();
  GridAreaRecord area;
  ReadGridHeader(file, area);
  CheckIO();
  // Every rule of Select grid but the last, the store's 3000 rows and columns.
  for (const HeaderRule &rule : kHeaderRules.first(kHeaderRules.size() - 1))
    if (!rule.holds(area))
      NoModel("a grid file whose header breaks a rule: " + std::string(rule.reason));
  const Extended rows = GridCount(area.lat1, area.lat2, area.dlat);
  const Extended columns = GridCount(area.lon1, area.lon2, area.dlon);
  if (!(rows >= 1 && columns >= 1 && rows * columns <= static_cast<Extended>(int64_t{1} << 30)))
    NoModel("a grid file of more than 2^30 nodes");
  ModelLattice g;
  const int32_t nlat = static_cast<int32_t>(rows), nlon = static_cast<int32_t>(columns);
  g.area = area;
  g.nlat = nlat;
  g.nlon = g.fileColumns = nlon;
  // Round the globe as every model is, when the columns go round 360 degrees.
  ModelLattice framed;
  Frame(framed, area.lat1, area.lon1, area.dlat, area.dlon, nlat, nlon);
  if (framed.period > 0) {
    g.period = framed.period;
    g.nlon = framed.nlon;
    g.area.lon2 = framed.area.lon2;
  }
  g.lat1 = ToSingle(g.area.lat1);
  g.lat2 = ToSingle(g.area.lat2);
  g.lon1 = ToSingle(g.area.lon1);
  g.lon2 = ToSingle(g.area.lon2);
  g.encoding = ModelLattice::Encoding::Memory;
  g.memory.assign(static_cast<std::size_t>(nlat) * static_cast<std::size_t>(nlon), 0.0f);
  for (int32_t i = nlat - 1; i >= 0; --i) {
    ReadSingles(file, g.memory.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(nlon),
                static_cast<std::size_t>(nlon), 1);
    CheckIO();
  }
  missing = SinglesReadAtEnd(file);
  CloseChannel(file);
  CheckIO();
  g.rowStride = nlon;
  g.columnStride = 1;
  return g;
}

} // namespace

GridModel::GridModel() = default;
GridModel::~GridModel() = default;

std::shared_ptr<const GridModel> GridModel::Open(std::u16string_view path) {
  int error = 0;
  const int fd = OpenLockedForReading(path, error);
  if (fd < 0) {
    // The text channel's own opening gives the message Select grid gives for the same refusal.
    TextChannel probe;
    OpenForReading(probe, path);
    CheckIO();
    CloseChannel(probe);
    SetIoError(SystemErrorCode(error));
    CheckIO();
  }
  platform::FileInfo info;
  if (!platform::DescriptorInfo(fd, info)) {
    const int why = errno;
    platform::CloseFile(fd);
    SetIoError(SystemErrorCode(why));
    CheckIO();
  }
  std::shared_ptr<GridModel> model(new GridModel());
  model->file_ = std::make_unique<ModelFile>(fd, info.size);
  model->Identify(path);
  return model;
}

std::shared_ptr<const GridModel> GridModel::Open(std::u16string_view path,
                                                 std::unique_ptr<ModelReader> reader) {
  std::shared_ptr<GridModel> model(new GridModel());
  model->file_ = std::make_unique<ModelFile>(std::move(reader));
  model->Identify(path);
  return model;
}

void GridModel::Identify(std::u16string_view path) {
  const ModelFile &file = *file_;

  Probe probe{file, std::string(static_cast<std::size_t>(std::min<uint64_t>(file.Size(), 4096)), '\0'),
              false};
  if (!probe.head.empty())
    file.Read(0, probe.head.data(), probe.head.size());
  const std::string name = EncodeText(path);
  probe.gtxName = name.size() >= 4 && (name.ends_with(".gtx") || name.ends_with(".GTX"));

  ModelLattice g;
  if (IsTiffHead(probe.head)) {
    format_ = "GeoTIFF";
    tiff_ = std::make_unique<GeoTiffModel>(file);
    lattices_ = GeoTiffLattices(*tiff_);
  } else if (probe.head.size() >= 3 && probe.head.starts_with("P5") && IsBlank(probe.head[2])) {
    format_ = "GeographicLib PGM";
    lattices_.push_back(ReadPgm(probe));
  } else if (probe.head.starts_with("NUM_OREC")) {
    format_ = "NTv2";
    lattices_ = ReadNtv2(file);
  } else if (probe.gtxName && ReadGtx(probe, g)) {
    format_ = "GTX";
    lattices_.push_back(std::move(g));
  } else if (ReadNgsBin(probe, g)) {
    format_ = "NGS .bin";
    lattices_.push_back(std::move(g));
  } else if (ReadGtx(probe, g)) {
    format_ = "GTX";
    lattices_.push_back(std::move(g));
  } else {
    if (const ModelReader *reader = file.Reader())
      reader->ReadWhole();
    file_.reset();
    format_ = "grid file";
    lattices_.push_back(ReadGridFile(path, missing_));
  }
  {
    ModelLattice &first = lattices_.front();
    std::vector<float> nodes = std::move(first.memory); // not copied with the frame
    shown_ = first;
    first.memory = std::move(nodes);
  }
  // The finest lattice first, so that a point takes the finest that holds it; equal ones in file order.
  std::stable_sort(lattices_.begin(), lattices_.end(), [](const ModelLattice &a, const ModelLattice &b) {
    return a.area.dlat * a.area.dlon < b.area.dlat * b.area.dlon;
  });
}

float GridModel::Node(const ModelLattice &g, int32_t column, int32_t row) const {
  int64_t c = column - 1;
  if (c >= g.fileColumns)
    c -= g.period; // the seam column, lon1 + 360, is the first column again
  const int64_t r = row - 1;
  if (g.encoding == ModelLattice::Encoding::Memory)
    return g.memory[static_cast<std::size_t>(r * g.rowStride + c)];
  if (g.encoding == ModelLattice::Encoding::GeoTiff)
    return tiff_->Node(g.image, c, r);
  const uint64_t at =
      static_cast<uint64_t>(static_cast<int64_t>(g.origin) + r * g.rowStride + c * g.columnStride);
  unsigned char b[4];
  if (g.encoding == ModelLattice::Encoding::PgmValue) {
    file_->Read(at, b, 2);
    // In 64 bits as GeographicLib computes it, then rounded to single (an overflow raised, not made inf).
    const double value = static_cast<double>(uint32_t{b[0]} << 8 | b[1]);
    return ToSingle(static_cast<Extended>(g.offset + g.scale * value));
  }
  file_->Read(at, b, 4);
  return std::bit_cast<float>(Bits32(b, g.encoding == ModelLattice::Encoding::FloatBig));
}

// The lattice that holds the point, finest first, with lon taken into its range; null when none holds it.
// A NaN goes to the first lattice, whose rule raises for it.
const ModelLattice *GridModel::LatticeAt(float lat, float &lon) const {
  if (std::isnan(lat) || std::isnan(lon))
    return &lattices_.front();
  for (const ModelLattice &g : lattices_) {
    float l = lon;
    if ((l < g.lon1 || l > g.lon2) && std::isfinite(l))
      l = ToSingle(Wrapped(l, g.area.lon1));
    if (!(lat < g.lat1 || lat > g.lat2 || l < g.lon1 || l > g.lon2)) {
      lon = l;
      return &g;
    }
  }
  return nullptr;
}

const ModelLattice *GridModel::LatticeAt(double lat, double &lon) const {
  const float la = ToSingle(lat), lo = ToSingle(lon);
  if (std::isnan(la) || std::isnan(lo))
    return &lattices_.front();
  for (const ModelLattice &g : lattices_) {
    double l = lon;
    if ((lo < g.lon1 || lo > g.lon2) && std::isfinite(l))
      l = ToDouble(Wrapped(l, g.area.lon1));
    const float ls = ToSingle(l);
    if (!(la < g.lat1 || la > g.lat2 || ls < g.lon1 || ls > g.lon2)) {
      lon = l;
      return &g;
    }
  }
  return nullptr;
}

namespace {
constexpr int32_t kNoCap = std::numeric_limits<int32_t>::max();
}

float GridModel::HeightAt(float lat, float lon) const {
  const ModelLattice *g = LatticeAt(lat, lon);
  if (!g)
    return OutsideValue;
  return gridrule::Bilinear(LatticeNodes{*this, *g}, kNoCap, g->nlat, g->nlon, g->lat1, g->lat2, g->lon1,
                            g->lon2, lat, lon);
}

bool GridModel::CellAt(float lat, float lon, GridCell &cell) const {
  const ModelLattice *g = LatticeAt(lat, lon);
  if (!g)
    return false;
  return gridrule::BilinearCell(LatticeNodes{*this, *g}, kNoCap, g->nlat, g->nlon, g->lat1, g->lat2, g->lon1,
                                g->lon2, lat, lon, cell);
}

float GridModel::HeightAt(Method method, double lat, double lon) const {
  if (method == Method::Bilinear)
    return HeightAt(ToSingle(lat), ToSingle(lon));
  const ModelLattice *g = LatticeAt(lat, lon);
  if (!g)
    return OutsideValue;
  const LatticeNodes nodes{*this, *g};
  if (gridrule::InsideArea(g->area, lat, lon)) {
    float value;
    Fallback fallback;
    if (gridrule::Evaluate(method, nodes, g->nlat, g->nlon, g->area, lat, lon, value, fallback, nullptr))
      return value;
  }
  const float value = gridrule::Bilinear(nodes, kNoCap, g->nlat, g->nlon, g->lat1, g->lat2, g->lon1, g->lon2,
                                         ToSingle(lat), ToSingle(lon));
  if (std::isinf(value))
    RaiseInvalidOperation();
  return value;
}

bool GridModel::ExplainAt(Method method, double lat, double lon, MethodExplanation &out) const {
  const float la = ToSingle(lat), lo = ToSingle(lon);
  if (method == Method::Bilinear) {
    float l = lo;
    const ModelLattice *g = LatticeAt(la, l);
    if (!g)
      return false;
    MethodExplanation explanation;
    explanation.method = method;
    if (!gridrule::BilinearCell(LatticeNodes{*this, *g}, kNoCap, g->nlat, g->nlon, g->lat1, g->lat2, g->lon1,
                                g->lon2, la, l, explanation.cell))
      return false;
    explanation.value = explanation.cell.value;
    out = explanation;
    return true;
  }
  const ModelLattice *g = LatticeAt(lat, lon);
  if (!g || !gridrule::InsideArea(g->area, lat, lon))
    return false;
  const LatticeNodes nodes{*this, *g};
  MethodExplanation explanation;
  explanation.method = method;
  if (gridrule::Evaluate(method, nodes, g->nlat, g->nlon, g->area, lat, lon, explanation.value,
                         explanation.fallback, &explanation)) {
    out = explanation;
    return true;
  }
  if (!gridrule::BilinearCell(nodes, kNoCap, g->nlat, g->nlon, g->lat1, g->lat2, g->lon1, g->lon2,
                              ToSingle(lat), ToSingle(lon), explanation.cell))
    return false;
  if (std::isinf(explanation.cell.value))
    RaiseInvalidOperation();
  explanation.count = 0;
  explanation.value = explanation.cell.value;
  out = explanation;
  return true;
}

namespace {

template <typename OpenModel>
void SelectOpenedModel(AppState &state, Window &window, std::u16string_view path, OpenModel openModel) {
  CloseLeftOpen(state.PointFileOpen, state.pointFile);
  CloseLeftOpen(state.OutputFileOpen, state.resultFile);

  window.SetText(LabelId::Label8, kInvalidGridText);
  state.GridValid = false;
  state.model.reset();
  state.gridFileName = path;
  window.SetText(LabelId::Label7, state.gridFileName);

  std::shared_ptr<const GridModel> model = openModel();
  const ModelLattice &shown = model->Shown();
  const GridAreaRecord &area = shown.area;
  ShowGridArea(window, area);
  state.GridArea = area;
  state.nlat = shown.nlat;
  state.nlon = shown.nlon;
  state.gridNodesMissing = model->NodesMissing();
  state.model = std::move(model);
  state.GridValid = true;
}

} // namespace

void SelectModel(AppState &state, Window &window, std::u16string_view path) {
  SelectOpenedModel(state, window, path, [&] { return GridModel::Open(path); });
}

void SelectModel(AppState &state, Window &window, std::u16string_view path,
                 std::unique_ptr<ModelReader> reader) {
  SelectOpenedModel(state, window, path, [&] { return GridModel::Open(path, std::move(reader)); });
}
