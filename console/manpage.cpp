// SPDX-License-Identifier: MIT
#include "console/manpage.h"

#include <fstream>
#include <iostream>
#include <sstream>

// One pass over the characters; a link's words go through Roff again, so escapes inside them are
// treated alike.
std::string Roff(std::string_view text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '`')
      continue;
    if (c == '[') {
      // "[the list](a.md)" becomes "the list"; a bracket without both "](" and a later ")" is
      // copied as it stands.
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
  // Only the start needs the zero-width "\&", since line feeds have become blanks.
  if (!out.empty() && (out[0] == '.' || out[0] == '\''))
    out.insert(0, "\\&");
  return out;
}

std::string ManExitStatuses(std::span<const ExitStatusEntry> statuses) {
  std::string text;
  for (const ExitStatusEntry &entry : statuses)
    text += ".TP\n.B " + std::to_string(entry.status) + "\n" + Roff(entry.meaning) + ".\n";
  return text;
}

std::string FillManTemplate(std::string page,
                            std::span<const std::pair<std::string_view, std::string>> marks) {
  for (const auto &[mark, body] : marks) {
    const std::size_t at = page.find(mark);
    // The mark's own line feed goes too, because the section bodies end with one; at the page's
    // end the comparison sees an empty text and takes nothing more.
    if (at != std::string::npos)
      page.replace(at, mark.size() + (page.compare(at + mark.size(), 1, "\n") == 0 ? 1 : 0), body);
  }
  return page;
}

int WriteManPage(int argc, char **argv, std::span<const std::pair<std::string_view, std::string>> marks) {
  if (argc != 4 || std::string_view(argv[1]) != "manpage") {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "texts") << " manpage TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  // Tests the file, not the buffer: copying an empty template sets only the buffer's fail bit.
  if (!in) {
    std::cerr << argv[0] << ": cannot read " << argv[2] << "\n";
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out << FillManTemplate(read.str(), marks);
  // Closing flushes first, so a failed last write still gives status 1.
  out.close();
  return out ? 0 : 1;
}
