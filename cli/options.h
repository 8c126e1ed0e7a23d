// SPDX-License-Identifier: MIT
// The command line of gridinterp-cli: options become a list of steps that run in the order given, as the
// clicks and keystrokes would in the window.
#pragma once

#include "batch/conversion.h"
#include "console/options.h"
#include "grid/methods.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The program's name, as its messages begin.
inline constexpr std::string_view kProgramName = "gridinterp-cli";

inline constexpr int kMaxTableDecimals = 12;

// How the --table steps after --delimiter, --header, --columns, --decimals and --provenance read and write
// their tables (cli/table.h); --table-to names the file of the one --table step after it.
struct TableShape {
  enum class Delimiter { Auto, Comma, Semicolon, Tab, Space };
  enum class Header { Auto, Yes, No };
  Delimiter delimiter = Delimiter::Auto;
  Header header = Header::Auto;
  std::vector<std::string> columns; // --columns LAT,LON[,HEIGHT]: each a 1-based number or a header name
  int decimals = 3;                 // --decimals: of the new values, 0 to kMaxTableDecimals
  bool provenance = false;          // --provenance: comment lines before the table
  std::string to;                   // --table-to FILE before the step ("-" or empty: standard output)
};

struct CliStep {
  enum class Kind {
    Grid,      // click "Select grid", choose path
    Points,    // click "Select point file", choose path
    Output,    // click "Output to file", choose path
    Position,  // type texts into the six fields, print Label15
    Positions, // the same for each line of path ("-": standard input)
    Table,     // a table of positions (path, "-": standard input) written back with its heights
    Model,     // a geoid model file (path) becomes the grid of the steps after it (grid/model.h)
  };
  Kind kind;
  std::string path;                 // bytes exactly as given
  std::array<std::string, 6> texts; // Position: LATD LATM LATS LOND LONM LONS
  bool hasHeight = false;           // Position: a seventh text, the height, was given
  std::string height;
  Method method = Method::Bilinear; // --position, --positions, --output: the last --method before the step
  TableShape table{};               // Table: the shaping options before the step
};

// The options, one table (the console programs' option table type, console/options.h): the parser takes
// an option's name and its count of arguments from it, messages name options by it, and --help lists its
// entries (the manual page test holds the manual page to the same list). An option may have more than one
// entry, one per form --help describes (--position: plain, and with a height).
enum class OptionId {
  Grid,
  Model,
  Points,
  Output,
  Position,
  Positions,
  ToOrthometric,
  ToEllipsoidal,
  Explain,
  ExplainTo,
  Method,
  Table,
  TableTo,
  Delimiter,
  Header,
  Columns,
  Decimals,
  Provenance,
  Trace,
  Help,
  Version,
};
using CliOptionEntry = OptionEntry<OptionId>;
extern const std::span<const CliOptionEntry> kOptionTable;

// What an option is to the run: a step, an option that shapes the steps after it, a setting of the whole
// run, or one that goes alone (--help, --version). The synopsis of --help groups them so.
enum class OptionKind { Step, Shaping, Run, Alone };
OptionKind KindOf(OptionId id);

// The option's name, from the table.
std::string_view OptionName(OptionId id);
// The option that makes a step of this kind.
OptionId StepOption(CliStep::Kind kind);

struct CliInvocation {
  enum class Mode { Run, Help, Version, UsageError };
  Mode mode = Mode::Run;
  bool trace = false;
  HeightConversion conversion = HeightConversion::None; // --to-orthometric, --to-ellipsoidal
  bool explain = false;                                 // --explain: the cell after each position line
  std::string explainPath;                              // --explain-to FILE: the cells of the batch
  std::vector<CliStep> steps;
  std::string usageError; // what is wrong, for Mode::UsageError
};

// Parses the arguments after the program name. An option's arguments are taken verbatim, so a file name or
// a field text may begin with "-" (a negative degrees value, for instance). After --to-orthometric or
// --to-ellipsoidal, --position takes a seventh text, the height, when the argument after its six texts does
// not begin with "--"; without a conversion such an argument is a usage error. --method NAME sets the
// interpolation method of the steps after it (bilinear until then); an unknown or missing name is a usage
// error that names the methods. --delimiter, --header, --columns, --decimals, --provenance and --table-to
// shape the --table steps after them the same way.
CliInvocation ParseArguments(std::span<const char *const> args);
