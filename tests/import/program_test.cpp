// SPDX-License-Identifier: MIT
// The program's command line on sources made with GDAL: refusals with what was found, safe writing, --info.
// (Usage, standard output, --info on grid files and the window too large are cases of tests/cases/import.)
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
