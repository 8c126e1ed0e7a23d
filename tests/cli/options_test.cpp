// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the vector by value so that a braced list, or a const row of the table in UsageErrors, can
// be passed directly. The list holds only the options themselves, with no program name in front.
CliInvocation Parse(std::vector<const char *> args) {
  // The span only views args, which lives until this call returns. The texts it points to are
  // string literals, so they outlast the call. With no arguments data() may be null, which a span
  // of length zero allows.
  return ParseArguments(std::span<const char *const>(args.data(), args.size()));
}

TEST(CliOptions, StepsKeepTheirOrderAndTakeArgumentsVerbatim) {
  // After --position, six arguments are consumed by count, not by appearance: "-10", "", "--grid",
  // "x", "" and "-0". The --grid in the middle is therefore a coordinate text and opens no step,
  // and parsing resumes at --points. In the same way --output accepts "-r.txt" despite its leading
  // dash.
  const CliInvocation invocation =
      Parse({"--output", "-r.txt", "--grid", "g.txt", "--trace", "--position", "-10", "", "--grid", "x", "",
             "-0", "--points", "p.txt", "--positions", "-"});
  ASSERT_EQ(invocation.mode, CliInvocation::Mode::Run);
  EXPECT_TRUE(invocation.trace);
  // Five steps, because --trace sets a flag and adds none. This must be an ASSERT: it leaves the
  // test on a mismatch, before the indexing below could run past the end.
  ASSERT_EQ(invocation.steps.size(), 5u);
  EXPECT_EQ(invocation.steps[0].kind, CliStep::Kind::Output);
  EXPECT_EQ(invocation.steps[0].path, "-r.txt");
  EXPECT_EQ(invocation.steps[1].kind, CliStep::Kind::Grid);
  EXPECT_EQ(invocation.steps[1].path, "g.txt");
  EXPECT_EQ(invocation.steps[2].kind, CliStep::Kind::Position);
  // Empty texts keep their place in the array, and "-0" stays text, so its sign is not lost to a
  // number conversion.
  const std::array<std::string, 6> texts = {"-10", "", "--grid", "x", "", "-0"};
  EXPECT_EQ(invocation.steps[2].texts, texts);
  EXPECT_EQ(invocation.steps[3].kind, CliStep::Kind::Points);
  EXPECT_EQ(invocation.steps[3].path, "p.txt");
  EXPECT_EQ(invocation.steps[4].kind, CliStep::Kind::Positions);
  EXPECT_EQ(invocation.steps[4].path, "-");
}

TEST(CliOptions, ConversionExplanationAndTheHeightAfterAPosition) {
  // --grid may stand before the conversion option, while --points, --output and the other
  // converting steps may not. The --output step is also what makes --explain-to acceptable, and a
  // --position is what --explain asks for.
  const CliInvocation invocation = Parse({"--grid",
                                          "g",
                                          "--to-ellipsoidal",
                                          "--explain-to",
                                          "cells.csv",
                                          "--points",
                                          "p",
                                          "--output",
                                          "r",
                                          "--position",
                                          "14",
                                          "30",
                                          "0",
                                          "121",
                                          "0",
                                          "0",
                                          "-12.5",
                                          "--explain",
                                          "--position",
                                          "1",
                                          "2",
                                          "3",
                                          "4",
                                          "5",
                                          "6",
                                          "--positions",
                                          "-",
                                          "--position",
                                          "1",
                                          "2",
                                          "3",
                                          "4",
                                          "5",
                                          "6",
                                          "-x"});
  // Streaming usageError makes a rejected command line show its reason in the failure output.
  ASSERT_EQ(invocation.mode, CliInvocation::Mode::Run) << invocation.usageError;
  EXPECT_EQ(invocation.conversion, HeightConversion::ToEllipsoidal);
  EXPECT_TRUE(invocation.explain);
  EXPECT_EQ(invocation.explainPath, "cells.csv");
  // The steps are grid, points, output, position, position, positions, position, at indices 0 to
  // 6. --to-ellipsoidal, --explain-to and --explain set fields of the invocation and take no
  // index.
  ASSERT_EQ(invocation.steps.size(), 7u);
  // With a conversion chosen, --position may take a seventh text as the height. Here "14" to "0"
  // fill the six coordinate texts and "-12.5" follows them.
  EXPECT_TRUE(invocation.steps[3].hasHeight);
  EXPECT_EQ(invocation.steps[3].height, "-12.5");
  EXPECT_FALSE(invocation.steps[4].hasHeight); // the next argument is an option
  EXPECT_TRUE(invocation.steps[6].hasHeight);  // a height is taken verbatim; the run checks it
  EXPECT_EQ(invocation.steps[6].height, "-x");
  // --table counts as a converting step, so it satisfies --to-orthometric without any --position
  // or --output.
  EXPECT_EQ(Parse({"--to-orthometric", "--grid", "g", "--table", "t"}).conversion,
            HeightConversion::ToOrthometric);
  EXPECT_EQ(Parse({"--grid", "g"}).conversion, HeightConversion::None);
}

// Each is accepted as the sole argument. The rows in UsageErrors cover the refusals, where even a
// repeated --help is an error.
TEST(CliOptions, HelpAndVersionStandAlone) {
  EXPECT_EQ(Parse({"--help"}).mode, CliInvocation::Mode::Help);
  EXPECT_EQ(Parse({"--version"}).mode, CliInvocation::Mode::Version);
}

TEST(CliOptions, UsageErrors) {
  // Several rows contain two faults and so fix which is reported: --explain with --to-orthometric
  // but no steps gives "nothing to do", not a complaint about either option. In the --table-to row
  // a --table does follow, yet the row fails because "b" replaces "a" before any table has used
  // it.
  const struct {
    std::vector<const char *> args;
    const char *message;
  } cases[] = {
      {{}, "nothing to do"},
      {{"--trace"}, "nothing to do"},
      {{"--grid"}, "--grid needs a file name"},
      {{"--points"}, "--points needs a file name"},
      {{"--output"}, "--output needs a file name"},
      {{"--positions"}, "--positions needs a file name"},
      {{"--position", "1", "2", "3", "4", "5"}, "--position needs six texts: LATD LATM LATS LOND LONM LONS"},
      {{"--grid", "g", "--help"}, "--help takes no other options"},
      {{"--version", "--trace"}, "--version takes no other options"},
      {{"--grid=g"}, "unknown option '--grid=g'"},
      {{"g.txt"}, "unknown option 'g.txt'"},
      {{"-h"}, "unknown option '-h'"},
      {{"--to-orthometric", "--to-ellipsoidal", "--grid", "g"},
       "--to-orthometric and --to-ellipsoidal go alone, once"},
      {{"--to-orthometric", "--to-orthometric", "--grid", "g"},
       "--to-orthometric and --to-ellipsoidal go alone, once"},
      {{"--points", "p", "--to-orthometric"},
       "--to-orthometric must come before --points, --output, --position, --positions and --table"},
      {{"--output", "r", "--to-ellipsoidal"},
       "--to-ellipsoidal must come before --points, --output, --position, --positions and --table"},
      {{"--explain-to"}, "--explain-to needs a file name"},
      {{"--explain-to", "", "--grid", "g"}, "--explain-to needs a file name"},
      {{"--explain-to", "a", "--explain-to", "b"}, "--explain-to goes once"},
      {{"--explain-to", "a", "--explain-to"}, "--explain-to needs a file name"}, // a missing name first
      {{"--method"}, "--method needs a method name: bilinear, cubic or biquadratic"},
      {{"--method", "x", "--grid", "g"}, "unknown method 'x': bilinear, cubic or biquadratic"},
      {{"--method", "--grid", "g"}, "unknown method '--grid': bilinear, cubic or biquadratic"},
      {{"--help", "--help"}, "--help takes no other options"},
      {{"--explain-to", "c.csv", "--grid", "g", "--points", "p"}, "--explain-to needs an --output step"},
      {{"--explain", "--to-orthometric"}, "nothing to do"},
      {{"--position", "1", "2", "3", "4", "5", "6", "7"},
       "--position takes six texts without --to-orthometric or --to-ellipsoidal: '7' is a seventh"},
      {{"--position", "1", "2", "3", "4", "5", "6", "", "--grid", "g"},
       "--position takes six texts without --to-orthometric or --to-ellipsoidal: '' is a seventh"},
      // An option that shapes the steps after it, with none of them after it, is not dropped silently.
      {{"--grid", "g", "--points", "p", "--output", "r", "--method", "cubic"},
       "--method needs a --position, --positions, --output or --table step after it"},
      {{"--grid", "g", "--method", "cubic", "--points", "p"},
       "--method needs a --position, --positions, --output or --table step after it"},
      {{"--grid", "g", "--table", "t", "--decimals", "5"}, "--decimals needs a --table step after it"},
      {{"--grid", "g", "--delimiter", "comma", "--positions", "p"},
       "--delimiter needs a --table step after it"},
      {{"--grid", "g", "--provenance", "--header", "no", "--position", "1", "2", "3", "4", "5", "6"},
       "--provenance needs a --table step after it"},
      {{"--grid", "g", "--columns", "1,2", "--output", "r"}, "--columns needs a --table step after it"},
      {{"--table-to", "a", "--delimiter", "tab", "--table-to", "b", "--table", "t"},
       "--table-to needs a --table step after it"},
      {{"--grid", "g", "--to-orthometric"},
       "--to-orthometric needs a step after it that converts: --output, --position, --positions or --table"},
      {{"--grid", "g", "--explain", "--table", "t"}, "--explain needs a --position or --positions step"},
  };
  for (const auto &c : cases) {
    const CliInvocation invocation = Parse(c.args);
    // EXPECT lets the loop go on after a bad row, and the streamed message tells which row failed.
    EXPECT_EQ(invocation.mode, CliInvocation::Mode::UsageError) << c.message;
    // The whole text is compared, so rewording a message in the parser means changing its rows
    // here too.
    EXPECT_EQ(invocation.usageError, c.message);
  }
}

} // namespace
