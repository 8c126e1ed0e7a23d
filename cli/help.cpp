// SPDX-License-Identifier: MIT
#include "cli/help.h"

#include "cli/messages.h"
#include "cli/options.h"

#include <vector>

#ifndef GRIDINTERP_VERSION
// Builds the text of --help from fixed paragraphs and from two tables, so that options and exit
// statuses are listed from the same data the program uses. HelpText joins the parts in reading
// order; UsageSynopsis sorts the option table by kind, and ExitStatusParagraph strings the
// statuses together. Both hand a list of words to AppendWrapped, which alone decides where lines
// break.
#define GRIDINTERP_VERSION "unknown"
#endif

// The three literals are joined at compile time, so a build that sets GRIDINTERP_VERSION must
// define it as a quoted string.
const std::string_view kVersionText = "gridinterp-cli " GRIDINTERP_VERSION "\n";

namespace {

constexpr std::string_view kHelpAbout =
    R"(Geoid heights by bilinear interpolation in a latitude/longitude grid, without a window: the options run
the commands of the Grid Interpolation window in the order given.

)";

constexpr std::string_view kHelpStatus =
    R"(Status texts that report a problem go to standard error: an --output step's when a later step may change
them, the rest when the run ends; the message of a failure goes to standard error as "error: MESSAGE" and
ends the run.

)";

constexpr std::string_view kHelpTail =
    R"(Grid file: six numbers, south and north bound, west and east bound, latitude and longitude spacing in
decimal degrees, then the heights, north row first, each row from west to east, separated by blanks:
    10 11 120 121 1 1
    3 4
    1 2

Point file: one point per line, a name (ended by a space), latitude, longitude in decimal degrees and
free text to the line end:
    P1 10.5 120.5 pillar on the quay
    P2 12 120 beyond the grid

Result file (written by --output, lines end in CR LF): the name right-aligned in 10 columns after two
spaces, latitude and longitude (11 columns, 5 decimals), height (10 columns, 3 decimals), free text:
              P1   10.50000  120.50000     2.500 pillar on the quay

Positions (--positions): LATD LATM LATS LOND LONM LONS per line:
    10 30 0 120 30 0
    10.5 120.5

Table (--table), here a receiver's CSV; N is appended to each row, comments and blank lines pass through:
    name,lat,lon
    P1,10°30'0"N,120.5E

Example:
    gridinterp-cli --grid grid.txt --points points.txt --output results.txt --position 10 30 0 120 30 0

Orthometric heights from GNSS heights, point file lines "P1 10.5 120.5 102.25 pillar":
    gridinterp-cli --grid grid.txt --to-orthometric --points gnss.txt --output orthometric.txt
)";

// An entry's term ("--grid FILE") and text start in these columns; a longer term puts the text on the
// next line.
constexpr std::size_t kTermColumn = 2, kTextColumn = 20;
constexpr std::size_t kWidth = 110;

// Words appended to lines of at most kWidth columns, each further line indented by indent.
void AppendWrapped(std::string &text, std::string_view lead, const std::vector<std::string> &words,
                   std::size_t indent) {
  // The lead counts toward the width but not as a word. Further lines align with the first only if
  // indent equals the lead's length, plus one when the lead does not end in a blank: "
  // gridinterp-cli" has 21 characters, hence 22 in UsageSynopsis.
  std::string line(lead);
  bool wordOnLine = false;
  for (const std::string &word : words) {
    // The 1 is the blank before the word: on a line of 100, a word of 9 makes exactly 110 and
    // stays, a word of 10 moves down. Without wordOnLine, a word wider than the line would first
    // push out a line with nothing but the lead or indent.
    if (wordOnLine && line.size() + 1 + word.size() > kWidth) {
      text.append(line);
      text.push_back('\n');
      line.assign(indent, ' ');
      wordOnLine = false;
    } else if (!line.empty() && line.back() != ' ') {
      // Skipped after a lead or an indent that already ends in a blank, and on an empty line, so
      // an indent of 0 starts at the margin.
      line.push_back(' ');
    }
    line += word;
    wordOnLine = true;
  }
  text.append(line);
  text.push_back('\n');
}

// An entry as the synopsis shows it: "--grid FILE".
std::string Term(const CliOptionEntry &entry, std::string_view before = {}, std::string_view after = {}) {
  // The marks become part of the term, and the term is one word to AppendWrapped, so "[--grid
  // FILE]" is never broken between option and argument.
  std::string term(before);
  term.append(entry.name);
  if (!entry.arguments.empty()) {
    term.push_back(' ');
    term.append(entry.arguments);
  }
  term.append(after);
  return term;
}

} // namespace

std::string UsageSynopsis() {
  std::vector<std::string> run, shaping, steps, alone;
  for (const CliOptionEntry &entry : kOptionTable) {
    switch (KindOf(entry.id)) {
    case OptionKind::Step:
      // The bar belongs to the term after it, so a wrapped list continues with "| " at the start
      // of the next line and never ends a line with one.
      steps.push_back(Term(entry, steps.empty() ? "" : "| "));
      break;
    case OptionKind::Shaping:
      shaping.push_back(Term(entry, "[", "]"));
      break;
    case OptionKind::Run:
      run.push_back(Term(entry, "[", "]"));
      break;
    case OptionKind::Alone:
      alone.push_back(Term(entry, alone.empty() ? "" : "| "));
      break;
    }
  }
  std::string text = "Usage: gridinterp-cli [RUN OPTION]... [[SHAPING OPTION]... STEP]...\n";
  AppendWrapped(text, "       gridinterp-cli", alone, 22);
  AppendWrapped(text, "Run options:     ", run, 17);
  AppendWrapped(text, "Shaping options: ", shaping, 17);
  AppendWrapped(text, "Steps:           ", steps, 17);
  text += "Each step runs in the order given, shaped by the shaping options before it.\n";
  return text;
}

std::string ExitStatusParagraph() {
  std::vector<std::string> words;
  std::string all = "Exit status, the worst of the run's steps:";
  for (std::size_t k = 0; k < kExitStatuses.size(); ++k) {
    all.push_back(' ');
    all.append(std::to_string(kExitStatuses[k].status));
    all.push_back(' ');
    all.append(kExitStatuses[k].meaning);
    all.push_back(k + 1 < kExitStatuses.size() ? ';' : '.');
  }
  std::size_t from = 0;
  while (from < all.size()) {
    const std::size_t blank = all.find(' ', from);
    // When no blank is left, the rest of the text is the last word and from moves to the end,
    // which stops the loop.
    words.push_back(all.substr(from, blank == std::string::npos ? std::string::npos : blank - from));
    from = blank == std::string::npos ? all.size() : blank + 1;
  }
  std::string text;
  AppendWrapped(text, "", words, 0);
  return text;
}

std::string HelpText() {
  std::string text = UsageSynopsis() + "\n";
  text.append(kHelpAbout);
  text.append(OptionHelpList(kOptionTable, kTermColumn, kTextColumn));
  // The option list and the exit status paragraph need this extra line feed for the empty line
  // after them; the fixed paragraphs bring their own.
  text.push_back('\n');
  text.append(kHelpStatus);
  text.append(ExitStatusParagraph());
  text.push_back('\n');
  text.append(kHelpTail);
  return text;
}
