// SPDX-License-Identifier: MIT
// Writing a window as a grid file, and checking the written file with Select grid itself.
//
// The file: the six header numbers on the first line, each with the fewest digits that load back to the
// header's 64-bit value, then a note (the source's name and registration, which Select grid skips); then
// one line per row, north row first, west to east, each height with the fewest digits that load back to
// the same 32-bit float. Lines end in CR LF, as every text file the program writes.
//
// Not for: choosing the window (window.h), reading the source (source.h).
#pragma once

#include "import/window.h"
#include "state/appstate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The first line: the six header numbers, two spaces and the note (control characters in it become "?",
// so that nothing in it can end the line or the file for a reader).
std::string HeaderLine(const GridWindow &window, std::string_view note);

// Writes the file to descriptor fd: HeaderLine, then the heights (rows x columns, north row first).
// progress(done, total) after each row. Returns the bytes written; raises a Failure when a write fails.
uint64_t WriteGridFile(int fd, const GridWindow &window, std::string_view note,
                       const std::vector<float> &heights,
                       const std::function<void(int64_t, int64_t)> &progress);

// Loads path with Select grid (the window's own command, answered by a scripted dialog) and compares the
// header values, the counts and every node bit for bit with window and heights. Raises a Failure with
// what differs, or with the error box's message when the load fails.
void CheckGridFile(const std::string &path, const GridWindow &window, const std::vector<float> &heights);

// What Select grid made of a file: the state after the command, the error box's message (empty when
// none) and the grid status label ("not a valid grid file" or empty).
struct SelectGridOutcome {
  std::unique_ptr<AppState> state;
  std::string error;
  std::string status;
};
SelectGridOutcome LoadWithSelectGrid(const std::string &path);
