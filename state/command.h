// The command runner: the one place where a failure is caught. Every window event runs its command
// through it, so an abandoned command leaves what it changed so far and the user sees the error box.
#pragma once

#include "base/failure.h"
#include "base/window.h"
#include "textio/codepage.h"

#include <string>

// Runs command() to its end. A Failure abandons it: the window shows ErrorBoxText of its message.
// Returns false when the command was abandoned.
template <class Command> bool RunCommand(Window &window, Command &&command) {
  try {
    command();
    return true;
  } catch (const Failure &failure) {
    window.ShowError(ErrorBoxText(DecodeText(failure.what())));
    return false;
  }
}
