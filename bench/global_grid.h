// SPDX-License-Identifier: MIT
// The benchmarks' common grid: 15-minute global nodes, 719 x 1440, between 89.75 S..89.75 N and
// 179.75 W..180 E, with a smooth surface of heights in metres with three decimals. A smaller count of
// rows keeps the band around the equator (321 rows: 40 S..40 N).
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>

inline void WriteGlobalGrid(const std::filesystem::path &path, int rows = 719) {
  FILE *out = std::fopen(path.c_str(), "wb");
  const double north = (rows - 1) * 0.125;
  std::fprintf(out, "%g %g -179.75 180 0.25 0.25\r\n", -north, north);
  const int skipped = (719 - rows) / 2; // rows of the global grid south of the band
  for (int i = rows + skipped; i > skipped; --i)
    for (int j = 1; j <= 1440; ++j)
      std::fprintf(out, "%.3f%s", 60 * std::sin(i * 0.013) * std::cos(j * 0.021) - 12.5,
                   j % 10 ? " " : "\r\n");
  std::fclose(out);
}
