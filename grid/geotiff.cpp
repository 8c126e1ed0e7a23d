// SPDX-License-Identifier: MIT
#include "grid/geotiff.h"

#include "base/failure.h"
#include "grid/modelfile.h"
#include "grid/snapdegrees.h"
#include "textio/extended.h"

#include <cstring>
#include <string>

#ifdef GRIDINTERP_GEOTIFF
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <limits>

#include <tiffio.h>
#endif

bool IsTiffHead(std::string_view head) {
  if (head.size() < 4)
    return false;
  const std::string_view magic = head.substr(0, 4);
  using namespace std::string_view_literals;
  return magic == "II*\0"sv || magic == "MM\0*"sv || magic == "II+\0"sv || magic == "MM\0+"sv;
}

#ifndef GRIDINTERP_GEOTIFF

bool ReadsGeoTiff() {
  return false;
}

struct GeoTiffModel::Image {};

GeoTiffModel::GeoTiffModel(const ModelFile &) {
  throw Failure("a GeoTIFF model, and this build reads no GeoTIFF models (it was built without libtiff): "
                "write it as a GTX with gridinterp-import MODEL.tif MODEL.gtx, which every build reads");
}

GeoTiffModel::~GeoTiffModel() = default;

float GeoTiffModel::Node(std::size_t, int64_t, int64_t) const {
  return kGeoTiffNodata;
}

#else

bool ReadsGeoTiff() {
  return true;
}

namespace {

[[noreturn]] void NoModel(const std::string &why) {
  throw Failure("not a geoid model: " + why);
}

// The GeoTIFF and GDAL tags, which libtiff reads as tags of its own only where another library of the
// process (GDAL) has made them known; otherwise as anonymous tags of the file's type.
constexpr uint32_t kModelPixelScale = 33550, kModelTiepoint = 33922, kModelTransformation = 34264,
                   kGeoKeyDirectory = 34735, kGdalMetadata = 42112, kGdalNodata = 42113;
// GeoKeys and their values.
constexpr uint16_t kModelTypeKey = 1024, kRasterTypeKey = 1025, kGeographicTypeKey = 2048,
                   kPrimeMeridianKey = 2051, kAngularUnitsKey = 2054, kPrimeMeridianLongKey = 2061,
                   kProjectedTypeKey = 3072;
constexpr uint32_t kGeoDoubleParams = 34736;
constexpr uint16_t kGreenwich = 8901;
// The full-resolution images read: each takes a handle of libtiff's own, found from the first image on.
constexpr std::size_t kMostImages = 1000;

// EPSG's geographic systems whose prime meridian is not Greenwich's (Bern, Bogota, Lisbon, Paris, Rome,
// Jakarta, Brussels, Ferro, Madrid, ...): a longitude in them is not the longitude of a position.
bool FromAnotherMeridian(uint16_t geographic) {
  return (geographic >= 4801 && geographic <= 4822) || (geographic >= 4901 && geographic <= 4904);
}
constexpr uint16_t kModelGeographic = 2, kRasterPixelIsPoint = 2, kUnitDegree = 9102,
                   kUnitDegreeSupplier = 9122;

// Decoded tiles or strips kept: as many as fit kCacheBytes, from kFewestSlots to kMostSlots, each slot
// allocated when first needed. A chunk of more than kChunkBytes is refused, and so is a file of more than
// kMostChunks of them (the table of where each is kept).
constexpr uint64_t kCacheBytes = uint64_t{64} << 20, kChunkBytes = uint64_t{16} << 20;
constexpr std::size_t kFewestSlots = 4, kMostSlots = 256;
constexpr uint64_t kMostChunks = uint64_t{1} << 22;
constexpr uint64_t kNoChunk = std::numeric_limits<uint64_t>::max();

// libtiff's view of the model's file: a position in it, and what went wrong in the last call.
struct Stream {
  const ModelFile *file = nullptr;
  uint64_t at = 0;
  std::exception_ptr failure; // raised by ModelFile inside a read, passed across libtiff as a failed read
  std::string message;        // libtiff's first error message
};

tmsize_t ReadBytes(thandle_t handle, void *buffer, tmsize_t size) {
  Stream &s = *static_cast<Stream *>(handle);
  const uint64_t end = s.file->Size();
  if (size < 0)
    return -1;
  if (s.at >= end)
    return 0;
  const std::size_t count =
      static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(size), end - s.at));
  try {
    s.file->Read(s.at, buffer, count);
  } catch (...) {
    if (!s.failure)
      s.failure = std::current_exception();
    return -1;
  }
  s.at += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t WriteBytes(thandle_t, void *, tmsize_t) {
  return -1;
}
toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  Stream &s = *static_cast<Stream *>(handle);
  // Offsets are unsigned: one relative to the position or the end wraps as the signed offset would.
  s.at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s.at + offset : s.file->Size() + offset;
  return s.at;
}
int Close(thandle_t) {
  return 0;
}
toff_t Size(thandle_t handle) {
  return static_cast<Stream *>(handle)->file->Size();
}
int MapNothing(thandle_t, void **, toff_t *) {
  return 0;
}
void UnmapNothing(thandle_t, void *, toff_t) {}

int KeepError(TIFF *, void *user, const char *module, const char *format, va_list args) {
  Stream &s = *static_cast<Stream *>(user);
  if (s.message.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    s.message = module && *module ? std::string(module) + ": " + text : std::string(text);
  }
  return 1; // handled: nothing printed
}
int IgnoreWarning(TIFF *, void *, const char *, const char *, va_list) {
  return 1;
}

// One libtiff handle on the model's file, in a directory of its own.
class Handle {
public:
  Handle(const ModelFile &file) {
    stream_.file = &file;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &stream_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    // No single allocation of libtiff's (a directory's arrays, a chunk) above what a model needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{256} << 20);
    // "m": no mapping (the file is ModelFile's); "C": a single uncompressed strip is read in strips of
    // libtiff's size, not whole.
    tif_ = TIFFClientOpenExt("GeoTIFF", "rmC", &stream_, ReadBytes, WriteBytes, Seek, Close, Size, MapNothing,
                             UnmapNothing, options);
    TIFFOpenOptionsFree(options);
    if (!tif_)
      Fail("a TIFF that libtiff cannot read");
  }
  ~Handle() {
    if (tif_)
      TIFFClose(tif_);
  }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;

  // The handle, for a call whose failure is reported by Fail or FailDecoding: what an earlier call met
  // is forgotten.
  TIFF *Tif() {
    stream_.failure = nullptr;
    stream_.message.clear();
    return tif_;
  }
  // Raises what a failed libtiff call met: a failure of the file's reading as it was raised, else a
  // Failure of what, with libtiff's words.
  [[noreturn]] void Fail(const std::string &what) {
    if (stream_.failure)
      std::rethrow_exception(stream_.failure);
    NoModel(what + (stream_.message.empty() ? "" : " (" + stream_.message + ")"));
  }
  [[noreturn]] void FailDecoding(const std::string &what) {
    if (stream_.failure)
      std::rethrow_exception(stream_.failure);
    throw Failure(what + (stream_.message.empty() ? "" : " (" + stream_.message + ")"));
  }

private:
  Stream stream_;
  TIFF *tif_ = nullptr;
};

// The values of a tag, of the type wanted, whatever form libtiff knows the tag in (its own definition of
// a count, made known by GDAL or libgeotiff in the same process, or an anonymous one); false when the
// directory lacks it.
template <class T> bool TagValues(TIFF *tif, uint32_t tag, TIFFDataType type, std::vector<T> &out) {
  out.clear();
  const TIFFField *field = TIFFFindField(tif, tag, type);
  if (!field)
    return false;
  const void *data = nullptr;
  uint64_t count = 0;
  if (TIFFFieldPassCount(field)) {
    if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
      uint32_t n = 0;
      if (TIFFGetField(tif, tag, &n, &data) != 1)
        return false;
      count = n;
    } else {
      uint16_t n = 0;
      if (TIFFGetField(tif, tag, &n, &data) != 1)
        return false;
      count = n;
    }
  } else {
    if (TIFFGetField(tif, tag, &data) != 1 || !data)
      return false;
    if (type == TIFF_ASCII)
      count = std::strlen(static_cast<const char *>(data));
    else if (TIFFFieldReadCount(field) > 0)
      count = static_cast<uint64_t>(TIFFFieldReadCount(field));
    else
      return false;
  }
  if (!data)
    return count == 0;
  const T *values = static_cast<const T *>(data);
  out.assign(values, values + count);
  return true;
}

std::string TagText(TIFF *tif, uint32_t tag) {
  std::vector<char> text;
  if (!TagValues(tif, tag, TIFF_ASCII, text))
    return {};
  return std::string(text.begin(), std::find(text.begin(), text.end(), '\0'));
}

// A number as GDAL writes one in its tags ("-88.8888", "nan", "-3.4028234663852886e+38"), blanks around
// it; false for anything else.
bool ReadNumber(std::string_view text, double &value) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return false;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (text.starts_with('+'))
    text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The value of the attribute name in the attributes of an XML start tag, or empty.
std::string Attribute(std::string_view tag, std::string_view name) {
  std::size_t at = tag.find(name);
  while (at != std::string_view::npos &&
         (at == 0 || tag[at - 1] != ' ' || tag.substr(at + name.size(), 2) != "=\""))
    at = tag.find(name, at + 1);
  if (at == std::string_view::npos)
    return {};
  const std::size_t start = at + name.size() + 2, end = tag.find('"', start);
  return end == std::string_view::npos ? std::string() : std::string(tag.substr(start, end - start));
}

// Whether GDAL's metadata give the first band a scale other than 1 or an offset other than 0 (items of
// role "scale" and "offset" and sample "0"), which would make the stored floats no heights.
bool ScalesFirstBand(const std::string &metadata) {
  for (std::size_t at = metadata.find("<Item"); at != std::string::npos;
       at = metadata.find("<Item", at + 1)) {
    const std::size_t close = metadata.find('>', at), end = metadata.find("</Item>", at);
    if (close == std::string::npos || end == std::string::npos || end < close)
      continue;
    const std::string_view tag(metadata.data() + at, close - at);
    const std::string role = Attribute(tag, "role");
    if ((role != "scale" && role != "offset") || Attribute(tag, "sample") != "0")
      continue;
    double value = 0;
    if (!ReadNumber(std::string_view(metadata).substr(close + 1, end - close - 1), value) ||
        value != (role == "scale" ? 1 : 0))
      return true;
  }
  return false;
}

} // namespace

// One full-resolution image: its handle (in its directory), the layout of its tiles or strips, and the
// cache of decoded ones.
struct GeoTiffModel::Image {
  std::unique_ptr<Handle> handle;
  bool tiled = false;
  bool northFirst = true; // rows of the file from the north (the usual), else from the south
  int64_t height = 0;
  int64_t chunkWidth = 0, chunkHeight = 0; // a tile's, or a strip's (the image's width and its rows)
  int64_t across = 1;                      // tiles in a row of tiles (1 for strips)
  int64_t stride = 1;                      // floats from one node to the next (the samples of a pixel)
  uint64_t chunks = 0;                     // tiles or strips of the first band
  tmsize_t chunkBytes = 0;
  bool hasNodata = false;
  float nodata = 0;

  struct Slot {
    uint64_t chunk = kNoChunk;
    uint64_t used = 0; // the clock at its last use
    std::vector<float> values;
  };
  mutable std::vector<Slot> slots;     // up to maxSlots
  mutable std::vector<int32_t> slotOf; // each chunk's slot, or -1
  std::size_t maxSlots = kFewestSlots;
  mutable uint64_t clock = 0;
  uint64_t fileSize = 0;

  const float *Chunk(uint64_t chunk) const {
    const int32_t kept = slotOf[chunk];
    if (kept >= 0) {
      Slot &slot = slots[static_cast<std::size_t>(kept)];
      slot.used = ++clock;
      return slot.values.data();
    }
    // A new slot while there is room, else the one used longest ago.
    std::size_t victim = slots.size();
    if (victim < maxSlots) {
      slots.emplace_back();
      slots.back().values.resize(static_cast<std::size_t>((chunkBytes + 3) / 4));
    } else {
      victim = 0;
      for (std::size_t k = 1; k < slots.size(); ++k)
        if (slots[k].used < slots[victim].used)
          victim = k;
      if (slots[victim].chunk != kNoChunk)
        slotOf[slots[victim].chunk] = -1;
      slots[victim].chunk = kNoChunk;
    }
    Slot &slot = slots[victim];
    // A chunk whose bytes lie past the file's end: the file was cut short.
    const uint64_t at = TIFFGetStrileOffset(handle->Tif(), static_cast<uint32_t>(chunk));
    const uint64_t length = TIFFGetStrileByteCount(handle->Tif(), static_cast<uint32_t>(chunk));
    if (at > fileSize || length > fileSize - at)
      throw Failure("the GeoTIFF model is cut short: its " + std::string(tiled ? "tile " : "strip ") +
                    std::to_string(chunk) + " lies past the end of the file");
    const tmsize_t got = tiled ? TIFFReadEncodedTile(handle->Tif(), static_cast<uint32_t>(chunk),
                                                     slot.values.data(), chunkBytes)
                               : TIFFReadEncodedStrip(handle->Tif(), static_cast<uint32_t>(chunk),
                                                      slot.values.data(), chunkBytes);
    // Every row of the chunk that holds nodes, whole: a strip at the south end of the image may hold fewer.
    const int64_t rows =
        tiled ? chunkHeight : std::min<int64_t>(chunkHeight, height - int64_t(chunk) * chunkHeight);
    if (got < rows * chunkWidth * stride * 4) {
      // The slot holds no chunk now: it is the first taken next time.
      slot.used = 0;
      handle->FailDecoding("the GeoTIFF model's " + std::string(tiled ? "tile " : "strip ") +
                           std::to_string(chunk) + " cannot be decoded" +
                           (got >= 0 ? ": " + std::to_string(got) + " bytes of its " +
                                           std::to_string(rows * chunkWidth * stride * 4)
                                     : std::string()));
    }
    slot.chunk = chunk;
    slot.used = ++clock;
    slotOf[chunk] = static_cast<int32_t>(victim);
    return slot.values.data();
  }
};

GeoTiffModel::GeoTiffModel(const ModelFile &file) {
  // The full-resolution images: every directory but the reduced-resolution ones and the masks.
  std::vector<tdir_t> directories;
  {
    Handle walk(file);
    tdir_t directory = 0;
    while (true) {
      uint32_t kind = 0;
      if (TIFFGetField(walk.Tif(), TIFFTAG_SUBFILETYPE, &kind) != 1)
        kind = 0;
      if ((kind & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) == 0)
        directories.push_back(directory);
      if (TIFFLastDirectory(walk.Tif()))
        break;
      if (directory == 65535 || !TIFFReadDirectory(walk.Tif()))
        walk.Fail("a TIFF whose directory " + std::to_string(directory + 1) + " cannot be read");
      ++directory;
    }
  }
  if (directories.empty())
    NoModel("a TIFF of reduced-resolution images only");
  if (directories.size() > kMostImages)
    NoModel("a GeoTIFF of " + std::to_string(directories.size()) + " full-resolution images, more than the " +
            std::to_string(kMostImages) + " read");

  for (const tdir_t directory : directories) {
    auto image = std::make_unique<Image>();
    image->handle = std::make_unique<Handle>(file);
    Handle &handle = *image->handle;
    TIFF *tif = handle.Tif();
    if (directory > 0 && !TIFFSetDirectory(tif, directory))
      handle.Fail("a TIFF whose directory " + std::to_string(directory) + " cannot be read");
    const std::string which =
        directories.size() > 1 ? " (image " + std::to_string(directory) + ")" : std::string();

    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, compression = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (format != SAMPLEFORMAT_IEEEFP || bits != 32)
      NoModel("a GeoTIFF whose band is not of 32-bit floats" + which + " (SampleFormat " +
              std::to_string(format) + ", BitsPerSample " + std::to_string(bits) +
              "): the models read are of float32 heights");
    if (samples < 1 || width < 1 || height < 1)
      NoModel("a TIFF without pixels" + which);
    if (!TIFFIsCODECConfigured(compression))
      NoModel("a GeoTIFF compressed by a method this build's libtiff does not decode" + which +
              " (Compression " + std::to_string(compression) + ")");

    Image &m = *image;
    m.height = height;
    m.fileSize = file.Size();
    m.stride = planar == PLANARCONFIG_CONTIG ? samples : 1;
    m.tiled = TIFFIsTiled(tif) != 0;
    if (m.tiled) {
      uint32_t tileWidth = 0, tileHeight = 0;
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
      if (tileWidth < 1 || tileHeight < 1)
        NoModel("a tiled TIFF without its tile size" + which);
      m.chunkWidth = tileWidth;
      m.chunkHeight = tileHeight;
      m.across = (int64_t{width} + tileWidth - 1) / tileWidth;
      m.chunks = static_cast<uint64_t>(m.across) * ((int64_t{height} + tileHeight - 1) / tileHeight);
      m.chunkBytes = TIFFTileSize(tif);
      if (TIFFNumberOfTiles(tif) < m.chunks)
        NoModel("a tiled TIFF with fewer tiles than its size needs" + which);
    } else {
      uint32_t rows = 0;
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
      rows = std::clamp<uint32_t>(rows, 1, height);
      m.chunkWidth = width;
      m.chunkHeight = rows;
      m.chunks = (int64_t{height} + rows - 1) / rows;
      m.chunkBytes = TIFFStripSize(tif);
      if (TIFFNumberOfStrips(tif) < m.chunks)
        NoModel("a TIFF with fewer strips than its size needs" + which);
    }
    const uint64_t needed = static_cast<uint64_t>(m.chunkWidth) * static_cast<uint64_t>(m.chunkHeight) *
                            static_cast<uint64_t>(m.stride) * 4;
    if (m.chunkBytes <= 0 || static_cast<uint64_t>(m.chunkBytes) < needed)
      handle.Fail("a TIFF whose tiles or strips cannot be sized" + which);
    if (static_cast<uint64_t>(m.chunkBytes) > kChunkBytes)
      NoModel(
          "a GeoTIFF whose " + std::string(m.tiled ? "tiles" : "strips") + " decode to " +
          std::to_string(m.chunkBytes) + " bytes each" + which +
          ", more than the 16 MiB decoded for a position: write it in tiles of 256 x 256 (gdal_translate -co "
          "TILED=YES -co BLOCKXSIZE=256 -co BLOCKYSIZE=256)");
    if (m.chunks > kMostChunks)
      NoModel("a GeoTIFF of " + std::to_string(m.chunks) + " " + (m.tiled ? "tiles" : "strips") + which +
              ", more than " + std::to_string(kMostChunks) + ": write it in larger ones");
    m.maxSlots =
        std::clamp<std::size_t>(static_cast<std::size_t>(kCacheBytes / static_cast<uint64_t>(m.chunkBytes)),
                                kFewestSlots, kMostSlots);
    m.slotOf.assign(static_cast<std::size_t>(m.chunks), -1);

    // The GeoKeys: a geographic model in degrees, and where its nodes lie in the pixels.
    std::vector<uint16_t> keys;
    std::vector<double> doubles;
    TagValues(tif, kGeoDoubleParams, TIFF_DOUBLE, doubles);
    uint16_t modelType = 0, rasterType = 0, units = 0;
    bool projected = false, otherMeridian = false;
    if (TagValues(tif, kGeoKeyDirectory, TIFF_SHORT, keys) && keys.size() >= 4) {
      const std::size_t count = std::min<std::size_t>(keys[3], (keys.size() - 4) / 4);
      for (std::size_t k = 0; k < count; ++k) {
        const uint16_t id = keys[4 + 4 * k], location = keys[5 + 4 * k], value = keys[7 + 4 * k];
        if (id == kPrimeMeridianLongKey && location == kGeoDoubleParams)
          otherMeridian |= value >= doubles.size() || doubles[value] != 0;
        if (location != 0) // a value held in another tag: none of the other keys read here
          continue;
        if (id == kPrimeMeridianKey)
          otherMeridian |= value != kGreenwich;
        else if (id == kGeographicTypeKey)
          otherMeridian |= FromAnotherMeridian(value);
        if (id == kModelTypeKey)
          modelType = value;
        else if (id == kRasterTypeKey)
          rasterType = value;
        else if (id == kAngularUnitsKey)
          units = value;
        else if (id == kProjectedTypeKey)
          projected = true;
      }
    }
    if ((modelType != 0 && modelType != kModelGeographic) || (modelType == 0 && projected))
      NoModel("a GeoTIFF in projected or geocentric coordinates" + which + " (GTModelTypeGeoKey " +
              std::to_string(modelType) + "): a model's nodes are in latitude and longitude");
    if (otherMeridian)
      NoModel("a GeoTIFF whose longitudes are from a prime meridian other than Greenwich's" + which);
    if (units != 0 && units != kUnitDegree && units != kUnitDegreeSupplier)
      NoModel("a GeoTIFF whose angles are not in degrees" + which + " (GeogAngularUnitsGeoKey " +
              std::to_string(units) + ")");

    // The georeferencing as GDAL takes it: a pixel scale with the first tie point, else a transformation.
    std::vector<double> scale, ties, matrix;
    const bool hasScale = TagValues(tif, kModelPixelScale, TIFF_DOUBLE, scale) && scale.size() >= 2 &&
                          scale[0] != 0 && scale[1] != 0;
    const bool hasTies = TagValues(tif, kModelTiepoint, TIFF_DOUBLE, ties) && ties.size() >= 6;
    const bool hasMatrix = TagValues(tif, kModelTransformation, TIFF_DOUBLE, matrix) && matrix.size() >= 16;
    double sx = 0, sy = 0, tieI = 0, tieJ = 0, tieX = 0, tieY = 0;
    if (hasScale && hasTies) {
      sx = scale[0];
      sy = scale[1];
      tieI = ties[0];
      tieJ = ties[1];
      tieX = ties[3];
      tieY = ties[4];
    } else if (hasMatrix) {
      if (matrix[1] != 0 || matrix[4] != 0)
        NoModel("a rotated or sheared GeoTIFF" + which +
                " (its ModelTransformation): a model is a lattice "
                "of latitude and longitude");
      sx = matrix[0];
      sy = -matrix[5];
      tieX = matrix[3];
      tieY = matrix[7];
    } else if (hasTies) {
      NoModel("a GeoTIFF georeferenced by control points" + which +
              " (ModelTiepoint without "
              "ModelPixelScale): a model is a regular lattice");
    } else {
      NoModel("a TIFF without georeferencing" + which +
              " (no ModelTiepoint and ModelPixelScale, nor "
              "ModelTransformation)");
    }
    if (!(std::isfinite(sx) && std::isfinite(sy) && std::isfinite(tieI) && std::isfinite(tieJ) &&
          std::isfinite(tieX) && std::isfinite(tieY) && sx > 0 && sy != 0))
      NoModel("a GeoTIFF whose georeferencing makes no lattice" + which +
              " (a pixel width not above 0, or not finite)");
    // Raster coordinates run from the corner of the first pixel (PixelIsArea: the node is the pixel's
    // middle) or from its middle (PixelIsPoint); the row of a positive scale runs south.
    const Extended half =
        rasterType == kRasterPixelIsPoint ? static_cast<Extended>(0) : static_cast<Extended>(1) / 2;
    const Extended columnOff = half - static_cast<Extended>(tieI);
    const Extended rowOff = half - static_cast<Extended>(tieJ);
    m.northFirst = sy > 0;
    const Extended southRow = m.northFirst ? static_cast<Extended>(height - 1) + rowOff : rowOff;
    // Snapped as the importer snaps them, so that a pixel's corner moved to its centre (20.000000000000004
    // for the 20 of the GTX the file was made from) and a pole a rounding beyond 90 S are what they stand
    // for.
    GeoTiffFrame frame;
    frame.south = SnapDegrees(static_cast<Extended>(tieY) - southRow * static_cast<Extended>(sy));
    frame.west = SnapDegrees(static_cast<Extended>(tieX) + columnOff * static_cast<Extended>(sx));
    frame.dlat = SnapDegrees(m.northFirst ? sy : -sy);
    frame.dlon = SnapDegrees(sx);
    frame.rows = height;
    frame.columns = width;
    frame.directory = directory;

    // GDAL's nodata value, and no scale or offset of the band.
    const std::string nodata = TagText(tif, kGdalNodata);
    if (!nodata.empty()) {
      double value = 0;
      if (!ReadNumber(nodata, value))
        NoModel("a GeoTIFF whose GDAL_NODATA \"" + nodata + "\" is no number" + which);
      // A nodata value beyond the floats is no node's value.
      m.hasNodata = !std::isnan(value) && !(std::isfinite(value) && std::fabs(value) > FLT_MAX);
      m.nodata = m.hasNodata ? static_cast<float>(value) : 0;
    }
    if (ScalesFirstBand(TagText(tif, kGdalMetadata)))
      NoModel("a GeoTIFF whose band has a scale or an offset" + which +
              " (GDAL_METADATA): the models read hold the heights themselves");

    frames_.push_back(frame);
    images_.push_back(std::move(image));
  }
}

GeoTiffModel::~GeoTiffModel() = default;

float GeoTiffModel::Node(std::size_t image, int64_t column, int64_t row) const {
  const Image &m = *images_[image];
  const int64_t y = m.northFirst ? m.height - 1 - row : row;
  const uint64_t chunk = static_cast<uint64_t>((y / m.chunkHeight) * m.across + column / m.chunkWidth);
  const float *values = m.Chunk(chunk);
  const float value = values[static_cast<std::size_t>(
      ((y % m.chunkHeight) * m.chunkWidth + column % m.chunkWidth) * m.stride)];
  if (std::isnan(value) || (m.hasNodata && value == m.nodata))
    return kGeoTiffNodata;
  return value;
}

#endif
