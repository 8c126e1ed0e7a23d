// SPDX-License-Identifier: MIT
#include "batch/resultfile.h"

#include "base/failure.h"
#include "base/texts.h"
#include "batch/conversion.h"
#include "batch/writtenpoints.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/fileidentity.h"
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

// Whether the target is the existing file that path names (a file still to be created is none in use).
bool WritesInto(const WriteTarget &target, std::u16string_view path) {
  const FileKey written =
      target.descriptor >= 0 ? KeyOfDescriptor(target.descriptor) : KeyOfPath(EncodeText(target.path));
  return written.kind == FileKey::Kind::Existing && written.SameFileAs(KeyOfPath(EncodeText(path)));
}

// Raises the failure that refuses to write the results into the grid file or the point file the window
// names (whether or not it loaded), however the chosen path spells it: that would destroy an input. Any
// other existing file is replaced without asking.
void RefuseAnInput(const AppState &state, const WriteTarget &target) {
  const char *input = WritesInto(target, state.gridFileName)    ? "grid"
                      : WritesInto(target, state.pointFileName) ? "point"
                                                                : nullptr;
  if (input != nullptr)
    throw Failure("Output file is the " + std::string(input) + " file in use - " + EncodeText(target.path));
}

// Output to file into target with the lines of WritePoints(state, writeRest).
template <typename WriteRest>
void WriteResultFile(AppState &state, Window &window, const WriteTarget &target, Method method,
                     WriteRest writeRest) {
  RefuseAnInput(state, target);
  state.OutputFileOpen = true;
  state.NoneInside = true;
  state.SomeOutside = false;
  state.outputFileName = target.path;
  window.SetText(LabelId::Label12, state.outputFileName);

  if (state.GridValid && state.PointsValid) {
    window.SetText(LabelId::Label17, u"");
    OpenForWriting(state.resultFile, target);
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

void OutputToFile(AppState &state, Window &window, const WriteTarget &target, Method method) {
  const PointListRecord &list = state.PointList;
  WriteResultFile(state, window, target, method,
                  [&](TextChannel &file, int32_t i, float) { WriteText(file, list.pointTail[i]); });
}

void ConvertingOutputToFile(AppState &state, Window &window, const WriteTarget &target,
                            const PointHeights &heights, Method method) {
  const PointListRecord &list = state.PointList;
  WriteResultFile(state, window, target, method, [&](TextChannel &file, int32_t i, float value) {
    const Extended given = heights.given[i];
    WriteNumber(file, given, kConvertedHeightFormat.width, kConvertedHeightFormat.decimals);
    WriteNumber(file, ConvertHeight(given, value, heights.to), kConvertedHeightFormat.width,
                kConvertedHeightFormat.decimals);
    WriteText(file, list.pointTail[i].substr(heights.rest[i]));
  });
}

void Button3Click(AppState &state, Window &window, Method method) {
  if (const std::optional<std::u16string> path = window.RunDialog(DialogId::SaveDialog1, kDialogFileName))
    OutputToFile(state, window, WriteTarget{*path}, method);
}

void ConvertingOutputClick(AppState &state, Window &window, const PointHeights &heights, Method method) {
  if (const std::optional<std::u16string> path = window.RunDialog(DialogId::SaveDialog1, kDialogFileName))
    ConvertingOutputToFile(state, window, WriteTarget{*path}, heights, method);
}
