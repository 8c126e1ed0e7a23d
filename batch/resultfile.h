// The result file and the Output to file command.
//
// One line per point inside the grid area, in point-list order: two spaces, the stored name, latitude and
// longitude as FormatFixed(.., 11, 5), the height as FormatFixed(.., 10, 3), the point's free text, CR LF.
#pragma once

#include "base/window.h"
#include "state/appstate.h"

// Output to file: asks for a file name (SaveDialog1), interpolates every point and writes the result
// file; batch status in Label17 (and Label18), path in Label12. Raises IoFailure at a failed I/O check, and
// "Invalid floating point operation" where InterpolateGrid raises it (two bounds that coincide in single
// precision with a point on them, an infinite node height with a zero weight).
void Button3Click(AppState &state, Window &window);
