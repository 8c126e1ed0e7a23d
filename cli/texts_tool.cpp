// SPDX-License-Identifier: MIT
// gridinterp-cli-texts, a build tool: the console program's interface texts made from their one source (the
// option table, the exit statuses and the message catalogue) for the places that show them.
//   gridinterp-cli-texts manpage TEMPLATE OUTPUT   the manual page: TEMPLATE with @OPTIONS@, @EXIT_STATUS@
//                                                  and @DIAGNOSTICS@ replaced by their sections' bodies
//   gridinterp-cli-texts messages                  the rows of docs/messages.md's table of the program's
//                                                  messages, as Markdown
#include "cli/messages.h"
#include "cli/options.h"

#include <iostream>
#include <string>
#include <string_view>

namespace {

std::string DiagnosticsSection() {
  std::string text = "Messages of usage errors are shown as \"gridinterp\\-cli: WHAT; try 'gridinterp\\-cli "
                     "\\-\\-help'\"; the others as below. Each is followed by its exit status.\n";
  for (const MessageEntry &entry : kMessageCatalogue) {
    text += ".TP\n.B \"" + Roff(ShownText(entry.text)) + "\"\n";
    text += Roff(entry.meaning) + " (exit status " + std::to_string(entry.exitStatus) + ").\n";
  }
  return text;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::string_view(argv[1]) == "messages") {
    std::cout << MessagesTable();
    return std::cout ? 0 : 1;
  }
  const std::pair<std::string_view, std::string> marks[] = {
      {"@OPTIONS@", ManOptions(kOptionTable)},
      {"@EXIT_STATUS@", ManExitStatuses(kExitStatuses)},
      {"@DIAGNOSTICS@", DiagnosticsSection()},
  };
  return WriteManPage(argc, argv, marks);
}
