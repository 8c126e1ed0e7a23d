// SPDX-License-Identifier: MIT
// One run of gridinterp-import: import SOURCE into OUTPUT, or report on a file (--info).
#pragma once

#include "import/options.h"

#include <cstdio>

inline constexpr int kImportOk = 0;
inline constexpr int kImportFailure = 1;
inline constexpr int kImportUsage = 2;

// Runs options (Mode::Import or Mode::Info): the report to out, progress and "error: MESSAGE" to err.
// Returns the exit status.
int RunImport(const ImportOptions &options, std::FILE *out, std::FILE *err);
