// SPDX-License-Identifier: MIT
// gridinterp-texts, a build tool: the window program's manual page, its OPTIONS and EXIT STATUS sections
// made from its option table and exit statuses (app/options.h), without Qt.
//   gridinterp-texts manpage TEMPLATE OUTPUT
#include "app/options.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>

int main(int argc, char **argv) {
  const std::pair<std::string_view, std::string> marks[] = {
      {"@OPTIONS@", ManOptions(std::span<const OptionEntry<AppOption>>(kAppOptions))},
      {"@EXIT_STATUS@", ManExitStatuses(kAppExitStatuses)},
  };
  return WriteManPage(argc, argv, marks);
}
