// SPDX-License-Identifier: MIT
// gridinterp-import: published geoid models (any raster GDAL reads) as grid files for Select grid.
#include "console/program.h"
#include "import/options.h"
#include "import/run.h"
#include "import/source.h"

#include <cstdio>
#include <exception>
#include <span>
#include <string>

#ifndef GRIDINTERP_VERSION
#define GRIDINTERP_VERSION "unknown"
#endif

// No exception leaves the program: whatever is not caught on the way ends in one line and exit status 1.
int main(int argc, char **argv) try {
  if (!PrepareConsoleProcess())
    return kExitFailure;
  const ImportOptions options =
      ParseImportArguments(std::span<const char *const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  switch (options.mode) {
  case ImportOptions::Mode::Help:
    return PrintToOutput(ImportHelpText(), stdout, stderr);
  case ImportOptions::Mode::Version:
    return PrintToOutput("gridinterp-import " GRIDINTERP_VERSION " (GDAL " + GdalVersion() + ")\n", stdout,
                         stderr);
  case ImportOptions::Mode::UsageError:
    return ReportUsageError("gridinterp-import", options.usageError, stderr);
  default:
    return RunImport(options, stdout, stderr);
  }
} catch (const std::exception &failure) {
  std::fprintf(stderr, "error: %s\n", failure.what());
  return kExitFailure;
}
