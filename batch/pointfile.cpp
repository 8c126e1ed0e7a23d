#include "batch/pointfile.h"

#include "base/texts.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/textchannel.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr char32_t kSpace = 32;

// Leading spaces and name characters together may take at most this many passes.
constexpr int kNamePassLimit = 255;

// Names shorter than this are right-aligned in this many 16-bit code units.
constexpr std::size_t kNameWidth = 10;

// NamePad[k] is 10 - k spaces: the padding that right-aligns a name of k characters (k = 1..10).
constexpr std::u16string_view kNamePad[kNameWidth + 1] = {
    u"", u"         ", u"        ", u"       ", u"      ", u"     ", u"    ", u"   ", u"  ", u" ", u"",
};

} // namespace

bool ReadPointName(TextChannel &channel, std::u16string &name) {
  name.clear();
  char32_t c = ReadChar(channel);
  CheckIO();
  // Leading spaces are skipped; the name ends at the first space after it, which is consumed. Every other
  // character, tabs, line ends and the end-of-file mark included, belongs to the name.
  int passes = 0;
  while ((name.empty() || c != kSpace) && passes < kNamePassLimit) {
    if (c != kSpace)
      AppendUtf16(name, c);
    c = ReadChar(channel);
    CheckIO();
    ++passes;
  }
  return passes < kNamePassLimit;
}

void Button2Click(AppState &state, Window &window) {
  PointListRecord &list = state.PointList;
  const std::optional<std::u16string> path = window.RunDialog(DialogId::OpenDialog2, kDialogFileName);
  if (path) {
    window.SetText(LabelId::Label18, kInvalidPointFileText);
    state.PointFileOpen = true;
    state.PointsValid = false;
    bool ok = true;

    state.pointFileName = *path;
    OpenForReading(state.pointFile, state.pointFileName);
    CheckIO();
    window.SetText(LabelId::Label11, state.pointFileName);

    int32_t n = 0;
    while (true) {
      const bool atEnd = AtEndOfFile(state.pointFile);
      CheckIO();
      if (atEnd || !ok)
        break;
      if (n == PointListRecord::kCapacity) {
        // A record beyond the list's capacity makes the whole file invalid; the rest is not read.
        ok = false;
        break;
      }
      ++n;
      ok = ReadPointName(state.pointFile, list.pointName[n]);
      // Each value is rounded to single as it is stored, so an overflow leaves the entry unchanged.
      list.pointLat[n] = ToSingle(ReadNumber(state.pointFile));
      list.pointLon[n] = ToSingle(ReadNumber(state.pointFile));
      list.pointTail[n] = ReadRestOfLine(state.pointFile);
      SkipLine(state.pointFile);
      CheckIO();
    }

    list.pointCount = n;
    CloseChannel(state.pointFile);
    CheckIO();
    state.PointFileOpen = false;

    if (ok && list.pointCount > 0) {
      state.PointsValid = true;
      window.SetText(LabelId::Label18, u"");
      window.SetText(LabelId::Label17, u"");
      for (int32_t i = 1; i <= list.pointCount; ++i) {
        std::u16string &name = list.pointName[i];
        const std::size_t length = std::min(name.size(), kNameWidth);
        name.insert(0, kNamePad[length]);
      }
    } else if (n > 0) {
      window.SetText(LabelId::Label18, kInvalidPointFileText);
    }
  }
  if (!state.PointsValid)
    window.SetText(LabelId::Label18, kInvalidPointFileText);
}
