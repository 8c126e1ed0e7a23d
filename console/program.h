// SPDX-License-Identifier: MIT
// What the programs share as programs: their exit statuses, the preparation of a console program's process
// (standard descriptors, the file-size signal), the checked writes of standard output (--help, --version of
// the window program too) and the form of a usage error with its "try --help" hint. The option table both
// console programs are parsed by is in console/options.h. No engine rule: nothing here knows a grid or a
// point.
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
// (EFBIG) the program reports, not the end of the process with the file half written and no word; SIGPIPE
// is ignored, so that writing to a closed pipe is a failed write ("cannot write standard output", exit 1)
// and the steps after it do not run; on Windows the standard streams are put in binary mode. False when a
// descriptor cannot be opened (platform::PrepareConsoleStreams).
bool PrepareConsoleProcess();

// How a console program says that standard output cannot be written; the system's text follows. (The window
// program leads its messages with its name instead.)
inline constexpr std::string_view kCannotWriteOutput = "error: cannot write standard output: ";

// Whether writing to out has failed, everything buffered written first; if so, says so on err: message,
// the system's text and a line feed.
bool OutputFailed(std::FILE *out, std::FILE *err, std::string_view message = kCannotWriteOutput);

// Writes text (--help, --version) to out: kExitOk, or kExitFailure when the write fails (said on err as
// OutputFailed says it).
int PrintToOutput(std::string_view text, std::FILE *out, std::FILE *err,
                  std::string_view message = kCannotWriteOutput);

// "PROGRAM: MESSAGE; try 'PROGRAM --help'" on err; returns kExitUsage.
int ReportUsageError(std::string_view program, std::string_view message, std::FILE *err);
