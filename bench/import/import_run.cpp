// SPDX-License-Identifier: MIT
// Import speed: the whole EGM96 grid of proj-data and a 3000 x 3000 window (the largest a grid file
// holds), phase by phase: open the source, read the window, write the text, sync it to disk, check it
// with Select grid; then what --picture adds: loading the written file with Select grid once more and
// drawing the picture at the default size (PNG included).
//
//   import_run [folder [repeats]]
//
// The 3000 x 3000 source is a Float32 GeoTIFF of random geoid-like heights made in folder (default: the
// system's temp folder) on the first run and reused. Prints the best of the repeats (default 3).
#include "import/gridwriter.h"
#include "import/picture.h"
#include "import/source.h"

#include <gdal.h>
#include <ogr_srs_api.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

double Wall() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double Cpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Heights between -107 and 86 m on a 1/24-degree grid over 125 x 125 degrees.
void MakeLargeSource(const std::string &path) {
  GDALAllRegister();
  constexpr int kSize = 3000;
  GDALDatasetH dataset =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kSize, kSize, 1, GDT_Float32, nullptr);
  const double spacing = 1.0 / 24;
  double gt[6] = {-60 - spacing / 2, spacing, 0, 65 + spacing / 2, 0, -spacing};
  GDALSetGeoTransform(dataset, gt);
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRSetFromUserInput(srs, "EPSG:4326");
  GDALSetSpatialRef(dataset, srs);
  OSRDestroySpatialReference(srs);
  std::mt19937 random(3000);
  std::uniform_real_distribution<float> height(-107, 86);
  std::vector<float> row(kSize);
  GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
  for (int r = 0; r < kSize; ++r) {
    for (float &value : row)
      value = height(random);
    if (GDALRasterIO(band, GF_Write, 0, r, kSize, 1, row.data(), kSize, 1, GDT_Float32, 0, 0) != CE_None)
      std::abort();
  }
  GDALClose(dataset);
}

// Wall-clock and processor seconds of each phase.
struct Span {
  double wall = 0, cpu = 0;
};
struct Phases {
  Span open, read, write, sync, check, total;
  Span pictureLoad, pictureDraw; // --picture, after the import
  uint64_t bytes = 0;
  std::size_t pngBytes = 0;
  int pictureWidth = 0, pictureHeight = 0;
  int32_t rows = 0, columns = 0;
};

class Stopwatch {
public:
  Stopwatch() : wall_(Wall()), cpu_(Cpu()) {}
  Span Lap() {
    const double wall = Wall(), cpu = Cpu();
    const Span span{wall - wall_, cpu - cpu_};
    wall_ = wall;
    cpu_ = cpu;
    return span;
  }

private:
  double wall_, cpu_;
};

Phases ImportOnce(const std::string &source, const std::string &output) {
  Phases p;
  Stopwatch total, lap;
  std::string whyNot;
  const auto opened = Source::Open(source, 1, whyNot);
  if (!opened) {
    std::fprintf(stderr, "cannot open %s: %s\n", source.c_str(), whyNot.c_str());
    std::exit(1);
  }
  const GridWindow window = PlanWindow(opened->info().layout, std::nullopt);
  p.open = lap.Lap();
  const WindowValues values = opened->Read(window, -1e30f, nullptr);
  p.read = lap.Lap();
  // The benchmark's own scratch file in its own folder, named by no other input: a plain descriptor, as
  // the importer's writer takes one; only its opening needs a check.
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "cannot create %s: %s\n", output.c_str(), std::strerror(errno));
    std::exit(1);
  }
  p.bytes = WriteGridFile(fd, window, "benchmark", values.heights, nullptr);
  p.write = lap.Lap();
  fdatasync(fd);
  close(fd);
  p.sync = lap.Lap();
  CheckGridFile(output, window, values.heights);
  p.check = lap.Lap();
  p.total = total.Lap();
  const SelectGridOutcome loaded = LoadWithSelectGrid(output);
  p.pictureLoad = lap.Lap();
  const Picture picture = DrawPicture(*loaded.state, "benchmark", {}, false, kPictureWidthDefault);
  p.pictureDraw = lap.Lap();
  p.pngBytes = picture.png.size();
  p.pictureWidth = picture.layout.width;
  p.pictureHeight = picture.layout.height;
  p.rows = window.rows;
  p.columns = window.columns;
  return p;
}

void Run(const char *title, const std::string &source, const std::string &output, int repeats) {
  Phases best;
  for (int k = 0; k < repeats; ++k) {
    const Phases p = ImportOnce(source, output);
    if (k == 0 || p.total.cpu < best.total.cpu)
      best = p;
  }
  std::printf("%s: %d x %d nodes, %.1f MB written (best of %d, seconds: processor / wall)\n", title,
              best.rows, best.columns, static_cast<double>(best.bytes) / 1e6, repeats);
  const auto line = [](const char *phase, const Span &span) {
    std::printf("  %-12s %7.3f / %7.3f\n", phase, span.cpu, span.wall);
  };
  line("open", best.open);
  line("read", best.read);
  line("write text", best.write);
  line("sync", best.sync);
  line("check", best.check);
  line("total", best.total);
  std::printf("  text written at %.0f MB/s of processor time\n",
              static_cast<double>(best.bytes) / 1e6 / best.write.cpu);
  std::printf("  --picture (%d x %d pixels, %.2f MB of PNG) adds:\n", best.pictureWidth, best.pictureHeight,
              static_cast<double>(best.pngBytes) / 1e6);
  line("load again", best.pictureLoad);
  line("draw + PNG", best.pictureDraw);
  fs::remove(output);
}

} // namespace

int main(int argc, char **argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string egm96 = "/usr/share/proj/egm96_15.gtx";
  if (fs::exists(egm96))
    Run("EGM96 15' (proj-data), whole grid", egm96, (folder / "import_run_egm96.txt").string(), repeats);
  else
    std::printf("EGM96: %s missing (Debian package proj-data), skipped\n", egm96.c_str());
  const std::string large = (folder / "import_run_3000.tif").string();
  if (!fs::exists(large))
    MakeLargeSource(large);
  Run("3000 x 3000 window (Float32 GeoTIFF, 1/24 degree)", large, (folder / "import_run_3000.txt").string(),
      repeats);
  return 0;
}
