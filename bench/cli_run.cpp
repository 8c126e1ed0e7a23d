// What the console layer costs: the same load and batch run once in this process, straight through the
// engine's commands, and once through gridinterp-cli started as a program (--grid, --points, --output), plus
// a stream of typed positions through --positions. Prints the best of several rounds of each.
//
//   cli_run [rounds]
//
// Files go to a fresh folder under the system's temporary folder, removed at the end.
#include "app/appstate.h"
#include "app/command.h"
#include "batch/pointfile.h"
#include "batch/resultfile.h"
#include "grid/gridfile.h"
#include "textio/codepage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kPoints = 100000;
constexpr int kPositions = 100000;

class ScriptWindow : public Window {
public:
  void SetText(LabelId, std::u16string_view) override {}
  std::u16string FieldText(EditId) const override { return {}; }
  std::optional<std::u16string> RunDialog(DialogId, std::u16string_view) override {
    if (answers.empty())
      return std::nullopt;
    auto path = answers.front();
    answers.pop_front();
    return path;
  }
  void ShowError(std::u16string_view text) override {
    std::fprintf(stderr, "error: %s\n", EncodeText(text).c_str());
    std::exit(1);
  }
  std::deque<std::u16string> answers;
};

// A 15-minute global grid, 719 x 1440 nodes, smooth heights with three decimals.
void WriteGrid(const std::filesystem::path &path) {
  FILE *out = std::fopen(path.c_str(), "wb");
  std::fprintf(out, "-89.75 89.75 -179.75 180 0.25 0.25\r\n");
  for (int i = 719; i >= 1; --i)
    for (int j = 1; j <= 1440; ++j)
      std::fprintf(out, "%.3f%s", 60 * std::sin(i * 0.013) * std::cos(j * 0.021) - 12.5,
                   j % 10 ? " " : "\r\n");
  std::fclose(out);
}

// Points spread over the globe (a few beyond the grid), each with free text.
void WritePoints(const std::filesystem::path &path) {
  FILE *out = std::fopen(path.c_str(), "wb");
  for (int k = 0; k < kPoints; ++k)
    std::fprintf(out, "P%06d %.5f %.5f station %d, pillar\r\n", k, std::fmod(k * 0.7919, 179.9) - 89.95,
                 std::fmod(k * 1.3313, 359.9) - 179.95, k);
  std::fclose(out);
}

void WritePositions(const std::filesystem::path &path) {
  FILE *out = std::fopen(path.c_str(), "wb");
  for (int k = 0; k < kPositions; ++k)
    std::fprintf(out, "%d %d %.2f %d %d %.2f\n", k % 179 - 89, k % 60, (k % 6000) * 0.01, k % 359 - 179,
                 (k * 7) % 60, (k % 3000) * 0.02);
  std::fclose(out);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the program with the arguments, standard input from inputPath (or none), output discarded.
double TimeProgram(std::vector<std::string> args, const char *inputPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputPath ? inputPath : "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (auto &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = Seconds(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 0) {
    std::fprintf(stderr, "%s exited with %d\n", argv[0], WEXITSTATUS(status));
    std::exit(1);
  }
  return seconds;
}

std::string ReadBytes(const std::filesystem::path &path) {
  std::string bytes;
  if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

} // namespace

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string pattern = (std::filesystem::temp_directory_path() / "cli_run-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    return 1;
  const std::filesystem::path folder = pattern;
  const auto grid = folder / "grid.txt", points = folder / "points.txt", results = folder / "results.txt";
  const auto positions = folder / "positions.txt";
  WriteGrid(grid);
  WritePoints(points);
  WritePositions(positions);

  // In this process: the engine's commands with a window that does nothing, state created as at start-up.
  double engineBest = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    auto state = CreateAppState();
    initbool(*state);
    ScriptWindow window;
    window.answers = {DecodeText(grid.string()), DecodeText(points.string()), DecodeText(results.string())};
    RunCommand(window, [&] { Button1Click(*state, window); });
    RunCommand(window, [&] { Button2Click(*state, window); });
    RunCommand(window, [&] { Button3Click(*state, window); });
    state.reset();
    engineBest = std::min(engineBest, Seconds(start));
  }
  const std::string engineResults = ReadBytes(results);

  double cliBest = 1e9;
  for (int r = 0; r < rounds; ++r)
    cliBest = std::min(cliBest, TimeProgram({CLI_PROGRAM, "--grid", grid.string(), "--points",
                                             points.string(), "--output", results.string()},
                                            nullptr));
  double positionsBest = 1e9;
  for (int r = 0; r < rounds; ++r)
    positionsBest =
        std::min(positionsBest,
                 TimeProgram({CLI_PROGRAM, "--grid", grid.string(), "--positions", "-"}, positions.c_str()));
  double loadOnlyBest = 1e9;
  for (int r = 0; r < rounds; ++r)
    loadOnlyBest = std::min(loadOnlyBest, TimeProgram({CLI_PROGRAM, "--grid", grid.string()}, nullptr));

  std::printf("best of %d rounds; grid 719 x 1440 nodes, %d points, %d typed positions\n", rounds, kPoints,
              kPositions);
  std::printf("engine in process, load + points + results: %8.1f ms\n", engineBest * 1e3);
  std::printf("gridinterp-cli process, same three steps:   %8.1f ms (%+.1f ms)\n", cliBest * 1e3,
              (cliBest - engineBest) * 1e3);
  std::printf("gridinterp-cli process, grid load only:     %8.1f ms\n", loadOnlyBest * 1e3);
  std::printf("gridinterp-cli --positions from stdin:      %8.1f ms (%.0f positions/s after the load)\n",
              positionsBest * 1e3, kPositions / std::max(1e-9, positionsBest - loadOnlyBest));
  const std::string cliResults = ReadBytes(results);
  std::printf("results files identical: %s\n", cliResults == engineResults ? "yes" : "NO");

  std::filesystem::remove_all(folder);
  return cliResults == engineResults ? 0 : 1;
}
