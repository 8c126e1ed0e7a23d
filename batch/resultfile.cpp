#include "batch/resultfile.h"

#include "base/texts.h"
#include "batch/conversion.h"
#include "batch/writtenpoints.h"
#include "textio/extended.h"
#include "textio/textchannel.h"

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

// Output to file with the lines of WritePoints(state, writeRest).
template <typename WriteRest>
void OutputToFile(AppState &state, Window &window, Method method, WriteRest writeRest) {
  const std::optional<std::u16string> path = window.RunDialog(DialogId::SaveDialog1, kDialogFileName);
  if (!path)
    return;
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

  // The batch status; its point file text differs from Select point file's on purpose ("pointfile").
  if (!state.GridValid) {
    window.SetText(LabelId::Label17, kNoValidGridText);
    if (!state.PointsValid)
      window.SetText(LabelId::Label18, kInvalidPointFileBatchText);
  } else if (!state.PointsValid) {
    window.SetText(LabelId::Label17, kNoPointsInsideText);
    window.SetText(LabelId::Label18, kInvalidPointFileBatchText);
  } else if (state.NoneInside) {
    window.SetText(LabelId::Label17, kNoPointsInsideText);
  } else if (state.SomeOutside) {
    window.SetText(LabelId::Label17, kSomePointsOutsideText);
  } else {
    window.SetText(LabelId::Label17, u"");
  }
  state.OutputFileOpen = false;
}

} // namespace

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
