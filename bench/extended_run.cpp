// SPDX-License-Identifier: MIT
// The hardware and the software extended type side by side: this build's gridinterp-cli and one built
// with GRIDINTERP_SOFT_EXTENDED=ON, run in turn on the same files, round after round (each round runs every
// job with both programs, which goes first alternating), so that a busy spell of the shared machine slows
// both sides of a ratio alike:
// - load: the benchmarks' global 15-minute grid and a point file of one point (--grid --points --output):
//   start-up and grid load, what the batch rows take off;
// - batch: the same grid and 100000 points with free text;
// - --positions: a million "LAT LON" lines through --positions on the grid's band of 321 rows;
// - cubic batch: the batch with --method cubic;
// - cubic and biquadratic --positions: the million lines with --method cubic and biquadratic, with the
//   hardware program only (what a method costs beside the bilinear --positions of the same round).
// Prints the median processor time (user + system) of each job with each program, then the ratios of
// processor time, one per round: median, lowest and highest, beside their goals, and whether the outputs
// are the same bytes (the two programs'; a method's, against itself from round to round). Last the same
// ratios as the rows of a table (after a line "ratio table"), which tools/ratios.sh prints with the
// WebAssembly build's.
//
//   extended_run SOFT_CLI [--runs N] [--lines N] [--hardware CLI]
//
// --hardware takes another hardware program in place of this build's (an older build, for figures from
// before a change).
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

// Runs args with input from inputPath and output to outputPath; the processor time, or a negative value
// on failure.
double Run(const std::vector<std::string> &args, const char *inputPath, const char *outputPath) {
  const ChildRun run = RunChild(args, inputPath, outputPath);
  return run.Succeeded() ? run.Processor() : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Ratio(const char *what, const std::vector<double> &ratios, double goal, bool same) {
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("%-60s %6.2f  (%4.2f .. %4.2f)   <= %4.2f   %s\n", what, Median(ratios), *low, *high, goal,
              same ? "same bytes" : "OUTPUTS DIFFER");
}

struct RatioRow {
  const char *what;
  const std::vector<double> &ratios;
  double goal;
  bool same;
};

// The ratio as a row of tools/ratios.sh's table: what, median (lowest .. highest), goal, met or not.
void TableRow(const RatioRow &row) {
  const auto [low, high] = std::minmax_element(row.ratios.begin(), row.ratios.end());
  const double median = Median(row.ratios);
  std::printf("| %s | %.2f (%.2f .. %.2f) | <= %.2f | %s%s |\n", row.what, median, *low, *high, row.goal,
              median <= row.goal ? "met" : "MISSED", row.same ? "" : ", OUTPUTS DIFFER");
}

} // namespace

int main(int argc, char **argv) {
  std::string soft, hard = CLI_PROGRAM;
  int runs = 5, lines = 1000000;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--runs" && k + 1 < argc)
      runs = std::max(1, std::atoi(argv[++k]));
    else if (arg == "--lines" && k + 1 < argc)
      lines = std::max(1, std::atoi(argv[++k]));
    else if (arg == "--hardware" && k + 1 < argc)
      hard = argv[++k];
    else if (!arg.starts_with('-') && soft.empty())
      soft = arg;
    else
      soft.clear(), k = argc;
  }
  if (soft.empty()) {
    std::fprintf(stderr, "usage: extended_run SOFT_CLI [--runs N] [--lines N] [--hardware CLI]\n");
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

  const std::string one = folder / "one.txt";
  {
    const std::string all = ReadBytes(points);
    std::FILE *out = std::fopen(one.c_str(), "wb");
    std::fwrite(all.data(), 1, all.find('\n') + 1, out);
    std::fclose(out);
  }

  const std::string programs[2] = {hard, soft};
  enum Job { kLoad, kBatch, kPositions, kCubic, kCubicPositions, kBiquadraticPositions, kJobs };
  const char *names[kJobs] = {"load (one point)", "batch, 100000 points", "--positions",
                              "cubic batch",      "cubic --positions",    "biquadratic --positions"};
  const auto hardwareOnly = [](int job) { return job == kCubicPositions || job == kBiquadraticPositions; };
  std::vector<double> cpu[kJobs][2];
  bool same[kJobs] = {true, true, true, true, true, true};
  std::string firstOutputs[kJobs];
  for (int r = 0; r < runs; ++r) {
    for (int job = 0; job < kJobs; ++job) {
      std::string outputs[2];
      for (int turn = 0; turn < 2; ++turn) {
        const int p = (turn + r) % 2; // hardware first in even rounds, software first in odd ones
        if (hardwareOnly(job) && p == 1)
          continue;
        const std::string result = folder / ("result" + std::to_string(p) + ".txt");
        std::filesystem::remove(result);
        std::vector<std::string> args = {programs[p]};
        const char *input = nullptr, *output = nullptr;
        if (job == kCubicPositions || job == kBiquadraticPositions)
          args.insert(args.end(), {"--method", job == kCubicPositions ? "cubic" : "biquadratic"});
        if (job == kPositions || job == kCubicPositions || job == kBiquadraticPositions) {
          args.insert(args.end(), {"--grid", band, "--positions", "-"});
          input = positions.c_str();
          output = result.c_str();
        } else {
          if (job == kCubic)
            args.insert(args.end(), {"--method", "cubic"});
          args.insert(args.end(),
                      {"--grid", grid, "--points", job == kLoad ? one : points, "--output", result});
        }
        const double seconds = Run(args, input, output);
        if (seconds < 0) {
          std::fprintf(stderr, "%s failed\n", programs[p].c_str());
          return 1;
        }
        cpu[job][p].push_back(seconds);
        outputs[p] = ReadBytes(result);
      }
      if (hardwareOnly(job)) {
        // The same bytes in every round.
        if (r == 0)
          firstOutputs[job] = outputs[0];
        same[job] = same[job] && outputs[0] == firstOutputs[job] && !outputs[0].empty();
      } else {
        same[job] = same[job] && outputs[0] == outputs[1] && !outputs[0].empty();
      }
    }
  }
  std::printf("gridinterp-cli, %d rounds; processor seconds, median    hardware   software\n", runs);
  for (int job = 0; job < kJobs; ++job) {
    if (hardwareOnly(job))
      std::printf("%-52s %9.3f\n", names[job], Median(cpu[job][0]));
    else
      std::printf("%-52s %9.3f  %9.3f\n", names[job], Median(cpu[job][0]), Median(cpu[job][1]));
  }
  std::vector<double> batch, streamed, cubic, cubicWhole, cubicLines, biquadraticLines;
  for (int r = 0; r < runs; ++r) {
    const auto off = [&](int job, int p) { return cpu[job][p][r] - cpu[kLoad][p][r]; };
    batch.push_back(off(kBatch, 1) / off(kBatch, 0));
    streamed.push_back(cpu[kPositions][1][r] / cpu[kPositions][0][r]);
    cubic.push_back(off(kCubic, 1) / off(kCubic, 0));
    cubicWhole.push_back(cpu[kCubic][1][r] / cpu[kCubic][0][r]);
    cubicLines.push_back(cpu[kCubicPositions][0][r] / cpu[kPositions][0][r]);
    biquadraticLines.push_back(cpu[kBiquadraticPositions][0][r] / cpu[kPositions][0][r]);
  }
  char positionsWhat[96], cubicWhat[96], biquadraticWhat[96];
  std::snprintf(positionsWhat, sizeof positionsWhat, "software / hardware, %d --positions lines", lines);
  std::snprintf(cubicWhat, sizeof cubicWhat, "hardware, cubic / bilinear, %d --positions lines", lines);
  std::snprintf(biquadraticWhat, sizeof biquadraticWhat,
                "hardware, biquadratic / bilinear, %d --positions lines", lines);
  const RatioRow rows[] = {
      {"software / hardware, 100,000-point batch (load taken off)", batch, 1.10, same[kBatch] && same[kLoad]},
      {positionsWhat, streamed, 1.20, same[kPositions]},
      {"software / hardware, cubic batch (load taken off)", cubic, 1.30, same[kCubic]},
      {"software / hardware, cubic batch (whole run)", cubicWhole, 1.30, same[kCubic]},
      {cubicWhat, cubicLines, 1.30, same[kCubicPositions] && same[kPositions]},
      {biquadraticWhat, biquadraticLines, 1.30, same[kBiquadraticPositions] && same[kPositions]},
  };
  std::printf("\nprocessor time, one ratio a round                               median  (lowest .. highest) "
              "  goal\n");
  for (const RatioRow &row : rows)
    Ratio(row.what, row.ratios, row.goal, row.same);
  std::printf("\nratio table\n");
  for (const RatioRow &row : rows)
    TableRow(row);
  std::filesystem::remove_all(folder);
  bool allSame = true;
  for (const bool s : same)
    allSame = allSame && s;
  return allSame ? 0 : 1;
}
