// SPDX-License-Identifier: MIT
// Inputs whose cost must grow with their length, not with its square, run through the gridinterp-cli
// program:
//  - a grid file whose body is one long run of digits (64-digit tokens written without blanks between
//    them), beside the same tokens separated by spaces;
//  - --positions - fed one 128 MB line through a pipe (refused once it passes the line limit), and 128 MB
//    of lines just under the limit.
// Each figure is the best of several runs: the program's processor time (user + system, from wait4) and
// the wall clock from start to exit, the start of an empty run included.
//
//   longinput_run [program [folder [repeats]]]
//
// program defaults to gridinterp-cli beside this benchmark, folder to the system's temp folder (a fresh
// folder in it, removed at the end), repeats to 3.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

struct Timing {
  double cpu = 0;  // seconds, user + system of the program
  double wall = 0; // seconds
  int status = -1;
};

// Runs program with args; feeds `feed` bytes of `chunk` repeated to its standard input when feed > 0
// (stopping early when the program stops reading). Standard output and error go to /dev/null.
Timing Run(const std::string &program, const std::vector<std::string> &args, std::size_t feed = 0,
           const std::string &chunk = {}) {
  int inPipe[2];
  if (pipe(inPipe) != 0)
    std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, inPipe[0]);
  posix_spawn_file_actions_addclose(&actions, inPipe[1]);
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const auto &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(inPipe[0]);
  for (std::size_t sent = 0; sent < feed;) {
    const std::size_t part = std::min(chunk.size(), feed - sent);
    const ssize_t wrote = write(inPipe[1], chunk.data(), part);
    if (wrote <= 0)
      break; // the program has stopped reading
    sent += static_cast<std::size_t>(wrote);
  }
  close(inPipe[1]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Timing timing;
  timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  timing.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return timing;
}

template <class F> Timing Best(int repeats, F &&run) {
  Timing best = run();
  for (int k = 1; k < repeats; ++k) {
    const Timing t = run();
    best.cpu = std::min(best.cpu, t.cpu);
    best.wall = std::min(best.wall, t.wall);
  }
  return best;
}

void Print(const char *name, const Timing &t, double megabytes) {
  std::printf("  %-44s %8.3f s cpu %8.3f s wall %9.1f MB/s  (exit %d)\n", name, t.cpu, t.wall,
              megabytes / std::max(t.wall, 1e-9), t.status);
}

// A grid of rows x columns nodes (at most 361 x 1441), each node the 64-digit token 000...012 (height 12),
// either as one run of digits or separated by spaces.
std::string WriteGrid(const std::filesystem::path &path, int rows, int columns, bool separated) {
  std::ofstream out(path, std::ios::binary);
  // Spacings of 1/4 degree, exact in binary: the bounds stay inside -90..90 and -180..360.
  out << "0 " << (rows - 1) * 0.25 << " 0 " << (columns - 1) * 0.25 << " 0.25 0.25\r\n";
  const std::string token = std::string(62, '0') + "12";
  std::string row;
  for (int j = 0; j < columns; ++j) {
    row += token;
    if (separated)
      row += ' ';
  }
  for (int i = 0; i < rows; ++i)
    out << row;
  out << "\r\n";
  return path.string();
}

} // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::string program =
      argc > 1 ? argv[1]
               : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "gridinterp-cli").string();
  std::filesystem::path base =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::string pattern = (base / "longinput-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("cannot create the scratch folder");
    return 1;
  }
  const std::filesystem::path folder = pattern;
  std::printf("program: %s\n", program.c_str());

  // The cost of starting the program and creating its state, in every figure below.
  const std::string tiny = WriteGrid(folder / "tiny.grd", 2, 2, true);
  Print("start, 2 x 2 grid", Best(repeats, [&] { return Run(program, {"--grid", tiny}); }), 0);

  // 128 x 1024 nodes of 64 digits: 8 MB of body.
  constexpr int kRows = 128, kColumns = 1024;
  const std::string run = WriteGrid(folder / "run.grd", kRows, kColumns, false);
  const std::string separated = WriteGrid(folder / "separated.grd", kRows, kColumns, true);
  const double runMb = static_cast<double>(std::filesystem::file_size(run)) / 1e6;
  const double separatedMb = static_cast<double>(std::filesystem::file_size(separated)) / 1e6;
  std::printf("grid body of %d x %d 64-digit tokens:\n", kRows, kColumns);
  const Timing runTime = Best(repeats, [&] { return Run(program, {"--grid", run}); });
  const Timing separatedTime = Best(repeats, [&] { return Run(program, {"--grid", separated}); });
  Print("one run of digits", runTime, runMb);
  Print("tokens separated by spaces", separatedTime, separatedMb);
  std::printf("  ratio run / separated (processor time): %.2f\n",
              runTime.cpu / std::max(separatedTime.cpu, 1e-9));

  // --positions - through a pipe.
  constexpr std::size_t kFeed = std::size_t{128} << 20;
  std::printf("--positions - through a pipe, 128 MB:\n");
  const std::string digits(1 << 16, '1');
  Print("one line (no line feed)",
        Best(repeats,
             [&] {
               return Run(program, {"--grid", tiny, "--positions", "-"}, kFeed, digits);
             }),
        static_cast<double>(kFeed) / 1e6);
  std::string line = "0.5 0.5" + std::string(65536 - 8, ' ') + "\n"; // 65536 bytes with its line feed
  Print("lines of 65535 bytes",
        Best(repeats,
             [&] {
               return Run(program, {"--grid", tiny, "--positions", "-"}, kFeed, line);
             }),
        static_cast<double>(kFeed) / 1e6);

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
