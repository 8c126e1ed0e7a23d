// SPDX-License-Identifier: MIT
// The result file and the Output to file command.
//
// One line per point inside the grid area, in point-list order: two spaces, the stored name, latitude and
// longitude as FormatFixed(.., 11, 5), the height as FormatFixed(.., 10, 3), the point's free text, CR LF.
#pragma once

#include "base/window.h"
#include "batch/conversion.h"
#include "grid/methods.h"
#include "state/appstate.h"
#include "textio/textchannel.h"

#include <string_view>

// What an Output to file that ran to its end reports, from the flags it left in state: the batch status
// (Label17: "" when every point was written), the point file status it sets (Label18: "not a valid
// pointfile", or empty when it leaves Label18 alone), and whether the work was done (every point written,
// or some left out as outside the grid area).
struct BatchOutcome {
  std::u16string_view batchStatus;
  std::u16string_view pointFileStatus;
  bool workDone;
};
BatchOutcome OutputOutcome(const AppState &state);

// Output to file: asks for a file name (SaveDialog1), interpolates every point and writes the result
// file; batch status in Label17 (and Label18), path in Label12. A chosen file that is the grid file or the
// point file the window names (same device and inode) is refused before anything changes: the failure
// "Output file is the grid file in use - " (or "point") and the chosen path. Raises IoFailure at a failed
// I/O check, and
// "Invalid floating point operation" where InterpolateGrid raises it (two bounds that coincide in single
// precision with a point on them, an infinite node height with a zero weight). method: how each point's
// height is interpolated from its stored (32-bit) position; the window's is bilinear.
void Button3Click(AppState &state, Window &window, Method method = Method::Bilinear);
// What Button3Click does once its dialog chose target: the same refusal, file, flags, texts and failures.
// A target on a descriptor (standard output) is compared with the inputs by the file the descriptor is on.
void OutputToFile(AppState &state, Window &window, const WriteTarget &target,
                  Method method = Method::Bilinear);

// Output to file converting heights: the same dialog, file, flags and status as Button3Click, each line
// carrying after the geoid height N the given height and the converted one (both FormatFixed(.., 11, 3)),
// then the free text from the character that ended the given height. heights holds every point's given
// height, read by ReadPointHeights from the current point list (every point found), and the direction. Raises
// IoFailure at a failed I/O check, "Invalid floating point operation" for inf - inf. method as for
// Button3Click.
void ConvertingOutputClick(AppState &state, Window &window, const PointHeights &heights,
                           Method method = Method::Bilinear);
// What ConvertingOutputClick does once its dialog chose target, as OutputToFile for Button3Click.
void ConvertingOutputToFile(AppState &state, Window &window, const WriteTarget &target,
                            const PointHeights &heights, Method method = Method::Bilinear);
