// SPDX-License-Identifier: MIT
// gridinterp-cli --model on a model of EGM2008-1's size beside GeographicLib's GeoidEval on the same file:
// a synthetic 1' world PGM (21600 x 10801 16-bit values, 466 MB), made in a temporary folder and removed
// at the end. Prints, for whole processes (the median of several runs, the file in the page cache after it
// was written): one position, its time and peak resident memory, against GeoidEval reading on demand; and
// a million random positions, bilinear against GeoidEval -l -a (the whole file cached) and cubic against
// GeoidEval -a.
//
//   model_run [GEOIDEVAL] [POSITIONS]      (default /usr/bin/GeoidEval, 1000000)
#include "child_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The values of a smooth synthetic geoid with a little noise, row by row from the north: enough variety
// that no two cells are alike, nothing that any reader could skip.
void WriteWorld(const std::filesystem::path &path, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n# Description synthetic 1' world model\n# Offset -108\n# Scale 0.003\n"
      << width << " " << height << "\n65535\n";
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 2);
  std::mt19937 random(2008);
  std::uniform_int_distribution<int> noise(-20, 20);
  for (int r = 0; r < height; ++r) {
    const double lat = (90 - r / 60.0) * M_PI / 180;
    for (int c = 0; c < width; ++c) {
      const double lon = c / 60.0 * M_PI / 180;
      const double metres = 40 * std::cos(lat) * std::sin(3 * lon) + 25 * std::sin(2 * lat) * std::cos(lon);
      const int value = std::clamp(static_cast<int>((metres + 108) / 0.003) + noise(random), 0, 65535);
      row[2 * static_cast<std::size_t>(c)] = static_cast<unsigned char>(value >> 8);
      row[2 * static_cast<std::size_t>(c) + 1] = static_cast<unsigned char>(value & 0xff);
    }
    out.write(reinterpret_cast<const char *>(row.data()), static_cast<std::streamsize>(row.size()));
  }
}

void Line(const char *what, const RunFigure &ours, const RunFigure &theirs) {
  std::printf("%-44s %9.3f s %8.1f MiB   GeoidEval %9.3f s %8.1f MiB   ratio %.2f\n", what, ours.wall,
              ours.kib / 1024.0, theirs.wall, theirs.kib / 1024.0, ours.wall / theirs.wall);
}

} // namespace

int main(int argc, char **argv) {
  const std::string geoidEval = argc > 1 ? argv[1] : "/usr/bin/GeoidEval";
  const long count = argc > 2 ? std::atol(argv[2]) : 1000000;
  if (!std::filesystem::exists(geoidEval)) {
    std::fprintf(stderr, "%s is missing (Debian package geographiclib-tools)\n", geoidEval.c_str());
    return 1;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "gridinterp-model-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = pattern;
  const std::filesystem::path model = folder / "world1m.pgm";
  WriteWorld(model, 21600, 10801);
  std::printf("model: %s, %.1f MB (21600 x 10801 nodes)\n", model.filename().c_str(),
              static_cast<double>(std::filesystem::file_size(model)) / 1e6);

  const std::string cli = CLI_PROGRAM;
  const std::string one = (folder / "one.txt").string(), out = (folder / "out.txt").string();
  std::ofstream(one) << "51.4778 -0.0015\n";
  const RunFigure ours =
      MedianRun({cli, "--model", model.string(), "--position", "51", "28", "40", "-0", "0", "5.4"}, nullptr,
                out.c_str(), 9);
  const RunFigure theirs =
      MedianRun({geoidEval, "-n", "world1m", "-d", folder.string()}, one.c_str(), out.c_str(), 9);
  Line("one position, whole process", ours, theirs);
  const RunFigure oursCubic = MedianRun(
      {cli, "--model", model.string(), "--method", "cubic", "--position", "51", "28", "40", "-0", "0", "5.4"},
      nullptr, out.c_str(), 9);
  Line("one position, cubic", oursCubic, theirs);

  const std::string positions = (folder / "positions.txt").string();
  {
    std::ofstream file(positions);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 360);
    char line[64];
    for (long k = 0; k < count; ++k) {
      std::snprintf(line, sizeof line, "%.6f %.6f\n", lat(random), lon(random));
      file << line;
    }
  }
  const RunFigure oursMany =
      MedianRun({cli, "--model", model.string(), "--positions", positions}, nullptr, out.c_str(), 3);
  const RunFigure theirsMany =
      MedianRun({geoidEval, "-n", "world1m", "-d", folder.string(), "-l", "-a", "--input-file", positions},
                nullptr, out.c_str(), 3);
  std::printf("%ld random positions:\n", count);
  Line("  bilinear against GeoidEval -l -a", oursMany, theirsMany);
  const RunFigure oursCubicMany =
      MedianRun({cli, "--model", model.string(), "--method", "cubic", "--positions", positions}, nullptr,
                out.c_str(), 3);
  const RunFigure theirsCubicMany =
      MedianRun({geoidEval, "-n", "world1m", "-d", folder.string(), "-a", "--input-file", positions}, nullptr,
                out.c_str(), 3);
  Line("  cubic against GeoidEval -a", oursCubicMany, theirsCubicMany);

  std::filesystem::remove_all(folder);
  return 0;
}
