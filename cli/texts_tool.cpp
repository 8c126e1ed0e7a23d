// SPDX-License-Identifier: MIT
// gridinterp-cli-texts, a build tool: the console program's interface texts made from their one source (the
// option table, the exit statuses and the message catalogue) for the places that show them.
//   gridinterp-cli-texts manpage TEMPLATE OUTPUT   the manual page: TEMPLATE with @OPTIONS@, @EXIT_STATUS@
//                                                  and @DIAGNOSTICS@ replaced by their sections' bodies
//   gridinterp-cli-texts messages                  the rows of docs/messages.md's table of the program's
//                                                  messages, as Markdown
#include "cli/messages.h"
#include "cli/options.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Text as roff shows it: backslashes and hyphens escaped, no line starting with a control character, and
// Markdown's code spans and links reduced to their words.
std::string Roff(std::string_view text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '`')
      continue;
    if (c == '[') {
      const std::size_t close = text.find("](", k);
      const std::size_t end = close == std::string_view::npos ? close : text.find(')', close);
      if (end != std::string_view::npos) {
        out += Roff(text.substr(k + 1, close - k - 1));
        k = end;
        continue;
      }
    }
    if (c == '\\')
      out += "\\\\";
    else if (c == '-')
      out += "\\-";
    else if (c == '\n')
      out += ' ';
    else
      out.push_back(c);
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\''))
    out.insert(0, "\\&");
  return out;
}

std::string OptionsSection() {
  std::string text;
  for (const CliOptionEntry &entry : kOptionTable) {
    text += ".TP\n";
    if (entry.arguments.empty())
      text += ".B " + Roff(entry.name) + "\n";
    else
      text += ".BI " + Roff(entry.name) + " \" " + Roff(entry.arguments) + "\"\n";
    text += Roff(entry.help) + "\n";
  }
  return text;
}

std::string ExitStatusSection() {
  std::string text;
  for (const ExitStatusEntry &entry : kExitStatuses)
    text += ".TP\n.B " + std::to_string(entry.status) + "\n" + Roff(entry.meaning) + ".\n";
  return text;
}

std::string DiagnosticsSection() {
  std::string text = "Messages of usage errors are shown as \"gridinterp\\-cli: WHAT; try 'gridinterp\\-cli "
                     "\\-\\-help'\"; the others as below. Each is followed by its exit status.\n";
  for (const MessageEntry &entry : kMessageCatalogue) {
    text += ".TP\n.B \"" + Roff(ShownText(entry.text)) + "\"\n";
    text += Roff(entry.meaning) + " (exit status " + std::to_string(entry.exitStatus) + ").\n";
  }
  return text;
}

void Replace(std::string &text, std::string_view mark, const std::string &body) {
  const std::size_t at = text.find(mark);
  if (at != std::string::npos)
    text.replace(at, mark.size() + (text.compare(at + mark.size(), 1, "\n") == 0 ? 1 : 0), body);
}

} // namespace

int main(int argc, char **argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "messages" && argc == 2) {
    std::cout << MessagesTable();
    return std::cout ? 0 : 1;
  }
  if (command == "manpage" && argc == 4) {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string page = read.str();
    if (!in) {
      std::cerr << "gridinterp-cli-texts: cannot read " << argv[2] << "\n";
      return 1;
    }
    Replace(page, "@OPTIONS@", OptionsSection());
    Replace(page, "@EXIT_STATUS@", ExitStatusSection());
    Replace(page, "@DIAGNOSTICS@", DiagnosticsSection());
    std::ofstream out(argv[3], std::ios::binary);
    out << page;
    out.close();
    return out ? 0 : 1;
  }
  std::cerr << "usage: gridinterp-cli-texts manpage TEMPLATE OUTPUT | messages\n";
  return 2;
}
