// SPDX-License-Identifier: MIT
// One run of gridinterp-import: import SOURCE into OUTPUT, or report on a file (--info).
#pragma once

#include "console/program.h"
#include "import/options.h"

#include <cstdio>

// Runs options (Mode::Import or Mode::Info): the report to out, progress and "error: MESSAGE" to err.
// Returns the exit status (console/program.h).
int RunImport(const ImportOptions &options, std::FILE *out, std::FILE *err);
