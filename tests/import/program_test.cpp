// SPDX-License-Identifier: MIT
// The program's command line: usage, refusals with what was found, safe writing, --info.
#include "import/options.h"
#include "import_fixture.h"
#include "support/header_faults.h"

#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class ImportProgram : public ::testing::Test {
protected:
  ScratchFolder folder;
  std::string Folder() const { return folder.root().string(); }
};

// --help lists the option table: a term shorter than the text column padded to it, a longer one with its
// text on the next line, each line of a text in the text column.
TEST_F(ImportProgram, HelpListsTheOptionTable) {
  const std::string help = ImportHelpText();
  for (const char *entry :
       {"\n  --band N       Read band N (default 1).\n",
        "\n  --info FILE    Report on FILE without writing. For a file in Grid Interpolation's "
        "own grid format, check\n                 it: header,",
        "\n  --picture-size WIDTH\n                 The largest picture: WIDTH x WIDTH*5/8",
        "\n  --formats      List the formats SOURCE may be in.\n  --help         Show this "
        "text.\n  --version      Show the version.\n\nThe report goes"})
    EXPECT_NE(help.find(entry), std::string::npos) << entry;
}

TEST_F(ImportProgram, HelpAndVersion) {
  const ProgramResult help = Import({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: gridinterp-import SOURCE OUTPUT [--bbox SOUTH NORTH WEST EAST]", 0), 0u);
  EXPECT_EQ(help.err, "");
  const ProgramResult version = Import({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("gridinterp-import " GRIDINTERP_VERSION " (GDAL ", 0), 0u) << version.out;
}

// Standard output as gridinterp-cli has it: a closed descriptor is reopened on /dev/null before anything
// (so the texts go nowhere, and no file of the run takes its place), a full one is a failure with the
// system's text.
TEST_F(ImportProgram, StandardOutputClosedOrFull) {
  const struct {
    const char *name;
    StandardOutput output;
    int status;
    std::string err;
  } cases[] = {
      {"help, closed", StandardOutput::Closed(), 0, ""},
      {"version, closed", StandardOutput::Closed(), 0, ""},
      {"help, full", StandardOutput::Appending("/dev/full"), 1,
       "error: cannot write standard output: No space left on device\n"},
      {"version, full", StandardOutput::Appending("/dev/full"), 1,
       "error: cannot write standard output: No space left on device\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string option = std::string(c.name).starts_with("help") ? "--help" : "--version";
    const ProgramResult run = RunProgram(IMPORT_PROGRAM, {option}, "", c.output);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(ImportProgram, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char *message;
  } kCases[] = {
      {{}, "SOURCE and OUTPUT are needed"},
      {{"a"}, "SOURCE and OUTPUT are needed"},
      {{"a", "b", "c"}, "more than SOURCE and OUTPUT given"},
      {{"a", "b", "--bbox", "1", "2", "3"}, "--bbox needs SOUTH NORTH WEST EAST"},
      {{"a", "b", "--bbox", "2", "1", "0", "1"}, "--bbox: SOUTH is above NORTH"},
      {{"a", "b", "--bbox", "1", "2", "1,5", "3"}, "--bbox: '1,5' is not a number of degrees"},
      {{"a", "b", "--nodata-as", "1e39"}, "--nodata-as: '1e39' is not a finite 32-bit number"},
      {{"a", "b", "--bbox", "-1e308", "1e308", "0", "1"},
       "--bbox: '-1e308' is out of range (latitudes lie within -90 .. 90)"},
      {{"a", "b", "--bbox", "-89", "89", "-1e8", "1e8"},
       "--bbox: '-1e8' is out of range (longitudes lie within -360 .. 720)"},
      {{"a", "b", "--bbox", "0", "1", "0", "720.5"},
       "--bbox: '720.5' is out of range (longitudes lie within -360 .. 720)"},
      {{"a", "b", "--band", "0"}, "--band: '0' is not a band number (1, 2, ...)"},
      {{"a", "b", "--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--info"}, "--info needs a FILE"},
      {{"--info", "a", "b"}, "--info takes one FILE and no OUTPUT"},
      {{"--info", "a", "--info", "b"}, "--info goes once"},
      // Every option that sets something goes once, as with the console program: a repeat is refused,
      // never the last one taken.
      {{"a", "b", "--bbox", "1", "2", "3", "4", "--bbox", "1", "2", "3", "4"}, "--bbox goes once"},
      {{"a", "b", "--band", "1", "--band", "2"}, "--band goes once"},
      {{"a", "b", "--nodata-as", "0", "--nodata-as", "-1e30"}, "--nodata-as goes once"},
      {{"a", "b", "--picture", "p.png", "--picture", "q.png"}, "--picture goes once"},
      {{"a", "b", "--picture", "p.png", "--picture-size", "800", "--picture-size", "900"},
       "--picture-size goes once"},
      {{"a", "b", "--picture", "p.png", "--points", "p.txt", "--points", "q.txt"}, "--points goes once"},
      {{"a", "b", "--band", "1", "--band"}, "--band needs N"},
      // --formats, --help and --version go alone.
      {{"--formats", "x"}, "--formats takes no other options"},
      {{"x", "--formats"}, "--formats takes no other options"},
      {{"--help", "--formats"}, "--help takes no other options"},
      {{"a", "b", "--version"}, "--version takes no other options"},
  };
  for (const auto &c : kCases) {
    const ProgramResult result = Import(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err,
              std::string("gridinterp-import: ") + c.message + "; try 'gridinterp-import --help'\n");
    EXPECT_EQ(result.out, "");
  }
}

// Sources that cannot be imported: the message names what was found; OUTPUT keeps its bytes and no
// temporary file is left behind.
TEST_F(ImportProgram, RefusalsLeaveOutputAsItWas) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char *name;
    std::function<void(RasterDesc &)> change;
    std::vector<std::string> extra;
    const char *message;
  } kCases[] = {
      {"projected",
       [](RasterDesc &s) { s.crs = "EPSG:32633"; },
       {},
       "a projected coordinate system, WGS 84 / UTM zone 33N (EPSG:32633): latitude and longitude in degrees "
       "are "
       "needed"},
      {"rotated",
       [](RasterDesc &s) { s.gt[2] = 0.1; },
       {},
       "a rotated or sheared grid (geotransform row and column terms 0.10000000000000001, 0)"},
      {"no coordinate system",
       [](RasterDesc &s) { s.crs.clear(); },
       {},
       "no coordinate system: latitude and longitude in degrees are needed (a .prj file beside an Esri ASCII "
       "grid "
       "gives one)"},
      {"east to west",
       [](RasterDesc &s) { s.gt[1] = -1; },
       {},
       "columns that do not run west to east (pixel width -1)"},
      {"grads",
       [](RasterDesc &s) { s.crs = "EPSG:4807"; },
       {},
       "angles in grad, NTF (Paris) (EPSG:4807): degrees are needed"},
      {"Paris meridian",
       [](RasterDesc &s) { s.crs = "+proj=longlat +ellps=clrk80ign +pm=paris +no_defs"; },
       {},
       "longitudes from the prime meridian Paris (2.3372291699999992 degrees east of Greenwich), unknown"},
      {"band 2 of 1", [](RasterDesc &) {}, {"--band", "2"}, "the source has 1 band, no band 2"},
      {"every node nodata",
       [nan](RasterDesc &s) { s.values.assign(6, nan); },
       {},
       "an empty band: every node of the window is nodata"},
      {"infinite value",
       [inf](RasterDesc &s) { s.values[4] = inf; },
       {},
       "the value inf at lat 1, lon 2 is infinite"},
      {"beyond 32 bits",
       [](RasterDesc &s) {
         s.type = GDT_Float64;
         s.values[0] = 1e39;
       },
       {},
       "the value 9.9999999999999994e+38 at lat 2, lon 1 is beyond the range of 32-bit floats"},
      {"box outside",
       [](RasterDesc &) {},
       {"--bbox", "10", "20", "10", "20"},
       "the box holds no node of the source (its nodes span lat 1 .. 2, lon 1 .. 3)"},
  };
  const std::string output = folder.Write("out.txt", "previous contents\n");
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    RasterDesc raster = SmallGeoTiff();
    c.change(raster);
    const std::string source = folder.File("source.tif");
    fs::remove(source);
    MakeRaster(source, raster);
    std::vector<std::string> args{source, output};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProgramResult result = Import(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string("error: ") + c.message + "\n");
    EXPECT_EQ(ReadBytes(output), "previous contents\n");
    EXPECT_EQ(FileNames(Folder()), (std::vector<std::string>{"out.txt", "source.tif"}));
  }
}

TEST_F(ImportProgram, OutputEqualToSourceIsRefused) {
  RasterDesc raster = SmallGeoTiff();
  const std::string source = folder.File("model.tif");
  MakeRaster(source, raster);
  const std::string before = ReadBytes(source);
  for (const std::string &output : {source, Folder() + "/./model.tif"}) {
    const ProgramResult result = Import({source, output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "error: OUTPUT is the source file " + source + "; it is never overwritten\n");
  }
  EXPECT_EQ(ReadBytes(source), before);
}

TEST_F(ImportProgram, TooLargeWindowSaysWhichBoxFits) {
  const std::string gtx =
      folder.Write("wide.gtx", GtxBytes(0, 0, 0.01, 0.01, 2, 3001, [](int32_t, int32_t) { return 1.0f; }));
  const ProgramResult result = Import({gtx, folder.File("out.txt")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "error: the window has 2 rows and 3001 columns, more than the 3000 a grid file may hold; a "
            "box of at most 3000 nodes each way fits, for example --bbox 0 0.01 0 29.99\n");
  EXPECT_FALSE(fs::exists(folder.File("out.txt")));
  const ProgramResult info = Import({"--info", gtx});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(ReportValue(info.out, "size"), "3001 x 2 (columns x rows), band 1 of 1, Float32");
  EXPECT_EQ(info.err.rfind("error: the window has 2 rows and 3001 columns", 0), 0u) << info.err;
  const ProgramResult cut = Import({gtx, folder.File("out.txt"), "--bbox", "0", "0.01", "0", "29.99"});
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_EQ(ReportValue(cut.out, "rows x columns"), "2 x 3000");
}

// A written file replaces OUTPUT and keeps its mode; a folder that does not exist is a failure.
TEST_F(ImportProgram, ReplacesOutputKeepingItsMode) {
  MakeRaster(folder.File("model.tif"), SmallGeoTiff());
  const std::string output = folder.Write("out.txt", "previous contents\n");
  ASSERT_EQ(chmod(output.c_str(), 0640), 0);
  const ProgramResult result = Import({folder.File("model.tif"), output});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadBytes(output), "1 2 1 3 1 1  model.tif, PixelIsArea\r\n1 2 3\r\n4 5 6\r\n");
  struct stat info;
  ASSERT_EQ(stat(output.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReportValue(result.out, "bytes written"), "51");
  EXPECT_EQ(FileNames(Folder()), (std::vector<std::string>{"model.tif", "out.txt"}));

  const ProgramResult missing = Import({folder.File("model.tif"), folder.File("no/such/folder/out.txt")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("error: cannot create a temporary file in ", 0), 0u) << missing.err;
}

TEST_F(ImportProgram, InfoOnASourceWritesNothing) {
  MakeRaster(folder.File("model.tif"), SmallGeoTiff());
  const ProgramResult result = Import({"--info", folder.File("model.tif")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReportValue(result.out, "window to write"), "lat 1 .. 2, lon 1 .. 3");
  EXPECT_EQ(ReportValue(result.out, "lowest height"), "1");
  EXPECT_EQ(ReportValue(result.out, "highest height"), "6");
  EXPECT_EQ(FileNames(Folder()), (std::vector<std::string>{"model.tif"}));
}

// --info on the program's own grid files: what Select grid will make of them.
TEST_F(ImportProgram, InfoChecksGridFiles) {
  const struct {
    const char *name;
    std::string bytes;
    int status;
    std::vector<std::pair<std::string, std::string>> lines;
  } kCases[] = {
      {"complete",
       "10 11 120 121 1 1 note\r\n3 4\r\n1 2\r\n7 8\r\n",
       0,
       {{"counts",
         "2 rows x 2 columns = 4 nodes (rows (lat2 - lat1) / dlat + 1, columns (lon2 - lon1) / dlon + "
         "1, rounded)"},
        {"header check", "valid"},
        {"nodes found", "4 of 4"},
        {"after last node", "2 numbers (never read)"},
        {"lowest height", "1"},
        {"highest height", "4"},
        {"stopping token", "none"},
        {"Select grid", "loads every node"}}},
      {"short",
       "10 11 120 121 1 1\n3 4\n1\n",
       1,
       {{"nodes found", "3 of 4"},
        {"WARNING", "1 nodes are MISSING; Select grid loads them as 0 without a word (the southern rows)"},
        {"Select grid", "loads, with 1 missing nodes as 0"}}},
      {"bad token",
       "10 11 120 121 1 1\n3 4\n1 2x\n",
       1,
       {{"stopping token", "line 3, column 3: \"2x\", not a number (character 2) (node 4)"},
        {"Select grid", "fails: Invalid numeric input."}}},
      {"counts whose product passes the 64-bit integers",
       "-80 80 -170 350 1.6e-8 5.2e-8\n1 2\n",
       1,
       {{"counts",
         "10000000001 rows x 10000000001 columns = 100000000020000000000 nodes (rows (lat2 - lat1) / dlat "
         "+ 1, columns (lon2 - lon1) / dlon + 1, rounded)"}}},
      {"counts far below zero",
       "80 -80 -170 350 1e-60 1\n1 2\n",
       1,
       {{"counts",
         "0 rows x 0 columns = 0 nodes (rows (lat2 - lat1) / dlat + 1, columns (lon2 - lon1) / dlon + 1, "
         "rounded)"},
        {"header check", "not valid: lat1 must be below lat2"}}},
      {"pole",
       "10 90 120 121 1 1\n3 4\n1 2\n",
       1,
       {{"header check", "not valid: lat2 must be below 90 (is 90)"},
        {"Select grid", "not a valid grid file"}}},
      {"end-of-file mark",
       "10 11 120 121 1 1\n3 4\x1a\n1 2\n",
       1,
       {{"nodes found", "2 of 4"},
        {"end-of-file mark", "a byte 26 ends the file for Select grid; nothing after it is read"}}},
      {"numbers after the six on the header line",
       "10 11 120 121 1 1 3 4\n1 2\n",
       1,
       {{"header line",
         "2 more numbers after the six, never read (Select grid skips the rest of the header line; heights "
         "belong on the lines below it)"},
        {"nodes found", "2 of 4"},
        {"WARNING", "2 nodes are MISSING; Select grid loads them as 0 without a word (the last in the file's "
                    "order; with "
                    "the 2 numbers skipped on the header line every node after them may be out of place)"}}},
      {"a spacing that does not divide the span",
       "10 11 120 121.5 1 1\n3 4\n1 2\n",
       0,
       {{"header check", "valid"},
        {"WARNING",
         "dlon does not divide lon2 - lon1: (lon2 - lon1) / dlon = 1.5, counted as 2 columns; Select "
         "grid spreads them evenly from lon1 to lon2, 1.5 apart instead of 1"},
        {"Select grid", "loads every node"}}},
      {"one column, the spacing beyond the span",
       "10 11 120 121 1 120\n3\n1\n",
       0,
       {{"counts",
         "2 rows x 1 columns = 2 nodes (rows (lat2 - lat1) / dlat + 1, columns (lon2 - lon1) / dlon + 1, "
         "rounded)"},
        {"WARNING", "dlon does not divide lon2 - lon1: (lon2 - lon1) / dlon = 0.008333333333333333, counted "
                    "as 1 columns"}}},
      {"nodata and heights at or below -900000000",
       "10 11 120 121 1 1\n-1e30 4\n-9.5e8 2\n",
       0,
       {{"nodata nodes", "1 (-1e30, the importer's mark for nodata; not heights)"},
        {"lowest height", "-9.5e8"},
        {"highest height", "4"},
        {"WARNING",
         "1 heights other than nodata are at or below -900000000: a position that gives any of them "
         "weight is reported as outside the grid, not given a height"}}},
      {"every node nodata",
       "10 11 120 121 1 1\n-1e30 -1e30\n-1e30 -1e30\n",
       0,
       {{"nodata nodes", "4 (-1e30, the importer's mark for nodata; not heights)"},
        {"lowest height", "none (every node found is nodata)"},
        {"highest height", ""}}},
      {"too many nodes",
       "0 40 0 40 0.01 0.01\n",
       1,
       {{"counts",
         "4001 rows x 4001 columns = 16008001 nodes (rows (lat2 - lat1) / dlat + 1, columns (lon2 - "
         "lon1) / dlon + 1, rounded)"},
        {"header check", "not valid: more than 3000 rows or columns"}}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write("grid.txt", c.bytes);
    const ProgramResult result = Import({"--info", path});
    EXPECT_EQ(result.status, c.status) << result.out;
    for (const auto &[key, value] : c.lines)
      EXPECT_EQ(ReportValue(result.out, key), value) << result.out;
    if (c.status != 0) {
      EXPECT_EQ(result.err.rfind("error: " + path + ": ", 0), 0u) << result.err;
    }
  }
}

// --info names the first header rule a grid file breaks, with the number at fault, for the same table of
// headers that Select grid's tests refuse.
TEST_F(ImportProgram, InfoNamesTheHeaderRuleSelectGridRefusesBy) {
  for (const HeaderFaultCase &c : HeaderFaultCases()) {
    SCOPED_TRACE(c.header);
    const std::string path = folder.Write("grid.txt", std::string(c.header) + "\n1 2 3 4\n");
    const ProgramResult result = Import({"--info", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(ReportValue(result.out, "header check"),
              "not valid: " + std::string(c.reason) +
                  (c.value.empty() ? std::string() : " (is " + std::string(c.value) + ")"));
    EXPECT_EQ(ReportValue(result.out, "Select grid"), "not a valid grid file");
    EXPECT_EQ(result.err, "error: " + path + ": not a valid grid file\n");
  }
}

} // namespace
