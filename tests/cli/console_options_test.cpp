// SPDX-License-Identifier: MIT
// The option table type both console programs parse by (console/options.h): the refusals it makes for a
// program, in their order, and the --help list it writes.
#include "console/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class Id { Box, Name, Step, Help };

constexpr OptionEntry<Id> kTable[] = {
    {Id::Box, "--box", "SOUTH NORTH WEST EAST", "A box.", "SOUTH NORTH WEST EAST", OptionUse::Once},
    {Id::Name, "--name", "FILE", "One name.\nSecond line.", "a file name", OptionUse::Once},
    {Id::Step, "--step", "", "Any number of times."},
    {Id::Help, "--help", "", "Show this text.", "", OptionUse::Alone},
};

// What a reader makes of args: each option's name and its arguments, "?ARG" for an argument that names no
// option (taken as a plain argument), and "!FAULT" for the refusal that ends the reading.
std::vector<std::string> Read(std::vector<const char *> args) {
  OptionReader<Id> reader(kTable, std::span<const char *const>(args.data(), args.size()));
  std::vector<std::string> seen;
  while (!reader.AtEnd()) {
    std::string fault;
    const OptionEntry<Id> *entry = reader.TakeOption(fault);
    if (!fault.empty()) {
      seen.push_back("!" + fault);
      break;
    }
    if (!entry) {
      seen.push_back("?" + std::string(reader.Take()));
      continue;
    }
    std::string use(entry->name);
    for (std::size_t k = ArgumentCount(entry->arguments); k > 0; --k)
      use += " " + std::string(reader.Take());
    seen.push_back(use);
  }
  return seen;
}

TEST(ConsoleOptions, ArgumentsTakenVerbatimAndRefusalsInTheirOrder) {
  using Seen = std::vector<std::string>;
  const struct {
    const char *name;
    std::vector<const char *> args;
    Seen seen;
  } cases[] = {
      {"arguments verbatim, dashes included",
       {"--box", "-1", "--step", "-", "", "--name", "--box"},
       Seen{"--box -1 --step - ", "--name --box"}},
      {"repeated option", {"--step", "--step", "x"}, Seen{"--step", "--step", "?x"}},
      {"plain arguments around options", {"a", "--name", "n", "b"}, Seen{"?a", "--name n", "?b"}},
      {"alone", {"--help"}, Seen{"--help"}},
      {"alone among others", {"--help", "x"}, Seen{"!--help takes no other options"}},
      {"alone after others", {"x", "--help"}, Seen{"?x", "!--help takes no other options"}},
      {"missing arguments", {"--box", "1", "2", "3"}, Seen{"!--box needs SOUTH NORTH WEST EAST"}},
      {"missing argument", {"--name"}, Seen{"!--name needs a file name"}},
      {"once, twice",
       {"--name", "a", "--step", "--name", "b"},
       Seen{"--name a", "--step", "!--name goes once"}},
      // A missing argument is named before a repeat, as the console program always did.
      {"twice, the second without its argument",
       {"--name", "a", "--name"},
       Seen{"--name a", "!--name needs a file name"}},
      {"once each of two", {"--name", "a", "--box", "1", "2", "3", "4"}, Seen{"--name a", "--box 1 2 3 4"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.args), c.seen);
  }
}

TEST(ConsoleOptions, NamesAndArgumentCounts) {
  EXPECT_EQ(OptionName(std::span<const OptionEntry<Id>>(kTable), Id::Name), "--name");
  EXPECT_EQ(FindOption(std::span<const OptionEntry<Id>>(kTable), "--nam"), nullptr);
  EXPECT_EQ(FindOption(std::span<const OptionEntry<Id>>(kTable), "--step"), &kTable[2]);
  for (const auto &[arguments, count] : {std::pair<const char *, std::size_t>{"", 0},
                                         {"FILE", 1},
                                         {"SOUTH NORTH WEST EAST", 4},
                                         {"LATD LATM LATS LOND LONM LONS HEIGHT", 7}})
    EXPECT_EQ(ArgumentCount(arguments), count) << arguments;
}

// A term shorter than the text column is padded to it; one that reaches it puts the text on the next line;
// every further line of a text starts in the text column.
TEST(ConsoleOptions, HelpListFromTheTable) {
  EXPECT_EQ(OptionHelpList(std::span<const OptionEntry<Id>>(kTable), 2, 14),
            "  --box SOUTH NORTH WEST EAST\n"
            "              A box.\n"
            "  --name FILE One name.\n"
            "              Second line.\n"
            "  --step      Any number of times.\n"
            "  --help      Show this text.\n");
}

} // namespace
