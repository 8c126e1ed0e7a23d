// SPDX-License-Identifier: MIT
// The --table step of gridinterp-cli: a delimited text table of positions, as receivers and spreadsheets
// export them, written back line by line with the geoid height (and a converted height) appended to each
// row. Rows are read by cli/angle.h and typed into the six fields as --position types its texts, so a
// row's N is the bits --position prints for the same angle.
#pragma once

#include "batch/conversion.h"
#include "cli/console_window.h"
#include "cli/options.h"
#include "cli/step_result.h"
#include "state/appstate.h"
#include "textio/textchannel.h"

#include <cstdio>
#include <string>
#include <string_view>

// The header names the default columns take (compared in lower case, a unit in brackets at the end and
// blanks, hyphens and dots made underscores: "Ellipsoidal Height (m)" is ellipsoidal_height).
inline constexpr std::string_view kLatitudeNames[] = {"lat",          "latitude", "phi",    "lat_deg",
                                                      "latitude_deg", "breite",   "latitud"};
inline constexpr std::string_view kLongitudeNames[] = {"lon",    "long",    "lng",      "longitude",
                                                       "lambda", "lon_deg", "long_deg", "longitude_deg",
                                                       "länge",  "laenge",  "longitud"};
inline constexpr std::string_view kHeightNames[] = {
    "h",        "height", "ellipsoidal_height", "ellipsoid_height", "ell_height", "ellh", "h_ell", "hae",
    "altitude", "alt",    "orthometric_height", "ortho_height",     "elevation",  "elev", "höhe",  "hoehe",
    "altura"};

// The --table step: step.path ("-": in) read with step.table's shape, written to target (opened here, after
// the input). Without a valid grid nothing is written (NotDone). A column named or numbered that the header
// (or, without one, the first row) lacks, and a line longer than kMaxPositionsLine, are Usage. A row that is
// not readable, or no row inside the grid, leaves workDone false, the step Done. The summary of the rows
// outside and unreadable goes to err. A write that fails raises (the caller runs this as a command).
StepResult RunTable(const CliStep &step, const WriteTarget &target, HeightConversion conversion,
                    AppState &state, std::FILE *in, std::FILE *err, bool &workDone);
