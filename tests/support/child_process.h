// SPDX-License-Identifier: MIT
// Runs a piece of a test in a forked child, for what must not touch the test process itself: a lowered
// file-size limit, or an unprivileged user (as root, file modes refuse nothing). The child's report (a text
// it builds) comes back through a pipe.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildResult {
  bool exitedNormally = false; // the child ran its body to the end and exited with 0
  std::string report;          // what the body returned, or why it could not run
};

// Forks, runs setup then body in the child and returns body's text. A setup that returns a non-empty
// text reports that text as a failure instead of running the body.
inline ChildResult RunInChild(const std::function<std::string()> &setup,
                              const std::function<std::string()> &body) {
  int fds[2];
  if (pipe(fds) != 0)
    return {false, "pipe failed"};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0)
    return {false, "fork failed"};
  if (pid == 0) {
    close(fds[0]);
    std::string report = setup();
    const bool ran = report.empty();
    if (ran)
      report = body();
    for (std::size_t done = 0; done < report.size();) {
      const ssize_t wrote = write(fds[1], report.data() + done, report.size() - done);
      if (wrote <= 0)
        _exit(3);
      done += static_cast<std::size_t>(wrote);
    }
    _exit(ran ? 0 : 2);
  }
  close(fds[1]);
  ChildResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
    if (got > 0)
      result.report.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitedNormally = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!WIFEXITED(status))
    result.report += "\n(child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
  return result;
}

// Setup for RunInChild: files may grow to at most `bytes`; a write beyond fails with EFBIG instead of
// killing the process with SIGXFSZ.
inline std::function<std::string()> FileSizeLimit(rlim_t bytes) {
  return [bytes] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? std::string() : "setrlimit(RLIMIT_FSIZE) failed";
  };
}

// The user "nobody" of Debian.
inline constexpr uid_t kUnprivilegedId = 65534;

// Setup for RunInChild: as root, become the unprivileged user for good (groups, group, user), so that file
// modes refuse as they would for an ordinary user. Anyone else is unprivileged already. A failure is
// reported, never passed over.
inline std::string DropPrivileges() {
  if (geteuid() != 0)
    return {};
  if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0)
    return "cannot drop privileges to user " + std::to_string(kUnprivilegedId) + ": errno " +
           std::to_string(errno);
  if (setuid(0) == 0)
    return "privileges came back after dropping them";
  return {};
}
