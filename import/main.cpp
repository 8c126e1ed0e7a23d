// SPDX-License-Identifier: MIT
// gridinterp-import: published geoid models (any raster GDAL reads) as grid files for Select grid.
#include "base/platform.h"
#include "console/program.h"
#include "import/options.h"
#include "import/run.h"
#include "import/source.h"
#include "textio/fileidentity.h"

#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

#ifndef GRIDINTERP_VERSION
#define GRIDINTERP_VERSION "unknown"
#endif

namespace {

// Standard output is one of the run's files whenever it is a regular file: the report written there must
// not go into a file the run reads (SOURCE, --info's FILE, POINTFILE, the metadata GDAL reads beside
// SOURCE) nor into one it replaces (OUTPUT, PICTURE), where the replacement would take the report with it.
// What is wrong, as a usage error; empty when nothing is.
std::string StandardOutputFault(const ImportOptions &options) {
  const FileKey output = KeyOfDescriptor(1);
  if (output.kind != FileKey::Kind::Existing || !output.isRegular)
    return {};
  const struct {
    const char *role;
    std::string path;
  } files[] = {
      {options.mode == ImportOptions::Mode::Info ? "FILE" : "SOURCE", options.source},
      {"SOURCE's metadata", options.source.empty() ? std::string() : options.source + ".aux.xml"},
      {"OUTPUT", options.output},
      {"PICTURE", options.picture},
      {"POINTFILE", options.points},
  };
  for (const auto &file : files)
    if (!file.path.empty() && KeyOfPath(file.path).SameFileAs(output))
      return std::string("standard output is the same file as ") + file.role + " '" + file.path + "'";
  return {};
}

// No exception leaves the program: whatever is not caught on the way ends in one line and exit status 1.
int Main(int argc, char **argv) try {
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
    if (const std::string fault = StandardOutputFault(options); !fault.empty())
      return ReportUsageError("gridinterp-import", fault, stderr);
    return RunImport(options, stdout, stderr);
  }
} catch (const std::exception &failure) {
  std::fprintf(stderr, "error: %s\n", failure.what());
  return kExitFailure;
}

} // namespace

#ifdef _WIN32
// Windows holds the command line in UTF-16: wmain takes it whole (main's argv would carry it in the ANSI
// code page), and the run sees UTF-8 as on other systems.
int wmain(int argc, wchar_t **wideArgv) try {
  std::vector<std::string> arguments = platform::Utf8Arguments(argc, wideArgv);
  std::vector<char *> argv;
  for (std::string &argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  return Main(argc, argv.data());
} catch (const std::exception &failure) {
  std::fprintf(stderr, "error: %s\n", failure.what());
  return kExitFailure;
}
#else
int main(int argc, char **argv) {
  return Main(argc, argv);
}
#endif
