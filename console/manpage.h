// SPDX-License-Identifier: MIT
// The sections of a program's manual page made from what the program itself is built from: its option
// table (OPTIONS) and its exit statuses (EXIT STATUS), filled into a template written by hand for the rest
// of the page. Each program's build tool (a *_texts_tool.cpp) runs these at build time.
#pragma once

#include "console/options.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>

// One exit status of a program and what it means.
struct ExitStatusEntry {
  int status;
  std::string_view meaning;
};

// Text as roff shows it: backslashes and hyphens escaped, line breaks made blanks, no line starting with a
// control character, and Markdown's code spans and links reduced to their words.
std::string Roff(std::string_view text);

// The OPTIONS section's body: an entry a tagged paragraph, the name in bold, the arguments in italics, the
// help text after it.
template <class Id> std::string ManOptions(std::span<const OptionEntry<Id>> table) {
  std::string text;
  for (const OptionEntry<Id> &entry : table) {
    text += ".TP\n";
    if (entry.arguments.empty())
      text += ".B " + Roff(entry.name) + "\n";
    else
      text += ".BI " + Roff(entry.name) + " \" " + Roff(entry.arguments) + "\"\n";
    text += Roff(entry.help) + "\n";
  }
  return text;
}

// The EXIT STATUS section's body.
std::string ManExitStatuses(std::span<const ExitStatusEntry> statuses);

// template with each mark ("@OPTIONS@", on a line of its own) replaced by its body.
std::string FillManTemplate(std::string page,
                            std::span<const std::pair<std::string_view, std::string>> marks);

// The build tool's main: "TOOL manpage TEMPLATE OUTPUT" writes the page; marks are the sections' bodies.
// Returns the exit status.
int WriteManPage(int argc, char **argv, std::span<const std::pair<std::string_view, std::string>> marks);
