// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include "cli/messages.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Turns the command line into one CliInvocation: a mode, settings for the whole run and a list of
// steps in the order typed. This table tells the option reader which names exist and what
// arguments they need, and ArgumentParser then gives each option to a step or a setting handler.
// Shaping options gather in parser members that are copied into each later step, so the order on
// the command line matters. The first fault ends the reading and comes back as a usage error;
// options still waiting for a step are found only after the last argument.
constexpr CliOptionEntry kOptions[] = {
    {OptionId::Grid, "--grid", "FILE", "Select grid: load the grid file FILE.", "a file name"},
    {OptionId::Model, "--model", "FILE",
     "Like --grid, a geoid model FILE as its producer publishes it, of any size, read as\n"
     "needed: GeographicLib PGM, NOAA GTX, NGS .bin, NTv2 .gsb (N first in each record),\n"
     "GeoTIFF as PROJ-data ships it (in builds with libtiff), or a grid file. Longitudes\n"
     "are taken modulo 360; a model round the globe is read across its seam and, for\n"
     "cubic and biquadratic, across the poles.",
     "a file name"},
    {OptionId::Points, "--points", "FILE", "Select point file: read the point file FILE.", "a file name"},
    {OptionId::Output, "--output", "FILE",
     "Output to file: write the heights of the points inside the grid to FILE\n"
     "(\"-\": to standard output, after what was printed before). FILE must not be\n"
     "a file that --grid, --points or --positions reads in the same run.",
     "a file name"},
    {OptionId::Position, "--position", "LATD LATM LATS LOND LONM LONS",
     "Type the six texts into the latitude and longitude fields (degrees, minutes, seconds)\n"
     "and print what the window's Geoid Value then shows: the height, \"point outside grid\",\n"
     "or eighteen spaces before any height (no grid yet). A text that does not read whole as\n"
     "a number is typed as the window takes it and named on standard error (exit 3). An\n"
     "empty text ('') is an empty field, which counts as 0.",
     "six texts: LATD LATM LATS LOND LONM LONS"},
    {OptionId::Positions, "--positions", "FILE",
     "The same for each line of FILE (\"-\": standard input), one output line per input line,\n"
     "streamed. A line holds 6 texts, or LATD LATM LOND LONM, or LATD LOND; a blank line\n"
     "gives an empty line. Any other count of texts is a usage error with the line's number.\n"
     "A line may be at most 65536 bytes long.",
     "a file name"},
    {OptionId::ToOrthometric, "--to-orthometric", "",
     "Convert heights, given before --points, --output and --position: each point's free text\n"
     "begins with an ellipsoidal height h (blanks, then a number), and its results line holds\n"
     "after N the given height and the orthometric height H = h - N (11 columns, 3 decimals\n"
     "each), then the rest of the free text. A point without a height stops the run before\n"
     "anything is written (exit 3, with its line number)."},
    {OptionId::ToEllipsoidal, "--to-ellipsoidal", "",
     "The same from orthometric heights H to ellipsoidal heights h = H + N."},
    {OptionId::Position, "--position", "LATD LATM LATS LOND LONM LONS HEIGHT",
     "With a conversion, a seventh text is the height: the line holds N and the converted\n"
     "height (10 columns, 3 decimals each). --positions lines take it as their last text\n"
     "(7, 5 or 3 texts). A position without its height stops the run (exit 3, with its line\n"
     "number)."},
    {OptionId::Explain, "--explain", "",
     "After each --position and --positions line, one more line with the cell behind the\n"
     "value: the row and column of its south-west node, the node heights SW, SE, NW, NE, the\n"
     "fractions north and east inside the cell, the spread of the four heights (highest minus\n"
     "lowest) and the value, each with the digits that read back to the same float."},
    {OptionId::ExplainTo, "--explain-to", "FILE",
     "Write the same for every line --output writes to FILE as CSV: a header line, then the\n"
     "point's name, row, column, sw, se, nw, ne, north, east, spread, value (\"-\": to standard\n"
     "output). FILE must be none of the run's other files; needs an --output step.",
     "a file name", OptionUse::Once},
    {OptionId::Method, "--method", "NAME",
     "Interpolate the heights of the --position, --positions and --output steps after it\n"
     "(and what --explain and --explain-to show) by NAME: bilinear (the window's rule, the\n"
     "default), cubic (12-point least-squares cubic) or biquadratic (3 x 3 nodes). Where the\n"
     "method's nodes do not fit inside the grid or one is -900000000 or less, the point gets\n"
     "the bilinear height.",
     "a method name: bilinear, cubic or biquadratic"},
    {OptionId::Table, "--table", "FILE",
     "Read FILE (\"-\": standard input) as a table of positions and write it back, line by\n"
     "line and byte for byte, with the geoid height N appended to each row (and H or h when\n"
     "converting); comment (#) and blank lines pass through, a row outside the grid or not\n"
     "readable gets empty new fields. Angles: decimal degrees or degrees, minutes and seconds\n"
     "(14.504S, -14 30 15.2, 14°30'15.2\"S, 14:30.253S), a minus or S/W for the whole angle.\n"
     "Streamed. A summary of the rows outside and unreadable goes to standard error.",
     "a file name"},
    {OptionId::TableTo, "--table-to", "FILE",
     "Write the table of the --table step after it to FILE instead of standard output. FILE\n"
     "must be none of the run's other files.",
     "a file name"},
    {OptionId::Delimiter, "--delimiter", "NAME",
     "The delimiter of the --table steps after it: auto (the default: the first of tab,\n"
     "semicolon and comma that the first line holds, else space), comma, semicolon, tab or\n"
     "space (runs of blanks). Comma and semicolon fields may be quoted (\"...\").",
     "a delimiter: auto, comma, semicolon, tab or space"},
    {OptionId::Header, "--header", "WHEN",
     "Whether the tables' first line (comments and blank lines aside) holds the column names:\n"
     "auto (the default: when its position fields are no angles), yes or no. The header is\n"
     "written back with the new columns' names appended.",
     "auto, yes or no"},
    {OptionId::Columns, "--columns", "LAT,LON[,HEIGHT]",
     "The tables' latitude, longitude and (converting) height columns, each a number from 1\n"
     "or a header name (any case). Default: the header's lat/latitude, lon/long/longitude\n"
     "columns and the like, and the height of the kind the conversion starts from (h,\n"
     "ellipsoidal_height, hae... or H, orthometric_height, elevation...), or 1,2,3 without a\n"
     "header.",
     "LAT,LON or LAT,LON,HEIGHT"},
    {OptionId::Decimals, "--decimals", "N",
     "The decimals of the tables' new values, 0 to 12 (default 3), without padding.", "a number of decimals"},
    {OptionId::Provenance, "--provenance", "",
     "Begin the tables with comment lines: the program and version, the grid file's name,\n"
     "size, SHA-256 and header, the method, the conversion and the time (UTC)."},
    {OptionId::Trace, "--trace", "",
     "Print every label text the commands set, in order: the label's name, a tab, the text."},
    {OptionId::Help, "--help", "", "Show this text.", "", OptionUse::Alone},
    {OptionId::Version, "--version", "", "Show the version.", "", OptionUse::Alone},
};

// Gives an owned copy for use inside a MessageText call: the temporaries live until that whole
// expression ends, and MessageText returns a string of its own.
std::string Name(OptionId id) {
  return std::string(OptionName(id));
}

// Starts from a fresh invocation, so the steps and settings read before the fault do not travel
// with the error.
CliInvocation UsageError(std::string message) {
  CliInvocation invocation;
  invocation.mode = CliInvocation::Mode::UsageError;
  invocation.usageError = std::move(message);
  return invocation;
}

// Read in both directions: from option to kind in IsStep and TakeStep, from kind to option in
// StepOption. A step option missing here would go to TakeSetting, whose default accepts it without
// taking its argument, and the next round would read that argument as an option. The 7 must grow
// with the rows.
constexpr std::array<std::pair<OptionId, CliStep::Kind>, 7> kStepOptions = {{
    {OptionId::Grid, CliStep::Kind::Grid},
    {OptionId::Model, CliStep::Kind::Model},
    {OptionId::Points, CliStep::Kind::Points},
    {OptionId::Output, CliStep::Kind::Output},
    {OptionId::Position, CliStep::Kind::Position},
    {OptionId::Positions, CliStep::Kind::Positions},
    {OptionId::Table, CliStep::Kind::Table},
}};

// --columns LAT,LON[,HEIGHT]: two or three names or numbers from 1 (of at most six digits), or an empty list
// for a text that is not.
std::vector<std::string> ColumnList(std::string_view text) {
  // Cuts the text at its commas and checks each piece before keeping it. An empty result can stand
  // for failure because a valid list holds at least two columns.
  std::vector<std::string> columns;
  while (true) {
    // With no comma left this is npos, and substr then yields the whole rest as the last column. A
    // trailing comma, as in "1,2,", leaves an empty last piece, which is refused below.
    const std::size_t comma = text.find(',');
    std::string column(text.substr(0, comma));
    // Only a piece made wholly of digits counts as a number; "2a" is a header name. Numbers must
    // be from 1 and at most six digits long, so "0", "000" and "1234567" are refused while "007"
    // passes.
    const bool digits = !column.empty() && column.find_first_not_of("0123456789") == std::string::npos;
    if (column.empty() ||
        (digits && (column.size() > 6 || column.find_first_not_of('0') == std::string::npos)))
      return {};
    columns.push_back(std::move(column));
    if (comma == std::string_view::npos)
      break;
    text.remove_prefix(comma + 1);
  }
  // Counted after the loop: "lat" alone and "1,2,3,4" both have valid pieces but the wrong number
  // of them.
  if (columns.size() < 2 || columns.size() > 3)
    return {};
  return columns;
}

} // namespace

// The array itself stays local to this file; the reader and OptionName work on this span of it.
const std::span<const CliOptionEntry> kOptionTable(kOptions);

// The call with the table is a different overload, not a recursion.
std::string_view OptionName(OptionId id) {
  return OptionName(kOptionTable, id);
}

// The default also catches an option added without a case of its own: it comes out as Run, with no
// word from the compiler. ArgumentParser does not use this grouping; it tells steps from settings
// by kStepOptions.
OptionKind KindOf(OptionId id) {
  switch (id) {
  case OptionId::Grid:
  case OptionId::Points:
  case OptionId::Output:
  case OptionId::Position:
  case OptionId::Positions:
  case OptionId::Table:
    return OptionKind::Step;
  case OptionId::Method:
  case OptionId::TableTo:
  case OptionId::Delimiter:
  case OptionId::Header:
  case OptionId::Columns:
  case OptionId::Decimals:
  case OptionId::Provenance:
    return OptionKind::Shaping;
  case OptionId::Help:
  case OptionId::Version:
    return OptionKind::Alone;
  default:
    return OptionKind::Run;
  }
}

// The reverse lookup of TakeStep's. Each kind stands in the table once, so the first match is the
// only one.
OptionId StepOption(CliStep::Kind kind) {
  for (const auto &[id, stepKind] : kStepOptions)
    if (stepKind == kind)
      return id;
  return OptionId::Grid; // every kind is in the table
}

namespace {

// Both the words TakeDelimiter accepts and, in this order, the list its error message shows. The
// texts of --delimiter in kOptions repeat the words by hand, so a new delimiter has to be added
// there too.
constexpr std::pair<std::string_view, TableShape::Delimiter> kDelimiters[] = {
    {"auto", TableShape::Delimiter::Auto},           {"comma", TableShape::Delimiter::Comma},
    {"semicolon", TableShape::Delimiter::Semicolon}, {"tab", TableShape::Delimiter::Tab},
    {"space", TableShape::Delimiter::Space},
};

// The words a choice list of a usage error names, from the table that holds them: "a, b or c".
std::string ChoiceList(std::span<const std::string_view> names) {
  // The separator goes before each name but the first, and the last one gets " or ": auto, yes, no
  // becomes "auto, yes or no", and two names become "a or b". One name stands alone, and no names
  // give an empty text.
  std::string list;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0)
      list += k + 1 == names.size() ? " or " : ", ";
    list += std::string(names[k]);
  }
  return list;
}
template <typename Pairs> std::string ChoiceList(const Pairs &pairs) {
  std::vector<std::string_view> names;
  for (const auto &pair : pairs)
    names.push_back(pair.first);
  // The explicit span selects the overload above. Passing the vector itself would match this
  // template better, and its string_views have no member first.
  return ChoiceList(std::span<const std::string_view>(names));
}

// The command line read option by option. Options that shape the steps after them (--method, the table's
// shaping options, --table-to) are held until a step they shape takes them; one that no such step follows
// shapes nothing, and is a usage error rather than dropped without a word.
class ArgumentParser {
public:
  explicit ArgumentParser(std::span<const char *const> args) : reader_(kOptionTable, args) {}

  // Reads from left to right, one option with its arguments per round. A fault found here is
  // reported before anything Finish would find, even if the line has both.
  CliInvocation Parse() {
    while (!reader_.AtEnd()) {
      // Looked at before TakeOption moves the reader on, because the messages name the option as
      // it was typed.
      const std::string_view argument = reader_.Peek();
      std::string fault; // the table's refusal: a missing argument, a repeat, --help among others
      const CliOptionEntry *option = reader_.TakeOption(fault);
      // Tested before the null check, so that the reader's own, more exact message is not replaced
      // by the one for an unknown option.
      if (!fault.empty())
        return UsageError(std::move(fault));
      if (!option)
        return UsageError(MessageText(MessageId::UnknownOption, {argument}));
      // Leaves without Finish, which would refuse a lone --help for having no steps.
      if (option->id == OptionId::Help || option->id == OptionId::Version) {
        invocation_.mode =
            option->id == OptionId::Help ? CliInvocation::Mode::Help : CliInvocation::Mode::Version;
        return invocation_;
      }
      // Both handlers return an empty text for success and the finished message for a fault. They
      // also take the option's arguments from the reader, so the next round begins at an option.
      std::string error =
          IsStep(option->id) ? TakeStep(option->id, argument) : TakeSetting(option->id, argument);
      if (!error.empty())
        return UsageError(std::move(error));
    }
    // Only at the end of the line is it known that no later step takes up a held option.
    std::string error = Finish();
    if (!error.empty())
      return UsageError(std::move(error));
    // A member is not moved from on return without std::move. It leaves the parser emptied, so one
    // parser serves one Parse.
    return std::move(invocation_);
  }

private:
  // Decides which handler Parse calls, and so guarantees that TakeStep's lookup finds its row.
  static bool IsStep(OptionId id) {
    return std::any_of(kStepOptions.begin(), kStepOptions.end(),
                       [&](const auto &pair) { return pair.first == id; });
  }

  // An option that is no step: a setting of the run, or of the steps after it.
  std::string TakeSetting(OptionId id, std::string_view argument) {
    switch (id) {
    case OptionId::Trace:
      invocation_.trace = true;
      return {};
    case OptionId::ToOrthometric:
    case OptionId::ToEllipsoidal:
      return TakeConversion(id, argument);
    case OptionId::Explain:
      invocation_.explain = true;
      return {};
    case OptionId::ExplainTo:
      // An empty path must be refused here, because Finish reads an empty explainPath as
      // --explain-to not having been given.
      invocation_.explainPath = reader_.Take();
      return invocation_.explainPath.empty() ? MessageText(MessageId::OptionNeeds, {argument, "a file name"})
                                             : std::string();
    case OptionId::Method:
      return TakeMethod();
    case OptionId::TableTo:
      // The list still holds --table-to when no --table came since the last one. So "--table-to a
      // --table-to b --table t" is refused, while "--table-to a --table t --table-to b --table u"
      // passes, as TakeStep clears the list at each table.
      if (std::find(tableShaping_.begin(), tableShaping_.end(), OptionId::TableTo) != tableShaping_.end())
        return NoStepAfter(OptionId::TableTo); // one file for the one --table step after it
      // Empty means that no --table-to is in force, the state TakeStep restores after each table,
      // so an empty name cannot be let through as a file.
      table_.to = reader_.Take();
      if (table_.to.empty())
        return MessageText(MessageId::OptionNeeds, {argument, "a file name"});
      Shapes(OptionId::TableTo);
      return {};
    case OptionId::Delimiter:
      return TakeDelimiter();
    case OptionId::Header:
      return TakeHeader(argument);
    case OptionId::Columns:
      return TakeColumns(argument);
    case OptionId::Decimals:
      return TakeDecimals(argument);
    case OptionId::Provenance:
      // No option switches this off again: once set, it goes into every later --table step.
      table_.provenance = true;
      Shapes(OptionId::Provenance);
      return {};
    default:
      return {};
    }
  }

  std::string TakeConversion(OptionId id, std::string_view argument) {
    // Refuses a second conversion of either kind, the same one repeated included.
    if (invocation_.conversion != HeightConversion::None)
      return MessageText(MessageId::ConversionTwice,
                         {Name(OptionId::ToOrthometric), Name(OptionId::ToEllipsoidal)});
    // The conversion is one value for the whole invocation, not copied into each step as the
    // method is, so given late it would also change the steps before it. Loading a grid does not
    // depend on it: "--grid g --to-orthometric --points p" passes, "--points p --to-orthometric"
    // does not.
    for (const CliStep &earlier : invocation_.steps)
      if (earlier.kind != CliStep::Kind::Grid && earlier.kind != CliStep::Kind::Model)
        return MessageText(MessageId::ConversionAfterSteps,
                           {argument, Name(OptionId::Points), Name(OptionId::Output),
                            Name(OptionId::Position), Name(OptionId::Positions), Name(OptionId::Table)});
    invocation_.conversion =
        id == OptionId::ToOrthometric ? HeightConversion::ToOrthometric : HeightConversion::ToEllipsoidal;
    // Remembered apart from the conversion itself, so that Finish can name the option if no step
    // but grids and models follows.
    conversionOption_ = id;
    return {};
  }

  std::string TakeMethod() {
    // MethodNamed decides whether the name exists; the message lists the names from kMethodNames,
    // so the choices shown are not typed a second time here.
    const std::string_view name = reader_.Take();
    const std::optional<Method> named = MethodNamed(name);
    if (!named)
      return MessageText(MessageId::UnknownMethod,
                         {name, ChoiceList(std::span<const std::string_view>(kMethodNames))});
    // The method stays in force for all later steps until another --method; only the pending flag
    // ends with the first step that uses it. In "--method cubic --output a --output b" both
    // outputs are cubic.
    method_ = *named;
    methodPending_ = true;
    return {};
  }

  std::string TakeDelimiter() {
    const std::string_view name = reader_.Take();
    // The comparison is exact, so "Tab" and an empty text are refused like any unknown word.
    const auto *found = std::find_if(std::begin(kDelimiters), std::end(kDelimiters),
                                     [&](const auto &pair) { return pair.first == name; });
    if (found == std::end(kDelimiters))
      return MessageText(MessageId::UnknownDelimiter, {name, ChoiceList(kDelimiters)});
    table_.delimiter = found->second;
    Shapes(OptionId::Delimiter);
    return {};
  }

  std::string TakeHeader(std::string_view argument) {
    static constexpr std::pair<std::string_view, TableShape::Header> kWhens[] = {
        {"auto", TableShape::Header::Auto}, {"yes", TableShape::Header::Yes}, {"no", TableShape::Header::No}};
    const std::string_view when = reader_.Take();
    // Giving "auto" is a real choice, not a no-op: it takes back a "yes" or "no" that an earlier
    // --header set for the tables before.
    const auto *found = std::find_if(std::begin(kWhens), std::end(kWhens),
                                     [&](const auto &pair) { return pair.first == when; });
    if (found == std::end(kWhens))
      return MessageText(MessageId::TakesChoice, {argument, ChoiceList(kWhens), when});
    table_.header = found->second;
    Shapes(OptionId::Header);
    return {};
  }

  std::string TakeColumns(std::string_view argument) {
    const std::string_view list = reader_.Take();
    // Overwrites the earlier columns even when the list is bad, which has no effect because the
    // message returned next ends the parse.
    table_.columns = ColumnList(list);
    if (table_.columns.empty())
      return MessageText(MessageId::TakesColumns, {argument, list});
    Shapes(OptionId::Columns);
    return {};
  }

  std::string TakeDecimals(std::string_view argument) {
    const std::string_view count = reader_.Take();
    // The length and digit tests come first, so stoi never sees a text it would throw on. Signs
    // are refused with the other non-digits, "07" is 7, and "007" is too long although its value
    // would fit.
    if (count.empty() || count.size() > 2 ||
        count.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(count)) > kMaxTableDecimals)
      return MessageText(MessageId::TakesDecimals, {argument, std::to_string(kMaxTableDecimals), count});
    table_.decimals = std::stoi(std::string(count));
    Shapes(OptionId::Decimals);
    return {};
  }

  // A step: its texts or its path, and the shaping options before it.
  std::string TakeStep(OptionId id, std::string_view argument) {
    // Copies the method and the table shape as they stand now, into every kind of step. A shaping
    // option later on the line therefore changes only the steps after it.
    CliStep step{};
    step.method = method_;
    step.table = table_;
    // Dereferenced without a test for the end: call this only for an id that IsStep accepts.
    step.kind = std::find_if(kStepOptions.begin(), kStepOptions.end(), [&](const auto &pair) {
                  return pair.first == id;
                })->second;
    if (step.kind == CliStep::Kind::Position) {
      for (auto &text : step.texts)
        text = reader_.Take();
      // A text is a height unless it begins with two dashes, so "-12.5" is taken as a negative
      // height and "--output" starts the next option. AtEnd is asked first so that Peek has
      // something to look at.
      const bool seventh = !reader_.AtEnd() && !reader_.Peek().starts_with("--");
      // Refused here with a message that names the conversions; left alone, the text would be read
      // as an unknown option in the next round. The conversion is already known at this point,
      // since TakeConversion refuses one that comes after a position.
      if (seventh && invocation_.conversion == HeightConversion::None)
        return MessageText(MessageId::SeventhText, {argument, Name(OptionId::ToOrthometric),
                                                    Name(OptionId::ToEllipsoidal), reader_.Peek()});
      if (seventh) {
        step.hasHeight = true;
        step.height = reader_.Take();
      }
    } else {
      step.path = reader_.Take();
    }
    // Loading a grid or model uses up neither a waiting method nor a waiting conversion. Reading
    // points ends the wait of a conversion, whose heights come from the points' free text, but not
    // that of a method: "--method cubic --points p" still fails in Finish.
    const bool grid = step.kind == CliStep::Kind::Grid || step.kind == CliStep::Kind::Model;
    if (!grid && step.kind != CliStep::Kind::Points)
      methodPending_ = false; // --method shapes --position, --positions, --output and --table
    if (!grid)
      conversionOption_.reset();
    // Must come after the copy into step.table, which would otherwise lose its output file. The
    // delimiter, header, columns, decimals and provenance stay in table_ for later tables; only
    // the demand that a table must follow them is met.
    if (step.kind == CliStep::Kind::Table) {
      tableShaping_.clear();
      table_.to.clear(); // --table-to writes the one --table step after it
    }
    invocation_.steps.push_back(std::move(step));
    return {};
  }

  // Keeps each option once, in the order first given. Finish names the front one, and the check
  // for a second --table-to searches the same list.
  void Shapes(OptionId id) {
    if (std::find(tableShaping_.begin(), tableShaping_.end(), id) == tableShaping_.end())
      tableShaping_.push_back(id);
  }

  // Serves both the end of the line and a second --table-to that comes before any --table.
  static std::string NoStepAfter(OptionId id) {
    return MessageText(MessageId::NeedsTableAfter, {Name(id), Name(OptionId::Table)});
  }

  // What the whole command line lacks: a step, the step an option shapes.
  std::string Finish() const {
    // The options still waiting are checked before the empty list of steps, so a lone "--method
    // cubic" is told which steps it needs rather than that there is nothing to do. Of several
    // table options, the first given is named: --header in "--header yes --decimals 2".
    if (!tableShaping_.empty())
      return NoStepAfter(tableShaping_.front());
    if (methodPending_)
      return MessageText(MessageId::NeedsMethodStepAfter,
                         {Name(OptionId::Method), Name(OptionId::Position), Name(OptionId::Positions),
                          Name(OptionId::Output), Name(OptionId::Table)});
    // Without any step this is passed over and the message for nothing to do follows. "--grid g
    // --to-orthometric" does have a step, but not one that converts, and is refused here.
    if (conversionOption_ && !invocation_.steps.empty())
      return MessageText(MessageId::NeedsConvertingStepAfter,
                         {Name(*conversionOption_), Name(OptionId::Output), Name(OptionId::Position),
                          Name(OptionId::Positions), Name(OptionId::Table)});
    // True if at least one step is of one of the kinds passed; the fold expression joins the
    // comparisons with "or".
    const auto has = [&](auto... kinds) {
      return std::any_of(invocation_.steps.begin(), invocation_.steps.end(),
                         [&](const CliStep &step) { return ((step.kind == kinds) || ...); });
    };
    if (invocation_.steps.empty())
      return MessageText(MessageId::NothingToDo);
    // Only the presence of the step counts, not its place, because the path belongs to the whole
    // run: "--output a --explain-to b" is accepted.
    if (!invocation_.explainPath.empty() && !has(CliStep::Kind::Output))
      return MessageText(MessageId::NeedsOutputStep, {Name(OptionId::ExplainTo), Name(OptionId::Output)});
    // As above, either position step is enough, before or after --explain.
    if (invocation_.explain && !has(CliStep::Kind::Position, CliStep::Kind::Positions))
      return MessageText(MessageId::NeedsPositionStep,
                         {Name(OptionId::Explain), Name(OptionId::Position), Name(OptionId::Positions)});
    return {};
  }

  // Its place in the arguments is shared by Parse and all the Take methods. One that took an
  // argument too few or too many would put every later option out of step.
  OptionReader<OptionId> reader_;
  // Filled as the options are read and handed out only for success, help or version; a usage error
  // leaves it behind half filled.
  CliInvocation invocation_;
  Method method_ = Method::Bilinear;         // --method: for the steps after it
  bool methodPending_ = false;               // a --method that no step it shapes follows yet
  TableShape table_;                         // --delimiter, --header, ...: for the --table steps after them
  std::vector<OptionId> tableShaping_;       // the table's shaping options since the last --table step
  std::optional<OptionId> conversionOption_; // a conversion that no step follows yet
};

} // namespace

// The arguments must come without the program's name, which would be read as the first option. An
// empty line gets the same message Finish gives a line of settings without steps.
CliInvocation ParseArguments(std::span<const char *const> args) {
  if (args.empty())
    return UsageError(MessageText(MessageId::NothingToDo));
  return ArgumentParser(args).Parse();
}
