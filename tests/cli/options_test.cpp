#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CliInvocation Parse(std::vector<const char *> args) {
  return ParseArguments(std::span<const char *const>(args.data(), args.size()));
}

TEST(CliOptions, StepsKeepTheirOrderAndTakeArgumentsVerbatim) {
  const CliInvocation invocation =
      Parse({"--output", "-r.txt", "--grid", "g.txt", "--trace", "--position", "-10", "", "--grid", "x", "",
             "-0", "--points", "p.txt", "--positions", "-"});
  ASSERT_EQ(invocation.mode, CliInvocation::Mode::Run);
  EXPECT_TRUE(invocation.trace);
  ASSERT_EQ(invocation.steps.size(), 5u);
  EXPECT_EQ(invocation.steps[0].kind, CliStep::Kind::Output);
  EXPECT_EQ(invocation.steps[0].path, "-r.txt");
  EXPECT_EQ(invocation.steps[1].kind, CliStep::Kind::Grid);
  EXPECT_EQ(invocation.steps[1].path, "g.txt");
  EXPECT_EQ(invocation.steps[2].kind, CliStep::Kind::Position);
  const std::array<std::string, 6> texts = {"-10", "", "--grid", "x", "", "-0"};
  EXPECT_EQ(invocation.steps[2].texts, texts);
  EXPECT_EQ(invocation.steps[3].kind, CliStep::Kind::Points);
  EXPECT_EQ(invocation.steps[3].path, "p.txt");
  EXPECT_EQ(invocation.steps[4].kind, CliStep::Kind::Positions);
  EXPECT_EQ(invocation.steps[4].path, "-");
}

TEST(CliOptions, HelpAndVersionStandAlone) {
  EXPECT_EQ(Parse({"--help"}).mode, CliInvocation::Mode::Help);
  EXPECT_EQ(Parse({"--version"}).mode, CliInvocation::Mode::Version);
}

TEST(CliOptions, UsageErrors) {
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
  };
  for (const auto &c : cases) {
    const CliInvocation invocation = Parse(c.args);
    EXPECT_EQ(invocation.mode, CliInvocation::Mode::UsageError) << c.message;
    EXPECT_EQ(invocation.usageError, c.message);
  }
}

} // namespace
