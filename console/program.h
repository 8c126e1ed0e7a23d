// SPDX-License-Identifier: MIT
// What the two console programs (gridinterp-cli, gridinterp-import) share as programs: their exit
// statuses, the preparation of the process (standard descriptors, the file-size signal), the checked
// writes of standard output and the form of a usage error. Not the options of either program, nor any
// engine rule: nothing here knows a grid or a point.
#pragma once

#include <cstdio>
#include <string_view>

inline constexpr int kExitOk = 0;      // done (gridinterp-cli: at most "Some points outside grid area")
inline constexpr int kExitFailure = 1; // a failure ended the run; its message is on standard error
inline constexpr int kExitUsage = 2;   // the command line (or a line it reads) is not understood
inline constexpr int kExitNotDone = 3; // gridinterp-cli: a status reports that the work could not be done

// Prepares the process before anything else: each of the descriptors 0, 1 and 2 that is closed is opened
// on /dev/null, so that no file the run opens takes the place of standard input, output or error (and gets
// the printed lines); SIGXFSZ is ignored, so that a file outgrowing the file-size limit is a failed write
// (EFBIG) the program reports, not the end of the process with the file half written and no word; on
// Windows the standard streams are put in binary mode. False when a descriptor cannot be opened
// (platform::PrepareConsoleStreams).
bool PrepareConsoleProcess();

// Whether writing to out has failed, everything buffered written first; if so, says so on err as
// "error: cannot write standard output: " and the system's text.
bool OutputFailed(std::FILE *out, std::FILE *err);

// Writes text (--help, --version) to out: kExitOk, or kExitFailure when the write fails (said on err).
int PrintToOutput(std::string_view text, std::FILE *out, std::FILE *err);

// "PROGRAM: MESSAGE; try 'PROGRAM --help'" on err; returns kExitUsage.
int ReportUsageError(std::string_view program, std::string_view message, std::FILE *err);
