// SPDX-License-Identifier: MIT
// What the console layer costs. The same work is timed three ways, best of several rounds each:
//  - straight through the engine's commands with a window that does nothing (what the window program does
//    on its clicks and keystrokes),
//  - through the console layer in this process (ConsoleWindow and the session runner, as gridinterp-cli
//    runs it, output to /dev/null),
//  - as the gridinterp-cli program started afresh (process start, state creation and exit included).
// The work: load a 15-minute global grid, read 100000 points, write their results; and 100000 typed
// positions (six field changes each, one printed height). When PROJ's cct is installed with egm96_15.gtx,
// a last column shows it started afresh on the same points (vgridshift), and with no input for the start.
//
//   cli_run [rounds]
//
// Files go to a fresh folder under the system's temporary folder, removed at the end.
#include "base/texts.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "child_run.h"
#include "cli/console_window.h"
#include "cli/options.h"
#include "cli/session.h"
#include "entry/entry.h"
#include "global_grid.h"
#include "grid/gridfile.h"
#include "state/appstate.h"
#include "state/command.h"
#include "support/fake_window.h"
#include "textio/codepage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 100000;
constexpr int kPositions = 100000;

// Stops the benchmark at the first error box: the figures would not be those of the work asked for.
void RequireNoErrors(const FakeWindow &window) {
  if (window.errors.empty())
    return;
  std::fprintf(stderr, "error: %s\n", EncodeText(window.errors.front()).c_str());
  std::exit(1);
}

// Points spread over the globe (a few beyond the grid), each with free text; the same points as
// "lon lat 0" lines for cct.
void WritePoints(const std::filesystem::path &path, const std::filesystem::path &cctPath) {
  FILE *out = std::fopen(path.c_str(), "wb");
  FILE *cct = std::fopen(cctPath.c_str(), "wb");
  for (int k = 0; k < kPoints; ++k) {
    const double lat = std::fmod(k * 0.7919, 179.9) - 89.95, lon = std::fmod(k * 1.3313, 359.9) - 179.95;
    std::fprintf(out, "P%06d %.5f %.5f station %d, pillar\r\n", k, lat, lon, k);
    std::fprintf(cct, "%.5f %.5f 0\n", lon, lat);
  }
  std::fclose(out);
  std::fclose(cct);
}

std::vector<std::string> PositionTexts(int k) {
  char buffer[6][32];
  std::snprintf(buffer[0], 32, "%d", k % 179 - 89);
  std::snprintf(buffer[1], 32, "%d", k % 60);
  std::snprintf(buffer[2], 32, "%.2f", (k % 6000) * 0.01);
  std::snprintf(buffer[3], 32, "%d", k % 359 - 179);
  std::snprintf(buffer[4], 32, "%d", (k * 7) % 60);
  std::snprintf(buffer[5], 32, "%.2f", (k % 3000) * 0.02);
  return {buffer[0], buffer[1], buffer[2], buffer[3], buffer[4], buffer[5]};
}

void WritePositions(const std::filesystem::path &path) {
  FILE *out = std::fopen(path.c_str(), "wb");
  for (int k = 0; k < kPositions; ++k) {
    const auto texts = PositionTexts(k);
    std::fprintf(out, "%s %s %s %s %s %s\n", texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                 texts[3].c_str(), texts[4].c_str(), texts[5].c_str());
  }
  std::fclose(out);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Best(int rounds, const std::function<void()> &work) {
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, Seconds(start));
  }
  return best;
}

// Runs the console layer in this process on the arguments; its output goes to /dev/null.
void RunConsole(std::vector<std::string> args, std::FILE *in) {
  std::vector<const char *> pointers;
  for (const auto &arg : args)
    pointers.push_back(arg.c_str());
  const CliInvocation invocation = ParseArguments(pointers);
  std::FILE *null = std::fopen("/dev/null", "w");
  auto state = CreateAppState();
  initbool(*state);
  ConsoleWindow window(null, null, false);
  if (RunSession(invocation, *state, window, in, null, null) == kExitFailure) {
    std::fprintf(stderr, "console run failed\n");
    std::exit(1);
  }
  std::fclose(null);
}

// Runs the program with the arguments, standard input from inputPath (or none), output discarded. With
// mayFail, a program that cannot start or fails gives false; otherwise it ends this benchmark.
bool RunProgram(const std::vector<std::string> &args, const char *inputPath, bool mayFail = false) {
  const ChildRun run = RunChild(args, inputPath);
  if (!run.Started()) {
    if (mayFail)
      return false;
    std::fprintf(stderr, "posix_spawn: %s\n", std::strerror(run.startError));
    std::exit(1);
  }
  if (run.status == -1 || run.status == 1 || (mayFail && run.status != 0)) {
    if (mayFail)
      return false;
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  return true;
}

// cct's time on the same work, best of rounds; negative when cct or its grid is not installed.
double Cct(int rounds, const char *inputPath) {
  const std::vector<std::string> args = {"cct",          "-d", "3", "+proj=vgridshift", "+grids=egm96_15.gtx",
                                         "+multiplier=1"};
  bool ok = true;
  const double best = Best(rounds, [&] { ok = ok && RunProgram(args, inputPath, true); });
  return ok ? best : -1;
}

void Report(const char *what, double engine, double console, double program, double cct = -1) {
  std::printf("%-34s %9.1f %9.1f (%+6.1f) %9.1f (%+6.1f)", what, engine * 1e3, console * 1e3,
              (console - engine) * 1e3, program * 1e3, (program - engine) * 1e3);
  if (cct > 0)
    std::printf(" %9.1f (x %.2f)", cct * 1e3, program / cct);
  std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Both in-process runs keep the heap they freed, so neither pays fresh page faults for the point list
  // that the other was spared; the started program pays them as every freshly started program does.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::string pattern = (std::filesystem::temp_directory_path() / "cli_run-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    return 1;
  const std::filesystem::path folder = pattern;
  const std::string grid = folder / "grid.txt", points = folder / "points.txt";
  const std::string results = folder / "results.txt", positions = folder / "positions.txt";
  const std::string cctPoints = folder / "cct.txt";
  WriteGlobalGrid(grid);
  WritePoints(points, cctPoints);
  WritePositions(positions);

  // Straight through the engine: fresh state each round, as a freshly started window has.
  std::string engineResults;
  const auto engineBatch = [&](bool batch) {
    auto state = CreateAppState();
    initbool(*state);
    FakeWindow window;
    window.logSets = false;
    window.Choose(DecodeText(grid));
    window.Choose(DecodeText(points));
    window.Choose(DecodeText(results));
    RunCommand(window, [&] { Button1Click(*state, window); });
    RequireNoErrors(window);
    if (!batch)
      return;
    RunCommand(window, [&] { Button2Click(*state, window); });
    RunCommand(window, [&] { Button3Click(*state, window); });
    RequireNoErrors(window);
  };
  const auto engineTyping = [&] {
    auto state = CreateAppState();
    initbool(*state);
    FakeWindow window;
    window.logSets = false;
    window.Choose(DecodeText(grid));
    RunCommand(window, [&] { Button1Click(*state, window); });
    std::FILE *null = std::fopen("/dev/null", "w");
    for (int k = 0; k < kPositions; ++k) {
      const auto texts = PositionTexts(k);
      for (int f = 0; f < 6; ++f) {
        const EditId field = kTypingOrder[f];
        window.fields[field] = DecodeText(texts[f]);
        RunCommand(window, [&] { ChangeHandler(field)(*state, window); });
      }
      WriteLine(null, window.labels[LabelId::Label15]);
    }
    RequireNoErrors(window);
    std::fclose(null);
  };

  const std::vector<std::string> batchArgs = {"--grid", grid, "--points", points, "--output", results};
  std::vector<std::string> programBatch = batchArgs;
  programBatch.insert(programBatch.begin(), CLI_PROGRAM);

  std::printf("best of %d rounds, ms; grid 719 x 1440 nodes, %d points, %d typed positions\n", rounds,
              kPoints, kPositions);
  std::printf("%-34s %9s %9s %8s %9s %8s %9s %8s\n", "", "engine", "console", "", "program", "", "cct",
              "program/cct");
  Report("start, state, exit", Best(rounds, [] { CreateAppState(); }),
         Best(rounds,
              [] {
                RunConsole({"--position", "0", "0", "0", "0", "0", "0"}, stdin);
              }),
         Best(rounds,
              [] {
                RunProgram({CLI_PROGRAM, "--position", "0", "0", "0", "0", "0", "0"}, nullptr);
              }),
         Cct(rounds, nullptr));
  Report("grid load", Best(rounds, [&] { engineBatch(false); }),
         Best(rounds,
              [&] {
                RunConsole({"--grid", grid}, stdin);
              }),
         Best(rounds, [&] {
           RunProgram({CLI_PROGRAM, "--grid", grid}, nullptr);
         }));
  const double engine = Best(rounds, [&] { engineBatch(true); });
  engineResults = ReadBytes(results);
  const double console = Best(rounds, [&] { RunConsole(batchArgs, stdin); });
  const bool consoleSame = ReadBytes(results) == engineResults;
  const double program = Best(rounds, [&] { RunProgram(programBatch, nullptr); });
  const bool programSame = ReadBytes(results) == engineResults;
  Report("grid load, points, results", engine, console, program, Cct(rounds, cctPoints.c_str()));
  Report("grid load, typed positions", Best(rounds, engineTyping),
         Best(rounds,
              [&] {
                std::FILE *in = std::fopen(positions.c_str(), "rb");
                RunConsole({"--grid", grid, "--positions", "-"}, in);
                std::fclose(in);
              }),
         Best(rounds, [&] {
           RunProgram({CLI_PROGRAM, "--grid", grid, "--positions", "-"}, positions.c_str());
         }));
  std::printf("results files identical to the engine's: console %s, program %s\n", consoleSame ? "yes" : "NO",
              programSame ? "yes" : "NO");

  std::filesystem::remove_all(folder);
  return consoleSame && programSame ? 0 : 1;
}
