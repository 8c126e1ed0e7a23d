// gridinterp-cli: the commands of the Grid Interpolation window, driven from the command line.
#include "cli/console_window.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <span>
#include <unistd.h>

namespace {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the run opens
// takes the place of standard input, output or error (and gets the printed lines). False when that fails.
bool OpenStandardDescriptors() {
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
  return true;
}

void UsageError(const std::string &message) {
  std::fprintf(stderr, "gridinterp-cli: %s; try 'gridinterp-cli --help'\n", message.c_str());
}

int Run(int argc, char **argv) {
  const CliInvocation invocation =
      ParseArguments(std::span<const char *const>(argv + 1, static_cast<std::size_t>(argc - 1)));

  switch (invocation.mode) {
  case CliInvocation::Mode::Help:
    std::fwrite(kHelpText.data(), 1, kHelpText.size(), stdout);
    return OutputFailed(stdout, stderr) ? kExitError : kExitOk;
  case CliInvocation::Mode::Version:
    std::fwrite(kVersionText.data(), 1, kVersionText.size(), stdout);
    return OutputFailed(stdout, stderr) ? kExitError : kExitOk;
  case CliInvocation::Mode::UsageError:
    UsageError(invocation.usageError);
    return kExitUsage;
  case CliInvocation::Mode::Run:
    break;
  }
  if (const std::string sameFile = SameFileAsAnInput(invocation); !sameFile.empty()) {
    UsageError(sameFile);
    return kExitUsage;
  }

  static char outputBuffer[1 << 16];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

  std::unique_ptr<AppState> state;
  try {
    state = CreateAppState();
  } catch (const std::bad_alloc &) {
    std::fputs("error: Out of memory: the grid store cannot be reserved.\n", stderr);
    return kExitError;
  }
  initbool(*state); // the window's creation event
  ConsoleWindow window(stdout, stderr, invocation.trace);
  return RunSession(invocation, *state, window, stdin, stdout, stderr);
}

} // namespace

int main(int argc, char **argv) {
  if (!OpenStandardDescriptors())
    return kExitError;
  // A file that outgrows the file-size limit is a failed write ("I/O error 1027"), not the end of the
  // process with the file half written and no word.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    // Commands report their own; this is for the little the console layer allocates around them.
    std::fflush(stdout);
    std::fputs("error: Out of memory.\n", stderr);
    return kExitError;
  }
}
