// SPDX-License-Identifier: MIT
// The command-line examples of the README and the manual in docs/ as tests read them: the command line
// shown after a heading, and the indented blocks that follow it (what it prints, the files it writes), so
// that a test can run the command as printed and compare.
#pragma once

#include "cli/run_program.h"

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

struct ReadmeExample {
  std::vector<std::string> args;   // the words after the program's name
  std::vector<std::string> blocks; // the indented blocks after the command, each line without its indent
};

// The first "    ./build/gridinterp-cli ..." line after the heading line `heading` of `document` (a path
// in the source tree: "README.md", "docs/console.md"), with "samples/..." made a path into the source tree
// and every word found in `files` replaced by its path, and the `blockCount` four-space-indented blocks
// after it. Nothing when the document, the heading or the command is missing.
inline std::optional<ReadmeExample> ReadReadmeExample(const std::string &document, const std::string &heading,
                                                      const std::map<std::string, std::string> &files,
                                                      int blockCount) {
  const std::string readme = ReadBytes(SOURCE_DIR "/" + document);
  const std::size_t section = readme.find(heading);
  if (section == std::string::npos)
    return std::nullopt;
  const std::string prefix = "    ./build/gridinterp-cli ";
  std::size_t at = readme.find(prefix, section);
  if (at == std::string::npos)
    return std::nullopt;

  ReadmeExample example;
  std::istringstream words(readme.substr(at + prefix.size(), readme.find('\n', at) - at - prefix.size()));
  for (std::string word; words >> word;) {
    const auto file = files.find(word);
    example.args.push_back(word.starts_with("samples/") ? SOURCE_DIR "/" + word
                           : file != files.end()        ? file->second
                                                        : word);
  }
  at = readme.find('\n', at);
  for (int k = 0; k < blockCount; ++k) {
    at = readme.find("\n    ", at) + 1;
    std::string text;
    while (readme.compare(at, 4, "    ") == 0) {
      const std::size_t end = readme.find('\n', at);
      text += readme.substr(at + 4, end - at - 4) + "\n";
      at = end + 1;
    }
    example.blocks.push_back(text);
  }
  return example;
}
