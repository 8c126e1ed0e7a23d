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

// An --output that names the same file (device and inode) as a file the run reads (--grid, --points,
// --positions): what is wrong, as a usage error; empty when there is none. Checked before anything runs,
// so that a refused run touches nothing.
std::string SameFileAsAnInput(const CliInvocation &invocation);

// Runs the steps in order on state through window; field results go to out (flushed after every line
// when they come from in), error and status lines to err. Results of --output - (or of a path naming the
// file out is open on) go to out's descriptor after what was printed before. A failed write to out ends
// the run with an "error:" line. Returns the exit status.
int RunSession(const CliInvocation &invocation, AppState &state, ConsoleWindow &window, std::FILE *in,
               std::FILE *out, std::FILE *err);
