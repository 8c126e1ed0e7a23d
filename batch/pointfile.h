// SPDX-License-Identifier: MIT
// The point file and the Select point file command.
//
// One record per line: a name (ended by the first space after it), latitude and longitude in decimal
// degrees, and free text up to the line end, kept verbatim.
#pragma once

#include "base/window.h"
#include "state/appstate.h"

#include <string>
#include <string_view>

// Reads one name: skips leading spaces, takes every character up to the next space (tabs, line ends and
// the end-of-file mark included) and consumes that space. Returns false when leading spaces and characters
// reach 255 passes without a completed name. Raises IoFailure at a failed I/O check.
bool ReadPointName(TextChannel &channel, std::u16string &name);

// Select point file: asks for a point file (OpenDialog2), reads every record into the point list (with
// the line on which its free text begins), checks it and right-aligns names shorter than 10 characters.
// Status in Label18 ("not a valid point file"), path in Label11. Raises IoFailure at a failed I/O check,
// and "Floating point overflow" for a latitude or longitude beyond the 32-bit range (that entry keeps its
// old value).
void Button2Click(AppState &state, Window &window);
// What Button2Click does with path chosen in its dialog: the same texts, state and failures.
void SelectPointFile(AppState &state, Window &window, std::u16string_view path);
