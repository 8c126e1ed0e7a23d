// SPDX-License-Identifier: MIT
// Sources the importer must refuse with one line and exit status 1, in both modes (import and --info):
// no abort, no endless read, nothing read beyond the formats geoid models ship in.
#include "import_fixture.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Each source is built in a scratch folder or named by a path, then run through the program twice:
// as an import and with --info. Status and the whole of stderr are compared, so a second line,
// such as a warning printed by GDAL, fails the case just as a wrong message does.
TEST(ImportHostile, SourcesRefused) {
  ScratchFolder folder;
  fs::create_directory(folder.File("models"));
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. An
  // importer that opened the path before checking its kind would hang instead of failing.
  mkfifo(folder.File("fifo").c_str(), 0600);
  // The VRT below asks for 4 x 2 = 8 bytes from offset 0 and this text is longer, so a short file
  // cannot be the reason for the refusal.
  const std::string secret = folder.Write("secret.txt", "the bytes of some other file\n");
  // A VRT raw band reads any file's bytes as a raster: VRT is not among the formats read.
  const std::string vrt =
      folder.Write("raw.vrt", "<VRTDataset rasterXSize=\"4\" rasterYSize=\"2\"><SRS>EPSG:4326</SRS>"
                              "<GeoTransform>0,1,0,2,0,-1</GeoTransform>"
                              "<VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">"
                              "<SourceFilename relativetoVRT=\"0\">" +
                                  secret +
                                  "</SourceFilename><ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset>"
                                  "<LineOffset>4</LineOffset></VRTRasterBand></VRTDataset>\n");
  // A raster GDAL itself reads, in a format no geoid model ships in.
  RasterDesc ehdr;
  // The descriptor's default geotransform and EPSG:4326 stay in place, which leaves the format as
  // the ground for refusal.
  ehdr.driver = "EHdr";
  ehdr.width = 2;
  ehdr.height = 2;
  // MakeRaster hands GDAL a bare pointer to these values without checking their number, so there
  // must be width x height of them, here 4.
  ehdr.values = {1, 2, 3, 4};
  MakeRaster(folder.File("model.bil"), ehdr);
  // Only nrows is wrong. Nodes lie on the bounds in ISG 2.0, so the rows number (45 - 44) / 0.5 +
  // 1 = 3, not 4. The columns, (8 - 7) / 0.5 + 1 = 3, agree with ncols, and the data holds three
  // rows of three.
  const std::string isg = folder.Write("nodes.isg", "begin_of_head ===\n"
                                                    "data format    : grid\n"
                                                    "data ordering  : N-to-S, W-to-E\n"
                                                    "coord type     : geodetic\n"
                                                    "coord units    : deg\n"
                                                    "lat min        =    44\n"
                                                    "lat max        =    45\n"
                                                    "lon min        =     7\n"
                                                    "lon max        =     8\n"
                                                    "delta lat      =     0.5\n"
                                                    "delta lon      =     0.5\n"
                                                    "nrows          =     4\n"
                                                    "ncols          =     3\n"
                                                    "ISG format     =   2.0\n"
                                                    "end_of_head ===\n"
                                                    "1 2 3\n4 5 6\n7 8 9\n");
  const struct {
    const char *name;
    std::string source;
    std::string message;             // after "error: "; both modes give it
    // Set for the sources that exist as regular files but that no enabled format recognises; rows
    // that leave it out expect the same message from both modes.
    bool infoChecksGridFile = false; // --info then checks it as a grid file instead
  } kCases[] = {
      {"a folder", folder.File("models"), folder.File("models") + " is a folder, not a file"},
      {"missing", folder.File("none.gtx"), "cannot read " + folder.File("none.gtx") + ": not found"},
      {"a FIFO", folder.File("fifo"), folder.File("fifo") + " is a pipe (FIFO); only regular files are read"},
      {"an endless device", "/dev/zero", "/dev/zero is a character device; only regular files are read"},
      {"a network file system", "/vsicurl/http://localhost:1/model.tif",
       "/vsicurl/http://localhost:1/model.tif names one of GDAL's virtual file systems; only files on disk "
       "are "
       "read"},
      {"an archive file system", "/vsizip/" + folder.File("a.zip") + "/model.tif",
       "/vsizip/" + folder.File("a.zip") +
           "/model.tif names one of GDAL's virtual file systems; only files on disk are read"},
      {"a VRT with a raw band", vrt,
       "cannot read " + vrt + ": not recognised as a raster in any of the formats read (see --formats)",
       true},
      {"another GDAL format", folder.File("model.bil"),
       "cannot read " + folder.File("model.bil") +
           ": not recognised as a raster in any of the formats read (see --formats)",
       true},
      {"an ISG 2.0 header whose counts do not match its bounds", isg,
       "an inconsistent ISG 2.0 header: nrows is \"4\", but its bounds and spacing give 3"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    // All cases share this output path. No run may create it, so the existence check below holds
    // for each case without any cleanup between them.
    const ProgramResult result = Import({c.source, folder.File("out.txt")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "error: " + c.message + "\n");
    EXPECT_FALSE(fs::exists(folder.File("out.txt")));
    const ProgramResult info = Import({"--info", c.source});
    EXPECT_EQ(info.status, 1);
    // The grid file check expects numbers at the start, whereas the VRT begins with an XML tag and
    // the .bil with binary floats.
    if (c.infoChecksGridFile)
      EXPECT_EQ(info.err, "error: " + c.source + ": fails: Invalid numeric input.\n");
    else
      EXPECT_EQ(info.err, "error: " + c.message + "\n");
  }
  // Read back after all the runs: neither mode may have written through the VRT to the file it
  // names.
  EXPECT_EQ(ReadBytes(secret), "the bytes of some other file\n");
}

// Needs no source or output path. The list is compared whole, order included, so enabling another
// format means changing this text too; VRT and EHdr, refused above, are absent from it.
TEST(ImportHostile, FormatsListed) {
  const ProgramResult result = Import({"--formats"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "GTX (NOAA Vertical Datum .GTX)\n"
                        "GTiff (GeoTIFF)\n"
                        "ISG (International Service for the Geoid)\n"
                        "BYN (Natural Resources Canada's Geoid)\n"
                        "AAIGrid (Arc/Info ASCII Grid)\n"
                        "PGM (GeographicLib's geoid grids, 16-bit binary PGM)\n");
}

} // namespace
