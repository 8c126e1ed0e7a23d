// SPDX-License-Identifier: MIT
// Every message of gridinterp-cli's own, in one catalogue: its text with its placeholders in braces, the
// exit status it goes with and what it means. The program writes its messages only from here (Say,
// MessageText), the manual page's DIAGNOSTICS section and the console program's table of docs/messages.md
// are made from it, and a test holds the code, the catalogue and the docs to each other both ways. The
// window's own texts (error box, status labels) are base/texts.h and textio/ioerror.h.
#pragma once

#include "console/manpage.h"
#include "console/program.h"

#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

enum class MessageId {
  // Failures (exit status 1), after "error: ".
  ErrorBox,
  CannotWriteOutput,
  CannotReadPositions,
  CannotReadTable,
  HeldByAnotherRun,
  FilesChangedDuringRun,
  OutOfMemoryStore,
  OutOfMemory,
  GridTokenNotNumber,
  ModelFileCutShort,
  // Notes and reports, after "gridinterp-cli: ".
  NoHeight,
  NoHeightTyped,
  PositionTextUnread,
  HeightNotNumberOnLine,
  TableRowsOutside,
  TableRowsUnreadable,
  TableNoRowInside,
  TableNoValidGrid,
  GridEndsEarly,
  // Usage errors (exit status 2): WHAT in "gridinterp-cli: WHAT; try 'gridinterp-cli --help'".
  NothingToDo,
  UnknownOption,
  OptionNeeds,
  OptionOnce,
  OptionAlone,
  ConversionTwice,
  ConversionAfterSteps,
  NeedsFileName,
  UnknownMethod,
  UnknownDelimiter,
  TakesChoice,
  TakesColumns,
  TakesDecimals,
  SeventhText,
  NeedsTableAfter,
  NeedsMethodStepAfter,
  NeedsConvertingStepAfter,
  NeedsOutputStep,
  NeedsPositionStep,
  NotRegularFile,
  SameFile,
  StandardOutputSameFile,
  HeightNotNumber,
  LineTooLong,
  LineTextCount,
  TableNamesWithoutHeader,
  TableHeaderQuoteOpen,
  TableColumnBeyond,
  TableNoNamedColumn,
  TableNoLatitude,
  TableNoLongitude,
  TableNoHeight,
  TableHeightsOfKind,
  TableHeightsUnclear,
  TableHeightColumnOtherKind,
  TableHeightColumnsOtherKind,
};

struct MessageEntry {
  MessageId id;
  std::string_view text; // with placeholders in braces: "{FILE} line {L}: no height after the longitude"
  int exitStatus;        // kExitOk .. kExitNotDone
  std::string_view meaning;
};

extern const std::span<const MessageEntry> kMessageCatalogue;

// The exit statuses of gridinterp-cli and what each means (console/manpage.h): --help's paragraph and the
// manual page's EXIT STATUS section are made from them.
extern const std::span<const ExitStatusEntry> kExitStatuses;

// The entry of id.
const MessageEntry &MessageOf(MessageId id);

// The text of id with its placeholders replaced by args in order (a placeholder without an argument stays
// as its name).
std::string MessageText(MessageId id, std::initializer_list<std::string_view> args = {});

// The text as the docs show it: the placeholders without their braces ("FILE line L: ...").
std::string ShownText(std::string_view text);

// Writes MessageText(id, args) and a line feed to err, after flushing out (may be null) so that what was
// printed before stays before it.
void Say(std::FILE *err, MessageId id, std::initializer_list<std::string_view> args = {},
         std::FILE *out = nullptr);

// The table of the catalogue as docs/messages.md holds it (Markdown: message, exit status, meaning), between
// the lines kCatalogueBegin and kCatalogueEnd there.
std::string MessagesTable();
inline constexpr std::string_view kCatalogueBegin = "<!-- the catalogue of gridinterp-cli's messages -->";
inline constexpr std::string_view kCatalogueEnd = "<!-- end of the catalogue -->";
