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
//   model NAME        Open a geoid model, the file NAME chosen
// Output: per event, "event K", then "LabelN<TAB>text" for the twenty labels, then "error<TAB>text" when
// the error box was shown. Texts in the code page (UTF-8). A model's file is handed in as the page's
// script hands it in, the chunks each round wants read from the file in FOLDER.
#include "web/page_session.h"

#include "textio/codepage.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs event until it no longer wants bytes of the model's file named model, handing in what each round
// wanted: the chunks, or the whole file (already in the folder).
template <class Event> void Complete(PageSession &session, const std::string &model, Event event) {
  while (event() == PageOutcome::WantsBytes) {
    PageModelBytes &bytes = *session.ModelBytes();
    if (bytes.WantsWhole()) {
      bytes.PutWhole();
      continue;
    }
    std::ifstream file(model, std::ios::binary);
    std::vector<unsigned char> chunk(PageModelBytes::kChunk);
    for (const uint64_t wanted : bytes.Wanted()) {
      const uint64_t offset = wanted * PageModelBytes::kChunk;
      file.clear();
      file.seekg(static_cast<std::streamoff>(offset));
      file.read(reinterpret_cast<char *>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
      bytes.Put(offset, chunk.data(), static_cast<std::size_t>(file.gcount()), true);
    }
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_reference FOLDER < SCRIPT\n");
    return 2;
  }
  std::filesystem::current_path(argv[1]);
  PageSession session;
  std::string line, model;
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
      const EditId field = static_cast<EditId>(std::stoi(EncodeText(argument->substr(0, second))));
      Complete(session, model, [&] { return session.FieldChanged(field, argument->substr(second + 1)); });
    } else if (verb == "grid") {
      Complete(session, model, [&] { return session.SelectGridClicked(argument); });
    } else if (verb == "points") {
      Complete(session, model, [&] { return session.SelectPointFileClicked(argument); });
    } else if (verb == "output") {
      Complete(session, model, [&] { return session.OutputToFileClicked(argument); });
    } else if (verb == "model" && argument) {
      model = EncodeText(*argument);
      session.ModelChosen(std::filesystem::file_size(model));
      Complete(session, model, [&] { return session.OpenModelClicked(*argument); });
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
