// SPDX-License-Identifier: MIT
// --info for a file in the program's own grid format: what Select grid will make of it, and where.
//
// Reads the file with the same rules as Select grid (blanks are the bytes 0..32, a byte 26 ends the file,
// tokens of at most 64 bytes, the number syntax of ParseNumber) but keeps line and column of every token,
// then runs Select grid itself on the file for the verdict.
#pragma once

#include <cstdio>
#include <string>

// True when the file begins with six numbers that make a header Select grid accepts.
bool LooksLikeGridFile(const std::string &path);

// Prints the check of path to out; a grid file that would not load completely also gets "error: ..." on
// err. Returns 0 when Select grid loads every node, 1 otherwise.
int CheckOwnGridFile(const std::string &path, std::FILE *out, std::FILE *err);
