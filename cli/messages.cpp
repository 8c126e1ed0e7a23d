// SPDX-License-Identifier: MIT
#include "cli/messages.h"

#include <algorithm>

namespace {

// Holds the wording of the program's messages and turns an id with its arguments into text or a
// printed line. MessageOf finds the entry, MessageText puts the arguments in place of the words in
// braces, and Say prints the result with a line feed. Arguments go in by position, so reordering
// the braces in an entry means reordering the arguments at its callers too. ShownText and
// MessagesTable make a Markdown table from the same entries, which is why a meaning may hold
// backquotes and links. Say returns no exit status; its callers choose their own.
constexpr MessageEntry kEntries[] = {
    {MessageId::ErrorBox, "error: {MESSAGE}", kExitFailure,
     "a failure of a command: MESSAGE is the text the window's error box shows, with its full stop (listed "
     "under [errors](#errors))"},
    {MessageId::CannotWriteOutput, "error: cannot write standard output: {TEXT}", kExitFailure,
     "the output (a pipe, a full disk) refused the lines; TEXT says why. A pipe closed by its reader is "
     "`Broken pipe` whichever step wrote there (`--position`, `--positions`, `--output -`, `--explain-to -`, "
     "`--table`)"},
    {MessageId::CannotReadPositions, "error: cannot read positions file '{FILE}': {TEXT}", kExitFailure,
     "the `--positions` file cannot be opened or read; check its name and permissions"},
    {MessageId::CannotReadTable, "error: cannot read table file '{FILE}': {TEXT}", kExitFailure,
     "the `--table` file cannot be opened or read"},
    {MessageId::HeldByAnotherRun, "error: I/O error {N}.", kExitFailure,
     "N 1011: a `--grid`, `--points`, `--positions` or `--table` file that another run holds for writing, "
     "or a file to write that another run reads or writes (the sharing lock), in the same words for every "
     "file; wait for the other run or choose another file"},
    {MessageId::FilesChangedDuringRun, "error: {WHAT}", kExitFailure,
     "the files of the run are told apart again before each step opens its own: WHAT is one of the file "
     "faults below (\"... is the same file as ...\"), which a link made while the run ran brought about; "
     "nothing more was written"},
    {MessageId::OutOfMemoryStore, "error: Out of memory: the grid store cannot be reserved.", kExitFailure,
     "at start: free memory and run again"},
    {MessageId::OutOfMemory, "error: Out of memory.", kExitFailure, "free memory and run again"},
    {MessageId::ModelFileCutShort, "error: the model file was cut short on the disk while it was read.",
     kExitFailure,
     "another program cut or rewrote the file of --model while the run read it (its mapped pages were "
     "gone); the files the run was writing are removed: run again once the file is whole"},
    {MessageId::GridTokenNotNumber,
     "gridinterp-cli: {FILE} line {L} column {COLUMN}: '{TOKEN}' is not a number", kExitFailure,
     "after `error: Invalid numeric input.` for a grid file: the first token of FILE that does not read as a "
     "number, where Select grid met it (L and COLUMN from 1, COLUMN in bytes)"},
    {MessageId::NoHeight, "gridinterp-cli: {FILE} line {L}: no height after the longitude", kExitNotDone,
     "a converting run met a point or a `--positions` line without a height; nothing was written (see "
     "[converting heights](console.md#converting-heights))"},
    {MessageId::NoHeightTyped,
     "gridinterp-cli: --position {LATD} {LATM} {LATS} {LOND} {LONM} {LONS}: no height after the longitude",
     kExitNotDone, "the same for a typed `--position`"},
    {MessageId::PositionTextUnread,
     "gridinterp-cli: {WHERE}: {FIELD} '{TEXT}' does not read as a number, so the line printed is not this "
     "position's height",
     kExitNotDone,
     "a text typed into a field (FIELD: LATD, LATM, LATS, LOND, LONM or LONS) of a `--position` (WHERE: "
     "`--position`) or of a `--positions` line (WHERE: FILE line L) reads only in part, or not at all "
     "(`14,5`, `14°30'N`): the line printed is what the window shows for it, not that position's height; the "
     "run goes on and ends with exit status 3. Type the number alone (`14.5`), or use `--table` for angles "
     "with units and letters"},
    {MessageId::HeightNotNumberOnLine, "gridinterp-cli: {FILE} line {L}: the height '{TEXT}' is not a number",
     kExitUsage, "a converting `--positions` line whose last text, the height, is no number"},
    {MessageId::TableRowsOutside,
     "gridinterp-cli: --table {FILE}: rows outside the grid or on no data: {N} (first on line {L})", kExitOk,
     "a `--table` step gave rows outside the grid (or on a nodata node) empty new fields; N counts them, L "
     "is the first one's line (see [tables](console.md#tables))"},
    {MessageId::TableRowsUnreadable,
     "gridinterp-cli: --table {FILE}: unreadable rows: {N} (first on line {L})", kExitNotDone,
     "rows whose position (or height, when converting) could not be read got empty new fields: check the "
     "angle forms, the delimiter, the quotes and the columns"},
    {MessageId::TableNoRowInside, "gridinterp-cli: --table {FILE}: no row inside the grid", kExitNotDone,
     "no row of the table got a height"},
    {MessageId::TableNoValidGrid, "gridinterp-cli: --table {FILE}: no valid grid selected", kExitNotDone,
     "a `--table` step before any valid `--grid`; nothing was written"},
    {MessageId::GridEndsEarly,
     "gridinterp-cli: {FILE}: grid file ends after {N} of {TOTAL} nodes; the rest read as 0", kExitOk,
     "a note, not a failure: the grid file holds fewer nodes than its header asks for, and the rest load as "
     "0 "
     "as in the window; the heights near them are wrong: complete the file (`gridinterp-import --info FILE` "
     "shows where it ends)"},
    {MessageId::NothingToDo, "nothing to do", kExitUsage, "no step on the command line"},
    {MessageId::UnknownOption, "unknown option '{OPTION}'", kExitUsage,
     "an argument that is no option where an option is due (an option's arguments are taken as they are)"},
    {MessageId::OptionNeeds, "{OPTION} needs {NEEDS}", kExitUsage,
     "the option's arguments are missing (NEEDS: a file name, six texts, a method name, ...)"},
    {MessageId::OptionOnce, "{OPTION} goes once", kExitUsage, "an option given twice that goes once"},
    {MessageId::OptionAlone, "{OPTION} takes no other options", kExitUsage,
     "`--help` and `--version` go alone"},
    {MessageId::ConversionTwice, "{OPTION} and {OPTION} go alone, once", kExitUsage,
     "`--to-orthometric` and `--to-ellipsoidal` together, or one twice"},
    {MessageId::ConversionAfterSteps, "{OPTION} must come before {STEP}, {STEP}, {STEP}, {STEP} and {STEP}",
     kExitUsage, "a conversion after the steps it converts"},
    {MessageId::UnknownMethod, "unknown method '{NAME}': {CHOICES}", kExitUsage,
     "`--method` takes bilinear, cubic or biquadratic"},
    {MessageId::UnknownDelimiter, "unknown delimiter '{NAME}': {CHOICES}", kExitUsage,
     "`--delimiter` takes auto, comma, semicolon, tab or space"},
    {MessageId::TakesChoice, "{OPTION} takes {CHOICES}, not '{TEXT}'", kExitUsage,
     "`--header` takes auto, yes or no"},
    {MessageId::TakesColumns,
     "{OPTION} takes LAT,LON or LAT,LON,HEIGHT (numbers from 1 or header names), not '{TEXT}'", kExitUsage,
     "`--columns` takes two or three numbers or names"},
    {MessageId::TakesDecimals, "{OPTION} takes a number from 0 to {N}, not '{TEXT}'", kExitUsage,
     "`--decimals` takes 0 to 12"},
    {MessageId::SeventhText, "{OPTION} takes six texts without {OPTION} or {OPTION}: '{TEXT}' is a seventh",
     kExitUsage, "a height after a `--position` of a run that does not convert"},
    {MessageId::NeedsTableAfter, "{OPTION} needs a {STEP} step after it", kExitUsage,
     "`--delimiter`, `--header`, `--columns`, `--decimals`, `--provenance` or `--table-to` shapes the "
     "`--table` steps after it, and none follows (`--table t.csv --decimals 5`); put it before the step"},
    {MessageId::NeedsMethodStepAfter, "{OPTION} needs a {STEP}, {STEP}, {STEP} or {STEP} step after it",
     kExitUsage,
     "`--method` shapes the steps after it, and none that it shapes follows (`--output r.txt --method "
     "cubic`); put it before the step"},
    {MessageId::NeedsConvertingStepAfter,
     "{OPTION} needs a step after it that converts: {STEP}, {STEP}, {STEP} or {STEP}", kExitUsage,
     "`--to-orthometric` or `--to-ellipsoidal` with nothing after it to convert"},
    {MessageId::NeedsOutputStep, "{OPTION} needs an {STEP} step", kExitUsage,
     "`--explain-to` explains the lines an `--output` step writes"},
    {MessageId::NeedsPositionStep, "{OPTION} needs a {STEP} or {STEP} step", kExitUsage,
     "`--explain` explains typed positions (`--position`, `--positions`); for a batch use `--explain-to`"},
    {MessageId::NotRegularFile, "{OPTION} '{FILE}' is not a regular file", kExitUsage,
     "a `--grid` that is not a regular file, or a `--points` that is a device or a socket (they might never "
     "end); copy it into a file first"},
    {MessageId::SameFile, "{WHICH} is the same file as {WHICH}", kExitUsage,
     "WHICH: OPTION 'FILE' (and \"(standard input)\" or \"(standard output)\" for `-`): an `--output`, "
     "`--explain-to` or `--table-to` that is the same file as another file of the run, whatever its name "
     "(links, hard links, a link to a file not yet created, `/dev/stdout`); choose another file"},
    {MessageId::StandardOutputSameFile, "standard output is the same file as {WHICH}", kExitUsage,
     "standard output is a file the run reads (`>> grid.txt`, `1<> table.csv`, a link or a hard link to "
     "it); send the output to a file of its own"},
    {MessageId::HeightNotNumber, "the height '{TEXT}' is not a number", kExitUsage,
     "a `--position` height that is no number; found before the run starts"},
    {MessageId::LineTooLong, "{FILE} line {L} is longer than {N} bytes", kExitUsage,
     "a `--positions` or `--table` line longer than 65536 bytes"},
    {MessageId::LineTextCount, "{FILE} line {L} holds {N} texts, expected {FORMS}", kExitUsage,
     "a `--positions` line with another count of texts than 6, 4 or 2 (7, 5 or 3 when converting)"},
    {MessageId::TableNamesWithoutHeader,
     "--table {FILE}: {OPTION} names columns, but the table has no header line", kExitUsage,
     "`--columns` names columns of a table read with `--header no`"},
    {MessageId::TableHeaderQuoteOpen, "--table {FILE} line {L}: the header line has a quote not closed",
     kExitUsage, "the header's quoted field does not end"},
    {MessageId::TableColumnBeyond, "--table {FILE} line {L}: column {N} is beyond its {COUNT} fields",
     kExitUsage, "a `--columns` number beyond the header, or without one the first row"},
    {MessageId::TableNoNamedColumn, "--table {FILE}: no column '{NAME}' in the header line", kExitUsage,
     "`--columns` names a column the header lacks"},
    {MessageId::TableNoLatitude,
     "--table {FILE}: no latitude column in the header line; name it with --columns", kExitUsage,
     "no header name says latitude: give the columns"},
    {MessageId::TableNoLongitude,
     "--table {FILE}: no longitude column in the header line; name it with --columns", kExitUsage,
     "no header name says longitude: give the columns"},
    {MessageId::TableNoHeight, "--table {FILE}: no height column in the header line; name it with --columns",
     kExitUsage, "converting, no header name says height: give the columns"},
    {MessageId::TableHeightsOfKind,
     "--table {FILE} line {L}: the columns {NAMES} all hold {KIND} heights; name the one to convert with "
     "--columns",
     kExitUsage, "more than one column of the kind the conversion starts from"},
    {MessageId::TableHeightsUnclear,
     "--table {FILE} line {L}: the height columns {NAMES} do not say which holds the {KIND} heights {OPTION} "
     "converts; name it with --columns",
     kExitUsage,
     "a height column that may be either kind (`Height`, `Altitude`) beside another height column"},
    {MessageId::TableHeightColumnOtherKind,
     "--table {FILE} line {L}: the height column '{NAME}' holds {KIND} heights, but {OPTION} converts {KIND} "
     "ones; name the column with --columns",
     kExitUsage,
     "the header's only height column is of the kind the conversion makes, not the kind it starts from: "
     "orthometric for `--to-orthometric`, ellipsoidal for `--to-ellipsoidal`; name the right column with "
     "`--columns`, or convert the other way"},
    {MessageId::TableHeightColumnsOtherKind,
     "--table {FILE} line {L}: the height columns {NAMES} hold {KIND} heights, but {OPTION} converts {KIND} "
     "ones; name the column with --columns",
     kExitUsage, "the same with more than one height column, all of the other kind"},
};

// ExitStatusParagraph prints these in this order and sets the semicolon or full stop after each,
// so a meaning must not end with a stop of its own. It breaks the joined text at blanks to fill
// the lines of --help, so where a literal is split here does not show there.
constexpr ExitStatusEntry kStatuses[] = {
    {kExitOk, "all done (possibly \"Some points outside grid area\")"},
    {kExitFailure, "a failure ended the run (also out of memory, or standard output that cannot be written)"},
    {kExitUsage, "usage error (also a --positions line that is not understood or too long, a file of the run "
                 "named twice, standard output on a file the run reads, an option that shapes no step after "
                 "it, or a table's columns that cannot be settled)"},
    {kExitNotDone, "a status reports that the work could not be done (\"not a valid grid file\", \"not a "
                   "valid point file\", \"no valid grid selected\", \"not a valid pointfile\", \"No points "
                   "inside grid area\"), a point or position has no height to convert, a position's text "
                   "does not read whole as a number, or a table has an unreadable row or no row inside the "
                   "grid"},
};

} // namespace

// A view of the array, not a copy. The span takes its length from kEntries, so a new entry appears
// in MessagesTable without a count to change, and the order of the entries is the order of the
// table's rows.
const std::span<const MessageEntry> kMessageCatalogue(kEntries);
// ExitStatusParagraph uses the size of this span to tell the last status, which gets the full
// stop, from the others, which get a semicolon.
const std::span<const ExitStatusEntry> kExitStatuses(kStatuses);

// Searches the entries from the top by id, so their order need not follow the enumeration, and of
// two entries with one id the first would be used. The reference stays good for the whole run,
// since the array is a constant with static storage.
const MessageEntry &MessageOf(MessageId id) {
  // The iterator is dereferenced without a test for the end, so id must have an entry: add one to
  // kEntries together with each new MessageId that is to be printed.
  return *std::find_if(std::begin(kEntries), std::end(kEntries),
                       [&](const MessageEntry &entry) { return entry.id == id; });
}

std::string MessageText(MessageId id, std::initializer_list<std::string_view> args) {
  const std::string_view text = MessageOf(id).text;
  std::string result;
  // Moves on by one for each placeholder filled. With an empty list it equals end() from the
  // start, so it is never read, and arguments beyond the last placeholder are left unused.
  const std::string_view *next = args.begin();
  for (std::size_t k = 0; k < text.size(); ++k) {
    // Only the entry's text is searched for braces, not what has been put in, so a file named
    // "a{b}.txt" comes out unchanged. An opening brace with no closing one after it gives npos
    // here and is copied like any other character.
    const std::size_t close = text[k] == '{' ? text.find('}', k) : std::string_view::npos;
    if (close == std::string_view::npos) {
      result.push_back(text[k]);
      continue;
    }
    // When the arguments run out, the word inside the braces is shown instead: SameFile with the
    // single argument "A" gives "A is the same file as WHICH".
    if (next != args.end())
      result.append(*next++);
    else
      result.append(text.substr(k + 1, close - k - 1));
    // Leaves k on the closing brace, and the loop's own step then passes it. In "{OPTION} goes
    // once" close is 7, the word is the 6 characters from 1, and copying goes on at 8 with the
    // blank.
    k = close;
  }
  return result;
}

// Drops the braces and keeps the words inside them, so a reader of the table sees which parts
// vary: "unknown option '{OPTION}'" becomes "unknown option 'OPTION'". Every brace goes, whether
// it has a partner or not.
std::string ShownText(std::string_view text) {
  std::string shown;
  for (const char c : text)
    if (c != '{' && c != '}')
      shown.push_back(c);
  return shown;
}

// A given out is flushed before anything goes to err, so that where both end in the same place,
// results printed earlier stand before the message. With a null out nothing is flushed, and a
// caller that cares about the order must have done it, as ConsoleWindow::ShowError does.
void Say(std::FILE *err, MessageId id, std::initializer_list<std::string_view> args, std::FILE *out) {
  if (out)
    std::fflush(out);
  // This way prints the entry's text as it stands, without MessageText, so braces would appear in
  // the output. Call it without arguments only for messages that have no placeholder, and keep
  // anything that allocates out of this branch: it runs when memory has just run out.
  if (args.size() == 0) {
    // Without arguments nothing is allocated: the out-of-memory messages take this way.
    const std::string_view text = MessageOf(id).text;
    // Written by length because a string_view does not promise a closing zero; the line feed
    // follows separately, since joining the two would need a new string.
    std::fwrite(text.data(), 1, text.size(), err);
    std::fputc('\n', err);
    return;
  }
  // Entries hold no line feed of their own. It is added before the write so that text and line end
  // go out in one call.
  const std::string text = MessageText(id, args) + "\n";
  std::fwrite(text.data(), 1, text.size(), err);
}

// Makes one Markdown row for each entry, below a heading row and the rule that Markdown requires
// under it. A bar in an entry's text or meaning would start a new cell, and a backquote in its
// text would end the code span, so entries must do without them there.
std::string MessagesTable() {
  std::string text = "| Message | Exit status | Meaning and what to do |\n|---|---|---|\n";
  for (const MessageEntry &entry : kMessageCatalogue) {
    // Picks the usage errors whose text is only the part after the program's name, which
    // ReportUsageError is given separately. "nothing to do" is one of them. HeightNotNumberOnLine
    // also has the usage status, but its text already starts with "gridinterp-cli:" and is a whole
    // line, so it gets no such remark.
    const bool usage = entry.exitStatus == kExitUsage && !entry.text.starts_with("gridinterp-cli:");
    // The parentheses around the choice are needed, because + binds tighter than ?: and would
    // otherwise take the row so far into the condition. The meaning is turned into a std::string
    // first, as a string_view cannot be joined to one with +.
    text += "| `" + ShownText(entry.text) + "` | " + std::to_string(entry.exitStatus) + " | " +
            (usage ? "a usage error (as WHAT above): " : "") + std::string(entry.meaning) + " |\n";
  }
  return text;
}
