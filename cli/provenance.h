// SPDX-License-Identifier: MIT
// The provenance of a table's heights (--provenance): comment lines that say what made them, so that a
// shared result can be checked. Not for the window's result files, which keep their format.
#pragma once

#include "batch/conversion.h"
#include "grid/methods.h"
#include "state/appstate.h"

#include <string>
#include <string_view>

// The comment lines, each ended by lineEnd: the program and its version, the loaded grid file's name, size
// and SHA-256 (read again now), its header numbers and size in nodes, the method, the conversion and the
// time in UTC (ISO 8601, to the second).
std::string ProvenanceLines(const AppState &state, Method method, HeightConversion conversion,
                            std::string_view lineEnd);
