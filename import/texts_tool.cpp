// SPDX-License-Identifier: MIT
// gridinterp-import-texts, a build tool: the importer's manual page, its OPTIONS and EXIT STATUS sections
// made from the option table and the exit statuses the program is built from.
//   gridinterp-import-texts manpage TEMPLATE OUTPUT
#include "console/manpage.h"
#include "import/options.h"

#include <string>
#include <string_view>
#include <utility>

int main(int argc, char **argv) {
  const std::pair<std::string_view, std::string> marks[] = {
      {"@OPTIONS@", ImportManOptions()},
      {"@EXIT_STATUS@", ImportManExitStatuses()},
  };
  return WriteManPage(argc, argv, marks);
}
