// SPDX-License-Identifier: MIT
// The batch run at full size, part by part: loads a generated 15-minute grid, reads a generated point
// file of 100000 points with free text (Select point file) and writes the result file (Output to file).
// Beside these it times what the write is made of: interpolating and formatting the lines into memory, and
// the result file's 128-byte hand-overs to the operating system alone (the floor of the write). Then the
// whole gridinterp-cli process on the same files, and PROJ's cct (vgridshift with egm96_15.gtx) on the same
// points when it is installed, each also with no work at all (start-up and exit).
//
//   batch_run [folder] [--cct FILE] [--runs N] [--rows N]
//
// Every part is run N times (default 5), each run with a freshly created state; the best run's wall clock
// is reported with its processor time (user, system). --rows N (odd, at most 719) makes the grid a band
// of N rows around the equator (321: 40 S..40 N), so that fewer points fall inside it.
// Files go to folder (default: a fresh folder under the system's temporary folder, removed at the end).
// The same points are written as "lon lat 0" lines for cct, to FILE with --cct (kept).
// Last the same points with an ellipsoidal height at the start of their free text are written once as the
// plain batch and once converted to orthometric heights (gridinterp-cli --to-orthometric), and the extra
// cost of the conversion is printed.
#include "base/texts.h"
#include "batch/conversion.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "batch/writtenpoints.h"
#include "child_run.h"
#include "global_grid.h"
#include "grid/gridfile.h"
#include "state/appstate.h"
#include "state/command.h"
#include "support/fake_window.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/numbers.h"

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
#include <vector>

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
// Kept out of line, so that the compiler does not see free() meet a pointer from a new expression.
[[gnu::noinline]] void operator delete(void *p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept {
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
  double user = 0, system = 0;
  double total() const { return user + system; }
};

ProcessorTime Processor() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return {usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6,
          usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6};
}

ProcessorTime operator-(ProcessorTime a, ProcessorTime b) {
  return {a.user - b.user, a.system - b.system};
}

// One part's figures: the wall clock of the best run and the processor time of that run.
struct Figure {
  double wall = 1e9;
  ProcessorTime processor;
  bool valid = false;
  void Take(double w, ProcessorTime p) {
    if (w < wall) {
      wall = w;
      processor = p;
      valid = true;
    }
  }
};

// Times work once: wall clock and this process's processor time.
template <class Work> void Time(Figure &figure, Work &&work) {
  const ProcessorTime p0 = Processor();
  const auto t0 = std::chrono::steady_clock::now();
  work();
  const double wall = Seconds(std::chrono::steady_clock::now() - t0);
  figure.Take(wall, Processor() - p0);
}

// The hand-overs alone: `bytes` written to path in 128-byte write() calls, as the result channel hands
// them to the operating system, the file created afresh as Output to file creates it.
void HandOvers(const std::filesystem::path &path, std::uintmax_t bytes, Figure &figure) {
  char block[128];
  std::memset(block, ' ', sizeof block);
  Time(figure, [&] {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
      return;
    for (std::uintmax_t done = 0; done + sizeof block <= bytes; done += sizeof block)
      if (write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block))
        break;
    close(fd);
  });
}

// Interpolates every point and formats its result line into memory, as Output to file builds the lines,
// but without the channel and its hand-overs. Returns the bytes formatted.
std::size_t FormatInMemory(const AppState &state, std::vector<char> &out) {
  const PointListRecord &list = state.PointList;
  char *p = out.data();
  const auto ascii = [&](std::u16string_view text) {
    for (char16_t unit : text)
      *p++ = static_cast<char>(unit);
  };
  ForEachWrittenPoint(state, [&](int32_t i, float value) {
    *p++ = ' ';
    *p++ = ' ';
    ascii(list.pointName[i]);
    p += FormatFixedTo(p, list.pointLat[i], kCoordinateFormat.width, kCoordinateFormat.decimals);
    p += FormatFixedTo(p, list.pointLon[i], kCoordinateFormat.width, kCoordinateFormat.decimals);
    p += FormatFixedTo(p, value, kHeightFormat.width, kHeightFormat.decimals);
    ascii(list.pointTail[i]);
    *p++ = '\r';
    *p++ = '\n';
  });
  return static_cast<std::size_t>(p - out.data());
}

// Starts argv (looked up in PATH) with standard input from inputPath, its output discarded, and waits for
// it: the whole process's wall clock and processor time. False when it cannot start or fails.
bool RunProcess(const std::vector<std::string> &args, const char *inputPath, Figure &figure) {
  const ChildRun run = RunChild(args, inputPath);
  if (!run.Succeeded())
    return false;
  figure.Take(run.wall, {run.user, run.system});
  return true;
}

// gridinterp-cli when it stands beside this program (both are built into the same folder).
std::string CliProgram() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return {};
  const auto program = self.parent_path() / "gridinterp-cli";
  return std::filesystem::exists(program) ? program.string() : std::string();
}

void Print(const char *what, const Figure &figure) {
  if (!figure.valid)
    return;
  std::printf("  %-46s %8.1f %8.1f %8.1f %8.1f\n", what, figure.wall * 1e3, figure.processor.user * 1e3,
              figure.processor.system * 1e3, figure.processor.total() * 1e3);
}

} // namespace

int main(int argc, char **argv) {
  std::filesystem::path folder;
  const char *cctPath = nullptr;
  bool own = true;
  int runs = 5, rows = 719;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--cct" && k + 1 < argc) {
      cctPath = argv[++k];
    } else if (arg == "--runs" && k + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++k]));
    } else if (arg == "--rows" && k + 1 < argc) {
      rows = std::clamp(std::atoi(argv[++k]), 3, 719) | 1;
    } else if (arg.starts_with('-')) {
      std::fprintf(stderr, "usage: batch_run [--runs N] [--rows N] [--cct CCT_INPUT] [SCRATCH_FOLDER]\n");
      return 2;
    } else {
      folder = arg;
      own = false;
    }
  }
  if (own)
    folder = std::filesystem::temp_directory_path() / ("gridinterp-batch-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto grid = folder / "grid.txt", points = folder / "points.txt", result = folder / "result.txt";
  const std::string cctInput = cctPath ? std::string(cctPath) : (folder / "cct.txt").string();
  WriteGlobalGrid(grid, rows);
  WritePoints(points, cctInput.c_str());

  Figure startUp, load, read, format, handOvers, write;
  std::size_t readAllocations = 0, writeAllocations = 0, formatted = 0;
  std::vector<char> memory(std::size_t{400} * kPoints);
  for (int run = 0; run < runs; ++run) {
    std::unique_ptr<AppState> state;
    Time(startUp, [&] {
      state = CreateAppState();
      initbool(*state);
    });
    FakeWindow window;
    window.logSets = false;
    window.Choose(DecodeText(grid.string()));
    window.Choose(DecodeText(points.string()));
    window.Choose(DecodeText(result.string()));
    Time(load, [&] { RunCommand(window, [&] { Button1Click(*state, window); }); });
    std::filesystem::remove(result); // every run creates its results file afresh
    const std::size_t a1 = allocations;
    Time(read, [&] { RunCommand(window, [&] { Button2Click(*state, window); }); });
    const std::size_t a2 = allocations;
    Time(write, [&] { RunCommand(window, [&] { Button3Click(*state, window); }); });
    readAllocations = a2 - a1;
    writeAllocations = allocations - a2;
    if (!window.errors.empty() || !state->GridValid || !state->PointsValid) {
      for (const std::u16string &error : window.errors)
        std::fprintf(stderr, "error: %s\n", EncodeText(error).c_str());
      return 1;
    }
    Time(format, [&] { formatted = FormatInMemory(*state, memory); });
  }
  const std::uintmax_t resultBytes = std::filesystem::file_size(result);
  for (int run = 0; run < runs; ++run)
    HandOvers(folder / "handover.bin", resultBytes, handOvers);
  std::filesystem::remove(folder / "handover.bin");

  std::printf("%d points, grid %d x 1440 nodes; in this process, best of %d runs; ms\n", kPoints, rows, runs);
  std::printf("  %-46s %8s %8s %8s %8s\n", "part", "wall", "user", "system", "cpu");
  Print("start-up: state created and reset", startUp);
  Print("grid load (Select grid)", load);
  Print("read points (Select point file)", read);
  Print("interpolate and format, into memory", format);
  char line[96];
  std::snprintf(line, sizeof line, "the %ju writes of 128 bytes alone", resultBytes / 128);
  Print(line, handOvers);
  Print("interpolate and write (Output to file)", write);
  Figure rest;
  rest.Take(write.wall - format.wall - handOvers.wall,
            write.processor - format.processor - handOvers.processor);
  Print("  of it neither formatting nor the writes", rest);
  std::printf(
      "  allocations per point: read %.2f, write %.2f; result file %ju bytes (%s the in-memory lines)\n",
      double(readAllocations) / kPoints, double(writeAllocations) / kPoints, resultBytes,
      formatted == resultBytes ? "the same size as" : "NOT the size of");

  // Whole processes, side by side: gridinterp-cli on the same files, PROJ's cct on the same points.
  Figure cliStart, cliBatch, cctStart, cctBatch;
  const std::string cli = CliProgram();
  const std::vector<std::string> cliStartArgs = {cli, "--position", "0", "0", "0", "0", "0", "0"};
  const std::vector<std::string> cliArgs = {
      cli, "--grid", grid.string(), "--points", points.string(), "--output", result.string()};
  const std::vector<std::string> cctArgs = {
      "cct", "-d", "3", "+proj=vgridshift", "+grids=egm96_15.gtx", "+multiplier=1"};
  bool cliOk = !cli.empty(), cctOk = true;
  for (int run = 0; run < runs; ++run) {
    if (cliOk)
      cliOk = RunProcess(cliStartArgs, "/dev/null", cliStart) && RunProcess(cliArgs, "/dev/null", cliBatch);
    if (cctOk)
      cctOk = RunProcess(cctArgs, "/dev/null", cctStart) && RunProcess(cctArgs, cctInput.c_str(), cctBatch);
  }
  std::printf("whole processes, best of %d runs; ms\n", runs);
  if (cliOk) {
    Print("gridinterp-cli start-up and exit", cliStart);
    Print("gridinterp-cli --grid --points --output", cliBatch);
  } else {
    std::printf("  (gridinterp-cli not found beside this program)\n");
  }
  if (cctOk) {
    Print("cct start-up and exit (no input)", cctStart);
    Print("cct vgridshift egm96_15.gtx, same points", cctBatch);
  } else {
    std::printf("  (cct with egm96_15.gtx not available: Debian's proj-bin and proj-data)\n");
  }
  if (cliOk && cctOk)
    std::printf("  gridinterp-cli / cct: wall %.2f, cpu %.2f\n", cliBatch.wall / cctBatch.wall,
                cliBatch.processor.total() / cctBatch.processor.total());

  // The conversion: the same points with a height each, written plain and converted, best of the runs.
  const auto heightPoints = folder / "points-h.txt";
  WritePoints(heightPoints, nullptr, true);
  using Clock = std::chrono::steady_clock;
  auto state = CreateAppState();
  initbool(*state);
  FakeWindow window;
  window.logSets = false;
  window.Choose(DecodeText(grid.string()));
  RunCommand(window, [&] { Button1Click(*state, window); });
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
  else if (!cctPath)
    std::filesystem::remove(cctInput);
  return 0;
}
