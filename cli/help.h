// SPDX-License-Identifier: MIT
// The texts of --help and --version. --help lists the option table of cli/options.h.
#pragma once

#include <string>
#include <string_view>

std::string HelpText();
extern const std::string_view kVersionText;
