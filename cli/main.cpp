// SPDX-License-Identifier: MIT
// gridinterp-cli: the commands of the Grid Interpolation window, driven from the command line.
#include "base/platform.h"
#include "cli/console_window.h"
#include "cli/help.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/session.h"
#include "console/program.h"

#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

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
    Say(stderr, MessageId::OutOfMemoryStore);
    return kExitFailure;
  }
  // A model's file cut short by another program while its mapped view is read ends the run with this.
  static const std::string cutShort = MessageText(MessageId::ModelFileCutShort) + "\n";
  platform::SetMappedFileFaultText(cutShort.c_str());
  initbool(*state); // the window's creation event
  ConsoleWindow window(stdout, stderr, invocation.trace);
  return RunSession(invocation, *state, window, stdin, stdout, stderr);
}

int Main(int argc, char **argv) {
  if (!PrepareConsoleProcess())
    return kExitFailure;
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    // Commands report their own; this is for the little the console layer allocates around them.
    Say(stderr, MessageId::OutOfMemory, {}, stdout);
    return kExitFailure;
  }
}

} // namespace

#ifdef _WIN32
// Windows holds the command line in UTF-16; main's argv would carry it in the ANSI code page, which loses
// every character outside it ("grün.txt" not found, "Müller.txt" and "Möller.txt" one file). wmain takes
// it whole, and the run sees UTF-8 as on other systems.
int wmain(int argc, wchar_t **wideArgv) {
  std::vector<std::string> arguments;
  std::vector<char *> argv;
  try {
    arguments = platform::Utf8Arguments(argc, wideArgv);
    for (std::string &argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
  } catch (const std::bad_alloc &) {
    Say(stderr, MessageId::OutOfMemory);
    return kExitFailure;
  }
  return Main(argc, argv.data());
}
#else
int main(int argc, char **argv) {
  return Main(argc, argv);
}
#endif
