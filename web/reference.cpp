// SPDX-License-Identifier: MIT
// The page's reference: runs a script of page events through the page's glue (web/page_session.h) on the
// native build and prints, after each event, every label text and the error box's text, so that the
// page's tests compare the page with the desktop build after every keystroke and click.
//
// Usage: web_reference FOLDER < SCRIPT. The files are named in FOLDER (the page's in-memory folder). One
// event a line, fields separated by a tab:
//   field N TEXT      the text of EditN is now TEXT (a keystroke)
//   grid NAME         Select grid, the dialog answered NAME ("grid" alone: cancelled)
//   points NAME       Select point file, likewise
//   output NAME       Output to file, likewise
// Output: per event, "event K", then "LabelN<TAB>text" for the twenty labels, then "error<TAB>text" when
// the error box was shown. Texts in the code page (UTF-8).
#include "web/page_session.h"

#include "textio/codepage.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_reference FOLDER < SCRIPT\n");
    return 2;
  }
  std::filesystem::current_path(argv[1]);
  PageSession session;
  std::string line;
  for (int event = 1; std::getline(std::cin, line); ++event) {
    const size_t tab = line.find('\t');
    const std::string verb = line.substr(0, tab);
    std::optional<std::u16string> argument;
    if (tab != std::string::npos)
      argument = DecodeText(line.substr(tab + 1));
    if (verb == "field") {
      const size_t second = argument ? argument->find(u'\t') : std::u16string::npos;
      if (second == std::u16string::npos)
        return 2;
      session.FieldChanged(static_cast<EditId>(std::stoi(EncodeText(argument->substr(0, second)))),
                           argument->substr(second + 1));
    } else if (verb == "grid") {
      session.SelectGridClicked(argument);
    } else if (verb == "points") {
      session.SelectPointFileClicked(argument);
    } else if (verb == "output") {
      session.OutputToFileClicked(argument);
    } else {
      std::fprintf(stderr, "web_reference: unknown event '%s'\n", verb.c_str());
      return 2;
    }
    std::cout << "event " << event << '\n';
    for (int n = 1; n <= 20; ++n)
      std::cout << "Label" << n << '\t' << EncodeText(session.Window().Text(static_cast<LabelId>(n))) << '\n';
    if (const std::optional<std::u16string> error = session.Window().TakeError())
      std::cout << "error\t" << EncodeText(*error) << '\n';
  }
  return 0;
}
