// SPDX-License-Identifier: MIT
#include "batch/pointfile.h"

#include "base/platform.h"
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

// ReadPointName, appending the name to text.
bool AppendPointName(TextChannel &channel, std::u16string &text) {
  const std::size_t start = text.size();
  char32_t c = ReadChar(channel);
  CheckIO();
  // Leading spaces are skipped; the name ends at the first space after it, which is consumed. Every other
  // character, tabs, line ends and the end-of-file mark included, belongs to the name.
  int passes = 0;
  while ((text.size() == start || c != kSpace) && passes < kNamePassLimit) {
    if (c != kSpace) {
      AppendUtf16(text, c);
      // The plain characters that follow, each one pass as if read and taken one by one; the character
      // that ends them is read below.
      passes += static_cast<int>(
          AppendAsciiWord(channel, text, static_cast<std::size_t>(kNamePassLimit - 1 - passes)));
    }
    c = ReadChar(channel);
    CheckIO();
    ++passes;
  }
  return passes < kNamePassLimit;
}

// The most room reserved ahead (in 16-bit units, 64 MiB): a larger file, which may be refused after its
// 100000th record, lets the texts grow as they are read.
constexpr std::size_t kLargestReservation = std::size_t{32} << 20;

// Room for the texts of a point file of this path: at most one 16-bit unit per byte of the file, and the
// padding in front of each name. An estimate only; the texts grow beyond it if the file did meanwhile.
std::size_t TextCapacity(std::u16string_view path) {
  platform::FileInfo info;
  if (!platform::PathInfo(EncodeText(path), info) || info.kind != platform::FileInfo::Kind::Regular)
    return 0;
  const auto bytes = static_cast<std::size_t>(info.size);
  const std::size_t units =
      bytes + kNameWidth * std::min<std::size_t>(bytes / 2 + 1, PointListRecord::kCapacity);
  return std::min(units, kLargestReservation);
}

} // namespace

bool ReadPointName(TextChannel &channel, std::u16string &name) {
  name.clear();
  return AppendPointName(channel, name);
}

void Button2Click(AppState &state, Window &window) {
  if (const std::optional<std::u16string> path = window.RunDialog(DialogId::OpenDialog2, kDialogFileName))
    SelectPointFile(state, window, *path);
  else if (!state.PointsValid)
    window.SetText(LabelId::Label18, kInvalidPointFileText);
}

void SelectPointFile(AppState &state, Window &window, std::u16string_view path) {
  PointListRecord &list = state.PointList;
  {
    window.SetText(LabelId::Label18, kInvalidPointFileText);
    state.PointFileOpen = true;
    state.PointsValid = false;
    bool ok = true;

    state.pointFileName = path;
    OpenForReading(state.pointFile, state.pointFileName);
    CheckIO();
    CountLines(state.pointFile);
    window.SetText(LabelId::Label11, state.pointFileName);

    // Each record's texts go one after another into list.texts: room for the padding that right-aligns a
    // short name, the name, then the tail.
    std::u16string &texts = list.texts;
    texts.clear();
    list.ReserveTexts(TextCapacity(state.pointFileName));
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
      PointListRecord::Bounds &bounds = list.bounds[n];
      texts.append(kNameWidth - 1, u' ');
      bounds = {texts.size(), texts.size(), texts.size()};
      ok = AppendPointName(state.pointFile, texts);
      bounds.tail = bounds.end = texts.size();
      // Each value is rounded to single as it is stored (ReadSingle rounds as ToSingle(ReadNumber) does),
      // so an overflow leaves the entry unchanged.
      list.pointLat[n] = ReadSingle(state.pointFile);
      list.pointLon[n] = ReadSingle(state.pointFile);
      list.pointLine[n] = LineNumber(state.pointFile);
      AppendRestOfLine(state.pointFile, texts);
      bounds.end = texts.size();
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
      // The padding NamePad[L] for a name of L units (L at most 10) is the spaces already in front of it.
      for (int32_t i = 1; i <= list.pointCount; ++i) {
        PointListRecord::Bounds &bounds = list.bounds[i];
        const std::size_t length = std::min(bounds.tail - bounds.name, kNameWidth);
        bounds.name -= kNamePad[length].size();
      }
    } else if (n > 0) {
      window.SetText(LabelId::Label18, kInvalidPointFileText);
    }
  }
  if (!state.PointsValid)
    window.SetText(LabelId::Label18, kInvalidPointFileText);
}
