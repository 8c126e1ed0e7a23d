// SPDX-License-Identifier: MIT
// The texts of --help and --version. --help lists the option table of cli/options.h.
#pragma once

#include <string>
#include <string_view>

std::string HelpText();
// The synopsis that begins --help, made from the option table: the options of the whole run, those that
// shape the steps after them, and the steps.
std::string UsageSynopsis();
// The paragraph of --help on the exit statuses, made from kExitStatuses (cli/messages.h).
std::string ExitStatusParagraph();
extern const std::string_view kVersionText;
