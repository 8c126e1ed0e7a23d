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

// The header names the default columns take (compared as NormalName of cli/table_fields.h writes them:
// "Ellipsoidal Height (m)" is ellipsoidal_height).
inline constexpr std::string_view kLatitudeNames[] = {"lat",          "latitude", "phi",    "lat_deg",
                                                      "latitude_deg", "breite",   "latitud"};
inline constexpr std::string_view kLongitudeNames[] = {"lon",    "long",    "lng",      "longitude",
                                                       "lambda", "lon_deg", "long_deg", "longitude_deg",
                                                       "länge",  "laenge",  "longitud"};
// The height to convert is found by its kind: --to-orthometric takes an ellipsoidal height, --to-ellipsoidal
// an orthometric one. The names of each kind, as receivers and field software export them (Emlid:
// "Ellipsoidal height" and "Elevation"; Trimble: "Ellipsoid Height", "Elevation"; Leica: "Ell. Height",
// "Ortho. Height"; Topcon: "Ell Height", "Elev"), and the names that may be either. A header name of one
// letter is taken as written: h is ellipsoidal, H orthometric.
inline constexpr std::string_view kEllipsoidalNames[] = {"ellipsoidal_height",
                                                         "ellipsoid_height",
                                                         "ellipsoidal_hgt",
                                                         "ellipsoid_hgt",
                                                         "ell_height",
                                                         "ell_hgt",
                                                         "ell_ht",
                                                         "ellh",
                                                         "h_ell",
                                                         "h_ellipsoidal",
                                                         "hell",
                                                         "hae",
                                                         "height_above_ellipsoid",
                                                         "ellipsoidal",
                                                         "ellipsoidal_elevation",
                                                         "ellipsoidische_höhe",
                                                         "altura_elipsoidal"};
inline constexpr std::string_view kOrthometricNames[] = {"orthometric_height",
                                                         "ortho_height",
                                                         "orthometric_hgt",
                                                         "ortho_hgt",
                                                         "ortho_ht",
                                                         "h_ortho",
                                                         "orthometric",
                                                         "ortho",
                                                         "elevation",
                                                         "elev",
                                                         "msl",
                                                         "msl_height",
                                                         "height_msl",
                                                         "altitude_msl",
                                                         "msl_altitude",
                                                         "normal_height",
                                                         "orthometrische_höhe",
                                                         "normalhöhe",
                                                         "altura_ortometrica"};
inline constexpr std::string_view kEitherHeightNames[] = {"height", "altitude", "alt",
                                                          "höhe",   "hoehe",    "altura"};

// The --table step: step.path ("-": in) read with step.table's shape, written to target (opened here, once
// the first record has settled the columns, so that a usage error of the header or the columns leaves it
// untouched). Without a valid grid nothing is written (NotDone). A column named or numbered that the header
// (or, without one, the first row) lacks, a header whose height column's kind does not fit the conversion,
// and a line longer than kMaxPositionsLine, are Usage. gridDigest: the loaded grid's, for --provenance. A row
// that is not readable, or no row inside the grid, leaves workDone false, the step Done. The summary of the
// rows outside and unreadable goes to err. A write that fails raises (the caller runs this as a command).
// The usage error the first record of the step's table file would raise (its header or columns), found
// before the run starts so that such a run changes nothing; empty when there is none, or when the table is
// not a regular file (standard input, a pipe: read only by its step).
std::string TableColumnsFault(const CliStep &step, HeightConversion conversion);

StepResult RunTable(const CliStep &step, const WriteTarget &target, HeightConversion conversion,
                    std::string_view gridDigest, AppState &state, std::FILE *in, std::FILE *err,
                    bool &workDone);
