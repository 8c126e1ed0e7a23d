#include "cli/help.h"

#ifndef GRIDINTERP_VERSION
#define GRIDINTERP_VERSION "unknown"
#endif

const std::string_view kVersionText = "gridinterp-cli " GRIDINTERP_VERSION "\n";

const std::string_view kHelpText =
    R"(Usage: gridinterp-cli [--trace] [--grid FILE] [--points FILE] [--output FILE]
                      [--position LATD LATM LATS LOND LONM LONS]... [--positions FILE|-]
                      (--method NAME before any of these steps: see below)
       gridinterp-cli [--grid FILE] --to-orthometric|--to-ellipsoidal [--explain] [--explain-to FILE]
                      [--points FILE] [--output FILE] [--position LATD LATM LATS LOND LONM LONS HEIGHT]...
       gridinterp-cli --help | --version

Geoid heights by bilinear interpolation in a latitude/longitude grid, without a window: the options run
the commands of the Grid Interpolation window in the order given.

  --grid FILE       Select grid: load the grid file FILE.
  --points FILE     Select point file: read the point file FILE.
  --output FILE     Output to file: write the heights of the points inside the grid to FILE
                    ("-": to standard output, after what was printed before). FILE must not be
                    a file that --grid, --points or --positions reads in the same run.
  --position LATD LATM LATS LOND LONM LONS
                    Type the six texts into the latitude and longitude fields (degrees, minutes, seconds)
                    and print what the window's Geoid Value then shows: the height, "point outside grid",
                    or eighteen spaces before any height (no grid yet). A text that does not parse leaves
                    the previous line. An empty text ('') is an empty field, which counts as 0.
  --positions FILE  The same for each line of FILE ("-": standard input), one output line per input line,
                    streamed. A line holds 6 texts, or LATD LATM LOND LONM, or LATD LOND; a blank line
                    gives an empty line. A line may be at most 65536 bytes long.
  --to-orthometric  Convert heights, given before --points, --output and --position: each point's free text
                    begins with an ellipsoidal height h (blanks, then a number), and its results line holds
                    after N the given height and the orthometric height H = h - N (11 columns, 3 decimals
                    each), then the rest of the free text. A point without a height stops the run before
                    anything is written (exit 3, with its line number).
  --to-ellipsoidal  The same from orthometric heights H to ellipsoidal heights h = H + N.
  --position LATD LATM LATS LOND LONM LONS HEIGHT
                    With a conversion, a seventh text is the height: the line holds N and the converted
                    height (10 columns, 3 decimals each). --positions lines take it as their last text.
  --explain         After each --position and --positions line, one more line with the cell behind the
                    value: the row and column of its south-west node, the node heights SW, SE, NW, NE, the
                    fractions north and east inside the cell, the spread of the four heights (highest minus
                    lowest) and the value, each with the digits that read back to the same float.
  --explain-to FILE Write the same for every line --output writes to FILE as CSV: a header line, then the
                    point's name, row, column, sw, se, nw, ne, north, east, spread, value.
  --method NAME     Interpolate the heights of the --position, --positions and --output steps after it
                    (and what --explain and --explain-to show) by NAME: bilinear (the window's rule, the
                    default), cubic (12-point least-squares cubic) or biquadratic (3 x 3 nodes). Where the
                    method's nodes do not fit inside the grid or one is -900000000 or less, the point gets
                    the bilinear height.
  --trace           Print every label text the commands set, in order: the label's name, a tab, the text.
  --help            Show this text.
  --version         Show the version.

Status texts that report a problem go to standard error when the run ends; the message of a failure
goes to standard error as "error: MESSAGE" and ends the run.

Exit status: 0 all done (possibly "Some points outside grid area"); 1 a failure ended the run (also
out of memory, or standard output that cannot be written); 2 usage error (also a --positions line that is
not understood or too long); 3 a status reports that the work could not be done ("not a valid grid file",
"not a valid point file", "no valid grid selected", "not a valid pointfile", "No points inside grid area"),
or a point has no height to convert.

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

Example:
    gridinterp-cli --grid grid.txt --points points.txt --output results.txt --position 10 30 0 120 30 0

Orthometric heights from GNSS heights, point file lines "P1 10.5 120.5 102.25 pillar":
    gridinterp-cli --grid grid.txt --to-orthometric --points gnss.txt --output orthometric.txt
)";
