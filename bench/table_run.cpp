// SPDX-License-Identifier: MIT
// Streaming tables: gridinterp-cli --table on a million rows beside --positions on the same positions, as
// whole processes: decimal degrees beside LAT LON lines, degrees, minutes and seconds with hemisphere letters
// beside six-text lines, a converting table beside converting positions. The fixed cost of a run (start, grid
// load) is measured with an empty input and taken off, so the figures are the cost of a line; the peak
// resident memory of runs of a tenth and of all the lines shows that a table streams in constant memory. The
// table's N fields must be the positions' lines.
//
//   table_run [lines [rounds]]      (default 1000000 lines, best of 3 rounds)
//
// The grid is the benchmarks' 15-minute grid cut to a band of 321 rows (40 S..40 N); the points spread over
// the globe, so some fall outside it. Times are processor time (user + system), the best of the rounds.
// Files go to a fresh folder under the system's temporary folder, removed at the end.
#include "child_run.h"
#include "global_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Figure {
  double cpu = 1e9;
  long maxResidentKiB = 0;
};

// Runs args with standard input from input and output to output, keeping the best processor time and the
// peak memory; exits when the program fails to start or ends with a status other than allowed.
void Run(const std::vector<std::string> &args, const std::string &input, const std::string &output,
         Figure &figure, int allowed = 0) {
  const ChildRun run = RunChild(args, input.c_str(), output.c_str());
  if (!run.Started() || run.status != allowed) {
    std::fprintf(stderr, "%s %s failed (status %d)\n", args[0].c_str(), args.back().c_str(), run.status);
    std::exit(1);
  }
  figure.cpu = std::min(figure.cpu, run.Processor());
  figure.maxResidentKiB = std::max(figure.maxResidentKiB, run.maxResidentKiB);
}

// Degrees, minutes and seconds with a hemisphere letter, as receivers write them.
std::string Dms(double angle, char positive, char negative) {
  const double magnitude = std::abs(angle);
  const int degrees = static_cast<int>(magnitude);
  const int centiseconds = static_cast<int>((magnitude - degrees) * 360000.0);
  char text[48];
  std::snprintf(text, sizeof text, "%d°%02d'%02d.%02d\"%c", degrees, centiseconds / 6000,
                centiseconds / 100 % 60, centiseconds % 100, angle < 0 ? negative : positive);
  return text;
}

// The same angle as the six-field texts --positions takes: degrees, minutes and seconds, all three negated
// for the south or west.
std::string Fields(double angle) {
  const double magnitude = std::abs(angle);
  const int degrees = static_cast<int>(magnitude);
  const int centiseconds = static_cast<int>((magnitude - degrees) * 360000.0);
  const char *minus = angle < 0 ? "-" : "";
  char text[48];
  std::snprintf(text, sizeof text, "%s%d %s%02d %s%02d.%02d", minus, degrees, minus, centiseconds / 6000,
                minus, centiseconds / 100 % 60, centiseconds % 100);
  return text;
}

} // namespace

int main(int argc, char **argv) {
  const int lines = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::string pattern = (std::filesystem::temp_directory_path() / "table_run-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    return 1;
  const std::filesystem::path folder = pattern;
  const std::string grid = folder / "grid.txt", empty = folder / "empty.txt";
  const std::string positions = folder / "positions.txt", heights = folder / "heights.txt",
                    sixFields = folder / "six.txt", decimal = folder / "decimal.csv",
                    dms = folder / "dms.csv", tenth = folder / "tenth.csv";
  WriteGlobalGrid(grid, 321);
  {
    std::FILE *plain = std::fopen(positions.c_str(), "wb");
    std::FILE *withHeights = std::fopen(heights.c_str(), "wb");
    std::FILE *six = std::fopen(sixFields.c_str(), "wb");
    std::FILE *csv = std::fopen(decimal.c_str(), "wb");
    std::FILE *receiver = std::fopen(dms.c_str(), "wb");
    std::FILE *small = std::fopen(tenth.c_str(), "wb");
    std::fputs("lat,lon\n", csv);
    std::fputs("name,latitude,longitude,h\n", receiver);
    std::fputs("lat,lon\n", small);
    std::mt19937_64 random(22);
    for (int k = 0; k < lines; ++k) {
      const double lat = -89.0 + static_cast<double>(random() % 17800000) / 100000.0;
      const double lon = -179.0 + static_cast<double>(random() % 35800000) / 100000.0;
      std::fprintf(plain, "%.5f %.5f\n", lat, lon);
      std::fprintf(csv, "%.5f,%.5f\n", lat, lon);
      if (k < lines / 10)
        std::fprintf(small, "%.5f,%.5f\n", lat, lon);
      const double h = static_cast<double>(random() % 100000) / 100.0;
      std::fprintf(withHeights, "%.5f %.5f %.3f\n", lat, lon, h);
      std::fprintf(six, "%s %s\n", Fields(lat).c_str(), Fields(lon).c_str());
      std::fprintf(receiver, "P%d,%s,%s,%.3f\n", k, Dms(lat, 'N', 'S').c_str(), Dms(lon, 'E', 'W').c_str(),
                   h);
    }
    std::fclose(plain);
    std::fclose(withHeights);
    std::fclose(six);
    std::fclose(csv);
    std::fclose(receiver);
    std::fclose(small);
    std::fclose(std::fopen(empty.c_str(), "wb"));
  }

  const std::string cli = CLI_PROGRAM, out = folder / "out.txt", tableOut = folder / "table.txt";
  Figure start, positionsRun, sixRun, convertingPositionsRun, decimalRun, dmsRun, convertingRun, tenthRun;
  for (int r = 0; r < rounds; ++r) {
    Run({cli, "--grid", grid, "--positions", "-"}, empty, out, start);
    Run({cli, "--grid", grid, "--positions", "-"}, positions, out, positionsRun);
    Run({cli, "--grid", grid, "--positions", "-"}, sixFields, folder / "six-out.txt", sixRun);
    Run({cli, "--grid", grid, "--to-orthometric", "--positions", "-"}, heights,
        folder / "converted-positions.txt", convertingPositionsRun);
    Run({cli, "--grid", grid, "--table", "-"}, decimal, tableOut, decimalRun);
    Run({cli, "--grid", grid, "--table", "-"}, dms, folder / "dms-out.txt", dmsRun);
    Run({cli, "--grid", grid, "--to-orthometric", "--table", "-"}, dms, folder / "converted.txt",
        convertingRun);
    Run({cli, "--grid", grid, "--table", "-"}, tenth, folder / "tenth-out.txt", tenthRun);
  }

  const auto perLine = [&](const Figure &figure) { return (figure.cpu - start.cpu) / lines * 1e6; };
  std::printf("%d lines, grid 321 x 1440 nodes; processor time, best of %d rounds, less the %.3f s of a run "
              "with no lines (start, grid load)\n",
              lines, rounds, start.cpu);
  const auto report = [&](const char *what, const Figure &figure, const Figure &against) {
    std::printf("%-58s %7.3f s %6.3f us a line %5.2f x its --positions  peak %6ld KiB\n", what, figure.cpu,
                perLine(figure), perLine(figure) / perLine(against), figure.maxResidentKiB);
  };
  report("--positions -  (LAT LON)", positionsRun, positionsRun);
  report("--table -  (LAT,LON decimal degrees, header)", decimalRun, positionsRun);
  report("--positions -  (LATD LATM LATS LOND LONM LONS)", sixRun, sixRun);
  report("--table -  (name,DMS with N/S,DMS with E/W,h)", dmsRun, sixRun);
  report("--to-orthometric --positions -  (LAT LON H)", convertingPositionsRun, convertingPositionsRun);
  report("--to-orthometric --table -  (name,DMS,DMS,h)", convertingRun, convertingPositionsRun);
  std::printf("peak memory: a tenth of the lines %ld KiB, all of them %ld KiB (goal: the same)\n",
              tenthRun.maxResidentKiB, decimalRun.maxResidentKiB);

  // The table's N fields are the positions' lines without their padding ("point outside grid": empty).
  std::istringstream typed(ReadBytes(out)), tabled(ReadBytes(tableOut));
  std::string typedLine, tableLine;
  std::getline(tabled, tableLine); // the header
  bool same = true;
  while (std::getline(typed, typedLine) && same) {
    same = static_cast<bool>(std::getline(tabled, tableLine));
    const std::string n = tableLine.substr(tableLine.rfind(',') + 1);
    const std::size_t first = typedLine.find_first_not_of(' ');
    same = same && (typedLine == "point outside grid" ? n.empty() : n == typedLine.substr(first));
  }
  std::printf("table heights identical to --positions: %s\n", same ? "yes" : "NO");
  std::filesystem::remove_all(folder);
  return same ? 0 : 1;
}
