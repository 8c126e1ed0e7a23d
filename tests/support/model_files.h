// SPDX-License-Identifier: MIT
// Geoid model files written byte by byte for the tests: a window of nodes as a grid file, NOAA GTX, NGS .bin
// and NTv2 (both byte orders), and GeographicLib's PGM of a whole globe.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// The shortest text that reads back as the same float.
inline std::string FloatText(float v) {
  char text[40];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
    if (std::strtof(text, nullptr) == v)
      break;
  }
  return text;
}

inline std::string DoubleText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// A lattice of nodes: rows from the south, columns from the west.
struct NodeWindow {
  double south, west, dlat, dlon;
  int rows, columns;
  std::vector<float> nodes; // row by row from the south
  float At(int row, int column) const { return nodes[static_cast<std::size_t>(row) * columns + column]; }
};

inline void Put32(std::string &out, uint32_t bits, bool big) {
  for (int k = 0; k < 4; ++k)
    out += static_cast<char>(big ? bits >> (24 - 8 * k) : bits >> (8 * k));
}
inline void Put64(std::string &out, uint64_t bits, bool big) {
  if (big) {
    Put32(out, static_cast<uint32_t>(bits >> 32), true);
    Put32(out, static_cast<uint32_t>(bits), true);
  } else {
    Put32(out, static_cast<uint32_t>(bits), false);
    Put32(out, static_cast<uint32_t>(bits >> 32), false);
  }
}
inline void PutDouble(std::string &out, double v, bool big) {
  Put64(out, std::bit_cast<uint64_t>(v), big);
}
inline void PutFloat(std::string &out, float v, bool big) {
  Put32(out, std::bit_cast<uint32_t>(v), big);
}

inline std::string GridText(const NodeWindow &w) {
  std::string text = DoubleText(w.south) + " " + DoubleText(w.south + (w.rows - 1) * w.dlat) + " " +
                     DoubleText(w.west) + " " + DoubleText(w.west + (w.columns - 1) * w.dlon) + " " +
                     DoubleText(w.dlat) + " " + DoubleText(w.dlon) + "\n";
  for (int r = w.rows - 1; r >= 0; --r) {
    for (int c = 0; c < w.columns; ++c)
      text += FloatText(w.At(r, c)) + (c + 1 < w.columns ? " " : "\n");
  }
  return text;
}

inline std::string GtxBytes(const NodeWindow &w) {
  std::string out;
  for (const double v : {w.south, w.west, w.dlat, w.dlon})
    PutDouble(out, v, true);
  Put32(out, static_cast<uint32_t>(w.rows), true);
  Put32(out, static_cast<uint32_t>(w.columns), true);
  for (const float v : w.nodes)
    PutFloat(out, v, true);
  return out;
}

inline std::string NgsBinBytes(const NodeWindow &w, bool big) {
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
inline std::string Ntv2Bytes(const NodeWindow &w, bool big, bool withParent = true) {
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
  integer("NUM_FILE", withParent ? 2 : 1);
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
  if (withParent)
    subgrid("PARENT", w.south, w.west, 2 * w.dlat, 2 * w.dlon, (w.rows - 1) / 2 + 1, (w.columns - 1) / 2 + 1,
            [](int, int) { return 0.0f; });
  subgrid("WINDOW", w.south, w.west, w.dlat, w.dlon, w.rows, w.columns,
          [&](int r, int c) { return w.At(r, c); });
  name("END");
  PutDouble(out, 0, big);
  return out;
}

// GeographicLib's PGM of a whole globe from its raw values (rows from the north, columns from 0 E).
inline std::string PgmBytes(int width, int height, const std::vector<uint16_t> &raw, const char *offset,
                            const char *scale) {
  std::string out = std::string("P5\n# Description test\n# Offset ") + offset + "\n# Scale " + scale + "\n" +
                    std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
  for (const uint16_t v : raw) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xff);
  }
  return out;
}
