// The batch run at full size: loads a generated 15-minute global grid, reads a generated point file of
// 100000 points with free text (Select point file), writes the result file (Output to file) and prints
// points per second for the read and for the interpolate-and-write, with the heap allocations per point.
//
//   batch_run [folder] [--cct FILE] [--runs N]
//
// The read and the write are run N times (default 5) on the same files; the best run is reported.
// Files go to folder (default: a fresh folder under the system's temporary folder, removed at the end).
// With --cct, the same points are also written as "lon lat 0" lines to FILE, input for PROJ's cct.
// Then the same points with an ellipsoidal height at the start of their free text are written once as
// the plain batch and once converted to orthometric heights (gridinterp-cli --to-orthometric), and the
// extra cost of the conversion is printed.
#include "batch/conversion.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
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
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Heap allocations made by the whole program, counted by the replaced operator new below.
std::size_t allocations = 0;

} // namespace

void *operator new(std::size_t size) {
  ++allocations;
  if (void *p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr int kPoints = 100000;

// Writes the point file: names of 2 to 12 characters, positions with five decimals spread over the whole
// globe (so that some fall outside the grid's latitudes), free text after the longitude.
void WritePoints(const std::filesystem::path &path, const char *cctPath, bool heights = false) {
  FILE *out = std::fopen(path.c_str(), "wb");
  FILE *cct = cctPath ? std::fopen(cctPath, "wb") : nullptr;
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> lat(-90, 90), lon(-179.75, 180);
  for (int k = 1; k <= kPoints; ++k) {
    const double a = lat(random), b = lon(random);
    if (heights)
      std::fprintf(out, "P%0*d %.5f %.5f %.3f  levelling benchmark %d, set in concrete\r\n", 1 + k % 11, k, a,
                   b, (k % 200000) * 0.0137 - 400, k);
    else
      std::fprintf(out, "P%0*d %.5f %.5f  levelling benchmark %d, set in concrete\r\n", 1 + k % 11, k, a, b,
                   k);
    if (cct)
      std::fprintf(cct, "%.5f %.5f 0\n", b, a);
  }
  std::fclose(out);
  if (cct)
    std::fclose(cct);
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Processor time of this process so far, in user mode and in the kernel.
struct ProcessorTime {
  double user, system;
};

ProcessorTime Processor() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return {usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6,
          usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6};
}

// The hand-overs alone: the result file's size written to path in 128-byte write() calls, as the result
// channel hands them to the operating system. Best of runs, wall clock.
double HandOverFloor(const std::filesystem::path &path, std::uintmax_t bytes, int runs) {
  char block[128];
  std::memset(block, ' ', sizeof block);
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
      return 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (std::uintmax_t done = 0; done + sizeof block <= bytes; done += sizeof block)
      if (write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block))
        break;
    best = std::min(best, Seconds(std::chrono::steady_clock::now() - t0));
    close(fd);
  }
  std::filesystem::remove(path);
  return best;
}

} // namespace

int main(int argc, char **argv) {
  std::filesystem::path folder;
  const char *cctPath = nullptr;
  bool own = true;
  int runs = 5;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--cct" && k + 1 < argc) {
      cctPath = argv[++k];
    } else if (arg == "--runs" && k + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++k]));
    } else {
      folder = arg;
      own = false;
    }
  }
  if (own)
    folder = std::filesystem::temp_directory_path() / ("gridinterp-batch-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto grid = folder / "grid.txt", points = folder / "points.txt", result = folder / "result.txt";
  WriteGlobalGrid(grid);
  WritePoints(points, cctPath);

  auto state = CreateAppState();
  initbool(*state);
  FakeWindow window;
  window.logSets = false;
  using Clock = std::chrono::steady_clock;
  window.Choose(DecodeText(grid.string()));
  const auto t0 = Clock::now();
  RunCommand(window, [&] { Button1Click(*state, window); });
  const double load = Seconds(Clock::now() - t0);

  double read = 1e9, write = 1e9;
  ProcessorTime writeProcessor{1e9, 1e9};
  std::size_t readAllocations = 0, writeAllocations = 0;
  for (int run = 0; run < runs; ++run) {
    window.Choose(DecodeText(points.string()));
    window.Choose(DecodeText(result.string()));
    std::filesystem::remove(result); // every run creates its results file afresh
    const std::size_t a1 = allocations;
    const auto t1 = Clock::now();
    RunCommand(window, [&] { Button2Click(*state, window); });
    const auto t2 = Clock::now();
    const std::size_t a2 = allocations;
    const ProcessorTime p2 = Processor();
    RunCommand(window, [&] { Button3Click(*state, window); });
    const auto t3 = Clock::now();
    const ProcessorTime p3 = Processor();
    if (!window.errors.empty() || !state->GridValid || !state->PointsValid) {
      for (const std::u16string &error : window.errors)
        std::fprintf(stderr, "error: %s\n", EncodeText(error).c_str());
      return 1;
    }
    read = std::min(read, Seconds(t2 - t1));
    if (Seconds(t3 - t2) < write)
      writeProcessor = {p3.user - p2.user, p3.system - p2.system};
    write = std::min(write, Seconds(t3 - t2));
    readAllocations = a2 - a1;
    writeAllocations = allocations - a2;
  }

  std::printf("grid load (719 x 1440 nodes)      %8.3f s\n", load);
  std::printf("read %d points                %8.3f s  %12.0f points/s  %.2f allocations/point\n", kPoints,
              read, kPoints / read, double(readAllocations) / kPoints);
  std::printf("interpolate and write             %8.3f s  %12.0f points/s  %.2f allocations/point\n", write,
              kPoints / write, double(writeAllocations) / kPoints);
  std::printf("read, interpolate and write       %8.3f s  %12.0f points/s\n", read + write,
              kPoints / (read + write));
  const std::uintmax_t resultBytes = std::filesystem::file_size(result);
  std::printf("  of it processor time: user %.3f s, system %.3f s\n", writeProcessor.user,
              writeProcessor.system);
  const double floor = HandOverFloor(folder / "handover.bin", resultBytes, runs);
  std::printf("result file: %ju bytes; its %ju hand-overs of 128 bytes alone take %.3f s, %.0f %% of the "
              "interpolate-and-write\n",
              resultBytes, resultBytes / 128, floor, 100 * floor / write);

  // The conversion: the same points with a height each, written plain and converted, best of the runs.
  const auto heightPoints = folder / "points-h.txt";
  WritePoints(heightPoints, nullptr, true);
  window.Choose(DecodeText(heightPoints.string()));
  RunCommand(window, [&] { Button2Click(*state, window); });
  PointHeights heights;
  heights.to = HeightConversion::ToOrthometric;
  double plain = 1e9, converting = 1e9, heightRead = 1e9;
  double plainUser = 1e9, convertingUser = 1e9; // processor time in user mode: the computing alone
  std::uintmax_t plainBytes = 0, convertedBytes = 0;
  for (int run = 0; run < runs; ++run) {
    window.Choose(DecodeText(result.string()));
    std::filesystem::remove(result);
    const ProcessorTime p1 = Processor();
    const auto t1 = Clock::now();
    RunCommand(window, [&] { Button3Click(*state, window); });
    const auto t2 = Clock::now();
    const ProcessorTime p2 = Processor();
    plainBytes = std::filesystem::file_size(result);
    window.Choose(DecodeText(result.string()));
    std::filesystem::remove(result);
    const ProcessorTime p3 = Processor();
    const auto t3 = Clock::now();
    int32_t missing = 0;
    RunCommand(window, [&] { missing = ReadPointHeights(state->PointList, heights); });
    const auto t4 = Clock::now();
    RunCommand(window, [&] { ConvertingOutputClick(*state, window, heights); });
    const auto t5 = Clock::now();
    const ProcessorTime p5 = Processor();
    if (!window.errors.empty() || missing != 0)
      return 1;
    convertedBytes = std::filesystem::file_size(result);
    plain = std::min(plain, Seconds(t2 - t1));
    heightRead = std::min(heightRead, Seconds(t4 - t3));
    converting = std::min(converting, Seconds(t5 - t3));
    plainUser = std::min(plainUser, p2.user - p1.user);
    convertingUser = std::min(convertingUser, p5.user - p3.user);
  }
  std::printf("conversion, %d points with heights: plain batch %.3f s (%ju bytes), converted %.3f s (%ju "
              "bytes), %+.1f %%; of it reading the heights %.3f s\n",
              kPoints, plain, plainBytes, converting, convertedBytes, 100 * (converting - plain) / plain,
              heightRead);
  std::printf(
      "  processor time in user mode: plain %.3f s, converted %.3f s, %+.1f %%; the rest is the %.1f %% "
      "more 128-byte hand-overs of the longer lines\n",
      plainUser, convertingUser, 100 * (convertingUser - plainUser) / plainUser,
      100.0 * (double(convertedBytes) - double(plainBytes)) / double(plainBytes));
  if (own)
    std::filesystem::remove_all(folder);
  return 0;
}
