// SPDX-License-Identifier: MIT
// Streaming positions: gridinterp-cli --positions on a million "LAT LON" lines, side by side with the plain
// batch (Output to file) on the first 100000 of them and PROJ's cct (vgridshift with egm96_15.gtx) on all,
// and in this process the fast way of a line against the step-by-step way (six field changes, each with its
// label), whose outputs must be identical. The grid load's figures are gridload_run's.
//
//   positions_run [lines [rounds]]      (default 1000000 lines, best of 3 rounds)
//
// The grid is the benchmarks' 15-minute grid cut to a band of 321 rows (40 S..40 N); the points spread over
// the globe, so some fall outside it. Times are the best of the rounds: processor time (user + system) and
// the wall clock beside it, the processes started one right after the other. Files go to a fresh folder
// under the system's temporary folder, removed at the end.
#include "child_run.h"
#include "cli/console_window.h"
#include "cli/positions.h"
#include "global_grid.h"
#include "grid/gridfile.h"
#include "state/appstate.h"
#include "state/command.h"
#include "textio/codepage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The goals the figures are held to, on the defaults (a million lines, best of 3) on the shared 2-core
// build machine, where the fast way took about a third of the step-by-step way's time and the program about
// a tenth of cct's. Each is printed with the measured figure and whether the run met it; only outputs that
// differ end the program with a failure.
constexpr double kFastGoal = 0.5; // fast way / step by step, processor time
constexpr double kCctGoal = 0.2;  // gridinterp-cli / cct, wall clock

struct Figure {
  double wall = 1e9, cpu = 1e9;
  void Best(double w, double c) {
    wall = std::min(wall, w);
    cpu = std::min(cpu, c);
  }
};

double CpuNow() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a program with standard input from inputPath and standard output to outputPath; false when it cannot
// start or fails. Adds its wall clock and processor time to figure.
bool Spawn(const std::vector<std::string> &args, const char *inputPath, const char *outputPath,
           Figure &figure) {
  const ChildRun run = RunChild(args, inputPath, outputPath);
  if (!run.Started())
    return false;
  figure.Best(run.wall, run.Processor());
  return run.status == 0;
}

// The positions file through RunPositions in this process, output to outputPath.
void InProcess(const std::string &grid, const std::string &positions, const std::string &outputPath,
               bool stepByStep, Figure &figure) {
  std::FILE *out = std::fopen(outputPath.c_str(), "wb");
  std::FILE *null = std::fopen("/dev/null", "w");
  auto state = CreateAppState();
  initbool(*state);
  ConsoleWindow window(out, null, false);
  RunCommand(window, [&] { SelectGrid(*state, window, DecodeText(grid)); });
  CliStep step{CliStep::Kind::Positions, positions, {}, false, {}};
  const double wall = WallNow(), cpu = CpuNow();
  const StepResult result =
      RunPositions(step, PositionExtras{}, *state, window, nullptr, out, null, stepByStep);
  std::fflush(out);
  figure.Best(WallNow() - wall, CpuNow() - cpu);
  std::fclose(out);
  std::fclose(null);
  if (result != StepResult::Done) {
    std::fprintf(stderr, "the positions run failed\n");
    std::exit(1);
  }
}

// A ratio with the goal it is held to and whether this run met it.
void Goal(const char *what, double ratio, double goal, const char *measure) {
  std::printf("%s: %.3f (goal: at most %.1f in %s: %s)\n", what, ratio, goal, measure,
              ratio <= goal ? "met" : "MISSED");
}

void Report(const char *what, const Figure &figure, int lines) {
  std::printf("%-44s %8.3f s (processor %8.3f s) %6.3f us a line %10.0f lines/s\n", what, figure.wall,
              figure.cpu, figure.cpu / lines * 1e6, lines / figure.cpu);
}

} // namespace

int main(int argc, char **argv) {
  const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::string pattern = (std::filesystem::temp_directory_path() / "positions_run-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    return 1;
  const std::filesystem::path folder = pattern;
  const std::string grid = folder / "grid.txt", positions = folder / "positions.txt",
                    cct = folder / "cct.txt";
  const std::string points = folder / "points.txt", results = folder / "results.txt";
  const int pointCount = std::min(lines, 100000); // the batch's limit
  WriteGlobalGrid(grid, 321);
  {
    std::FILE *ours = std::fopen(positions.c_str(), "wb");
    std::FILE *theirs = std::fopen(cct.c_str(), "wb");
    std::FILE *named = std::fopen(points.c_str(), "wb");
    std::mt19937_64 random(22);
    for (int k = 0; k < lines; ++k) {
      const double lat = -89.0 + static_cast<double>(random() % 17800000) / 100000.0;
      const double lon = -179.0 + static_cast<double>(random() % 35800000) / 100000.0;
      std::fprintf(ours, "%.5f %.5f\n", lat, lon);
      std::fprintf(theirs, "%.5f %.5f 0\n", lon, lat);
      if (k < pointCount)
        std::fprintf(named, "P%d %.5f %.5f\n", k, lat, lon);
    }
    std::fclose(named);
    std::fclose(ours);
    std::fclose(theirs);
  }

  std::printf("%d LAT LON lines, grid 321 x 1440 nodes; best of %d rounds\n", lines, rounds);
  Figure fast, steps, program, proj;
  const std::string fastOut = folder / "fast.txt", stepsOut = folder / "steps.txt";
  const std::string programOut = folder / "program.txt", cctOut = folder / "cct-out.txt";
  bool cctOk = true;
  Figure batch;
  for (int r = 0; r < rounds; ++r) {
    if (!Spawn({CLI_PROGRAM, "--grid", grid, "--points", points, "--output", results}, "/dev/null",
               "/dev/null", batch)) {
      std::fprintf(stderr, "the batch failed\n");
      return 1;
    }
    InProcess(grid, positions, fastOut, false, fast);
    InProcess(grid, positions, stepsOut, true, steps);
    if (!Spawn({CLI_PROGRAM, "--grid", grid, "--positions", "-"}, positions.c_str(), programOut.c_str(),
               program)) {
      std::fprintf(stderr, "gridinterp-cli failed\n");
      return 1;
    }
    cctOk = cctOk && Spawn({"cct", "-d", "3", "+proj=vgridshift", "+grids=egm96_15.gtx", "+multiplier=1"},
                           cct.c_str(), cctOut.c_str(), proj);
  }
  Report("in process, fast way", fast, lines);
  Report("in process, step by step (six changes)", steps, lines);
  Goal("fast way / step by step", fast.cpu / steps.cpu, kFastGoal, "processor time");
  Report("gridinterp-cli --grid G --positions -", program, lines);
  std::printf("%-44s %8.3f s (processor %8.3f s) %6.3f us a point (%d points, load and start included)\n",
              "gridinterp-cli --grid G --points P --output R", batch.wall, batch.cpu,
              batch.cpu / pointCount * 1e6, pointCount);
  if (cctOk) {
    Report("cct +proj=vgridshift +grids=egm96_15.gtx", proj, lines);
    std::printf("gridinterp-cli / cct in processor time: %.3f\n", program.cpu / proj.cpu);
    Goal("gridinterp-cli / cct", program.wall / proj.wall, kCctGoal, "wall clock");
  } else {
    std::printf("cct with egm96_15.gtx is not installed (Debian: proj-bin, proj-data)\n");
  }
  const std::string expected = ReadBytes(stepsOut);
  const bool same = ReadBytes(fastOut) == expected && ReadBytes(programOut) == expected;
  std::printf("outputs identical to the step-by-step way: %s\n", same ? "yes" : "NO");
  std::filesystem::remove_all(folder);
  return same ? 0 : 1;
}
