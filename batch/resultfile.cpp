// SPDX-License-Identifier: MIT
#include "batch/resultfile.h"

#include "base/failure.h"
#include "base/texts.h"
#include "batch/conversion.h"
#include "batch/writtenpoints.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/textchannel.h"

#include <string>
#include <string_view>

namespace {

// Writes every point whose height is written, one line each, and keeps the run's flags. The line is the
// name, latitude, longitude and height (by method), then what writeRest(file, i, height) adds.
template <typename WriteRest> void WritePoints(AppState &state, Method method, WriteRest writeRest) {
  const PointListRecord &list = state.PointList;
  TextChannel &file = state.resultFile;
  ForEachWrittenPoint(
      state,
      [&](int32_t i, float value) {
        WriteText(file, u"  ");
        WriteText(file, list.pointName[i]);
        WriteNumber(file, list.pointLat[i], kCoordinateFormat.width, kCoordinateFormat.decimals);
        WriteNumber(file, list.pointLon[i], kCoordinateFormat.width, kCoordinateFormat.decimals);
        WriteNumber(file, value, kHeightFormat.width, kHeightFormat.decimals);
        writeRest(file, i, value);
        WriteLineEnd(file);
        CheckIO();
        state.NoneInside = false;
      },
      [&](int32_t) { state.SomeOutside = true; }, method);
}

// Raises the failure that refuses to write the results into the grid file or the point file the window
// names (whether or not it loaded), however the chosen path spells it: that would destroy an input. Any
// other existing file is replaced without asking.
void RefuseAnInput(const AppState &state, std::u16string_view path) {
  const char *input = WouldWriteInto(path, state.gridFileName)    ? "grid"
                      : WouldWriteInto(path, state.pointFileName) ? "point"
                                                                  : nullptr;
  if (input != nullptr)
    throw Failure("Output file is the " + std::string(input) + " file in use - " + EncodeText(path));
}

// Output to file with the lines of WritePoints(state, writeRest).
template <typename WriteRest>
void OutputToFile(AppState &state, Window &window, Method method, WriteRest writeRest) {
  const std::optional<std::u16string> path = window.RunDialog(DialogId::SaveDialog1, kDialogFileName);
  if (!path)
    return;
  RefuseAnInput(state, *path);
  state.OutputFileOpen = true;
  state.NoneInside = true;
  state.SomeOutside = false;
  state.outputFileName = *path;
  window.SetText(LabelId::Label12, state.outputFileName);

  if (state.GridValid && state.PointsValid) {
    window.SetText(LabelId::Label17, u"");
    OpenForWriting(state.resultFile, state.outputFileName);
    CheckIO();
    WritePoints(state, method, writeRest);
    CloseChannel(state.resultFile);
    CheckIO();
  }

  const BatchOutcome outcome = OutputOutcome(state);
  window.SetText(LabelId::Label17, outcome.batchStatus);
  if (!outcome.pointFileStatus.empty())
    window.SetText(LabelId::Label18, outcome.pointFileStatus);
  state.OutputFileOpen = false;
}

} // namespace

BatchOutcome OutputOutcome(const AppState &state) {
  // The point file text differs from Select point file's on purpose ("pointfile").
  if (!state.GridValid)
    return {kNoValidGridText, state.PointsValid ? u"" : kInvalidPointFileBatchText, false};
  if (!state.PointsValid)
    return {kNoPointsInsideText, kInvalidPointFileBatchText, false};
  if (state.NoneInside)
    return {kNoPointsInsideText, u"", false};
  if (state.SomeOutside)
    return {kSomePointsOutsideText, u"", true};
  return {u"", u"", true};
}

void Button3Click(AppState &state, Window &window, Method method) {
  const PointListRecord &list = state.PointList;
  OutputToFile(state, window, method,
               [&](TextChannel &file, int32_t i, float) { WriteText(file, list.pointTail[i]); });
}

void ConvertingOutputClick(AppState &state, Window &window, const PointHeights &heights, Method method) {
  const PointListRecord &list = state.PointList;
  OutputToFile(state, window, method, [&](TextChannel &file, int32_t i, float value) {
    const Extended given = heights.given[i];
    WriteNumber(file, given, kConvertedHeightFormat.width, kConvertedHeightFormat.decimals);
    WriteNumber(file, ConvertHeight(given, value, heights.to), kConvertedHeightFormat.width,
                kConvertedHeightFormat.decimals);
    WriteText(file, list.pointTail[i].substr(heights.rest[i]));
  });
}
