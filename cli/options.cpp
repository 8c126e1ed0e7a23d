// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr CliOptionEntry kOptions[] = {
    {OptionId::Grid, "--grid", "FILE", "Select grid: load the grid file FILE.", "a file name"},
    {OptionId::Points, "--points", "FILE", "Select point file: read the point file FILE.", "a file name"},
    {OptionId::Output, "--output", "FILE",
     "Output to file: write the heights of the points inside the grid to FILE\n"
     "(\"-\": to standard output, after what was printed before). FILE must not be\n"
     "a file that --grid, --points or --positions reads in the same run.",
     "a file name"},
    {OptionId::Position, "--position", "LATD LATM LATS LOND LONM LONS",
     "Type the six texts into the latitude and longitude fields (degrees, minutes, seconds)\n"
     "and print what the window's Geoid Value then shows: the height, \"point outside grid\",\n"
     "or eighteen spaces before any height (no grid yet). A text that does not parse leaves\n"
     "the previous line. An empty text ('') is an empty field, which counts as 0.",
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
    {OptionId::Trace, "--trace", "",
     "Print every label text the commands set, in order: the label's name, a tab, the text."},
    {OptionId::Help, "--help", "", "Show this text.", "", OptionUse::Alone},
    {OptionId::Version, "--version", "", "Show the version.", "", OptionUse::Alone},
};

std::string Name(OptionId id) {
  return std::string(OptionName(id));
}

CliInvocation UsageError(std::string message) {
  CliInvocation invocation;
  invocation.mode = CliInvocation::Mode::UsageError;
  invocation.usageError = std::move(message);
  return invocation;
}

constexpr std::array<std::pair<OptionId, CliStep::Kind>, 5> kStepOptions = {{
    {OptionId::Grid, CliStep::Kind::Grid},
    {OptionId::Points, CliStep::Kind::Points},
    {OptionId::Output, CliStep::Kind::Output},
    {OptionId::Position, CliStep::Kind::Position},
    {OptionId::Positions, CliStep::Kind::Positions},
}};

} // namespace

const std::span<const CliOptionEntry> kOptionTable(kOptions);

std::string_view OptionName(OptionId id) {
  return OptionName(kOptionTable, id);
}

OptionId StepOption(CliStep::Kind kind) {
  for (const auto &[id, stepKind] : kStepOptions)
    if (stepKind == kind)
      return id;
  return OptionId::Grid; // every kind is in the table
}

CliInvocation ParseArguments(std::span<const char *const> args) {
  if (args.empty())
    return UsageError("nothing to do");

  CliInvocation invocation;
  Method method = Method::Bilinear; // --method: for the steps after it
  OptionReader<OptionId> reader(kOptionTable, args);
  while (!reader.AtEnd()) {
    const std::string_view argument = reader.Peek();
    std::string fault; // the table's refusal: a missing argument, a repeat, --help among others
    const CliOptionEntry *option = reader.TakeOption(fault);
    if (!fault.empty())
      return UsageError(std::move(fault));
    if (!option)
      return UsageError("unknown option '" + std::string(argument) + "'");

    switch (option->id) {
    case OptionId::Help:
    case OptionId::Version:
      invocation.mode =
          option->id == OptionId::Help ? CliInvocation::Mode::Help : CliInvocation::Mode::Version;
      return invocation;
    case OptionId::Trace:
      invocation.trace = true;
      continue;
    case OptionId::ToOrthometric:
    case OptionId::ToEllipsoidal:
      if (invocation.conversion != HeightConversion::None)
        return UsageError(Name(OptionId::ToOrthometric) + " and " + Name(OptionId::ToEllipsoidal) +
                          " go alone, once");
      for (const CliStep &earlier : invocation.steps)
        if (earlier.kind != CliStep::Kind::Grid)
          return UsageError(std::string(argument) + " must come before " + Name(OptionId::Points) + ", " +
                            Name(OptionId::Output) + " and " + Name(OptionId::Position));
      invocation.conversion = option->id == OptionId::ToOrthometric ? HeightConversion::ToOrthometric
                                                                    : HeightConversion::ToEllipsoidal;
      continue;
    case OptionId::Explain:
      invocation.explain = true;
      continue;
    case OptionId::Method: {
      const std::string_view name = reader.Take();
      const std::optional<Method> named = MethodNamed(name);
      if (!named)
        return UsageError("unknown method '" + std::string(name) + "': bilinear, cubic or biquadratic");
      method = *named;
      continue;
    }
    case OptionId::ExplainTo:
      invocation.explainPath = reader.Take();
      if (invocation.explainPath.empty())
        return UsageError(std::string(argument) + " needs a file name");
      continue;
    default:
      break;
    }

    CliStep step{};
    step.method = method;
    step.kind = std::find_if(kStepOptions.begin(), kStepOptions.end(), [&](const auto &pair) {
                  return pair.first == option->id;
                })->second;
    if (step.kind == CliStep::Kind::Position) {
      for (auto &text : step.texts)
        text = reader.Take();
      const bool seventh = !reader.AtEnd() && !reader.Peek().starts_with("--");
      if (seventh && invocation.conversion == HeightConversion::None)
        return UsageError(std::string(argument) + " takes six texts without " +
                          Name(OptionId::ToOrthometric) + " or " + Name(OptionId::ToEllipsoidal) + ": '" +
                          std::string(reader.Peek()) + "' is a seventh");
      if (seventh) {
        step.hasHeight = true;
        step.height = reader.Take();
      }
    } else {
      step.path = reader.Take();
    }
    invocation.steps.push_back(std::move(step));
  }
  if (invocation.steps.empty())
    return UsageError("nothing to do");
  if (!invocation.explainPath.empty() &&
      std::none_of(invocation.steps.begin(), invocation.steps.end(),
                   [](const CliStep &step) { return step.kind == CliStep::Kind::Output; }))
    return UsageError(Name(OptionId::ExplainTo) + " needs an " + Name(OptionId::Output) + " step");
  return invocation;
}
