// SPDX-License-Identifier: MIT
#include "console/program.h"

#include "base/platform.h"

#include <cerrno>
#include <cstdio>

// Prepares the standard streams and turns checked writes and usage errors into exit statuses.
bool PrepareConsoleProcess() {
  return platform::PrepareConsoleStreams();
}

bool OutputFailed(std::FILE *out, std::FILE *err, std::string_view message) {
  // The flush reports what is still buffered; ferror also catches a write that failed earlier.
  if (std::fflush(out) == 0 && !std::ferror(out))
    return false;
  // Kept before the calls below can change errno.
  const int error = errno;
  std::fprintf(err, "%.*s%s\n", static_cast<int>(message.size()), message.data(),
               platform::ErrorText(error).c_str());
  return true;
}

int PrintToOutput(std::string_view text, std::FILE *out, std::FILE *err, std::string_view message) {
  // The count goes unchecked here: a short write sets the stream's error flag, which OutputFailed
  // reads.
  std::fwrite(text.data(), 1, text.size(), out);
  return OutputFailed(out, err, message) ? kExitFailure : kExitOk;
}

int ReportUsageError(std::string_view program, std::string_view message, std::FILE *err) {
  std::fprintf(err, "%.*s: %.*s; try '%.*s --help'\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(message.size()), message.data(), static_cast<int>(program.size()),
               program.data());
  return kExitUsage;
}
