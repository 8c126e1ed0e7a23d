// Grid load speed: Select grid's full load of a 3000 x 3000 grid file (header pass and body pass), against a
// bare fast_float parse of the same file's tokens into a float array.
//
// Usage: gridload_run [folder [loads]]   (default: the system's temp folder, 2 loads; with more loads and
// no comparison, for profiling the load alone). The grid file is generated there once
// (heights with three decimals, about 80 MB) and reused by later runs.
#include "app/appstate.h"
#include "app/command.h"
#include "app/window.h"
#include "grid/gridfile.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kRows = 3000;
constexpr int kColumns = 3000;

// The window as far as Select grid needs it: the dialog answers with the benchmark's file.
class BenchWindow : public Window {
public:
  explicit BenchWindow(std::u16string path) : path_(std::move(path)) {}
  void SetText(LabelId, std::u16string_view) override {}
  std::u16string FieldText(EditId) const override { return {}; }
  std::optional<std::u16string> RunDialog(DialogId, std::u16string_view) override { return path_; }
  void ShowError(std::u16string_view text) override { error = std::u16string(text); }
  std::u16string error;

private:
  std::u16string path_;
};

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

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long MaxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Report(const char *what, double seconds, double megabytes, double numbers) {
  std::printf("%-34s %8.3f s %9.1f MB/s %7.1f M numbers/s\n", what, seconds, megabytes / seconds,
              numbers / seconds / 1e6);
}

} // namespace

int main(int argc, char **argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  const auto path = GridFile(folder);
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  const double numbers = 6.0 + static_cast<double>(kRows) * kColumns;
  std::printf("grid file %s: %.1f MB, %.0f numbers\n", path.c_str(), megabytes, numbers);

  const long rssBefore = MaxRssKiB();
  auto state = CreateAppState();
  initbool(*state);
  BenchWindow window(path.u16string());
  const int loads = argc > 2 ? std::atoi(argv[2]) : 2;
  double loadSeconds[2] = {};
  for (int pass = 0; pass < loads; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    const bool done = RunCommand(window, [&] { Button1Click(*state, window); });
    loadSeconds[std::min(pass, 1)] = Seconds(start);
    if (!done || !state->GridValid || state->nlat != kRows || state->nlon != kColumns) {
      std::fprintf(stderr, "the load failed (nlat %d, nlon %d)\n", state->nlat, state->nlon);
      return 1;
    }
    Report(pass == 0 ? "Select grid, first load" : "Select grid, next load", loadSeconds[std::min(pass, 1)],
           megabytes, numbers);
  }
  const long rssAfter = MaxRssKiB();
  const double storeMiB = static_cast<double>(GridStore::kSize * sizeof(float)) / (1 << 20);
  std::printf("peak RSS: %.1f MiB before the state, %.1f MiB after both loads (store %.1f MiB; goal below "
              "%.1f MiB plus what the process held before)\n",
              rssBefore / 1024.0, rssAfter / 1024.0, storeMiB, storeMiB + 16);

  if (loads != 2)
    return 0;

  // The bare parse: the whole file in memory, every token through fast_float into a float array.
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<float> values(static_cast<std::size_t>(numbers));
  const auto start = std::chrono::steady_clock::now();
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
      return 1;
    }
    p = result.ptr;
    ++count;
  }
  const double bareSeconds = Seconds(start);
  Report("fast_float, bare parse in memory", bareSeconds, megabytes, static_cast<double>(count));
  std::printf("ratio load / bare parse: first %.2f, second %.2f (goal: at most 1.0)\n",
              loadSeconds[0] / bareSeconds, loadSeconds[1] / bareSeconds);

  // The two agree on every node: a cheap cross-check that the benchmark measured a correct load.
  std::size_t differ = 0;
  for (int i = kRows, k = 6; i >= 1; --i)
    for (int j = 1; j <= kColumns; ++j, ++k)
      differ += state->GridValues.at(j, i) != values[static_cast<std::size_t>(k)];
  std::printf("nodes differing from fast_float: %zu\n", differ);
  return 0;
}
