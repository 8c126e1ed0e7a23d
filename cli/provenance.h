// SPDX-License-Identifier: MIT
// The provenance of a table's heights (--provenance): comment lines that say what made them, so that a
// shared result can be checked. Not for the window's result files, which keep their format.
#pragma once

#include "batch/conversion.h"
#include "grid/methods.h"
#include "state/appstate.h"

#include <string>
#include <string_view>

// "SIZE bytes, SHA-256 HEX" of the bytes read from fd to its end, or why they cannot be read. Taken from
// the grid file while the sharing lock that its loading read under is still held, so that it is the
// digest of the bytes loaded.
std::string GridDigest(int fd);

// The comment lines, each ended by lineEnd: the program and its version, the loaded grid file's name (its
// control characters escaped), size and SHA-256 (gridDigest), its header numbers and size in nodes, the
// method, the conversion, the columns read (when settled) and the time in UTC (ISO 8601, to the second).
std::string ProvenanceLines(const AppState &state, std::string_view gridDigest, Method method,
                            HeightConversion conversion, std::string_view columns, std::string_view lineEnd);
