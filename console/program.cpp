// SPDX-License-Identifier: MIT
#include "console/program.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool PrepareConsoleProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
      continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0)
      return false;
    if (opened != fd) { // cannot happen while the lower descriptors are open; kept safe anyway
      const bool moved = dup2(opened, fd) == fd;
      close(opened);
      if (!moved)
        return false;
    }
  }
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN); // a closed pipe is a failed write, reported, not a silent end
  return true;
}

bool OutputFailed(std::FILE *out, std::FILE *err, std::string_view message) {
  if (std::fflush(out) == 0 && !std::ferror(out))
    return false;
  const int error = errno;
  std::fprintf(err, "%.*s%s\n", static_cast<int>(message.size()), message.data(), std::strerror(error));
  return true;
}

int PrintToOutput(std::string_view text, std::FILE *out, std::FILE *err, std::string_view message) {
  std::fwrite(text.data(), 1, text.size(), out);
  return OutputFailed(out, err, message) ? kExitFailure : kExitOk;
}

int ReportUsageError(std::string_view program, std::string_view message, std::FILE *err) {
  std::fprintf(err, "%.*s: %.*s; try '%.*s --help'\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(message.size()), message.data(), static_cast<int>(program.size()),
               program.data());
  return kExitUsage;
}
