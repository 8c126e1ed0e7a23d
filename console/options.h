// SPDX-License-Identifier: MIT
// The option table of a console program, one type for both (gridinterp-cli, gridinterp-import): the parser
// finds an option and the count of its arguments in the table, the usage errors about a missing argument,
// a repeat or an option that goes alone name it by its entry, and --help lists the entries in table order.
// What an option means, and any rule between options, stay with the program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>

// How often an option may be given.
enum class OptionUse {
  Repeated, // any number of times, each use counts (--position)
  Once,     // at most once: a second use is the usage error "NAME goes once"
  Alone,    // only as the one argument of the command line (--help): "NAME takes no other options"
};

// One entry of a program's option table. An option may have more than one entry, one per form --help
// describes; the parser takes the first.
template <class Id> struct OptionEntry {
  Id id;
  std::string_view name;       // "--grid"
  std::string_view arguments;  // as --help shows them, one word an argument ("FILE", "SOUTH NORTH WEST EAST")
  std::string_view help;       // its text in --help, lines separated by line feeds
  std::string_view needs = {}; // the usage error for missing arguments says "NAME needs NEEDS"
  OptionUse use = OptionUse::Repeated;
};

// The count of arguments an entry names: the words of its arguments.
std::size_t ArgumentCount(std::string_view arguments);

// Appends one entry to a --help text: "  NAME ARGUMENTS" from termColumn, its help text from textColumn on
// the same line (on the next one when the term reaches textColumn), each further line of the help text from
// textColumn.
void AppendOptionHelp(std::string &text, std::string_view name, std::string_view arguments,
                      std::string_view help, std::size_t termColumn, std::size_t textColumn);

// The entries of table as --help lists them (AppendOptionHelp, in table order).
template <class Id>
std::string OptionHelpList(std::span<const OptionEntry<Id>> table, std::size_t termColumn,
                           std::size_t textColumn) {
  std::string text;
  for (const OptionEntry<Id> &entry : table)
    AppendOptionHelp(text, entry.name, entry.arguments, entry.help, termColumn, textColumn);
  return text;
}

// The first entry named argument, or null.
template <class Id>
const OptionEntry<Id> *FindOption(std::span<const OptionEntry<Id>> table, std::string_view argument) {
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&](const OptionEntry<Id> &entry) { return entry.name == argument; });
  return found == table.end() ? nullptr : &*found;
}

// The name of the first entry of id (empty when there is none).
template <class Id> std::string_view OptionName(std::span<const OptionEntry<Id>> table, Id id) {
  for (const OptionEntry<Id> &entry : table)
    if (entry.id == id)
      return entry.name;
  return {};
}

// Reads a command line (the arguments after the program's name) by an option table, left to right. An
// option's arguments are taken verbatim, so one may begin with "-" (a negative number, a file name).
template <class Id> class OptionReader {
public:
  OptionReader(std::span<const OptionEntry<Id>> table, std::span<const char *const> args)
      : table_(table), args_(args) {}

  bool AtEnd() const { return next_ >= args_.size(); }
  // The argument at the read position (not at the end), not taken.
  std::string_view Peek() const { return args_[next_]; }
  // Takes the argument at the read position (not at the end): an option's argument, or one that is no
  // option.
  std::string_view Take() { return args_[next_++]; }

  // When the argument at the read position names an option of the table, takes it and returns its entry;
  // the option's arguments follow (Take), as many as its entry names are there. A use the entry does not
  // allow returns null with fault set, the usage error's text, checked in this order: an Alone option
  // among other arguments, fewer arguments left than it needs ("NAME needs NEEDS"), a second use of a
  // Once option. An argument that names no option is not taken: null, fault empty.
  const OptionEntry<Id> *TakeOption(std::string &fault) {
    fault.clear();
    const OptionEntry<Id> *entry = FindOption(table_, Peek());
    if (!entry)
      return nullptr;
    const std::string name(entry->name);
    if (entry->use == OptionUse::Alone && args_.size() != 1) {
      fault = name + " takes no other options";
      return nullptr;
    }
    if (args_.size() - next_ - 1 < ArgumentCount(entry->arguments)) {
      fault = name + " needs " + std::string(entry->needs);
      return nullptr;
    }
    if (entry->use == OptionUse::Once && !seen_.insert(entry->id).second) {
      fault = name + " goes once";
      return nullptr;
    }
    ++next_;
    return entry;
  }

private:
  std::span<const OptionEntry<Id>> table_;
  std::span<const char *const> args_;
  std::size_t next_ = 0;
  std::set<Id> seen_; // the Once options taken
};
