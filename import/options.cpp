// SPDX-License-Identifier: MIT
#include "import/options.h"

#include "console/manpage.h"
#include "console/program.h"

#include "textio/fileidentity.h"

#include "base/failure.h"
#include "console/options.h"
#include "import/picture.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/numbers.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A number in the grid file's syntax, or nothing.
std::optional<Extended> Number(std::string_view text) {
  // Number gives nothing for text that ParseNumber marks with an error position. It may also throw
  // a Failure, which ReadBox and ReadNodataAs turn into a usage error.
  const ParsedNumber parsed = ParseNumber(DecodeText(text));
  // errorPos is 0 when the whole text was read. Empty text has its own test, so it is refused
  // whatever position ParseNumber gives for it.
  if (parsed.errorPos != 0 || text.empty())
    return std::nullopt;
  return parsed.value;
}

// The reason the picture options of a parsed command line cannot be used, or nothing: a POINTFILE that is
// a device or a socket, or the same file as OUTPUT; --points or --picture-size (sizeGiven) without
// --picture, PICTURE's folder missing, PICTURE a folder, or PICTURE naming SOURCE (FILE), OUTPUT or
// POINTFILE (the same file by any name: textio/fileidentity.h). Checked before anything is read or written.
std::optional<std::string> PictureOptionsFault(const ImportOptions &options, bool sizeGiven) {
  // An empty string stands for "not given" in points, output and picture. POINTFILE is looked at
  // before the picture tests, so a device is reported even when --picture is absent as well.
  if (!options.points.empty()) {
    // Read to its end as Select point file reads it: a device or socket might never end.
    const FileKey points = KeyOfPath(options.points);
    // Folders and pipes pass this test on purpose of the condition, and so does a path whose key
    // is not Existing; this function does not report a missing POINTFILE.
    if (points.kind == FileKey::Kind::Existing && !points.isRegular && !points.isDirectory && !points.isPipe)
      return "--points: POINTFILE " + options.points + " is not a regular file";
    // With --info output is empty and the comparison is skipped.
    if (!options.output.empty() && points.SameFileAs(KeyOfPath(options.output)))
      return "OUTPUT is POINTFILE (" + options.points + ")";
  }
  // Without a picture the only question left is whether an option that depends on it was given.
  // sizeGiven is needed for that: pictureWidth is 1600 both by default and after "--picture-size
  // 1600", so the value alone cannot tell.
  if (options.picture.empty()) {
    if (sizeGiven)
      return "--picture-size needs --picture";
    if (!options.points.empty())
      return "--points needs --picture";
    return std::nullopt;
  }
  const fs::path path(options.picture);
  // A bare name such as "map.png" has no parent path. Testing that empty path would refuse every
  // picture meant for the current folder, so "." takes its place.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // With an error_code is_directory returns false instead of throwing. A folder that cannot be
  // examined is therefore reported as not existing, and a PICTURE that does not exist yet passes
  // the second test.
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    return "--picture: the folder " + folder.string() + " does not exist";
  if (fs::is_directory(path, ec))
    return "--picture: " + options.picture + " is a folder";
  // Relies on the caller having set options.mode already; it decides only whether the message says
  // FILE or SOURCE.
  const bool info = options.mode == ImportOptions::Mode::Info;
  // Each role is paired with a pointer to the option's own string, so an option left empty (OUTPUT
  // with --info, an absent POINTFILE) is skipped by the loop.
  const std::pair<const char *, const std::string *> others[] = {{info ? "FILE" : "SOURCE", &options.source},
                                                                 {"OUTPUT", &options.output},
                                                                 {"POINTFILE", &options.points}};
  const FileKey picture = KeyOfPath(options.picture);
  for (const auto &[role, other] : others)
    if (!other->empty() && picture.SameFileAs(KeyOfPath(*other)))
      return std::string("--picture: PICTURE is ") + role + " (" + *other + ")";
  return std::nullopt;
}

// An id ties a row of kOptions to its case in ParseImportArguments. A new option needs all three:
// an id here, a row in the table and a case in the switch.
enum class ImportOptionId {
  Bbox,
  Band,
  NodataAs,
  Info,
  Picture,
  PictureSize,
  Points,
  Formats,
  Help,
  Version
};

// The options, one table: the parser takes an option's name and its count of arguments from it, and
// --help lists its entries (the manual page test holds the manual page to the same list). Every option that
// sets something goes once; --formats, --help and --version go alone.
constexpr OptionEntry<ImportOptionId> kOptions[] = {
    {ImportOptionId::Bbox, "--bbox", "SOUTH NORTH WEST EAST",
     "Keep the nodes inside the box (decimal degrees, edges included). The box may cross the\n"
     "longitude seam of a source that goes round the globe: -10 10 on a 0..360 source, 170 190\n"
     "on a -180..180 one. Without it the whole source is written, cut to what a grid file\n"
     "allows (no node on a pole, longitudes above -180 and below 360, at most 3000 rows and\n"
     "3000 columns); the report says what was left out.",
     "SOUTH NORTH WEST EAST", OptionUse::Once},
    {ImportOptionId::Band, "--band", "N", "Read band N (default 1).", "N", OptionUse::Once},
    {ImportOptionId::NodataAs, "--nodata-as", "VALUE",
     "Write nodata nodes (the source's nodata value, NaN) as VALUE (default -1e30). With -1e30\n"
     "every position that gives such a node any weight interpolates far below the program's\n"
     "outside thresholds, so it is reported as outside the grid instead of getting a height.",
     "a VALUE", OptionUse::Once},
    {ImportOptionId::Info, "--info", "FILE",
     "Report on FILE without writing. For a file in Grid Interpolation's own grid format, check\n"
     "it: header, the counts Select grid derives, nodes found, the first token that stops the\n"
     "load, numbers after the last node, lowest and highest height.",
     "a FILE", OptionUse::Once},
    {ImportOptionId::Picture, "--picture", "PICTURE.png",
     "Also draw the grid as Select grid loads it (OUTPUT once written; with --info, FILE) as\n"
     "a PNG picture: north up, heights in the cubehelix colour map with a colour bar in\n"
     "metres, nodes without a height (at or below -900000000) grey, a graticule, and a title\n"
     "line with the name, rows x columns, spacing and the lowest and highest height. Where\n"
     "several nodes share a pixel it shows the one farthest from their mean, so that a lone\n"
     "spike stays visible. PICTURE must not name SOURCE, OUTPUT or POINTFILE.",
     "PICTURE", OptionUse::Once},
    {ImportOptionId::PictureSize, "--picture-size", "WIDTH",
     "The largest picture: WIDTH x WIDTH*5/8 pixels (480 to 8000, default 1600).", "WIDTH", OptionUse::Once},
    {ImportOptionId::Points, "--points", "POINTFILE",
     "Mark the points of a point file on the picture: white inside the grid, red outside;\n"
     "the frame widens to show outside points that lie near, and the legend counts them.",
     "POINTFILE", OptionUse::Once},
    {ImportOptionId::Formats, "--formats", "", "List the formats SOURCE may be in.", "", OptionUse::Alone},
    {ImportOptionId::Help, "--help", "", "Show this text.", "", OptionUse::Alone},
    {ImportOptionId::Version, "--version", "", "Show the version.", "", OptionUse::Alone},
};
// The parser, --help and the manual page's options all read this one view, so a changed row
// changes all of them together.
constexpr std::span<const OptionEntry<ImportOptionId>> kOptionTable(kOptions);

// The exit statuses and what each means: the manual page's EXIT STATUS section is made from them.
constexpr ExitStatusEntry kExitStatusTable[] = {
    {kExitOk, "done; OUTPUT was replaced (--info: the grid file loads completely)"},
    {kExitFailure, "failure; the message is on standard error as \"error: MESSAGE\", and OUTPUT is as it "
                   "was (also: --info found a grid file that would not load completely)"},
    {kExitUsage, "usage error; nothing was read or written"},
};

// --help: this, the option table, the text after it.
constexpr std::string_view kHelpHead =
    R"(Usage: gridinterp-import SOURCE OUTPUT [--bbox SOUTH NORTH WEST EAST] [--band N] [--nodata-as VALUE]
                         [--picture PICTURE.png [--picture-size WIDTH] [--points POINTFILE]]
       gridinterp-import --info FILE [--bbox SOUTH NORTH WEST EAST] [--band N]
                         [--picture PICTURE.png [--picture-size WIDTH] [--points POINTFILE]]
       gridinterp-import --formats | --help | --version

Writes a published geoid model (GTX, GeoTIFF, ISG 1.0 and 2.0, NRCan BYN or Esri ASCII grid, read by GDAL;
GeographicLib's PGM geoid grids, heights Offset + Scale x value) as a grid file for Grid Interpolation's
"Select grid", and checks the written file with Select grid's own code before it replaces OUTPUT.

SOURCE must hold latitude and longitude in degrees (a geographic coordinate system) in a north-up or
south-up grid; the pixel centres are the nodes. Heights are the stored values times the band's scale plus
its offset, in metres (feet and US survey feet are converted), stored as 32-bit floats.

OUTPUT must be a regular file or absent; a symbolic link is followed and the file it points to is
replaced (the link stays), keeping its mode and, where allowed, its owner. No file of SOURCE's dataset is
ever written.

)";

// The exit statuses are worded here by hand as well as in kExitStatusTable, which feeds only the
// manual page. A change to one has to be made in the other too.
constexpr std::string_view kHelpTail =
    R"(The report goes to standard output; progress (for work that takes longer than a second) to standard
error. A failure leaves OUTPUT as it was and prints "error: MESSAGE" on standard error.

Exit status: 0 done (OUTPUT replaced); 1 failure, OUTPUT left as it was (also: --info found a grid file
that would not load completely); 2 usage error, nothing read or written.

Example (EGM96 from Debian's proj-data):
    gridinterp-import /usr/share/proj/egm96_15.gtx egm96.txt --bbox 4 21 116 127
)";

// An entry's term ("--band N") and text start in these columns; a longer term puts the text on the next
// line.
constexpr std::size_t kTermColumn = 2, kTextColumn = 17;

// The options' values, read from their arguments; each returns the usage error's text, or nothing.

std::optional<std::string> ReadBox(std::span<const std::string_view, 4> texts, ImportOptions &options) {
  // Indexed in argument order: 0 south, 1 north, 2 west, 3 east. options.box is set only after
  // every check has passed, so a refused box never reaches it.
  double edge[4];
  for (std::size_t e = 0; e < 4; ++e) {
    std::optional<Extended> value;
    // A Failure from parsing or from rounding to 64 bits becomes an absent value, so the user gets
    // the usage message naming the text instead of an exception leaving the parser.
    try {
      value = Number(texts[e]);
      if (value)
        edge[e] = ToDouble(*value);
    } catch (const Failure &) {
      value.reset();
    }
    // The missing value is tested first because edge[e] is unset in that case. Infinity and NaN
    // have to go here: a NaN compares false with everything and would slip through the range test
    // below.
    if (!value || !std::isfinite(edge[e]))
      return "--bbox: '" + std::string(texts[e]) + "' is not a number of degrees";
  }
  for (std::size_t e = 0; e < 4; ++e) {
    // The first two edges are latitudes, the last two longitudes, and the limits themselves are
    // allowed: 90 passes and 90.5 does not, 720 passes and 720.5 does not.
    if (e < 2 ? std::fabs(edge[e]) > 90 : edge[e] < -360 || edge[e] > 720)
      return "--bbox: '" + std::string(texts[e]) + "' is out of range (" +
             (e < 2 ? "latitudes lie within -90 .. 90)" : "longitudes lie within -360 .. 720)");
  }
  // Equal edges are accepted, so a box may be a single parallel or meridian.
  if (!(edge[0] <= edge[1]))
    return "--bbox: SOUTH is above NORTH";
  // "170 -170" fails here, as 170 is above -170; the same stretch across the seam written as "170
  // 190" passes.
  if (!(edge[2] <= edge[3]))
    return "--bbox: WEST is east of EAST (a box across the seam is given with EAST above 180, e.g. 170 190)";
  options.box = Box{edge[0], edge[1], edge[2], edge[3]};
  return std::nullopt;
}

// The range and the whole-number test run on the Extended value, before the cast, so the cast to
// int neither overflows nor drops a fraction: 2.5 differs from its floor 2 and is refused. Whether
// the source has that band is found out later, for a PGM in PgmGrid::Describe.
std::optional<std::string> ReadBand(std::string_view text, ImportOptions &options) {
  const std::optional<Extended> value = Number(text);
  if (!value || *value < 1 || *value > 65535 || *value != Floor(*value))
    return "--band: '" + std::string(text) + "' is not a band number (1, 2, ...)";
  options.band = static_cast<int>(*value);
  return std::nullopt;
}

// The value is rounded to 32 bits before the finite test, because that is how it will be stored.
// 1e39 is a fine decimal number but lies above the largest float (about 3.4e38), so it is refused
// whether the rounding gives infinity or throws.
std::optional<std::string> ReadNodataAs(std::string_view text, ImportOptions &options) {
  std::optional<float> value;
  try {
    if (const std::optional<Extended> parsed = Number(text))
      value = ToSingle(*parsed);
  } catch (const Failure &) {
    value.reset();
  }
  if (!value || !std::isfinite(*value))
    return "--nodata-as: '" + std::string(text) + "' is not a finite 32-bit number";
  // The number and its text as typed are set together, so the two keep describing the same value.
  options.nodataAs = *value;
  options.nodataAsText = std::string(text);
  return std::nullopt;
}

// Works as ReadBand does: whole and within the limits first, then the cast. The message takes its
// figures from the same constants as the test.
std::optional<std::string> ReadPictureSize(std::string_view text, ImportOptions &options) {
  const std::optional<Extended> value = Number(text);
  if (!value || *value < kPictureWidthMin || *value > kPictureWidthMax || *value != Floor(*value))
    return "--picture-size: '" + std::string(text) + "' is not a width of " +
           std::to_string(kPictureWidthMin) + " to " + std::to_string(kPictureWidthMax) + " pixels";
  options.pictureWidth = static_cast<int>(*value);
  return std::nullopt;
}

} // namespace

// Reads the arguments in one pass and stops at the first fault. What depends on several arguments
// (the count of file names, the picture options) waits until the loop has ended, since options and
// names may come in any order.
ImportOptions ParseImportArguments(std::span<const char *const> args) {
  ImportOptions options;
  // Returns a copy of options as filled so far. Values read before the fault are still in it, so a
  // caller must look at mode before anything else.
  const auto usage = [&](std::string message) {
    options.mode = ImportOptions::Mode::UsageError;
    options.usageError = std::move(message);
    return options;
  };
  std::vector<std::string> positional;
  bool info = false;
  bool pictureSizeGiven = false;
  OptionReader<ImportOptionId> reader(kOptionTable, args);
  while (!reader.AtEnd()) {
    // Taken before TakeOption so that the refusal below can quote the argument.
    const std::string_view argument = reader.Peek();
    std::string fault; // the table's refusal: a missing argument, a repeat, --help among others
    const OptionEntry<ImportOptionId> *option = reader.TakeOption(fault);
    if (!fault.empty())
      return usage(std::move(fault));
    // No option and no fault means the table does not know the argument. Two dashes make it an
    // unknown option ("--bnd"); anything else, even with one dash, counts as a file name.
    if (!option) {
      if (argument.size() > 1 && argument.starts_with("--"))
        return usage("unknown option '" + std::string(argument) + "'");
      positional.emplace_back(reader.Take()); // SOURCE or OUTPUT ("-5" and "-" included)
      continue;
    }
    std::optional<std::string> refused;
    // The reader has already refused an option whose arguments are missing, so each case takes
    // exactly as many as its row in kOptions declares. A count changed there must be changed here
    // as well.
    switch (option->id) {
    // The three options that go alone return at once and so skip the demand for SOURCE and OUTPUT
    // after the loop.
    case ImportOptionId::Help:
      options.mode = ImportOptions::Mode::Help;
      return options;
    case ImportOptionId::Version:
      options.mode = ImportOptions::Mode::Version;
      return options;
    case ImportOptionId::Formats:
      options.mode = ImportOptions::Mode::Formats;
      return options;
    // FILE joins the positional names, so one count after the loop catches every surplus: "a.gtx
    // --info b.txt" gives two names and is refused.
    case ImportOptionId::Info:
      info = true;
      positional.emplace_back(reader.Take());
      break;
    case ImportOptionId::Bbox: {
      // A braced list evaluates its elements from left to right, which keeps the edges in the
      // order typed. The same four calls as function arguments could run in any order and mix up
      // the edges.
      const std::array<std::string_view, 4> edges = {reader.Take(), reader.Take(), reader.Take(),
                                                     reader.Take()};
      refused = ReadBox(edges, options);
      break;
    }
    case ImportOptionId::Band:
      refused = ReadBand(reader.Take(), options);
      break;
    case ImportOptionId::NodataAs:
      refused = ReadNodataAs(reader.Take(), options);
      break;
    // Only stored here; the checks against OUTPUT and SOURCE have to wait, as those may stand
    // later on the command line.
    case ImportOptionId::Picture:
      options.picture = reader.Take();
      break;
    case ImportOptionId::Points:
      options.points = reader.Take();
      break;
    case ImportOptionId::PictureSize:
      refused = ReadPictureSize(reader.Take(), options);
      pictureSizeGiven = true;
      break;
    }
    if (refused)
      return usage(std::move(*refused));
  }
  if (info && positional.size() != 1)
    return usage("--info takes one FILE and no OUTPUT");
  if (!info && positional.size() != 2)
    return usage(positional.size() < 2 ? "SOURCE and OUTPUT are needed"
                                       : "more than SOURCE and OUTPUT given");
  // Must come before PictureOptionsFault, as must source and output, because it reads all three.
  options.mode = info ? ImportOptions::Mode::Info : ImportOptions::Mode::Import;
  options.source = positional[0];
  if (!info)
    options.output = positional[1];
  if (const std::optional<std::string> fault = PictureOptionsFault(options, pictureSizeGiven))
    return usage(*fault);
  return options;
}

// The head ends in an empty line and the push_back sets another line break between the option list
// and the tail, so the pieces can be edited separately.
std::string ImportHelpText() {
  std::string text(kHelpHead);
  text.append(OptionHelpList(kOptionTable, kTermColumn, kTextColumn));
  text.push_back('\n');
  text.append(kHelpTail);
  return text;
}

std::string ImportManOptions() {
  return ManOptions(kOptionTable);
}

// Uses the table of statuses alone; the wording in kHelpTail does not reach the manual page.
std::string ImportManExitStatuses() {
  return ManExitStatuses(kExitStatusTable);
}
