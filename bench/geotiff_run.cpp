// SPDX-License-Identifier: MIT
// gridinterp-cli --model on a GeoTIFF of a 1' world model as PROJ-data writes its geoid models (tiles of
// 256 x 256 floats, deflate with the floating-point predictor, pixel-is-point) beside the GTX of the same
// nodes: a synthetic 21600 x 10801 lattice (933 MB as GTX), written in a temporary folder, the GeoTIFF made
// from it by GDAL's gdal_translate, both removed at the end. Prints, for whole processes (the median of
// several runs, the files in the page cache): one position, its time and peak resident memory (the GeoTIFF
// decodes the tiles of its nodes, never the model); POSITIONS positions in one 2-degree square (a survey's
// points, whose tiles stay decoded); and a tenth as many random positions anywhere (nearly every one
// decodes a tile), bilinear and cubic.
//
//   geotiff_run [POSITIONS]      (default 100000; needs /usr/bin/gdal_translate, Debian package gdal-bin)
#include "child_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char *kGdalTranslate = "/usr/bin/gdal_translate";

// A smooth synthetic geoid in millimetres with a little noise, as a GTX: south row first, from 180 W.
void WriteWorld(const std::filesystem::path &path, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  const auto put = [&](uint64_t bits, int bytes) {
    for (int k = bytes - 1; k >= 0; --k)
      out.put(static_cast<char>(bits >> (8 * k)));
  };
  for (const double v : {-90.0, -180.0, 1.0 / 60, 1.0 / 60}) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put(bits, 8);
  }
  put(static_cast<uint32_t>(height), 4);
  put(static_cast<uint32_t>(width), 4);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
  std::mt19937 random(2018);
  std::uniform_int_distribution<int> noise(-20, 20);
  for (int r = 0; r < height; ++r) {
    const double lat = (-90 + r / 60.0) * M_PI / 180;
    for (int c = 0; c < width; ++c) {
      const double lon = (-180 + c / 60.0) * M_PI / 180;
      const double metres = 40 * std::cos(lat) * std::sin(3 * lon) + 25 * std::sin(2 * lat) * std::cos(lon);
      const float value = static_cast<float>((std::round(metres * 1000) + noise(random)) / 1000);
      uint32_t bits;
      std::memcpy(&bits, &value, 4);
      for (int k = 0; k < 4; ++k)
        row[4 * static_cast<std::size_t>(c) + k] = static_cast<unsigned char>(bits >> (24 - 8 * k));
    }
    out.write(reinterpret_cast<const char *>(row.data()), static_cast<std::streamsize>(row.size()));
  }
}

void Line(const char *what, const RunFigure &tiff, const RunFigure &gtx) {
  std::printf("%-40s GeoTIFF %8.3f s %8.1f MiB   GTX %8.3f s %8.1f MiB   ratio %.2f\n", what, tiff.wall,
              tiff.kib / 1024.0, gtx.wall, gtx.kib / 1024.0, tiff.wall / gtx.wall);
}

void WritePositions(const std::string &path, long count, double south, double north, double west, double east,
                    unsigned seed) {
  std::ofstream file(path);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> lat(south, north), lon(west, east);
  char line[64];
  for (long k = 0; k < count; ++k) {
    std::snprintf(line, sizeof line, "%.6f %.6f\n", lat(random), lon(random));
    file << line;
  }
}

} // namespace

int main(int argc, char **argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 100000;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!std::filesystem::exists(kGdalTranslate)) {
    std::fprintf(stderr, "%s is missing (Debian package gdal-bin)\n", kGdalTranslate);
    return 1;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "gridinterp-geotiff-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = pattern;
  const std::string gtx = (folder / "world1m.gtx").string(), tiff = (folder / "world1m.tif").string();
  const std::string out = (folder / "out.txt").string();
  WriteWorld(gtx, 21600, 10801);
  const ChildRun made = RunChild({kGdalTranslate, "-q", "-co", "TILED=YES", "-co", "COMPRESS=DEFLATE", "-co",
                                  "PREDICTOR=3", "-mo", "AREA_OR_POINT=Point", gtx, tiff},
                                 nullptr, out.c_str());
  if (made.startError != 0 || made.status != 0) {
    std::fprintf(stderr, "gdal_translate failed\n");
    std::filesystem::remove_all(folder);
    return 1;
  }
  std::printf("models: %s %.1f MB, %s %.1f MB (21600 x 10801 nodes; gdal_translate %.1f s)\n", "world1m.gtx",
              static_cast<double>(std::filesystem::file_size(gtx)) / 1e6, "world1m.tif",
              static_cast<double>(std::filesystem::file_size(tiff)) / 1e6, made.wall);

  const std::string cli = CLI_PROGRAM;
  for (const char *method : {"bilinear", "cubic"}) {
    const auto one = [&](const std::string &model) {
      return MedianRun(
          {cli, "--model", model, "--method", method, "--position", "39", "45", "0", "-105", "15", "0"},
          nullptr, out.c_str(), 9);
    };
    Line((std::string("one position, ") + method).c_str(), one(tiff), one(gtx));
  }
  const std::string square = (folder / "square.txt").string(), anywhere = (folder / "anywhere.txt").string();
  WritePositions(square, count, 39, 41, -106, -104, 1);
  WritePositions(anywhere, count / 10, -90, 90, -180, 360, 2);
  const std::string inSquare = std::to_string(count) + " in a 2-degree square",
                    everywhere = std::to_string(count / 10) + " anywhere";
  for (const auto &[what, positions] : {std::pair{inSquare, square}, {everywhere, anywhere}})
    for (const char *method : {"bilinear", "cubic"}) {
      const auto many = [&](const std::string &model) {
        return MedianRun({cli, "--model", model, "--method", method, "--positions", positions}, nullptr,
                         out.c_str(), 3);
      };
      Line((what + ", " + method).c_str(), many(tiff), many(gtx));
    }
  std::filesystem::remove_all(folder);
  return 0;
}
