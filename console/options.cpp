// SPDX-License-Identifier: MIT
#include "console/options.h"

// Counts an option's arguments and lays out its --help entry, both from plain text views.
std::size_t ArgumentCount(std::string_view arguments) {
  std::size_t count = 0;
  // A word counts at its first character, so extra blanks add nothing: "SOUTH  NORTH" gives 2.
  for (std::size_t k = 0; k < arguments.size(); ++k)
    if (arguments[k] != ' ' && (k == 0 || arguments[k - 1] == ' '))
      ++count;
  return count;
}

void AppendOptionHelp(std::string &text, std::string_view name, std::string_view arguments,
                      std::string_view help, std::size_t termColumn, std::size_t textColumn) {
  const std::size_t termSize = name.size() + (arguments.empty() ? 0 : 1 + arguments.size());
  text.append(termColumn, ' ');
  text.append(name);
  if (!arguments.empty()) {
    text.push_back(' ');
    text.append(arguments);
  }
  // Strictly less, so at least one blank parts term and text: with columns 2 and 12, 9 characters
  // fit, 10 do not.
  if (termColumn + termSize < textColumn) {
    text.append(textColumn - termColumn - termSize, ' ');
  } else {
    text.push_back('\n');
    text.append(textColumn, ' ');
  }
  for (std::size_t start = 0; start < help.size();) {
    const std::size_t end = std::min(help.find('\n', start), help.size());
    if (start > 0)
      text.append(textColumn, ' ');
    text.append(help.substr(start, end - start));
    text += '\n';
    // After the last line this passes the size and ends the loop.
    start = end + 1;
  }
}
