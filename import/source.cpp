// SPDX-License-Identifier: MIT
#include "import/source.h"

#include "base/failure.h"
#include "base/platform.h"
#include "import/filecheck.h"
#include "import/pgm.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/numbers.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_frmts.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>

namespace {

// The part after the last slash: "dir/a.gtx" gives "a.gtx". A path without a slash comes back
// whole, and one ending in a slash gives an empty name.
std::string FileName(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Strips white space at both ends and keeps it inside, so a header key such as "ISG format"
// survives. Blank text gives an empty string.
std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Seventeen significant digits read back as the same double, which keeps the bounds exact when the
// converted ISG header is parsed again. 0.1 prints as 0.10000000000000001, well within the 40
// characters.
std::string NumberText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// An ISG header: the key-value lines between begin_of_head and end_of_head ("key : value" or
// "key = value"), and where the data begins.
struct IsgHeader {
  std::map<std::string, std::string> fields;
  std::size_t dataStart = 0;
};

// Gives nothing unless both marks are present in order, so a head cut off before end_of_head
// counts as no header.
std::optional<IsgHeader> ReadIsgHeader(std::string_view text) {
  const std::size_t begin = text.find("begin_of_head");
  const std::size_t end = text.find("end_of_head");
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin)
    return std::nullopt;
  IsgHeader header;
  // Holds the position of the newline before the row to be read, so the rest of the begin_of_head
  // line is skipped.
  std::size_t line = text.find('\n', begin);
  while (line != std::string_view::npos && line < end) {
    const std::size_t next = text.find('\n', line + 1);
    // The row stops at end_of_head even when the next newline lies beyond it or there is none
    // (npos is larger than any position).
    const std::string_view row = text.substr(line + 1, std::min(next, end) - line - 1);
    // The first ':' or '=' splits the row, and later ones stay in the value. A row with neither is
    // skipped, and a repeated key keeps its last value.
    const std::size_t mark = row.find_first_of(":=");
    if (mark != std::string_view::npos)
      header.fields[Trim(row.substr(0, mark))] = Trim(row.substr(mark + 1));
    line = next;
  }
  // The data starts on the line after end_of_head. Without a newline there, it starts at the end
  // of the text given.
  const std::size_t afterEnd = text.find('\n', end);
  header.dataStart = afterEnd == std::string_view::npos ? text.size() : afterEnd + 1;
  return header;
}

// The number at the start of p, as the C library reads one (strtod's syntax), in the extended format; end is
// set after it (to p when there is none). A decimal number is read by the engine's own rule (numbers.h),
// which rounds it correctly, as the C library's strtold does, wherever its digits and its power of ten are
// exact in the format (up to 19 significant digits, 10^-27 to 10^27: the texts an ISG header holds); what
// only the C library reads (hexadecimal, inf, nan) is its double.
Extended LeadingNumber(const char *p, char **end) {
  const double approximate = std::strtod(p, end);
  const std::string_view token(p, static_cast<std::size_t>(*end - p));
  const std::size_t digits = token.find_first_not_of(" \t\n\v\f\r+-");
  const bool decimal = digits != std::string_view::npos &&
                       token.find_first_not_of("0123456789.eE+-", digits) == std::string_view::npos;
  if (!decimal)
    return approximate;
  try {
    const ParsedNumber parsed = ParseNumber(DecodeText(std::string(token.substr(digits))));
    if (parsed.errorPos == 0)
      return token.substr(0, digits).find('-') != std::string_view::npos ? -parsed.value : parsed.value;
  } catch (const Failure &) { // beyond the extended range: the C library's infinity
  }
  return approximate;
}

// "35°02'30\"" or a plain decimal number, in degrees.
std::optional<Extended> IsgAngle(const std::string &text, bool dms) {
  const char *p = text.c_str();
  char *end = nullptr;
  if (!dms) {
    const Extended value = LeadingNumber(p, &end);
    if (end == p || *end != '\0')
      return std::nullopt;
    return value;
  }
  const bool negative = Trim(text).starts_with("-");
  Extended total = 0, unit = 1;
  for (const char *mark : {"\xC2\xB0", "'", "\""}) {
    const Extended part = LeadingNumber(p, &end);
    if (end == p || std::string_view(end).substr(0, std::strlen(mark)) != mark)
      return std::nullopt;
    total += Abs(part) / unit;
    unit *= 60;
    p = end + std::strlen(mark);
  }
  if (*p != '\0')
    return std::nullopt;
  return negative ? -total : total;
}

// The ISG probe reads at most this much of a file to find its header.
constexpr std::size_t kIsgHeadLimit = 1 << 16;

// The version is compared as text, so "2" is not taken for "2.0".
bool IsIsg2Head(std::string_view head) {
  const std::optional<IsgHeader> header = ReadIsgHeader(head);
  if (!header)
    return false;
  const auto it = header->fields.find("ISG format");
  return it != header->fields.end() && it->second == "2.0";
}

// The header of an ISG 2.0 grid (nodes on the bounds) as an ISG 1.0 header (bounds on the cell edges), to
// go before the same data for a GDAL that reads only ISG 1.0. Reads only the file's head. Nothing when it
// holds no ISG 2.0 header; a Failure for an ISG 2.0 file that is not a geodetic grid in the north-to-south,
// west-to-east order, or whose counts do not match its bounds.
// The header and where the data begin in the file.
struct ConvertedIsgHeader {
  std::string text;
  std::size_t dataStart = 0;
};

std::optional<ConvertedIsgHeader> Isg2AsIsg1(const std::string &path) {
  const std::string text = ReadFileHead(path, kIsgHeadLimit);
  if (!IsIsg2Head(text))
    return std::nullopt;
  const std::optional<IsgHeader> header = ReadIsgHeader(text);
  if (!header)
    return std::nullopt;
  const auto field = [&](const char *key) {
    const auto it = header->fields.find(key);
    return it == header->fields.end() ? std::string() : it->second;
  };
  if (field("ISG format") != "2.0")
    return std::nullopt;
  if (field("data format") != "grid")
    throw Failure("an ISG 2.0 file with data format \"" + field("data format") + "\" (a grid is needed)");
  if (field("coord type") != "geodetic")
    throw Failure("an ISG 2.0 file with coord type \"" + field("coord type") +
                  "\" (geodetic latitude and longitude are needed)");
  if (field("data ordering") != "N-to-S, W-to-E")
    throw Failure("an ISG 2.0 file with data ordering \"" + field("data ordering") +
                  "\" (only N-to-S, W-to-E is read)");
  const std::string units = field("coord units");
  if (units != "deg" && units != "dms")
    throw Failure("an ISG 2.0 file with coord units \"" + units + "\"");
  Extended v[6];
  const char *keys[6] = {"lat min", "lat max", "lon min", "lon max", "delta lat", "delta lon"};
  for (int k = 0; k < 6; ++k) {
    const std::optional<Extended> angle = IsgAngle(field(keys[k]), units == "dms");
    if (!angle)
      throw Failure(std::string("an ISG 2.0 header whose ") + keys[k] + " is \"" + field(keys[k]) + "\"");
    v[k] = *angle;
  }
  // The counts the bounds give: a header whose nrows or ncols differ describes no grid.
  for (const auto &[count, low, high, step] :
       {std::tuple("nrows", v[0], v[1], v[4]), std::tuple("ncols", v[2], v[3], v[5])}) {
    const std::string given = field(count);
    char *end = nullptr;
    const long long n = std::strtoll(given.c_str(), &end, 10);
    const Extended derived = step > 0 ? (high - low) / step + 1 : Extended(0);
    if (given.empty() || *end != '\0' || n < 1 || !(Abs(derived - n) < Extended(1) / 1000000))
      throw Failure(std::string("an inconsistent ISG 2.0 header: ") + count + " is \"" + given +
                    "\", but its bounds and spacing give " + NumberText(NarrowToDouble(derived)));
  }
  std::string converted = "begin_of_head ================================================\n";
  converted +=
      "model name : " + (field("model name").empty() ? std::string("-") : field("model name")) + "\n";
  converted += "units : " + field("data units") + "\n";
  converted += "lat min = " + NumberText(NarrowToDouble(v[0] - v[4] / 2)) + "\n";
  converted += "lat max = " + NumberText(NarrowToDouble(v[1] + v[4] / 2)) + "\n";
  converted += "lon min = " + NumberText(NarrowToDouble(v[2] - v[5] / 2)) + "\n";
  converted += "lon max = " + NumberText(NarrowToDouble(v[3] + v[5] / 2)) + "\n";
  converted += "delta lat = " + NumberText(NarrowToDouble(v[4])) + "\n";
  converted += "delta lon = " + NumberText(NarrowToDouble(v[5])) + "\n";
  converted += "nrows = " + field("nrows") + "\n";
  converted += "ncols = " + field("ncols") + "\n";
  if (!field("nodata").empty())
    converted += "nodata = " + field("nodata") + "\n";
  converted += "end_of_head ==================================================\n";
  return ConvertedIsgHeader{converted, header->dataStart};
}

// GDAL keeps the last message until it is reset, so callers use CPLErrorReset before the call they
// report on. Otherwise an older message could be given as the reason.
std::string LastGdalError(const std::string &fallback) {
  const char *message = CPLGetLastErrorMsg();
  return message && *message ? std::string(message) : fallback;
}

// For example "WGS 84 (EPSG:4326)". The bracketed part needs both authority and code, and many
// files carry neither.
std::string CrsText(OGRSpatialReferenceH srs) {
  std::string text = OSRGetName(srs) ? OSRGetName(srs) : "unnamed";
  const char *authority = OSRGetAuthorityName(srs, nullptr);
  const char *code = OSRGetAuthorityCode(srs, nullptr);
  if (authority && code)
    text += std::string(" (") + authority + ":" + code + ")";
  return text;
}

// Metres per unit of the names GDAL's drivers give: none (metres assumed), metres, international feet and
// US survey feet; nothing for any other unit.
std::optional<UnitFactor> MetresPer(const std::string &unit) {
  // ASCII letters compared without their case, as the names are spelt in many ways.
  const auto same = [&](std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return unit.size() == name.size() && std::equal(unit.begin(), unit.end(), name.begin(),
                                                    [&](char a, char b) { return lower(a) == lower(b); });
  };
  const auto any = [&](std::initializer_list<const char *> names) {
    for (const char *name : names)
      if (same(name))
        return true;
    return false;
  };
  if (any({"", "m", "metre", "metres", "meter", "meters"}))
    return UnitFactor::Metre;
  if (any({"ft", "foot", "feet", "international foot", "international feet", "foot (international)"}))
    return UnitFactor::Foot;
  if (any({"US survey foot", "US survey feet", "ftUS", "us-ft", "US_survey_foot", "foot_us", "Foot_US",
           "survey foot", "US foot"}))
    return UnitFactor::UsSurveyFoot;
  return std::nullopt;
}

} // namespace

void RegisterSourceFormats() {
  static const bool registered = [] {
    // Settings the reading relies on, whatever the user's configuration says: the georeferencing of a
    // PixelIsPoint GeoTIFF as the file states it, the georeferencing sources in their usual order, every
    // read error a failure, sibling files (.prj) looked for, the band's scale, offset and nodata from a
    // .aux.xml file read.
    CPLSetConfigOption("GTIFF_POINT_GEO_IGNORE", "FALSE");
    CPLSetConfigOption("GDAL_GEOREF_SOURCES", "PAM,INTERNAL,TABFILE,WORLDFILE");
    CPLSetConfigOption("GTIFF_IGNORE_READ_ERRORS", "FALSE");
    CPLSetConfigOption("GDAL_PAM_ENABLED", "YES");
    // GDAL's own choice of the Esri ASCII grid's type (Int32 for whole numbers, Float32 otherwise) has no
    // value of the option that asks for it: the option is removed instead.
    platform::UnsetEnvironment("AAIGRID_DATATYPE");
    CPLSetConfigOption("AAIGRID_DATATYPE", nullptr);
    CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "FALSE");
    // Only the formats geoid models are published in; no plugin is loaded.
    GDALRegister_GTX();
    GDALRegister_GTiff();
    GDALRegister_ISG();
    GDALRegister_BYN();
    GDALRegister_AAIGrid();
    GDALRegister_NGSGEOID(); // NGS .bin (GEOID18, GEOID12B)
    GDALRegister_NTv2();     // NTv2 .gsb as geoid producers use it (AUSGeoid2020): N first in each record
    CPLSetErrorHandler(CPLQuietErrorHandler); // messages are taken with CPLGetLastErrorMsg
    return true;
  }();
  (void)registered;
}

// Registration comes first, since the names are taken from GDAL's driver list.
std::vector<std::string> SourceFormats() {
  RegisterSourceFormats();
  std::vector<std::string> formats;
  for (int k = 0; k < GDALGetDriverCount(); ++k) {
    GDALDriverH driver = GDALGetDriver(k);
    formats.push_back(std::string(GDALGetDriverShortName(driver)) + " (" + GDALGetDriverLongName(driver) +
                      ")");
  }
  // PGM files are read by PgmGrid, not through a GDAL driver, so this format is added by hand.
  formats.emplace_back(kPgmFormat);
  return formats;
}

// The datasets are closed before the in-memory file is removed, because dataset_ may still be
// reading from it. Open relies on this destructor to clean up when it throws.
Source::~Source() {
  if (float64Dataset_)
    GDALClose(static_cast<GDALDatasetH>(float64Dataset_));
  if (dataset_)
    GDALClose(static_cast<GDALDatasetH>(dataset_));
  if (!memoryCopy_.empty())
    VSIUnlink(memoryCopy_.c_str());
}

namespace {

// An Esri ASCII grid opened with its values as Float64, whatever GDAL would choose.
GDALDatasetH OpenEsriAsFloat64(const std::string &path) {
  // Set for this thread and removed again straight after the open, so other Esri grids keep GDAL's
  // own choice of type.
  CPLSetThreadLocalConfigOption("AAIGRID_DATATYPE", "Float64");
  CPLErrorReset();
  const char *const drivers[] = {"AAIGrid", nullptr};
  GDALDatasetH dataset =
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr);
  CPLSetThreadLocalConfigOption("AAIGRID_DATATYPE", nullptr);
  return dataset;
}

} // namespace

// Rereads one pixel from a second, Float64 view of the Esri grid. That view is opened at the first
// need and kept until the destructor. Column and row are those of the file, the row counted from
// the first one stored.
double Source::Float64Value(int64_t column, int64_t row) const {
  if (!float64Dataset_) {
    float64Dataset_ = OpenEsriAsFloat64(path_);
    if (!float64Dataset_)
      throw Failure("cannot read " + path_ + " again as Float64: " + LastGdalError("no reason"));
  }
  GDALRasterBandH band = GDALGetRasterBand(static_cast<GDALDatasetH>(float64Dataset_), info_.band);
  double value = 0;
  CPLErrorReset();
  if (!band || GDALRasterIO(band, GF_Read, static_cast<int>(column), static_cast<int>(row), 1, 1, &value, 1,
                            1, GDT_Float64, 0, 0) != CE_None)
    throw Failure("reading row " + std::to_string(row) + " again failed: " + LastGdalError("no reason"));
  return value;
}

std::string GdalVersion() {
  return GDALVersionInfo("RELEASE_NAME");
}

namespace {

// An NTv2 file of several sub-grids: GDAL opens the first one, the coarsest, which would be imported as if
// it were the model. Refused, with the way to the whole file (gridinterp-cli --model reads every sub-grid,
// the finest that holds a point). The dataset stays the source's, which closes it.
void RefuseSeveralSubgrids(GDALDatasetH dataset, const std::string &path) {
  char **subdatasets = GDALGetMetadata(dataset, "SUBDATASETS");
  const int entries = CSLCount(subdatasets);
  if (entries <= 2) // one sub-grid: its name and its description, or nothing
    return;
  throw Failure(
      path + " holds " + std::to_string(entries / 2) +
      " NTv2 sub-grids, and a grid file holds one: read the file whole with gridinterp-cli --model");
}

} // namespace

std::unique_ptr<Source> Source::Open(const std::string &path, int band, std::string &whyNot) {
  RegisterSourceFormats();
  CheckSourceFile(path);

  std::unique_ptr<Source> source(new Source());
  SourceInfo &info = source->info_;
  info.name = FileName(path);
  info.band = band;
  if (LooksLikePgm(ReadFileHead(path, 3))) {
    source->pgm_ = PgmGrid::Open(path);
    source->pgm_->Describe(info, band);
    return source;
  }

  CPLErrorReset();
  GDALDatasetH dataset =
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  bool isg2 = false;
  if (!dataset) {
    whyNot = LastGdalError("not recognised as a raster in any of the formats read (see --formats)");
    const std::optional<ConvertedIsgHeader> converted = Isg2AsIsg1(path);
    if (!converted)
      return nullptr;
    dataset = source->OpenConvertedIsg2(path, converted->text, converted->dataStart);
    isg2 = true;
  }
  source->dataset_ = dataset;
  RefuseSeveralSubgrids(dataset, path);
  source->DescribeBand(path, band);
  source->DescribeGeoreferencing();
  source->DescribeHeights(band);
  source->DescribeRegistration(path, isg2);
  return source;
}

void *Source::OpenConvertedIsg2(const std::string &path, const std::string &header, std::size_t dataStart) {
  // One copy of the file in memory: the converted header, then the data read straight after it.
  SourceFile file(path);
  platform::FileInfo status;
  if (!platform::DescriptorInfo(file.fd(), status))
    throw Failure("cannot read " + path + ": " + platform::ErrorText(errno));
  const std::size_t fileSize = static_cast<std::size_t>(status.size);
  const std::size_t dataSize = fileSize > dataStart ? fileSize - dataStart : 0;
  const std::size_t total = header.size() + dataSize;
  auto *buffer = static_cast<GByte *>(VSIMalloc(total));
  if (!buffer)
    throw Failure("no memory for the converted ISG 2.0 file (" + std::to_string(total) + " bytes)");
  std::memcpy(buffer, header.data(), header.size());
  std::size_t done = 0;
  while (done < dataSize) {
    const std::ptrdiff_t n =
        platform::ReadFileAt(file.fd(), buffer + header.size() + done, dataSize - done, dataStart + done);
    if (n <= 0) {
      const std::string reason = n < 0 ? platform::ErrorText(errno) : "the file shrank while it was read";
      VSIFree(buffer);
      throw Failure("cannot read " + path + ": " + reason);
    }
    done += static_cast<std::size_t>(n);
  }
  static std::atomic<int> serial{0};
  memoryCopy_ = "/vsimem/gridinterp-import-" + std::to_string(platform::ProcessId()) + "-" +
                std::to_string(serial++) + ".isg";
  VSILFILE *copy = VSIFileFromMemBuffer(memoryCopy_.c_str(), buffer, total, TRUE);
  if (!copy) {
    VSIFree(buffer);
    throw Failure("no memory for the converted ISG 2.0 file");
  }
  VSIFCloseL(copy);
  CPLErrorReset();
  GDALDatasetH dataset =
      GDALOpenEx(memoryCopy_.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (!dataset)
    throw Failure("an ISG 2.0 grid that GDAL cannot read: " +
                  LastGdalError("GDAL gives no reason; the header may not match the data"));
  return dataset;
}

void Source::DescribeBand(const std::string &path, int band) {
  SourceInfo &info = info_;
  auto dataset = static_cast<GDALDatasetH>(dataset_);
  GDALDriverH driver = GDALGetDatasetDriver(dataset);
  const std::string shortName = GDALGetDriverShortName(driver);
  info.format = shortName + " (" + GDALGetDriverLongName(driver) + ")";
  info.width = GDALGetRasterXSize(dataset);
  info.height = GDALGetRasterYSize(dataset);
  info.bands = GDALGetRasterCount(dataset);
  if (band < 1 || band > info.bands)
    throw Failure("the source has " + std::to_string(info.bands) + (info.bands == 1 ? " band" : " bands") +
                  ", no band " + std::to_string(band));
  GDALRasterBandH bandHandle = GDALGetRasterBand(dataset, band);
  if (shortName == "AAIGrid" && GDALGetRasterDataType(bandHandle) == GDT_Int32) {
    // GDAL reads an Esri ASCII grid of whole numbers as Int32, where a nodata value that is no 32-bit
    // integer (NODATA_value nan, for one) has no place: its nodes would read as 0, a height. Such a grid
    // is read as Float64 instead, where they are that value again.
    int has = 0;
    const double nodata = GDALGetRasterNoDataValue(bandHandle, &has);
    if (has && !(nodata >= INT32_MIN && nodata <= INT32_MAX && nodata == std::floor(nodata))) {
      GDALDatasetH wide = OpenEsriAsFloat64(path);
      if (!wide)
        throw Failure("cannot read " + path + " again as Float64: " + LastGdalError("no reason"));
      GDALClose(dataset);
      dataset = wide;
      dataset_ = dataset;
      bandHandle = GDALGetRasterBand(dataset, band);
    }
  }
  band_ = bandHandle;
  const GDALDataType type = GDALGetRasterDataType(bandHandle);
  path_ = path;
  esriFloat32_ = shortName == "AAIGrid" && type == GDT_Float32;
  info.dataType = GDALGetDataTypeName(type);
  if (GDALDataTypeIsComplex(type))
    throw Failure("band " + std::to_string(band) + " holds complex values (" + info.dataType + ")");
  if (info.width < 1 || info.height < 1)
    throw Failure("an empty band (" + std::to_string(info.width) + " x " + std::to_string(info.height) +
                  " pixels)");
}

void Source::DescribeGeoreferencing() {
  SourceInfo &info = info_;
  auto dataset = static_cast<GDALDatasetH>(dataset_);
  double gt[6];
  if (GDALGetGeoTransform(dataset, gt) != CE_None)
    throw Failure("no geotransform: the raster is not georeferenced");
  if (gt[2] != 0 || gt[4] != 0)
    throw Failure("a rotated or sheared grid (geotransform row and column terms " + NumberText(gt[2]) + ", " +
                  NumberText(gt[4]) + ")");
  if (!(gt[1] > 0))
    throw Failure("columns that do not run west to east (pixel width " + NumberText(gt[1]) + ")");
  if (gt[5] == 0 || !std::isfinite(gt[5]) || !std::isfinite(gt[0]) || !std::isfinite(gt[3]))
    throw Failure("a geotransform without rows (pixel height " + NumberText(gt[5]) + ")");

  OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
  if (!srs)
    throw Failure("no coordinate system: latitude and longitude in degrees are needed (a .prj file "
                  "beside an Esri ASCII grid gives one)");
  info.crs = CrsText(srs);
  if (OSRIsProjected(srs))
    throw Failure("a projected coordinate system, " + info.crs +
                  ": latitude and longitude in degrees are needed");
  if (!OSRIsGeographic(srs))
    throw Failure("a coordinate system that is not geographic, " + info.crs);
  char *unitName = nullptr;
  const double unit = OSRGetAngularUnits(srs, &unitName);
  if (std::fabs(unit - std::numbers::pi / 180) > 1e-12)
    throw Failure("angles in " + std::string(unitName ? unitName : "an unknown unit") + ", " + info.crs +
                  ": degrees are needed");
  char *meridianName = nullptr;
  const double meridian = OSRGetPrimeMeridian(srs, &meridianName);
  if (meridian != 0)
    throw Failure("longitudes from the prime meridian " +
                  std::string(meridianName ? meridianName : "unnamed") + " (" + NumberText(meridian) +
                  " degrees east of Greenwich), " + info.crs);

  // Nodes at the pixel centres.
  info.southUp = gt[5] > 0;
  NodeLayout &layout = info.layout;
  layout.columns = info.width;
  layout.rows = info.height;
  layout.dlon = SnapDegrees(gt[1]);
  layout.dlat = SnapDegrees(std::fabs(gt[5]));
  const Extended half = Extended(1) / 2;
  layout.westLon = SnapDegrees(Extended(gt[0]) + half * gt[1]);
  const Extended southRow = info.southUp ? half : Extended(info.height) - half;
  layout.southLat = SnapDegrees(Extended(gt[3]) + southRow * gt[5]);
}

void Source::DescribeHeights(int band) {
  SourceInfo &info = info_;
  auto bandHandle = static_cast<GDALRasterBandH>(band_);
  int hasNodata = 0;
  info.nodata = GDALGetRasterNoDataValue(bandHandle, &hasNodata);
  info.hasNodata = hasNodata != 0;

  // The model's values: the stored value times the band's scale plus its offset, in the band's unit.
  int hasScale = 0, hasOffset = 0;
  const double scale = GDALGetRasterScale(bandHandle, &hasScale);
  const double offset = GDALGetRasterOffset(bandHandle, &hasOffset);
  info.scale = hasScale ? scale : 1;
  info.offset = hasOffset ? offset : 0;
  if (!std::isfinite(info.scale) || !std::isfinite(info.offset) || info.scale == 0)
    throw Failure("band " + std::to_string(band) + " has the scale " + NumberText(info.scale) +
                  " and offset " + NumberText(info.offset) + ", which give no heights");
  const char *unitType = GDALGetRasterUnitType(bandHandle);
  info.unit = unitType ? Trim(unitType) : std::string();
  const std::optional<UnitFactor> factor = MetresPer(info.unit);
  if (!factor)
    throw Failure("band " + std::to_string(band) + " holds heights in \"" + info.unit +
                  "\"; metres, feet and US survey feet are read");
  info.unitFactor = *factor;
}

void Source::DescribeRegistration(const std::string &path, bool isg2) {
  SourceInfo &info = info_;
  auto dataset = static_cast<GDALDatasetH>(dataset_);
  const std::string shortName = GDALGetDriverShortName(GDALGetDatasetDriver(dataset));
  char **files = GDALGetFileList(dataset);
  for (char **file = files; file && *file; ++file)
    info.files.emplace_back(*file);
  CSLDestroy(files);
  if (isg2) // the in-memory copy stands for the file itself
    info.files = {path};

  const char *areaOrPoint = GDALGetMetadataItem(dataset, "AREA_OR_POINT", nullptr);
  const bool point = areaOrPoint && std::string_view(areaOrPoint) == "Point";
  if (isg2 || (shortName == "ISG" && IsIsg2Head(ReadFileHead(path, kIsgHeadLimit)))) {
    info.registrationTag = "ISG 2.0, nodes on the bounds";
    info.registration = "nodes on the header's bounds (ISG 2.0)";
  } else if (shortName == "ISG") {
    info.registrationTag = "ISG 1.0, nodes at the cell centres";
    info.registration = "cells (ISG 1.0: the header's bounds are cell edges, nodes at the cell centres)";
  } else if (shortName == "GTX") {
    info.registrationTag = "GTX, nodes from the origin";
    info.registration = "nodes (GTX: the origin is the first node)";
  } else if (point && shortName == "GTiff") {
    info.registrationTag = "PixelIsPoint";
    info.registration = "PixelIsPoint (the tie point is a node)";
  } else if (point) {
    info.registrationTag = "nodes";
    info.registration = "nodes (the source gives node coordinates, AREA_OR_POINT=Point)";
  } else {
    info.registrationTag = shortName == "GTiff" ? "PixelIsArea" : "pixel centres";
    info.registration = shortName == "GTiff" ? "PixelIsArea (nodes at the pixel centres)"
                                             : "area (nodes at the pixel centres)";
  }
}

// Fills heights row by row, north first and west to east. Each value passes the nodata test, then
// scale and offset, then the change to metres, then the rounding to a 32-bit float, and the counts
// record what these steps changed.
WindowValues Source::Read(const GridWindow &window, float nodataAs,
                          const std::function<void(int64_t, int64_t)> &progress) const {
  const SourceInfo &info = info_;
  const int64_t rows = window.rows, columns = window.columns;
  // A PGM source has no band to ask. Its type matters below only in that its nodata value is
  // compared exactly.
  const GDALDataType type = pgm_ ? GDT_UInt16 : GDALGetRasterDataType(static_cast<GDALRasterBandH>(band_));

  // Runs of consecutive source columns (a window across a global source's seam has two or more).
  struct Run {
    // The first source column, the number of columns, and the window column where they go.
    int64_t source, length, output;
  };
  std::vector<Run> runs;
  for (int64_t j = 0; j < columns; ++j) {
    // Source columns 358, 359, 0, 1 become two runs, {358, 2, 0} and {0, 2, 2}. Each run costs one
    // read per row.
    const int64_t c = SourceColumn(info.layout, window, j);
    if (!runs.empty() && runs.back().source + runs.back().length == c)
      ++runs.back().length;
    else
      runs.push_back({c, 1, j});
  }

  WindowValues values;
  values.heights.resize(static_cast<std::size_t>(rows * columns));
  std::vector<double> row(static_cast<std::size_t>(columns));
  const float nodataSingle = static_cast<float>(info.nodata);
  const bool scaled = info.scale != 1 || info.offset != 0;
  for (int64_t o = 0; o < rows; ++o) {
    // s counts source rows from the south, while GDAL counts from the first one stored. In a
    // north-up grid of 181 rows, s = 180 is GDAL row 0; in a south-up grid it is row 180.
    const int64_t s = window.lastRow - o; // north row first
    const int64_t gdalRow = info.southUp ? s : info.height - 1 - s;
    for (const Run &run : runs) {
      if (pgm_) {
        pgm_->ReadValues(gdalRow, run.source, run.length, row.data() + run.output);
        continue;
      }
      CPLErrorReset();
      // GDAL converts to Float64 whatever the stored type, so the steps below handle one type.
      if (GDALRasterIO(static_cast<GDALRasterBandH>(band_), GF_Read, static_cast<int>(run.source),
                       static_cast<int>(gdalRow), static_cast<int>(run.length), 1, row.data() + run.output,
                       static_cast<int>(run.length), 1, GDT_Float64, 0, 0) != CE_None)
        throw Failure("reading row " + std::to_string(gdalRow) + " failed: " + LastGdalError("no reason"));
    }
    float *out = values.heights.data() + o * columns;
    for (int64_t j = 0; j < columns; ++j) {
      double v = row[static_cast<std::size_t>(j)];
      // In a Float32 band the largest float may stand for a larger number in the text, so the
      // tests below work on the value read again as Float64.
      if (esriFloat32_ && std::fabs(v) == std::numeric_limits<float>::max())
        v = Float64Value(SourceColumn(info.layout, window, j), gdalRow); // the value as written
      bool nodata = std::isnan(v);
      // A Float32 band holds its nodata value rounded: -9999.9 is stored as -9999.900390625, which
      // equals the declared value only after both are made floats. Other types are compared as
      // doubles. NaN counts as nodata even when none is declared.
      if (!nodata && info.hasNodata)
        nodata = type == GDT_Float32 ? static_cast<float>(v) == nodataSingle : v == info.nodata;
      if (nodata) {
        // The caller's marker goes in as given and stays out of the lowest and highest heights.
        out[j] = nodataAs;
        ++values.nodataCount;
        continue;
      }
      double height = v;
      // Scale and offset come before the unit, as the offset is in the band's unit. A stored 100
      // with scale 0.1 and offset 5 in feet is 15 ft, or 4.572 m.
      if (scaled)
        height = height * info.scale + info.offset;
      if (info.unitFactor != UnitFactor::Metre)
        height = info.unitFactor == UnitFactor::Foot ? height * 0.3048 : height * 1200 / 3937;
      // Counts values that really changed: 0 ft is 0 m and is not counted.
      if (height != v)
        ++values.scaledCount;
      const float f = static_cast<float>(height);
      // Two cases share this Failure: a height that is already infinite, and a finite one such as
      // 1e39 that becomes infinite as a float.
      if (std::isinf(height) || std::isinf(f))
        throw Failure("the value " + NumberText(height) + " at lat " + DegreesText(RowLat(info.layout, s)) +
                      ", lon " +
                      DegreesText(ColumnLon(info.layout, window.firstColumn + j) + window.lonShift) +
                      (std::isinf(height) ? " is infinite" : " is beyond the range of 32-bit floats"));
      // Counts heights the float cannot hold exactly: 0.1 is counted, 0.5 is not.
      if (static_cast<double>(f) != height)
        ++values.changedCount;
      out[j] = f;
      // The first height sets both lowest and highest, so their starting values do not matter.
      // anyHeight is therefore set after the two tests.
      if (!values.anyHeight || f < values.lowest)
        values.lowest = f;
      if (!values.anyHeight || f > values.highest)
        values.highest = f;
      values.anyHeight = true;
    }
    // The callback may be empty. It gets the number of rows done, so the last call has both
    // arguments equal.
    if (progress)
      progress(o + 1, rows);
  }
  // Without a single height, lowest and highest would mean nothing to the caller.
  if (!values.anyHeight)
    throw Failure("an empty band: every node of the window is nodata");
  return values;
}
