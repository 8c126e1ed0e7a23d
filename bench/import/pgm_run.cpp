// SPDX-License-Identifier: MIT
// Memory and reading of gridinterp-import on a 1' global model: a GeographicLib PGM of 21600 x 10801
// values (467 MB) beside a GTX of the same nodes (933 MB), each cut to a country (the Philippines,
// 1021 x 661 nodes) and to the largest window a grid file holds (3000 x 3000), and --info on the country.
// For each run of the whole program: its peak resident memory (wait4's ru_maxrss), the bytes it read (the
// kernel's count of read system calls, /proc/self/io, which takes in the children waited for), processor
// and wall seconds. A small PGM of 8 x 5 values gives the program's own footprint for comparison.
//
//   pgm_run [folder]
//
// The models are sparse files made in folder (default: the system's temp folder) and removed at the end:
// they take almost no disk, and their unwritten values read as 0 (the reading is the same). The PGM's
// Offset is 0, so that both give heights of 0 and write the same grid file.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr int64_t kWidth = 21600, kHeight = 10801;

// The bytes this process and the children it has waited for have read.
uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return 0;
}

// A sparse file of size bytes beginning with head.
void MakeSparse(const std::string &path, const std::string &head, uint64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0 ||
      pwrite(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    std::exit(1);
  }
  close(fd);
}

std::string PgmHeader(int64_t width, int64_t height) {
  return "P5\n# Description benchmark\n# Offset 0\n# Scale 0.003\n" + std::to_string(width) + " " +
         std::to_string(height) + "\n65535\n";
}

// The GTX header: south, west, spacings (big-endian doubles), rows, columns (big-endian 32-bit).
std::string GtxHeader() {
  std::string bytes;
  const auto put = [&](uint64_t bits, int size) {
    for (int k = size - 1; k >= 0; --k)
      bytes += static_cast<char>((bits >> (8 * k)) & 0xFF);
  };
  for (const double v : {-90.0, 0.0, 1.0 / 60, 1.0 / 60}) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put(bits, 8);
  }
  put(static_cast<uint32_t>(kHeight), 4);
  put(static_cast<uint32_t>(kWidth), 4);
  return bytes;
}

struct Measured {
  int status = -1;
  double wall = 0, processor = 0;
  long peakKib = 0;
  uint64_t read = 0;
};

Measured Run(const std::vector<std::string> &args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  Measured m;
  const uint64_t before = BytesRead();
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.read = BytesRead() - before;
  const auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  m.processor = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  m.peakKib = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

void Line(const char *what, const Measured &m) {
  std::printf("  %-44s %3d %7.1f MiB %9.1f MB %7.2f s %7.2f s\n", what, m.status,
              static_cast<double>(m.peakKib) / 1024, static_cast<double>(m.read) / 1e6, m.processor, m.wall);
}

} // namespace

int main(int argc, char **argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const std::string program = IMPORT_PROGRAM;
  const std::string pgm = (folder / "pgm_run_egm2008-1.pgm").string();
  const std::string gtx = (folder / "pgm_run_1min.gtx").string();
  const std::string small = (folder / "pgm_run_small.pgm").string();
  const std::string output = (folder / "pgm_run_out.txt").string();
  const std::string pgmHead = PgmHeader(kWidth, kHeight);
  MakeSparse(pgm, pgmHead, pgmHead.size() + 2 * static_cast<uint64_t>(kWidth * kHeight));
  MakeSparse(gtx, GtxHeader(), 40 + 4 * static_cast<uint64_t>(kWidth * kHeight));
  const std::string smallHead = PgmHeader(8, 5);
  MakeSparse(small, smallHead, smallHead.size() + 80);

  std::printf("gridinterp-import on a 1' global model (21600 x 10801 nodes): PGM %.0f MB, GTX %.0f MB\n",
              static_cast<double>(fs::file_size(pgm)) / 1e6, static_cast<double>(fs::file_size(gtx)) / 1e6);
  std::printf("  %-44s %3s %11s %12s %9s %9s\n", "run", "exit", "peak memory", "bytes read", "processor",
              "wall");
  const std::vector<std::string> country = {"--bbox", "4", "21", "116", "127"};
  const std::vector<std::string> largest = {"--bbox", "-25", "24.99", "100", "149.99"};
  const auto with = [](std::vector<std::string> args, const std::vector<std::string> &more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  Line("small PGM, 8 x 5 (the program itself)", Run({program, small, output}));
  for (const auto &[name, source] : {std::pair("PGM", pgm), std::pair("GTX", gtx)}) {
    Line((std::string(name) + ", Philippines (1021 x 661)").c_str(),
         Run(with({program, source, output}, country)));
    Line((std::string(name) + ", largest window (3000 x 3000)").c_str(),
         Run(with({program, source, output}, largest)));
    Line((std::string(name) + ", --info Philippines").c_str(),
         Run(with({program, "--info", source}, country)));
  }
  for (const std::string &path : {pgm, gtx, small, output})
    fs::remove(path);
  return 0;
}
