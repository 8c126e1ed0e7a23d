// SPDX-License-Identifier: MIT
// --info for a file in the program's own grid format: what Select grid will make of it, and where.
//
// Reads the file once through the text channel Select grid reads it with (textio/: its blanks, end-of-file
// mark, 64-byte tokens and sharing lock), counting lines and columns, and holds the header to the grid file
// rules of grid/gridfile.h; then runs Select grid itself on the file for the verdict. The memory used does
// not grow with the file's size.
#pragma once

#include "state/appstate.h"

#include <cstdio>
#include <string>

// True when the file at path begins with six numbers that make a header Select grid accepts.
bool LooksLikeGridFile(const std::string &path);

// The first grid file rule the header breaks, as the check reports it: its reason, and the value at fault
// where the rule is about one number ("lat2 must be below 90 (is 95)"). Empty for a valid header.
std::string HeaderFaultText(const GridAreaRecord &area);

// Prints the check of path to out; a grid file that would not load completely also gets "error: ..." on
// err. Returns the exit status: kExitOk when Select grid loads every node, kExitFailure otherwise. A height
// equal to fill counts as a nodata node (the importer's fill), not as a height. Raises a Failure "cannot read
// PATH: ..." when a read fails after the opening.
int CheckOwnGridFile(const std::string &path, std::FILE *out, std::FILE *err, float fill = -1e30f);
