// SPDX-License-Identifier: MIT
// The command runner: the one place where a failure is caught. Every window event runs its command
// through it, so an abandoned command leaves what it changed so far and the user sees the error box.
#pragma once

#include "base/failure.h"
#include "base/window.h"
#include "textio/codepage.h"
#include "textio/textchannel.h"

#include <new>
#include <string>

// Runs command() to its end. A Failure abandons it: the window shows ErrorBoxText of its message. Running
// out of memory is a failure like the others ("Out of memory."): the allocation that failed is given up
// with the command, and the program goes on. Returns false when the command was abandoned.
//
// An I/O code the abandoned command left pending (a malformed number read just before a floating-point
// failure, say) goes with it: it belongs to the failure the box shows, and must not be reported later as
// the failure of the next command. A code that a later command sets on its own is still reported by it.
template <class Command> bool RunCommand(Window &window, Command &&command) {
  try {
    command();
    return true;
  } catch (const Failure &failure) {
    SetIoError(0);
    window.ShowError(ErrorBoxText(DecodeText(failure.what())));
    return false;
  } catch (const std::bad_alloc &) {
    SetIoError(0);
    window.ShowError(ErrorBoxText(DecodeText(kOutOfMemoryMessage)));
    return false;
  }
}
