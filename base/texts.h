// SPDX-License-Identifier: MIT
// The window's texts in one place: the labels' texts when the window opens, the status texts the commands
// show, the order in which a position is typed into the six fields, and the number formats of the labels
// and the result file. The Qt window, the console front end, the commands and the benchmarks all take
// them from here, so a text is written once.
//
// Not for: the error box's messages, which come with each failure (failure.h, textio/ioerror.h).
#pragma once

#include "base/window.h"

#include <cstdint>
#include <string_view>

// The labels' texts when the window opens, indexed by label number (entry 0 unused). The status labels
// (Label8, Label17, Label18) start empty.
inline constexpr std::u16string_view kInitialLabelTexts[21] = {
    u"",
    u"  lat 2",
    u"  lat 1",
    u"  lon 1",
    u"  lon 2",
    u"  d lat",
    u"  d lon",
    u"no grid selected",
    u"",
    u"Input from keyboard",
    u"Input from file",
    u"no file selected",
    u"no file specified",
    u"Latitude",
    u"Longitude",
    u"                  ", // Label15: eighteen spaces until the first height
    u"Area                          Grid spacing",
    u"",
    u"",
    u"Geoid Value",
    u"Deg         min             sec",
};

inline constexpr std::u16string_view InitialText(LabelId label) {
  return kInitialLabelTexts[static_cast<int>(label)];
}

// Status texts. Select grid: Label8 and the bounds' placeholder in Label1..Label6.
inline constexpr std::u16string_view kInvalidGridText = u"not a valid grid file";
inline constexpr std::u16string_view kUnknownBoundText = u" ?";
// Select point file: Label18.
inline constexpr std::u16string_view kInvalidPointFileText = u"not a valid point file";
// Output to file: Label17, and Label18 spelt differently from Select point file's on purpose ("pointfile").
inline constexpr std::u16string_view kNoValidGridText = u"no valid grid selected";
inline constexpr std::u16string_view kInvalidPointFileBatchText = u"not a valid pointfile";
inline constexpr std::u16string_view kNoPointsInsideText = u"No points inside grid area";
inline constexpr std::u16string_view kSomePointsOutsideText = u"Some points outside grid area";
// Keyboard entry: Label15 for a position beyond the grid's bounds.
inline constexpr std::u16string_view kPointOutsideText = u"point outside grid";

// The file name every file dialog opens with.
inline constexpr std::u16string_view kDialogFileName = u"*.*";

// The order a whole position is typed in: latitude degrees, minutes, seconds, then longitude.
inline constexpr EditId kTypingOrder[6] = {EditId::Edit1, EditId::Edit3, EditId::Edit5,
                                           EditId::Edit2, EditId::Edit4, EditId::Edit6};

// A fixed-point number format: FormatFixed's width and decimals.
struct FixedFormat {
  int32_t width;
  int32_t decimals;
};

inline constexpr FixedFormat kBoundFormat{8, 2};       // the grid's bounds, Label1..Label4
inline constexpr FixedFormat kSpacingFormat{8, 3};     // the grid's spacing, Label5 and Label6
inline constexpr FixedFormat kCoordinateFormat{11, 5}; // a point's latitude and longitude in the result file
inline constexpr FixedFormat kHeightFormat{10, 3};     // a height: Label15 and the result file
inline constexpr FixedFormat kConvertedHeightFormat{11, 3}; // given and converted heights of a converting run
