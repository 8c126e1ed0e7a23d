// SPDX-License-Identifier: MIT
// gridinterp-cli --model against --grid: the same nodes written in each model format must give, byte for
// byte, what the grid file gives in every step and method; a model round the globe across its seam, and
// one with nodes on the poles across a pole, against grid files that hold the nodes beyond the seam and the
// pole as ordinary nodes.
#include "cli/run_program.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The shortest text that reads back as the same float.
std::string FloatText(float v) {
  char text[40];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
    if (std::strtof(text, nullptr) == v)
      break;
  }
  return text;
}

std::string DoubleText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// A lattice of nodes: rows from the south, columns from the west.
struct Window {
  double south, west, dlat, dlon;
  int rows, columns;
  std::vector<float> nodes; // row by row from the south
  float At(int row, int column) const { return nodes[static_cast<std::size_t>(row) * columns + column]; }
};

void Put32(std::string &out, uint32_t bits, bool big) {
  for (int k = 0; k < 4; ++k)
    out += static_cast<char>(big ? bits >> (24 - 8 * k) : bits >> (8 * k));
}
void Put64(std::string &out, uint64_t bits, bool big) {
  if (big) {
    Put32(out, static_cast<uint32_t>(bits >> 32), true);
    Put32(out, static_cast<uint32_t>(bits), true);
  } else {
    Put32(out, static_cast<uint32_t>(bits), false);
    Put32(out, static_cast<uint32_t>(bits >> 32), false);
  }
}
void PutDouble(std::string &out, double v, bool big) {
  Put64(out, std::bit_cast<uint64_t>(v), big);
}
void PutFloat(std::string &out, float v, bool big) {
  Put32(out, std::bit_cast<uint32_t>(v), big);
}

std::string GridText(const Window &w) {
  std::string text = DoubleText(w.south) + " " + DoubleText(w.south + (w.rows - 1) * w.dlat) + " " +
                     DoubleText(w.west) + " " + DoubleText(w.west + (w.columns - 1) * w.dlon) + " " +
                     DoubleText(w.dlat) + " " + DoubleText(w.dlon) + "\n";
  for (int r = w.rows - 1; r >= 0; --r) {
    for (int c = 0; c < w.columns; ++c)
      text += FloatText(w.At(r, c)) + (c + 1 < w.columns ? " " : "\n");
  }
  return text;
}

std::string Gtx(const Window &w) {
  std::string out;
  for (const double v : {w.south, w.west, w.dlat, w.dlon})
    PutDouble(out, v, true);
  Put32(out, static_cast<uint32_t>(w.rows), true);
  Put32(out, static_cast<uint32_t>(w.columns), true);
  for (const float v : w.nodes)
    PutFloat(out, v, true);
  return out;
}

std::string NgsBin(const Window &w, bool big) {
  std::string out;
  for (const double v : {w.south, w.west, w.dlat, w.dlon})
    PutDouble(out, v, big);
  Put32(out, static_cast<uint32_t>(w.rows), big);
  Put32(out, static_cast<uint32_t>(w.columns), big);
  Put32(out, 1, big); // ikind: 32-bit floats
  for (const float v : w.nodes)
    PutFloat(out, v, big);
  return out;
}

// NTv2 as geoid producers write it: seconds, longitudes positive west, N first in each record, rows from
// the south and each row from the east. A coarser parent sub-grid (holding 0 everywhere, spacing doubled)
// around the window shows that the finer one is taken.
std::string Ntv2(const Window &w, bool big) {
  std::string out;
  const auto name = [&](const char *text) {
    std::string field(text);
    field.resize(8, ' ');
    out += field;
  };
  const auto integer = [&](const char *key, int32_t v) {
    name(key);
    Put32(out, static_cast<uint32_t>(v), big);
    Put32(out, 0, big);
  };
  const auto number = [&](const char *key, double v) {
    name(key);
    PutDouble(out, v, big);
  };
  const auto text = [&](const char *key, const char *v) {
    name(key);
    name(v);
  };
  integer("NUM_OREC", 11);
  integer("NUM_SREC", 11);
  integer("NUM_FILE", 2);
  text("GS_TYPE", "SECONDS");
  text("VERSION", "NTv2.0");
  text("SYSTEM_F", "GDA2020");
  text("SYSTEM_T", "AHD");
  for (const char *key : {"MAJOR_F", "MINOR_F", "MAJOR_T", "MINOR_T"})
    number(key, 6378137);
  const auto subgrid = [&](const char *sub, double south, double west, double dlat, double dlon, int rows,
                           int columns, const std::function<float(int, int)> &node) {
    text("SUB_NAME", sub);
    text("PARENT", "NONE");
    text("CREATED", "");
    text("UPDATED", "");
    number("S_LAT", south * 3600);
    number("N_LAT", (south + (rows - 1) * dlat) * 3600);
    number("E_LONG", -(west + (columns - 1) * dlon) * 3600);
    number("W_LONG", -west * 3600);
    number("LAT_INC", dlat * 3600);
    number("LONG_INC", dlon * 3600);
    integer("GS_COUNT", rows * columns);
    for (int r = 0; r < rows; ++r)
      for (int c = columns - 1; c >= 0; --c) {
        PutFloat(out, node(r, c), big);
        for (int k = 0; k < 3; ++k)
          PutFloat(out, 0.25f, big); // deflections and accuracy
      }
  };
  subgrid("PARENT", w.south, w.west, 2 * w.dlat, 2 * w.dlon, (w.rows - 1) / 2 + 1, (w.columns - 1) / 2 + 1,
          [](int, int) { return 0.0f; });
  subgrid("WINDOW", w.south, w.west, w.dlat, w.dlon, w.rows, w.columns,
          [&](int r, int c) { return w.At(r, c); });
  name("END");
  PutDouble(out, 0, big);
  return out;
}

// GeographicLib's PGM of a whole globe from its raw values (rows from the north, columns from 0 E).
std::string Pgm(int width, int height, const std::vector<uint16_t> &raw, const char *offset,
                const char *scale) {
  std::string out = std::string("P5\n# Description test\n# Offset ") + offset + "\n# Scale " + scale + "\n" +
                    std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
  for (const uint16_t v : raw) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xff);
  }
  return out;
}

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
  Window w{10, 120, 0.25, 0.5, 13, 11, {}};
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
      {"window.gtx", Gtx(w)},
      {"window-le.bin", NgsBin(w, false)},
      {"window-be.bin", NgsBin(w, true)},
      {"window-le.gsb", Ntv2(w, false)},
      {"window-be.gsb", Ntv2(w, true)},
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
  folder.Write("globe.pgm", Pgm(width, height, raw, "-108", "0.003"));
  // Rows 10 N .. 50 N, columns 20 E .. 80 E.
  Window w{10, 20, 5, 5, 9, 13, {}};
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
  Window model{-80, -170, 10, 10, 17, 36, {}};
  std::mt19937 random(360);
  std::uniform_real_distribution<float> height(-100, 80);
  for (int k = 0; k < model.rows * model.columns; ++k)
    model.nodes.push_back(height(random));
  const std::string gtx = folder.Write("globe.gtx", Gtx(model));
  Window grid{-80, -150, 10, 10, 17, 39, {}};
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
  const std::string pgm = folder.Write("globe.pgm", Pgm(width, height, raw, "-108", "0.003"));
  const auto node = [&](int rowFromNorth, int column) {
    return static_cast<float>(-108 + 0.003 * raw[rowFromNorth * width + (column % width)]);
  };
  // Rows 60 N .. 90 N and on beyond the pole to 60 N on the other side, as 20 N .. 80 N; columns 0 .. 60 E.
  Window w{20, 0, 5, 5, 13, 13, {}};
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

  Window w{10, 120, 1, 1, 2, 2, {1, 2, 3, 4}};
  const std::string gtx = folder.Write("w.gtx", Gtx(w));
  const std::string grid = folder.Write("g.txt", "10 11 120 121 1 1\n30 40\n10 20\n");
  result = RunProgram(CLI_PROGRAM, {"--model", gtx, "--position", "10", "30", "0", "120", "30", "0", "--grid",
                                    grid, "--position", "10", "30", "0", "120", "30", "0"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "     2.500\n    25.000\n");
}

} // namespace
