// SPDX-License-Identifier: MIT
// The console program's messages have one source, its catalogue: docs/messages.md holds the catalogue's
// table as made from it, the manual page's diagnostics are made from it at build time, and the program's
// code writes no message of its own beside it. Each direction fails here: a message added to the code
// without the catalogue, one in the catalogue that the docs lack, one in the docs that the catalogue lacks.
#include "cli/messages.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string Read(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MessageCatalogue, DocsHoldTheCatalogueAndNothingElse) {
  const std::string docs = Read(SOURCE_DIR "/docs/messages.md");
  const std::size_t begin = docs.find(kCatalogueBegin);
  const std::size_t end = docs.find(kCatalogueEnd);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string shown =
      docs.substr(begin + kCatalogueBegin.size() + 1, end - begin - kCatalogueBegin.size() - 1);
  EXPECT_EQ(shown, MessagesTable()) << "docs/messages.md: replace the table between its catalogue marks with "
                                       "the output of gridinterp-cli-texts messages";
}

TEST(MessageCatalogue, EveryEntryDistinctAndFormedFromItsPlaceholders) {
  std::set<std::string> texts;
  for (const MessageEntry &entry : kMessageCatalogue) {
    EXPECT_TRUE(texts.insert(std::string(entry.text)).second) << entry.text;
    EXPECT_EQ(&MessageOf(entry.id), &entry);
    EXPECT_FALSE(entry.meaning.empty()) << entry.text;
    EXPECT_GE(entry.exitStatus, kExitOk);
    EXPECT_LE(entry.exitStatus, kExitNotDone);
  }
  EXPECT_EQ(MessageText(MessageId::NoHeight, {"p.txt", "7"}),
            "gridinterp-cli: p.txt line 7: no height after the longitude");
  EXPECT_EQ(MessageText(MessageId::NoHeight, {"p.txt"}),
            "gridinterp-cli: p.txt line L: no height after the longitude");
  EXPECT_EQ(ShownText("{FILE} line {L}"), "FILE line L");
}

// The program's own sources write messages only through the catalogue: no formatted print and no message
// literal of the forms the catalogue holds ("error: ...", "gridinterp-cli: ...") in any other file of cli/.
TEST(MessageCatalogue, CodeWritesNoMessageBesideIt) {
  // What writes a message of its own: a formatted print, or a literal of the catalogue's forms.
  const auto writes = [](const std::string &code) {
    for (const char *call : {"fprintf(", "fputs(", "puts(", "perror("})
      if (code.find(call) != std::string::npos)
        return true;
    return code.find("\"error: ") != std::string::npos ||
           code.find("\"gridinterp-cli: ") != std::string::npos;
  };
  for (const auto &file : std::filesystem::directory_iterator(SOURCE_DIR "/cli")) {
    const std::string name = file.path().filename().string();
    if (name == "messages.cpp" || name == "texts_tool.cpp" || name == "help.cpp")
      continue;
    std::istringstream lines(Read(file.path()));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
      ++number;
      const std::string code = line.substr(0, line.find("//"));
      EXPECT_FALSE(writes(code)) << "cli/" << name << ":" << number << ": " << line;
    }
  }
}

} // namespace
