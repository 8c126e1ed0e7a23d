// SPDX-License-Identifier: MIT
// How one step of a gridinterp-cli run ended; the session turns the worst of them into the exit status.
#pragma once

enum class StepResult {
  Done,    // the command ran (its status labels may still report a problem)
  Failed,  // a failure (error box message, unreadable file, failed write) ended the run
  Usage,   // the command line or a positions line is not understood
  NotDone, // the work could not be done (a point without a height to convert)
};
