// SPDX-License-Identifier: MIT
// What the benchmarks that start programs share: a program run as a whole process and timed (its wall
// clock, and its processor time from wait4), and a file read back whole to compare outputs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

struct ChildRun {
  int startError = 0;          // posix_spawn's error number when the program could not start, else 0
  int status = -1;             // the exit status, or -1 when the program did not exit normally
  double wall = 0;             // seconds from the start to the end of the process
  double user = 0, system = 0; // the process's processor time in seconds
  long maxResidentKiB = 0;     // the process's peak resident memory

  bool Started() const { return startError == 0; }
  bool Succeeded() const { return startError == 0 && status == 0; }
  double Processor() const { return user + system; }
};

// Starts args (args[0] looked up in PATH) with standard input from inputPath, standard output to outputPath
// (created or emptied) and standard error to /dev/null, and waits for it. A null path stands for
// /dev/null.
inline ChildRun RunChild(const std::vector<std::string> &args, const char *inputPath,
                         const char *outputPath = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputPath ? inputPath : "/dev/null", O_RDONLY, 0);
  if (outputPath)
    posix_spawn_file_actions_addopen(&actions, 1, outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (const auto &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  run.startError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (run.startError != 0)
    return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  run.user = seconds(usage.ru_utime);
  run.system = seconds(usage.ru_stime);
  run.maxResidentKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The bytes of a file, or none when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path &path) {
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

// A program's figure over runs: the median wall time, and the largest peak resident memory among them.
struct RunFigure {
  double wall;
  long kib;
};

// Runs args that many times (standard input from input, output to output, either null for none) and
// gives their RunFigure; a run that cannot start or fails ends the benchmark.
inline RunFigure MedianRun(const std::vector<std::string> &args, const char *input, const char *output,
                           int runs) {
  std::vector<double> walls;
  long kib = 0;
  for (int k = 0; k < runs; ++k) {
    const ChildRun run = RunChild(args, input, output);
    if (run.startError != 0 || run.status != 0) {
      std::fprintf(stderr, "%s failed (start error %d, status %d)\n", args[0].c_str(), run.startError,
                   run.status);
      std::exit(1);
    }
    walls.push_back(run.wall);
    kib = std::max(kib, run.maxResidentKiB);
  }
  std::sort(walls.begin(), walls.end());
  return {walls[walls.size() / 2], kib};
}
