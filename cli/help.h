// SPDX-License-Identifier: MIT
// The texts of --help and --version.
#pragma once

#include <string_view>

extern const std::string_view kHelpText;
extern const std::string_view kVersionText;
