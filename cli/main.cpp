// SPDX-License-Identifier: MIT
// gridinterp-cli: the commands of the Grid Interpolation window, driven from the command line.
#include "cli/console_window.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/session.h"
#include "console/program.h"

#include <cstdio>
#include <memory>
#include <new>
#include <span>

namespace {

constexpr std::string_view kProgram = kProgramName;

int Run(int argc, char **argv) {
  const CliInvocation invocation =
      ParseArguments(std::span<const char *const>(argv + 1, static_cast<std::size_t>(argc - 1)));

  switch (invocation.mode) {
  case CliInvocation::Mode::Help:
    return PrintToOutput(HelpText(), stdout, stderr);
  case CliInvocation::Mode::Version:
    return PrintToOutput(kVersionText, stdout, stderr);
  case CliInvocation::Mode::UsageError:
    return ReportUsageError(kProgram, invocation.usageError, stderr);
  case CliInvocation::Mode::Run:
    break;
  }
  if (const std::string fault = RunFilesFault(invocation); !fault.empty())
    return ReportUsageError(kProgram, fault, stderr);

  static char outputBuffer[1 << 16];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

  std::unique_ptr<AppState> state;
  try {
    state = CreateAppState();
  } catch (const std::bad_alloc &) {
    std::fputs("error: Out of memory: the grid store cannot be reserved.\n", stderr);
    return kExitFailure;
  }
  initbool(*state); // the window's creation event
  ConsoleWindow window(stdout, stderr, invocation.trace);
  return RunSession(invocation, *state, window, stdin, stdout, stderr);
}

} // namespace

int main(int argc, char **argv) {
  if (!PrepareConsoleProcess())
    return kExitFailure;
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    // Commands report their own; this is for the little the console layer allocates around them.
    std::fflush(stdout);
    std::fputs("error: Out of memory.\n", stderr);
    return kExitFailure;
  }
}
