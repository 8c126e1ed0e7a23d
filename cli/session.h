// SPDX-License-Identifier: MIT
// One run of gridinterp-cli: the steps of the command line, each a command of the window run through the
// command runner, then the status lines and the exit status. The positions steps live in cli/positions.h.
#pragma once

#include "cli/console_window.h"
#include "cli/line_reader.h"
#include "cli/options.h"
#include "cli/positions.h"
#include "console/program.h"
#include "state/appstate.h"

#include <cstdio>
#include <string>

// Exit statuses: console/program.h (kExitOk, kExitFailure, kExitUsage, kExitNotDone).

// What is wrong with the files the run names, as a usage error; empty when nothing is. An --output,
// --explain-to or --table-to that names a file the run reads (--grid, --points, --positions, --table), or an
// --explain-to or --table-to that names another file the run writes (textio/fileidentity.h tells files
// apart); a --grid that is not a regular file (it is read twice), a --points that is a device or a socket
// (they might never end; a pipe is read once). "-" is standard input for --positions and --table and
// standard output for --output, --explain-to and --table-to, and a file named "-" for the other options.
// Standard output is a file of the run when it is a regular file. withContents: also the usage errors the
// run's files hold, found before they are read by their steps (a table's header or columns, a --position
// height that is no number). Checked before anything runs, so that a refused run touches nothing, and
// (without the contents) again before each step.
std::string RunFilesFault(const CliInvocation &invocation, bool withContents = true);

// Runs the steps in order on state through window; field results go to out (flushed after every line
// when they come from in), error and status lines to err. Results of --output - (or of a path naming the
// file out is open on) go to out's descriptor after what was printed before. A failed write to out ends
// the run with an "error:" line. Returns the exit status.
int RunSession(const CliInvocation &invocation, AppState &state, ConsoleWindow &window, std::FILE *in,
               std::FILE *out, std::FILE *err);
