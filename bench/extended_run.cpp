// SPDX-License-Identifier: MIT
// The hardware and the software extended type side by side: this build's gridinterp-cli and one built
// with GRIDINTERP_SOFT_EXTENDED=ON, run in turn on the same files, best of the runs each:
// - the batch: the benchmarks' global 15-minute grid and 100000 points with free text (--grid --points
//   --output);
// - a million "LAT LON" lines through --positions on the grid's band of 321 rows.
// Prints wall clock and processor time of each, the software / hardware ratio of processor time (goal for
// the batch: at most 2.5), and whether the outputs are the same bytes.
//
//   extended_run SOFT_CLI [--runs N] [--lines N]
//
// tools/extended_figures.sh builds the software program and runs this. Files go to a fresh folder under the
// system's temporary folder, removed at the end.
#include "child_run.h"
#include "global_grid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

struct Figure {
  double wall = 1e9, cpu = 1e9;
};

// Runs args with input from inputPath and output to outputPath; keeps the best figures; false on failure.
bool Run(const std::vector<std::string> &args, const char *inputPath, const char *outputPath,
         Figure &figure) {
  const ChildRun run = RunChild(args, inputPath, outputPath);
  if (!run.Succeeded())
    return false;
  figure.wall = std::min(figure.wall, run.wall);
  figure.cpu = std::min(figure.cpu, run.Processor());
  return true;
}

void Report(const char *what, const Figure &hardware, const Figure &soft, bool same) {
  std::printf("%-34s %9.3f %9.3f   %9.3f %9.3f   %6.2f   %s\n", what, hardware.wall, hardware.cpu, soft.wall,
              soft.cpu, soft.cpu / hardware.cpu, same ? "same bytes" : "OUTPUTS DIFFER");
}

} // namespace

int main(int argc, char **argv) {
  std::string soft;
  int runs = 5, lines = 1000000;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--runs" && k + 1 < argc)
      runs = std::max(1, std::atoi(argv[++k]));
    else if (arg == "--lines" && k + 1 < argc)
      lines = std::max(1, std::atoi(argv[++k]));
    else if (!arg.starts_with('-') && soft.empty())
      soft = arg;
    else
      soft.clear(), k = argc;
  }
  if (soft.empty()) {
    std::fprintf(stderr, "usage: extended_run SOFT_CLI [--runs N] [--lines N]\n");
    return 2;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "extended_run-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    return 1;
  const std::filesystem::path folder = pattern;
  const std::string grid = folder / "grid.txt", band = folder / "band.txt", points = folder / "points.txt",
                    positions = folder / "positions.txt";
  WriteGlobalGrid(grid);
  WriteGlobalGrid(band, 321);
  {
    std::FILE *out = std::fopen(points.c_str(), "wb");
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> lat(-90, 90), lon(-179.75, 180);
    for (int k = 1; k <= 100000; ++k)
      std::fprintf(out, "P%0*d %.5f %.5f  levelling benchmark %d, set in concrete\r\n", 1 + k % 11, k,
                   lat(random), lon(random), k);
    std::fclose(out);
    out = std::fopen(positions.c_str(), "wb");
    std::mt19937_64 lines64(22);
    for (int k = 0; k < lines; ++k) {
      const double a = -89.0 + static_cast<double>(lines64() % 17800000) / 100000.0;
      const double b = -179.0 + static_cast<double>(lines64() % 35800000) / 100000.0;
      std::fprintf(out, "%.5f %.5f\n", a, b);
    }
    std::fclose(out);
  }

  const std::string programs[2] = {CLI_PROGRAM, soft};
  Figure batch[2], streamed[2];
  bool sameBatch = true, samePositions = true;
  for (int r = 0; r < runs; ++r) {
    std::string results[2], outputs[2];
    for (int p = 0; p < 2; ++p) {
      const std::string result = folder / ("results" + std::to_string(p) + ".txt");
      const std::string output = folder / ("positions" + std::to_string(p) + ".txt");
      std::filesystem::remove(result);
      if (!Run({programs[p], "--grid", grid, "--points", points, "--output", result}, nullptr, nullptr,
               batch[p]) ||
          !Run({programs[p], "--grid", band, "--positions", "-"}, positions.c_str(), output.c_str(),
               streamed[p])) {
        std::fprintf(stderr, "%s failed\n", programs[p].c_str());
        return 1;
      }
      results[p] = ReadBytes(result);
      outputs[p] = ReadBytes(output);
    }
    sameBatch = sameBatch && results[0] == results[1] && !results[0].empty();
    samePositions = samePositions && outputs[0] == outputs[1] && !outputs[0].empty();
  }
  std::printf("gridinterp-cli, best of %d runs; seconds        hardware type         software type   "
              "software / hardware\n",
              runs);
  std::printf("%-34s %9s %9s   %9s %9s   %6s\n", "", "wall", "cpu", "wall", "cpu", "cpu");
  Report("batch, 100000 points", batch[0], batch[1], sameBatch);
  char what[64];
  std::snprintf(what, sizeof what, "--positions, %d lines", lines);
  Report(what, streamed[0], streamed[1], samePositions);
  std::filesystem::remove_all(folder);
  return sameBatch && samePositions ? 0 : 1;
}
