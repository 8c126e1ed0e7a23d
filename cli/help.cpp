// SPDX-License-Identifier: MIT
#include "cli/help.h"

#include "cli/options.h"

#ifndef GRIDINTERP_VERSION
// Puts the --help text together from two fixed pieces with the option list between them, and holds
// the --version line. The list is generated from kOptionTable, the table ParseArguments reads,
// while the usage lines and examples around it are typed by hand and have to be kept in step with
// it. HelpText builds its string at each call; the version line is fixed when the program is
// compiled, with "unknown" where the build defines no version.
#define GRIDINTERP_VERSION "unknown"
#endif

// The compiler joins the three adjacent literals, so GRIDINTERP_VERSION has to expand to a quoted
// string; with the default the line reads "gridinterp-cli unknown".
const std::string_view kVersionText = "gridinterp-cli " GRIDINTERP_VERSION "\n";

namespace {

// Printed exactly as typed, line breaks and indentation included. The blank line at its end
// separates the prose from the option list that HelpText appends.
constexpr std::string_view kHelpHead =
    R"(Usage: gridinterp-cli [--trace] [--grid FILE] [--points FILE] [--output FILE]
                      [--position LATD LATM LATS LOND LONM LONS]... [--positions FILE|-]
                      (--method NAME before a step: see below)
       gridinterp-cli [--grid FILE] --to-orthometric|--to-ellipsoidal [--explain] [--explain-to FILE]
                      [--points FILE] [--output FILE] [--position LATD LATM LATS LOND LONM LONS HEIGHT]...
       gridinterp-cli --grid FILE [--to-orthometric|--to-ellipsoidal] [--delimiter NAME] [--header WHEN]
                      [--columns LAT,LON[,HEIGHT]] [--decimals N] [--provenance] [--table-to FILE]
                      --table FILE|-
       gridinterp-cli --help | --version

Geoid heights by bilinear interpolation in a latitude/longitude grid, without a window: the options run
the commands of the Grid Interpolation window in the order given.

)";

// The samples belong together: P1 lies in the middle of the one-cell grid, so its height is (1 + 2
// + 3 + 4) / 4 = 2.500, and P2 at latitude 12 is north of the bound 11, so the result sample has
// no line for it. Change them together. A closing parenthesis directly followed by a double quote
// would end the raw string.
constexpr std::string_view kHelpTail =
    R"(Status texts that report a problem go to standard error: an --output step's when a later step may change
them, the rest when the run ends; the message of a failure goes to standard error as "error: MESSAGE" and
ends the run.

Exit status, the worst of the run's steps: 0 all done (possibly "Some points outside grid area"); 1 a
failure ended the run (also out of memory, or standard output that cannot be written); 2 usage error (also
a --positions line that is not understood or too long, or a file of the run named twice); 3 a status
reports that the work could not be done ("not a valid grid file", "not a valid point file", "no valid grid
selected", "not a valid pointfile", "No points inside grid area"), a point or position has no height to
convert, or a table has an unreadable row or no row inside the grid.

Grid file: six numbers, south and north bound, west and east bound, latitude and longitude spacing in
decimal degrees, then the heights, north row first, each row from west to east, separated by blanks:
    10 11 120 121 1 1
    3 4
    1 2

Point file: one point per line, a name (ended by a space), latitude, longitude in decimal degrees and
free text to the line end:
    P1 10.5 120.5 pillar on the quay
    P2 12 120 beyond the grid

Result file (written by --output, lines end in CR LF): the name right-aligned in 10 columns after two
spaces, latitude and longitude (11 columns, 5 decimals), height (10 columns, 3 decimals), free text:
              P1   10.50000  120.50000     2.500 pillar on the quay

Positions (--positions): LATD LATM LATS LOND LONM LONS per line:
    10 30 0 120 30 0
    10.5 120.5

Table (--table), here a receiver's CSV; N is appended to each row, comments and blank lines pass through:
    name,lat,lon
    P1,10°30'0"N,120.5E

Example:
    gridinterp-cli --grid grid.txt --points points.txt --output results.txt --position 10 30 0 120 30 0

Orthometric heights from GNSS heights, point file lines "P1 10.5 120.5 102.25 pillar":
    gridinterp-cli --grid grid.txt --to-orthometric --points gnss.txt --output orthometric.txt
)";

// An entry's term ("--grid FILE") and text start in these columns; a longer term puts the text on the
// next line.
constexpr std::size_t kTermColumn = 2, kTextColumn = 20;

} // namespace

std::string HelpText() {
  std::string text(kHelpHead);
  text.append(OptionHelpList(kOptionTable, kTermColumn, kTextColumn));
  text.push_back('\n');
  text.append(kHelpTail);
  return text;
}
