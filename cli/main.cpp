// gridinterp-cli: the commands of the Grid Interpolation window, driven from the command line.
#include "cli/console_window.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/session.h"

#include <cstdio>
#include <span>

int main(int argc, char **argv) {
  const CliInvocation invocation =
      ParseArguments(std::span<const char *const>(argv + 1, static_cast<std::size_t>(argc - 1)));

  switch (invocation.mode) {
  case CliInvocation::Mode::Help:
    std::fwrite(kHelpText.data(), 1, kHelpText.size(), stdout);
    return kExitOk;
  case CliInvocation::Mode::Version:
    std::fwrite(kVersionText.data(), 1, kVersionText.size(), stdout);
    return kExitOk;
  case CliInvocation::Mode::UsageError:
    std::fprintf(stderr, "gridinterp-cli: %s; try 'gridinterp-cli --help'\n", invocation.usageError.c_str());
    return kExitUsage;
  case CliInvocation::Mode::Run:
    break;
  }

  static char outputBuffer[1 << 16];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

  auto state = CreateAppState();
  initbool(*state); // the window's creation event
  ConsoleWindow window(stdout, stderr, invocation.trace);
  const int status = RunSession(invocation, *state, window, stdin, stdout, stderr);
  std::fflush(stdout);
  return status;
}
