// SPDX-License-Identifier: MIT
// Grid load speed: Select grid's full load of a 3000 x 3000 grid file (header pass and body pass), against a
// bare fast_float parse of the same file's tokens into a float array.
//
// Usage: gridload_run [--narrow] [folder [repeats]]   (default: the system's temp folder, 5; --narrow: the
// 16-byte block pass even where the processor has the 32-byte one). After the first load,
// the load runs `repeats` more times, then the bare parse and the load take turns `repeats` + 1 times; the
// best time of each counts, which keeps the figures steady on a shared machine. The grid file is generated
// there once (heights with three decimals, about 80 MB) and reused by later runs.
#include "base/window.h"
#include "grid/gridfile.h"
#include "state/appstate.h"
#include "state/command.h"
#include "support/fake_window.h"
#include "textio/textchannel.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kRows = 3000;
constexpr int kColumns = 3000;

std::filesystem::path GridFile(const std::filesystem::path &folder) {
  const auto path = folder / "gridload_3000x3000.grd";
  if (std::filesystem::exists(path))
    return path;
  const auto partial = folder / "gridload_3000x3000.grd.part";
  std::FILE *out = std::fopen(partial.c_str(), "wb");
  if (!out) {
    std::perror("cannot create the grid file");
    std::exit(1);
  }
  // 0.01 degree spacing: 3000 rows from 30.00 down to 0.01 ... and 3000 columns from 100.00 eastwards.
  std::fprintf(out, "0.01 30.00 100.00 129.99 0.01 0.01\r\n");
  std::mt19937_64 random(20240607);
  std::uniform_int_distribution<int> height(-107000, 86000); // geoid heights, thousandths of a metre
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // Right-aligned columns of 9 characters, as grid files are usually written.
      const int h = height(random);
      char number[16];
      std::snprintf(number, sizeof number, "%s%d.%03d", h < 0 ? "-" : "", std::abs(h) / 1000,
                    std::abs(h) % 1000);
      std::fprintf(out, "%9s", number);
    }
    std::fprintf(out, "\r\n");
  }
  std::fclose(out);
  std::filesystem::rename(partial, path);
  return path;
}

// Processor time of this thread: steadier than the wall clock on a machine shared with other work.
double CpuNow() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// System time of this thread: the part of the processor time spent in the kernel (the file's reads).
double SystemNow() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
}

struct Timer {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = CpuNow();
  double system = SystemNow();
};

struct Times {
  double wall = 1e9, cpu = 1e9, system = 0;
  void Best(const Timer &since) {
    wall =
        std::min(wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - since.wall).count());
    const double used = CpuNow() - since.cpu;
    if (used < cpu) {
      cpu = used;
      system = SystemNow() - since.system;
    }
  }
};

long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Report(const char *what, const Times &times, double megabytes, double numbers) {
  std::printf("%-34s %7.3f s (processor %7.3f s) %7.1f MB/s %6.1f M numbers/s\n", what, times.wall, times.cpu,
              megabytes / times.cpu, numbers / times.cpu / 1e6);
}

// The bare parse: every token of the text through fast_float into a float array. Returns the count.
std::size_t BareParse(const std::string &text, std::vector<float> &values) {
  const char *p = text.data();
  const char *const end = p + text.size();
  std::size_t count = 0;
  while (true) {
    while (p < end && static_cast<unsigned char>(*p) <= 32)
      ++p;
    if (p == end || count == values.size())
      break;
    const auto result = fast_float::from_chars(p, end, values[count]);
    if (result.ec != std::errc()) {
      std::fprintf(stderr, "fast_float failed at token %zu\n", count);
      std::exit(1);
    }
    p = result.ptr;
    ++count;
  }
  return count;
}

} // namespace

int main(int argc, char **argv) {
  // --narrow: the 16-byte block pass even where the processor has the 32-byte one; --scalar: the block
  // pass of 8-byte words that processors without vectors take.
  NumberScan wanted = NumberScan::Vector32;
  if (argc > 1 && (std::string(argv[1]) == "--narrow" || std::string(argv[1]) == "--scalar")) {
    wanted = std::string(argv[1]) == "--narrow" ? NumberScan::Vector16 : NumberScan::Scalar;
    --argc;
    ++argv;
  }
  const NumberScan scan = UseNumberScan(wanted);
  const char *const scanName = scan == NumberScan::Vector32   ? "32-byte (AVX2)"
                               : scan == NumberScan::Vector16 ? "16-byte (SSE2)"
                                                              : "8-byte words (scalar)";
  const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const auto path = GridFile(folder);
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  const double numbers = 6.0 + static_cast<double>(kRows) * kColumns;
  std::printf("grid file %s: %.1f MB, %.0f numbers; later runs: best of %d; block pass: %s\n", path.c_str(),
              megabytes, numbers, repeats, scanName);

  const long rssBefore = MaxRssKiB();
  auto state = CreateAppState();
  initbool(*state);
  FakeWindow window;
  window.logSets = false;
  Times firstLoad, laterLoad;
  // One Select grid load, its times kept in times if they are the best.
  const auto load = [&](Times &times) {
    window.Choose(path.u16string());
    const Timer start;
    const bool done = RunCommand(window, [&] { Button1Click(*state, window); });
    if (!done || !state->GridValid || state->nlat != kRows || state->nlon != kColumns) {
      std::fprintf(stderr, "the load failed (nlat %d, nlon %d)\n", state->nlat, state->nlon);
      std::exit(1);
    }
    times.Best(start);
  };
  for (int pass = 0; pass <= repeats; ++pass)
    load(pass == 0 ? firstLoad : laterLoad);
  const long rssAfter = MaxRssKiB();
  const double storeMiB = static_cast<double>(GridStore::kSize * sizeof(float)) / (1 << 20);
  std::printf("peak RSS after the loads: %.1f MiB (%.1f MiB before the state; store %.1f MiB, goal: below "
              "store + 16 MiB = %.1f MiB)\n",
              rssAfter / 1024.0, rssBefore / 1024.0, storeMiB, storeMiB + 16);
  {
    // Whether the store got transparent huge pages (the column-wise writes of a load depend on them).
    std::ifstream rollup("/proc/self/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
      if (line.rfind("AnonHugePages:", 0) == 0)
        std::printf("%s\n", line.c_str());
  }

  {
    // The floor of what a first load pays on top of a later one: the system's page faults and zeroing of a
    // fresh store, one write per 4 KiB page, best of the repeats (a fresh store each time).
    Times faults;
    for (int pass = 0; pass <= repeats; ++pass) {
      auto fresh = std::make_unique<GridStore>();
      const Timer start;
      volatile float *data = fresh->data();
      for (std::size_t k = 0; k < GridStore::kSize; k += 1024)
        data[k] = 1;
      faults.Best(start);
    }
    std::printf("page faults and zeroing of a fresh store alone: %.4f s (processor %.4f s), the floor of the "
                "first load's extra cost\n",
                faults.wall, faults.cpu);
  }

  // The bare parse from memory (the file read beforehand, not timed).
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<float> values(static_cast<std::size_t>(numbers));
  // The bare parse and the later load side by side, one after the other in each round, so that a busy
  // spell of the machine slows both.
  Times bare;
  std::size_t count = 0;
  for (int pass = 0; pass <= repeats; ++pass) {
    const Timer start;
    count = BareParse(text, values);
    bare.Best(start);
    load(laterLoad);
  }
  Report("Select grid, first load", firstLoad, megabytes, numbers);
  Report("Select grid, later load", laterLoad, megabytes, numbers);
  std::printf("  of which system time (the file's reads): first %.3f s, later %.3f s\n", firstLoad.system,
              laterLoad.system);
  Report("fast_float, bare parse in memory", bare, megabytes, static_cast<double>(count));
  std::printf(
      "ratio load / bare parse in processor time: first %.2f (goal: at most 1.0), later %.2f (goal: at "
      "most 0.6); "
      "wall clock: %.2f, %.2f\n",
      firstLoad.cpu / bare.cpu, laterLoad.cpu / bare.cpu, firstLoad.wall / bare.wall,
      laterLoad.wall / bare.wall);

  // The two agree on every node: a cheap cross-check that the benchmark measured a correct load.
  std::size_t differ = 0;
  for (int i = kRows, k = 6; i >= 1; --i)
    for (int j = 1; j <= kColumns; ++j, ++k)
      differ += state->GridValues.at(j, i) != values[static_cast<std::size_t>(k)];
  std::printf("nodes differing from fast_float: %zu\n", differ);
  return differ == 0 ? 0 : 1;
}
