// SPDX-License-Identifier: MIT
// The interpolation methods of gridinterp-cli --method, what they gain and what they cost.
//
// Accuracy: EGM96's 15' grid (proj-data's egm96_15.gtx) thinned to 30' (every other row and column), then
// every dropped 15' node predicted from the thinned grid with each method and compared with the model's
// own value: RMS, 99th percentile and largest error, in metres. Only nodes where every method's nodes fit
// inside the thinned grid count (the thinned grid is not wrapped around the globe).
//
// Cost: the 100000-point batch of batch_run (15' global grid, point file with free text), Output to file
// with each method, in this process and as the whole gridinterp-cli process; and the interpolation alone
// over the same points. Methods run in turn inside each round; the best of N rounds of processor time
// (this thread's, or the child process's user + system time) is reported.
//
//   methods_run [--runs N]
#include "base/texts.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "global_grid.h"
#include "grid/gridfile.h"
#include "grid/methods.h"
#include "state/appstate.h"
#include "state/command.h"
#include "support/egm96_gtx.h"
#include "support/fake_window.h"
#include "textio/codepage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr Method kMethods[] = {Method::Bilinear, Method::Cubic, Method::Biquadratic};

void Accuracy() {
  const Gtx gtx = ReadGtx(kEgm96);
  if (gtx.rows != 721 || gtx.columns != 1440 || gtx.values.size() != 721u * 1440u) {
    std::printf("accuracy: %s missing or not the 15' grid (Debian package proj-data), skipped\n\n", kEgm96);
    return;
  }
  // The thinned grid: 30' nodes from 89.5 S to 89.5 N (rows 2, 4, ..., 718 of the GTX file) and from
  // 180 W to 179.5 E (columns 0, 2, ..., 1438).
  std::unique_ptr<AppState> state = CreateAppState();
  const int32_t nlat = 359, nlon = 720;
  state->nlat = nlat;
  state->nlon = nlon;
  state->GridArea = {
      gtx.south + 1 * 0.5, gtx.south + nlat * 0.5, gtx.west, gtx.west + (nlon - 1) * 0.5, 0.5, 0.5};
  for (int32_t i = 1; i <= nlat; ++i)
    for (int32_t j = 1; j <= nlon; ++j)
      state->GridValues.at(j, i) = gtx.At(2 * i, 2 * (j - 1));

  // Every dropped node at least one 30' cell inside the thinned grid.
  std::vector<double> errors[3];
  int fallbacks[3] = {};
  for (int32_t r = 4; r <= 715; ++r)
    for (int32_t c = 2; c <= 1435; ++c) {
      if (r % 2 == 0 && c % 2 == 0)
        continue; // a node of the thinned grid
      const double lat = gtx.south + r * gtx.dlat, lon = gtx.west + c * gtx.dlon;
      for (const Method method : kMethods) {
        MethodExplanation why;
        ExplainMethod(method, state->GridValues, nlat, nlon, state->GridArea, lat, lon, why);
        fallbacks[static_cast<int>(method)] += why.fallback != Fallback::None;
        errors[static_cast<int>(method)].push_back(static_cast<double>(why.value) - gtx.At(r, c));
      }
    }
  std::printf("accuracy: EGM96 15' thinned to 30', %zu dropped nodes predicted; m\n", errors[0].size());
  std::printf("  %-12s %8s %8s %8s %8s %10s\n", "method", "RMS", "p99", "largest", "vs bilin", "fallbacks");
  double bilinearRms = 0;
  for (const Method method : kMethods) {
    std::vector<double> &e = errors[static_cast<int>(method)];
    double sum = 0;
    for (double x : e)
      sum += x * x;
    const double rms = std::sqrt(sum / static_cast<double>(e.size()));
    std::vector<double> magnitudes(e.size());
    std::transform(e.begin(), e.end(), magnitudes.begin(), [](double x) { return std::fabs(x); });
    std::sort(magnitudes.begin(), magnitudes.end());
    const double p99 =
        magnitudes[static_cast<std::size_t>(0.99 * static_cast<double>(magnitudes.size() - 1))];
    if (method == Method::Bilinear)
      bilinearRms = rms;
    std::printf("  %-12s %8.4f %8.4f %8.4f %8.3f %10d\n", std::string(MethodName(method)).c_str(), rms, p99,
                magnitudes.back(), rms / bilinearRms, fallbacks[static_cast<int>(method)]);
  }
  std::printf("\n");
}

// Processor time of this thread, and of the finished children: the machine is shared, so wall clock
// would count the waits for a processor.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double ChildrenSeconds() {
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void Cost(int runs) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("gridinterp-methods-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto grid = folder / "grid.txt", points = folder / "points.txt", result = folder / "result.txt";
  WriteGlobalGrid(grid);
  // 100000 points spread over the grid, with a few words of free text.
  constexpr int kPoints = 100000;
  {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lat(-89.5, 89.5), lon(-179.5, 179.9);
    std::FILE *out = std::fopen(points.c_str(), "wb");
    for (int k = 1; k <= kPoints; ++k)
      std::fprintf(out, "P%d %.6f %.6f benchmark %d\r\n", k, lat(random), lon(random), k);
    std::fclose(out);
  }
  std::unique_ptr<AppState> state = CreateAppState();
  initbool(*state);
  FakeWindow window;
  window.logSets = false;
  window.Choose(DecodeText(grid.string()));
  window.Choose(DecodeText(points.string()));
  RunCommand(window, [&] { Button1Click(*state, window); });
  RunCommand(window, [&] { Button2Click(*state, window); });
  if (!state->GridValid || !state->PointsValid) {
    std::printf("cost: the generated files did not load\n");
    return;
  }

  double write[3], alone[3], process[3];
  std::fill(std::begin(write), std::end(write), 1e9);
  std::fill(std::begin(alone), std::end(alone), 1e9);
  std::fill(std::begin(process), std::end(process), 1e9);
  const std::string cli = std::filesystem::path(CLI_PROGRAM).string();
  float sink = 0;
  for (int run = 0; run < runs; ++run)
    for (const Method method : kMethods) {
      const int m = static_cast<int>(method);
      window.Choose(DecodeText(result.string()));
      double t0 = ThreadSeconds();
      RunCommand(window, [&] { Button3Click(*state, window, method); });
      write[m] = std::min(write[m], ThreadSeconds() - t0);

      const PointListRecord &list = state->PointList;
      t0 = ThreadSeconds();
      for (int32_t i = 1; i <= list.pointCount; ++i)
        sink += InterpolateMethod(method, state->GridValues, state->nlat, state->nlon, state->GridArea,
                                  list.pointLat[i], list.pointLon[i]);
      alone[m] = std::min(alone[m], ThreadSeconds() - t0);

      const std::string command = cli + " --method " + std::string(MethodName(method)) + " --grid '" +
                                  grid.string() + "' --points '" + points.string() + "' --output '" +
                                  result.string() + "' 2>/dev/null";
      t0 = ChildrenSeconds();
      if (std::system(command.c_str()) != 0)
        std::printf("cost: gridinterp-cli failed\n");
      process[m] = std::min(process[m], ChildrenSeconds() - t0);
    }
  std::filesystem::remove_all(folder);

  std::printf("cost: %d points, grid 719 x 1440 nodes, best of %d rounds; processor time (user + system; "
              "checksum %g)\n",
              kPoints, runs, static_cast<double>(sink));
  std::printf("  %-12s %14s %14s %12s %20s %8s\n", "method", "interpolation", "Output to file", "vs bilin",
              "gridinterp-cli run", "vs bilin");
  for (const Method method : kMethods) {
    const int m = static_cast<int>(method);
    std::printf("  %-12s %9.1f ns/pt %11.1f ms %11.1f%% %17.1f ms %7.1f%%\n",
                std::string(MethodName(method)).c_str(), alone[m] / kPoints * 1e9, write[m] * 1e3,
                (write[m] / write[0] - 1) * 100, process[m] * 1e3, (process[m] / process[0] - 1) * 100);
  }
}

} // namespace

int main(int argc, char **argv) {
  int runs = 5;
  for (int k = 1; k + 1 < argc; ++k)
    if (std::string(argv[k]) == "--runs")
      runs = std::max(1, std::atoi(argv[++k]));
  Accuracy();
  Cost(runs);
  return 0;
}
