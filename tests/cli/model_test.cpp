// SPDX-License-Identifier: MIT
// gridinterp-cli --model against --grid: the same nodes written in each model format must give, byte for
// byte, what the grid file gives in every step and method; a model round the globe across its seam, and
// one with nodes on the poles across a pole, against grid files that hold the nodes beyond the seam and the
// pole as ordinary nodes.
#include "cli/run_program.h"
#include "support/model_files.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// What a run prints and writes: the runs of every step and method, with the grid or model option and
// file, each run's standard output, standard error, status and written files, one after the other. What
// is compared: the heights alone (--positions) where the positions are given otherwise to each; with the
// same positions also the tables and results files, which repeat them; in the same frame (the same
// lattice) also a fixed --position and the cells of --explain and --explain-to.
enum class Compare { Heights, SamePositions, SameFrame };
std::string Runs(ScratchFolder &folder, const std::string &option, const std::string &file, Compare compare) {
  const std::string positions = folder.File("positions.txt"), heights = folder.File("heights.txt"),
                    points = folder.File("points.txt"), table = folder.File("table.csv");
  std::string all;
  for (const char *method : {"bilinear", "cubic", "biquadratic"}) {
    std::vector<std::vector<std::string>> runs = {
        {option, file, "--method", method, "--positions", positions},
        {option, file, "--to-orthometric", "--method", method, "--positions", heights},
    };
    if (compare != Compare::Heights) {
      runs.push_back({option, file, "--method", method, "--table", table});
      runs.push_back(
          {option, file, "--points", points, "--method", method, "--output", folder.File("out.txt")});
      runs.push_back({option, file, "--to-ellipsoidal", "--points", points, "--method", method, "--output",
                      folder.File("out.txt")});
    }
    if (compare == Compare::SameFrame) {
      runs.push_back({option, file, "--method", method, "--position", "10", "45", "0", "121", "15", "30"});
      runs.push_back({option, file, "--explain", "--method", method, "--positions", positions});
      runs.push_back({option, file, "--points", points, "--explain-to", folder.File("cells.csv"), "--method",
                      method, "--output", folder.File("out.txt")});
    }
    for (const auto &args : runs) {
      std::remove(folder.File("out.txt").c_str());
      std::remove(folder.File("cells.csv").c_str());
      const ProgramResult result = RunProgram(CLI_PROGRAM, args);
      all += "status " + std::to_string(result.status) + "\n" + result.out + result.err;
      for (const char *written : {"out.txt", "cells.csv"})
        if (std::filesystem::exists(folder.File(written)))
          all += ScratchFolder::Read(folder.File(written));
    }
  }
  return all;
}

// Writes the fixture files of Runs for a list of positions.
void WritePositions(ScratchFolder &folder, const std::vector<std::pair<double, double>> &at) {
  std::string positions, heights, points, table = "lat,lon,h\n";
  int k = 0;
  for (const auto &[lat, lon] : at) {
    positions += DoubleText(lat) + " " + DoubleText(lon) + "\n";
    heights += DoubleText(lat) + " " + DoubleText(lon) + " 100.5\n";
    points += "P" + std::to_string(k++) + " " + DoubleText(lat) + " " + DoubleText(lon) + " 55.25 x\n";
    table += DoubleText(lat) + "," + DoubleText(lon) + ",1\n";
  }
  folder.Write("positions.txt", positions);
  folder.Write("heights.txt", heights);
  folder.Write("points.txt", points);
  folder.Write("table.csv", table);
}

// Each form of one window of nodes: GTX, NGS .bin in both byte orders, NTv2 in both, a grid file read as
// a model; the positions at random and on the nodes, grid lines and edges, and outside.
TEST(Model, EveryFormGivesTheBytesOfTheGridFile) {
  ScratchFolder folder;
  NodeWindow w{10, 120, 0.25, 0.5, 13, 11, {}};
  std::mt19937 random(37);
  std::uniform_real_distribution<float> height(-40, 60);
  for (int k = 0; k < w.rows * w.columns; ++k)
    w.nodes.push_back(height(random));
  w.nodes[5 * w.columns + 4] = -9999999488.0f; // no data: a stencil that holds it falls back
  const std::string grid = folder.Write("grid.txt", GridText(w));

  std::vector<std::pair<double, double>> at;
  std::uniform_real_distribution<double> lat(9.9, 13.1), lon(119.9, 125.1);
  for (int k = 0; k < 300; ++k)
    at.emplace_back(lat(random), lon(random));
  for (int r = 0; r < w.rows; ++r)
    for (int c = 0; c < w.columns; c += 3)
      at.emplace_back(10 + 0.25 * r, 120 + 0.5 * c + (r % 2) * 0.25);
  for (const double edge : {10.0, 13.0})
    at.emplace_back(edge, 122.3);
  for (const double edge : {120.0, 125.0})
    at.emplace_back(11.7, edge);
  WritePositions(folder, at);

  const std::string expected = Runs(folder, "--grid", grid, Compare::SameFrame);
  ASSERT_NE(expected.find("point outside grid"), std::string::npos);
  ASSERT_NE(expected.find("fallback nodata"), std::string::npos);
  ASSERT_NE(expected.find("fallback edge"), std::string::npos);
  const std::pair<const char *, std::string> forms[] = {
      {"window.gtx", GtxBytes(w)},
      {"window-le.bin", NgsBinBytes(w, false)},
      {"window-be.bin", NgsBinBytes(w, true)},
      {"window-le.gsb", Ntv2Bytes(w, false)},
      {"window-be.gsb", Ntv2Bytes(w, true)},
      {"grid-as-model.txt", GridText(w)},
  };
  for (const auto &[name, bytes] : forms) {
    const std::string path = folder.Write(name, bytes);
    EXPECT_EQ(Runs(folder, "--model", path, Compare::SameFrame), expected) << name;
  }
}

// A PGM's nodes are Offset + Scale x value, rounded to 32 bits; a grid file of a window of them (no grid
// file reaches a pole) gives the same heights wherever both frames give the same grid position: on a
// lattice of an eighth of a cell.
TEST(Model, PgmGivesTheHeightsOfAGridFileOfItsNodes) {
  ScratchFolder folder;
  const int width = 72, height = 37; // 5 degrees
  std::mt19937 random(5);
  std::uniform_int_distribution<int> value(0, 65535);
  std::vector<uint16_t> raw(width * height);
  for (uint16_t &v : raw)
    v = static_cast<uint16_t>(value(random));
  folder.Write("globe.pgm", PgmBytes(width, height, raw, "-108", "0.003"));
  // Rows 10 N .. 50 N, columns 20 E .. 80 E.
  NodeWindow w{10, 20, 5, 5, 9, 13, {}};
  for (int r = 0; r < w.rows; ++r)
    for (int c = 0; c < w.columns; ++c) {
      const int pgmRow = (90 - 10) / 5 - r, pgmColumn = 4 + c;
      w.nodes.push_back(static_cast<float>(-108 + 0.003 * raw[pgmRow * width + pgmColumn]));
    }
  const std::string grid = folder.Write("grid.txt", GridText(w));
  std::vector<std::pair<double, double>> at;
  // Where the grid file's stencils fit: rows 20 N .. 40 N, columns 30 E .. 70 E.
  std::uniform_int_distribution<int> eighthLat(0, 4 * 8), eighthLon(0, 8 * 8);
  for (int k = 0; k < 200; ++k)
    at.emplace_back(20 + 0.625 * eighthLat(random), 30 + 0.625 * eighthLon(random));
  WritePositions(folder, at);
  // The cells' rows and columns differ between the frames; the heights do not.
  EXPECT_EQ(Runs(folder, "--model", folder.File("globe.pgm"), Compare::SamePositions),
            Runs(folder, "--grid", grid, Compare::SamePositions));
}

// A model round the globe (10 degrees, columns from 170 W) is read across its seam: against a grid file
// from 150 W to 130 E of the next turn, whose columns beyond 180 E are the model's first columns again, the
// model gives the same bytes for every position, given in the grid's longitudes or one turn west or east.
// Positions on an eighth of a cell, where both frames give the same grid position.
TEST(Model, RoundTheGlobeReadsAcrossTheSeam) {
  ScratchFolder folder;
  NodeWindow model{-80, -170, 10, 10, 17, 36, {}};
  std::mt19937 random(360);
  std::uniform_real_distribution<float> height(-100, 80);
  for (int k = 0; k < model.rows * model.columns; ++k)
    model.nodes.push_back(height(random));
  const std::string gtx = folder.Write("globe.gtx", GtxBytes(model));
  NodeWindow grid{-80, -150, 10, 10, 17, 39, {}};
  for (int r = 0; r < grid.rows; ++r)
    for (int c = 0; c < grid.columns; ++c)
      grid.nodes.push_back(model.At(r, (c + 2) % 36));
  const std::string gridPath = folder.Write("grid.txt", GridText(grid));

  std::vector<std::pair<double, double>> at;
  // The grid's columns from the second to the third from the east, where its stencils fit; its rows are
  // the model's, so both fall back on the second row from the south.
  std::uniform_int_distribution<int> eighthLat(8, 15 * 8), eighthLon(8, 36 * 8);
  for (int k = 0; k < 200; ++k)
    at.emplace_back(-80 + 1.25 * eighthLat(random), -150 + 1.25 * eighthLon(random));
  for (const double lon : {170.0, 180.0, 185.0, 190.0, 195.0})
    at.emplace_back(12.5, lon);
  WritePositions(folder, at);
  const std::string expected = Runs(folder, "--grid", gridPath, Compare::Heights);
  EXPECT_EQ(Runs(folder, "--model", gtx, Compare::Heights), expected);
  for (const double turn : {-360.0, 360.0}) {
    std::vector<std::pair<double, double>> shifted = at;
    for (auto &position : shifted)
      position.second += turn;
    WritePositions(folder, shifted);
    EXPECT_EQ(Runs(folder, "--model", gtx, Compare::Heights), expected) << turn;
  }
}

// Across the north pole: against a grid file whose rows beyond the pole are the rows as far on the other
// side, 180 degrees away, put 40 degrees further south (a grid file holds no pole), cubic and biquadratic
// give the same heights up to the polar cell (its cubic is GeographicLib's fit of cubics with one value on
// the pole, which a grid file's cubic is not); biquadratic up to the pole itself. On each pole (one node
// height all round, as in a model) the cubic gives one height whatever the longitude, as GeoidEval does.
TEST(Model, CubicAndBiquadraticReadAcrossAPole) {
  ScratchFolder folder;
  const int width = 72, height = 37;
  std::mt19937 random(90);
  std::uniform_int_distribution<int> value(0, 65535);
  std::vector<uint16_t> raw(width * height);
  for (uint16_t &v : raw)
    v = static_cast<uint16_t>(value(random));
  for (int c = 0; c < width; ++c) { // one height on each pole, as a model has
    raw[c] = 40000;
    raw[(height - 1) * width + c] = 20000;
  }
  const std::string pgm = folder.Write("globe.pgm", PgmBytes(width, height, raw, "-108", "0.003"));
  const auto node = [&](int rowFromNorth, int column) {
    return static_cast<float>(-108 + 0.003 * raw[rowFromNorth * width + (column % width)]);
  };
  // Rows 60 N .. 90 N and on beyond the pole to 60 N on the other side, as 20 N .. 80 N; columns 0 .. 60 E.
  NodeWindow w{20, 0, 5, 5, 13, 13, {}};
  for (int r = 0; r < w.rows; ++r)
    for (int c = 0; c < w.columns; ++c) {
      const int fromPole = 6 - r; // rows from the north pole, negative beyond it
      w.nodes.push_back(fromPole >= 0 ? node(fromPole, c) : node(-fromPole, c + width / 2));
    }
  const std::string grid = folder.Write("grid.txt", GridText(w));
  for (const bool polarCell : {false, true}) {
    std::vector<std::pair<double, double>> model, shifted;
    std::uniform_int_distribution<int> eighthLat(8 * 2, polarCell ? 8 * 6 : 8 * 5), eighthLon(8 * 2, 8 * 10);
    for (int k = 0; k < 200; ++k) {
      const double lat = 60 + 0.625 * eighthLat(random), lon = 0.625 * eighthLon(random);
      model.emplace_back(lat, lon);
      shifted.emplace_back(lat - 40, lon);
    }
    if (polarCell) {
      model.emplace_back(90, 12.5);
      shifted.emplace_back(50, 12.5);
    }
    WritePositions(folder, shifted);
    const std::string expected = Runs(folder, "--grid", grid, Compare::Heights);
    WritePositions(folder, model);
    const std::string got = Runs(folder, "--model", pgm, Compare::Heights);
    // The runs in order: bilinear (plain, converting), cubic (plain, converting), biquadratic (the same).
    const auto run = [](const std::string &all, int k) {
      std::vector<std::size_t> starts;
      for (std::size_t at = all.find("status "); at != std::string::npos; at = all.find("status ", at + 1))
        starts.push_back(at);
      const std::size_t end = static_cast<std::size_t>(k + 1) < starts.size() ? starts[k + 1] : all.size();
      return all.substr(starts.at(k), end - starts.at(k));
    };
    for (int k = 0; k < 6; ++k) {
      if (polarCell && (k == 2 || k == 3))
        continue; // cubic in the polar cell
      EXPECT_EQ(run(got, k), run(expected, k)) << "run " << k << (polarCell ? " (up to the pole)" : "");
    }
  }
  for (const char *pole : {"90", "-90"}) {
    const ProgramResult result = RunProgram(
        CLI_PROGRAM, {"--model",    pgm,  "--method",   "cubic", "--position", pole, "0",  "0",  "0",
                      "0",          "0",  "--position", pole,    "0",          "0",  "77", "18", "0",
                      "--position", pole, "0",          "0",     "-123",       "24", "0"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string first = result.out.substr(0, result.out.find('\n') + 1);
    EXPECT_EQ(result.out, first + first + first) << pole;
  }
}

// GDAL's tools (Debian package gdal-bin), which write the GeoTIFF models of the tests from GTX files.
constexpr const char *kGdalTranslate = "/usr/bin/gdal_translate";
constexpr const char *kGdalBuildVrt = "/usr/bin/gdalbuildvrt";

// Whether GDAL's tools are missing: the test is then skipped, or fails where the environment variable CI is
// set.
bool GdalToolsMissing() {
  for (const char *tool : {kGdalTranslate, kGdalBuildVrt})
    if (!std::filesystem::exists(tool)) {
      if (std::getenv("CI"))
        ADD_FAILURE() << tool << " is missing (Debian package gdal-bin)";
      else
        [&] { GTEST_SKIP() << tool << " is missing (Debian package gdal-bin)"; }();
      return true;
    }
  return false;
}

// Runs a GDAL tool in folder (quiet), which must succeed. Its arguments that name files (with a dot, not
// options, numbers or settings) are taken in folder.
void Gdal(const ScratchFolder &folder, const char *tool, std::vector<std::string> args) {
  args.insert(args.begin(), "-q");
  for (std::string &arg : args)
    if (arg.find('.') != std::string::npos && arg.find('=') == std::string::npos && !std::isdigit(arg[0]) &&
        arg[0] != '-')
      arg = folder.File(arg);
  const ProgramResult result = RunProgram(tool, args);
  ASSERT_EQ(result.status, 0) << tool << ": " << result.err;
}

// A window of nodes in GeoTIFF as gdal_translate writes it from the GTX of the same nodes: tiled and
// deflate-compressed, with the floating-point predictor, striped uncompressed, a single strip in a
// big-endian BigTIFF, pixel-is-area and pixel-is-point, rows from the south (a ModelTransformation), two
// bands (pixel- and band-interleaved) of which the first holds the heights, and as the finer of two images
// over a coarser one of zeros. 37 x 35 nodes make several tiles of 16 x 16 and partial tiles at the east and
// the south. Each gives the bytes of the grid file of the same nodes, where a node that is GDAL_NODATA
// (the GTX's -88.8888) or NaN is -1e30, in every step and method.
TEST(Model, GeoTiffGivesTheBytesOfTheGridFile) {
  if (GdalToolsMissing())
    return;
  ScratchFolder folder;
  NodeWindow w{-12.5, 130.25, 0.25, 0.5, 35, 37, {}};
  std::mt19937 random(2018);
  std::uniform_real_distribution<float> height(-40, 60);
  for (int k = 0; k < w.rows * w.columns; ++k)
    w.nodes.push_back(height(random));
  w.nodes[20 * w.columns + 17] = -9999999488.0f; // no data for the cubic: a stencil that holds it falls back
  NodeWindow grid = w;
  for (const int k : {7 * w.columns + 30, 16 * w.columns + 16, 28 * w.columns + 3}) {
    w.nodes[k] = k % 2 ? static_cast<float>(-88.8888) : NAN;
    grid.nodes[k] = -1e30f;
  }
  const std::string gridPath = folder.Write("grid.txt", GridText(grid));
  folder.Write("w.gtx", GtxBytes(w));
  NodeWindow flipped = w, second = w, parent{w.south, w.west, 2 * w.dlat, 2 * w.dlon, 18, 19, {}};
  for (int r = 0; r < w.rows; ++r)
    for (int c = 0; c < w.columns; ++c) {
      flipped.nodes[r * w.columns + c] = w.At(w.rows - 1 - r, c);
      second.nodes[r * w.columns + c] = -w.At(r, c) - 1;
    }
  parent.nodes.assign(18 * 19, 0.0f);
  folder.Write("flipped.gtx", GtxBytes(flipped));
  folder.Write("second.gtx", GtxBytes(second));
  folder.Write("parent.gtx", GtxBytes(parent));
  Gdal(folder, kGdalBuildVrt, {"-separate", "two.vrt", "w.gtx", "second.gtx"});

  std::vector<std::pair<double, double>> at;
  std::uniform_real_distribution<double> lat(-12.6, -3.9), lon(130.1, 148.4);
  for (int k = 0; k < 300; ++k)
    at.emplace_back(lat(random), lon(random));
  for (int r = 0; r < w.rows; r += 2)
    for (int c = 0; c < w.columns; c += 3)
      at.emplace_back(w.south + w.dlat * r, w.west + w.dlon * c + (r % 4) * 0.125);
  WritePositions(folder, at);
  const std::string expected = Runs(folder, "--grid", gridPath, Compare::SameFrame);
  ASSERT_NE(expected.find("point outside grid"), std::string::npos);
  ASSERT_NE(expected.find("fallback nodata"), std::string::npos);
  ASSERT_NE(expected.find("fallback edge"), std::string::npos);

  const std::string tiles[] = {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"};
  const auto with = [&](std::vector<std::string> args, bool tiled) {
    if (tiled)
      args.insert(args.begin(), std::begin(tiles), std::end(tiles));
    return args;
  };
  const std::pair<const char *, std::vector<std::string>> forms[] = {
      {"deflate.tif", with({"-co", "COMPRESS=DEFLATE", "w.gtx", "deflate.tif"}, true)},
      {"predictor-point.tif", with({"-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=3", "-mo",
                                    "AREA_OR_POINT=Point", "w.gtx", "predictor-point.tif"},
                                   true)},
      {"strips.tif", {"-co", "BLOCKYSIZE=4", "w.gtx", "strips.tif"}},
      {"bigtiff-be.tif",
       {"-co", "BLOCKYSIZE=35", "-co", "BIGTIFF=YES", "-co", "ENDIANNESS=BIG", "w.gtx", "bigtiff-be.tif"}},
      {"south-up.tif", {"-a_ullr", "130", "-12.625", "148.5", "-3.875", "flipped.gtx", "south-up.tif"}},
      {"bands-pixel.tif", {"-co", "INTERLEAVE=PIXEL", "-co", "COMPRESS=LZW", "two.vrt", "bands-pixel.tif"}},
      {"bands-band.tif", with({"-co", "INTERLEAVE=BAND", "two.vrt", "bands-band.tif"}, true)},
      {"sub-grids.tif", {"parent.gtx", "sub-grids.tif"}},
  };
  for (const auto &[name, args] : forms) {
    Gdal(folder, kGdalTranslate, args);
    if (std::string(name) == "sub-grids.tif")
      Gdal(folder, kGdalTranslate, {"-co", "APPEND_SUBDATASET=YES", "w.gtx", name});
    EXPECT_EQ(Runs(folder, "--model", folder.File(name), Compare::SameFrame), expected) << name;
  }
}

// GDAL's default GeoTIFF places a pixel's corner, half a spacing off the node of the GTX it was made from,
// in a 64-bit float of its own: the node is that float moved back, as the importer snaps it, so a decimal
// frame reads as its GTX does (cubic and the cells of --explain on node rows included), and a globe whose
// rows reach the poles keeps them.
TEST(Model, GeoTiffPixelCornersGiveTheNodesOfTheirGtx) {
  if (GdalToolsMissing())
    return;
  ScratchFolder folder;
  struct Frame {
    double south, west, spacing;
    int rows, columns;
  };
  const Frame frames[] = {{20, 230, 0.05, 20, 20},
                          {-45.05, -130.05, 1.0 / 30, 20, 20},
                          {37.7, 12.3, 0.1, 20, 20},
                          {24, 0, 1.0 / 120, 20, 20},
                          {-90, -180, 0.2, 901, 1800}};
  for (const Frame &f : frames) {
    NodeWindow w{f.south, f.west, f.spacing, f.spacing, f.rows, f.columns, {}};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(-40, 60);
    for (int k = 0; k < w.rows * w.columns; ++k)
      w.nodes.push_back(height(random));
    folder.Write("f.gtx", GtxBytes(w));
    Gdal(folder, kGdalTranslate, {"-co", "TILED=YES", "f.gtx", "f.tif"});
    std::string positions;
    for (const double r : {5.0, 5.5, 10.0, 0.0})
      positions +=
          DoubleText(f.south + r * f.spacing) + " " + DoubleText(f.west + (r + 2) * f.spacing) + "\n";
    positions += "-89.999 33\n90 10\n";
    folder.Write("p.txt", positions);
    const auto run = [&](const char *model) {
      return RunProgram(CLI_PROGRAM, {"--model", folder.File(model), "--method", "cubic", "--explain",
                                      "--positions", folder.File("p.txt")});
    };
    const ProgramResult gtx = run("f.gtx"), tif = run("f.tif");
    EXPECT_EQ(tif.status, gtx.status) << f.south << " " << f.spacing << tif.err;
    EXPECT_EQ(tif.out, gtx.out) << f.south << " " << f.spacing;
  }
}

// A GeoTIFF of more strips than the decoded ones kept (256 at most): 300 strips of one row, read at random
// across them, so that strips are put out of the cache and decoded again.
TEST(Model, GeoTiffStripsDecodedAgain) {
  if (GdalToolsMissing())
    return;
  ScratchFolder folder;
  NodeWindow w{-60, 10, 0.25, 0.5, 300, 4, {}};
  std::mt19937 random(300);
  std::uniform_real_distribution<float> height(-40, 60);
  for (int k = 0; k < w.rows * w.columns; ++k)
    w.nodes.push_back(height(random));
  const std::string grid = folder.Write("grid.txt", GridText(w));
  folder.Write("w.gtx", GtxBytes(w));
  Gdal(folder, kGdalTranslate, {"-co", "BLOCKYSIZE=1", "-co", "COMPRESS=DEFLATE", "w.gtx", "rows.tif"});
  std::vector<std::pair<double, double>> at;
  std::uniform_real_distribution<double> lat(-60, 14.75), lon(10, 11.5);
  for (int k = 0; k < 2000; ++k)
    at.emplace_back(lat(random), lon(random));
  WritePositions(folder, at);
  EXPECT_EQ(Runs(folder, "--model", folder.File("rows.tif"), Compare::Heights),
            Runs(folder, "--grid", grid, Compare::Heights));
}

// GeoTIFFs that are no model of the form read say why, whether at the opening or, for a tile that cannot
// be decoded, at the position that needs it.
TEST(Model, GeoTiffRefusals) {
  if (GdalToolsMissing())
    return;
  ScratchFolder folder;
  NodeWindow w{10, 120, 0.25, 0.5, 13, 11, {}};
  for (int k = 0; k < w.rows * w.columns; ++k)
    w.nodes.push_back(static_cast<float>(k % 17));
  folder.Write("w.gtx", GtxBytes(w));
  folder.Write("rotated.vrt", "<VRTDataset rasterXSize=\"11\" rasterYSize=\"13\">\n"
                              "  <GeoTransform>119.75, 0.5, 0.01, 13.125, 0.01, -0.25</GeoTransform>\n"
                              "  <VRTRasterBand dataType=\"Float32\" band=\"1\"><SimpleSource>\n"
                              "    <SourceFilename relativeToVRT=\"1\">w.gtx</SourceFilename>\n"
                              "  </SimpleSource></VRTRasterBand>\n</VRTDataset>\n");
  const std::pair<std::vector<std::string>, const char *> cases[] = {
      {{"-ot", "Int16", "w.gtx", "int16.tif"},
       "not a geoid model: a GeoTIFF whose band is not of 32-bit floats (SampleFormat 2, BitsPerSample 16)"},
      {{"-co", "PROFILE=BASELINE", "w.gtx", "baseline.tif"},
       "not a geoid model: a TIFF without georeferencing (no ModelTiepoint and ModelPixelScale, nor "
       "ModelTransformation)"},
      {{"rotated.vrt", "rotated.tif"},
       "not a geoid model: a rotated or sheared GeoTIFF (its ModelTransformation)"},
      {{"-a_srs", "EPSG:3857", "w.gtx", "projected.tif"},
       "not a geoid model: a GeoTIFF in projected or geocentric coordinates (GTModelTypeGeoKey 1)"},
      {{"-a_srs", "+proj=longlat +ellps=GRS80 +pm=paris", "w.gtx", "paris.tif"},
       "not a geoid model: a GeoTIFF whose longitudes are from a prime meridian other than Greenwich's"},
      {{"-a_ullr", "100", "95", "105.5", "91.75", "w.gtx", "beyond-pole.tif"},
       "not a geoid model: a GeoTIFF whose georeferencing makes no lattice of latitude and longitude"},
      // 2049 x 2049 floats in one deflate strip: 16793604 bytes, which a position would decode whole.
      {{"-outsize", "2049", "2049", "-co", "COMPRESS=DEFLATE", "-co", "BLOCKYSIZE=2049", "w.gtx",
        "strip.tif"},
       "not a geoid model: a GeoTIFF whose strips decode to 16793604 bytes each, more than the 16 MiB"},
  };
  for (const auto &[args, message] : cases) {
    Gdal(folder, kGdalTranslate, args);
    const ProgramResult result = RunProgram(
        CLI_PROGRAM, {"--model", folder.File(args.back()), "--position", "11", "0", "0", "121", "0", "0"});
    EXPECT_EQ(result.status, 1) << args.back();
    EXPECT_EQ(result.out, "") << args.back();
    EXPECT_NE(result.err.find("error: " + std::string(message)), std::string::npos)
        << args.back() << result.err;
  }

  // Cut short: within the header, libtiff's words; within the tiles, at the first position that needs one,
  // saying so.
  Gdal(folder, kGdalTranslate, {"-co", "TILED=YES", "-co", "COMPRESS=DEFLATE", "w.gtx", "whole.tif"});
  const std::string whole = ScratchFolder::Read(folder.File("whole.tif"));
  const std::pair<std::string, const char *> cut[] = {
      {whole.substr(0, 6), "error: not a geoid model: a TIFF that libtiff cannot read ("},
      {whole.substr(0, whole.size() - 40),
       "error: the GeoTIFF model is cut short: its tile 0 lies past the end of the file"},
  };
  for (const auto &[bytes, message] : cut) {
    const ProgramResult result = RunProgram(CLI_PROGRAM, {"--model", folder.Write("cut.tif", bytes),
                                                          "--position", "11", "0", "0", "121", "0", "0"});
    EXPECT_EQ(result.status, 1) << message;
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
}

// Files that are no model say so, and a later --grid replaces a model.
TEST(Model, RefusalsAndReplacement) {
  ScratchFolder folder;
  folder.Write("bad.pgm", "P5\n# Offset -108\n# Scale 0.003\n4 3\n255\n");
  ProgramResult result = RunProgram(CLI_PROGRAM, {"--model", folder.File("bad.pgm")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("not a geoid model: a PGM whose maxval is not 65535"), std::string::npos)
      << result.err;
  result = RunProgram(CLI_PROGRAM, {"--model", folder.File("missing.gtx")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("error: The specified file was not found"), std::string::npos) << result.err;

  NodeWindow w{10, 120, 1, 1, 2, 2, {1, 2, 3, 4}};
  const std::string gtx = folder.Write("w.gtx", GtxBytes(w));
  const std::string grid = folder.Write("g.txt", "10 11 120 121 1 1\n30 40\n10 20\n");
  result = RunProgram(CLI_PROGRAM, {"--model", gtx, "--position", "10", "30", "0", "120", "30", "0", "--grid",
                                    grid, "--position", "10", "30", "0", "120", "30", "0"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "     2.500\n    25.000\n");
}

} // namespace

// A model cut short on the disk by another program while a streamed run reads its mapped view: the run
// ends with the message and status 1, not a crash, and what it printed before stays.
TEST(Model, CutShortWhileReadEndsTheRunWithAMessage) {
  ScratchFolder folder;
  NodeWindow w{0, 0, 0.01, 0.01, 1000, 1000, {}};
  w.nodes.assign(1000 * 1000, 2.0f);
  const std::string model = folder.Write("cut.gtx", GtxBytes(w));
  RunningProgram running(CLI_PROGRAM, {"--model", model, "--positions", "-"});
  running.Write("1 1\n");
  EXPECT_EQ(running.ReadLine(10000), "     2.000\n");
  std::filesystem::resize_file(model, 1000);
  const ProgramResult result = running.Finish("9 9\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "error: the model file was cut short on the disk while it was read.\n");
}
