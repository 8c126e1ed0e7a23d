// gridinterp-import: published geoid models (any raster GDAL reads) as grid files for Select grid.
#include "import/options.h"
#include "import/run.h"
#include "import/source.h"

#include <cstdio>
#include <exception>
#include <span>

#ifndef GRIDINTERP_VERSION
#define GRIDINTERP_VERSION "unknown"
#endif

namespace {

// Exit status after writing to standard output: a failed write is a failure.
int Flushed() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout))
    return kImportOk;
  std::fprintf(stderr, "error: writing to standard output failed\n");
  return kImportFailure;
}

} // namespace

// No exception leaves the program: whatever is not caught on the way ends in one line and exit status 1.
int main(int argc, char **argv) try {
  const ImportOptions options =
      ParseImportArguments(std::span<const char *const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  switch (options.mode) {
  case ImportOptions::Mode::Help:
    std::fwrite(kImportHelpText.data(), 1, kImportHelpText.size(), stdout);
    return Flushed();
  case ImportOptions::Mode::Version:
    std::printf("gridinterp-import %s (GDAL %s)\n", GRIDINTERP_VERSION, GdalVersion().c_str());
    return Flushed();
  case ImportOptions::Mode::UsageError:
    std::fprintf(stderr, "gridinterp-import: %s; try 'gridinterp-import --help'\n",
                 options.usageError.c_str());
    return kImportUsage;
  default:
    return RunImport(options, stdout, stderr);
  }
} catch (const std::exception &failure) {
  std::fprintf(stderr, "error: %s\n", failure.what());
  return kImportFailure;
}
