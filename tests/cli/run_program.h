// SPDX-License-Identifier: MIT
// Runs a program with arguments and a text on standard input, and collects its standard output, standard
// error and exit status. Also the scratch folder for fixture files.
#pragma once

#include "support/scratch_folder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

struct ProgramResult {
  int status = -1; // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Where a started program's standard output goes: a pipe the test reads (the default), nowhere (the
// descriptor closed), or a file opened with the given flags, as a shell's "> file" or ">> file" would.
struct StandardOutput {
  enum class Kind { Pipe, Closed, File } kind = Kind::Pipe;
  std::string path;
  int flags = 0;

  static StandardOutput Pipe() { return {Kind::Pipe, std::string(), 0}; }
  static StandardOutput Closed() { return {Kind::Closed, std::string(), 0}; }
  static StandardOutput Truncating(std::string path) {
    return {Kind::File, std::move(path), O_WRONLY | O_CREAT | O_TRUNC};
  }
  static StandardOutput Appending(std::string path) {
    return {Kind::File, std::move(path), O_WRONLY | O_CREAT | O_APPEND};
  }
};

// A started program with pipes on its three standard streams (standard output as chosen).
class RunningProgram {
public:
  RunningProgram(const std::string &program, const std::vector<std::string> &args,
                 const StandardOutput &output = {}) {
    std::signal(SIGPIPE, SIG_IGN); // a program that stops reading early must not end the test
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0)
      std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    switch (output.kind) {
    case StandardOutput::Kind::Pipe:
      posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
      break;
    case StandardOutput::Kind::Closed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
    case StandardOutput::Kind::File:
      posix_spawn_file_actions_addopen(&actions, 1, output.path.c_str(), output.flags, 0644);
      break;
    }
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      if (fd > 2)
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const auto &arg : args)
      argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(inPipe[0]);
    close(outPipe[1]); // with the output elsewhere, the test's end reads as an empty, ended output
    close(errPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
    err_ = errPipe[0];
  }
  ~RunningProgram() {
    CloseInput();
    if (out_ >= 0)
      close(out_);
    if (err_ >= 0)
      close(err_);
    if (pid_ > 0)
      waitpid(pid_, nullptr, 0);
  }

  void Write(const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(in_, text.data() + done, text.size() - done);
      if (n <= 0)
        return;
      done += static_cast<std::size_t>(n);
    }
  }
  void CloseInput() {
    if (in_ >= 0)
      close(in_);
    in_ = -1;
  }

  // Reads standard output up to and including the next line feed; gives up (returning what it has) when
  // nothing arrives for timeoutMs, so a program that holds its output back fails the test instead of
  // hanging it.
  std::string ReadLine(int timeoutMs) {
    std::string line;
    while (line.empty() || line.back() != '\n') {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0)
        break;
      char c;
      if (read(out_, &c, 1) != 1)
        break;
      line.push_back(c);
    }
    return line;
  }

  // Writes input, closes standard input and collects everything until the program exits.
  ProgramResult Finish(const std::string &input = "") {
    ProgramResult result;
    std::size_t written = 0;
    if (input.empty())
      CloseInput();
    while (out_ >= 0 || err_ >= 0) {
      pollfd fds[3];
      int n = 0;
      if (out_ >= 0)
        fds[n++] = {out_, POLLIN, 0};
      if (err_ >= 0)
        fds[n++] = {err_, POLLIN, 0};
      if (in_ >= 0)
        fds[n++] = {in_, POLLOUT, 0};
      if (poll(fds, n, -1) < 0 && errno != EINTR)
        break;
      for (int k = 0; k < n; ++k) {
        if (fds[k].revents == 0)
          continue;
        if (fds[k].fd == in_) {
          // At most one pipe page at a time: a ready pipe takes that much without blocking, so a program
          // that writes while it reads is never left waiting for us to read.
          const std::size_t chunk = std::min<std::size_t>(input.size() - written, 4096);
          const ssize_t w = write(in_, input.data() + written, chunk);
          if (w > 0)
            written += static_cast<std::size_t>(w);
          if (w <= 0 || written == input.size())
            CloseInput();
          continue;
        }
        char buffer[4096];
        const ssize_t r = read(fds[k].fd, buffer, sizeof buffer);
        std::string &target = fds[k].fd == out_ ? result.out : result.err;
        if (r > 0) {
          target.append(buffer, static_cast<std::size_t>(r));
        } else {
          int &fd = fds[k].fd == out_ ? out_ : err_;
          close(fd);
          fd = -1;
        }
      }
    }
    CloseInput();
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

inline ProgramResult RunProgram(const std::string &program, const std::vector<std::string> &args,
                                const std::string &input = "", const StandardOutput &output = {}) {
  RunningProgram running(program, args, output);
  return running.Finish(input);
}

inline std::string ReadBytes(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
