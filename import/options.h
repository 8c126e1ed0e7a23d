// SPDX-License-Identifier: MIT
// The command line of gridinterp-import.
//
//   gridinterp-import SOURCE OUTPUT [--bbox SOUTH NORTH WEST EAST] [--band N] [--nodata-as VALUE]
//   gridinterp-import --info FILE [--bbox ...] [--band N] [--nodata-as VALUE]
//   both with [--picture PICTURE.png [--picture-size WIDTH] [--points POINTFILE]]
//   gridinterp-import --formats | --help | --version
#pragma once

#include "import/window.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct ImportOptions {
  enum class Mode { Import, Info, Formats, Help, Version, UsageError };
  Mode mode = Mode::Import;
  std::string source; // SOURCE, or FILE of --info
  std::string output;
  std::optional<Box> box;
  int band = 1;
  float nodataAs = -1e30f;            // what nodata nodes are written as
  std::string nodataAsText = "-1e30"; // as given
  std::string usageError;             // what is wrong, for Mode::UsageError
  std::string picture;                // --picture PICTURE.png, or empty
  int pictureWidth = 1600;            // --picture-size WIDTH
  std::string points;                 // --points POINTFILE, or empty
};

// Parses the arguments after the program name by the option table (console/options.h): each option that
// sets something goes once, --formats, --help and --version go alone, an argument that is no option is
// SOURCE or OUTPUT. Numbers use the grid file's syntax (a leading minus is a number, not an option); --bbox
// needs latitudes within -90 .. 90, longitudes within -360 .. 720, SOUTH <= NORTH and WEST <= EAST;
// --nodata-as must be a finite 32-bit float. The picture options are checked last, before anything is read
// or written: --points or --picture-size without --picture, PICTURE's folder missing, PICTURE a folder, or
// PICTURE naming SOURCE (FILE), OUTPUT or POINTFILE.
ImportOptions ParseImportArguments(std::span<const char *const> args);

// The text of --help: what the program does, the option table, the report and the exit statuses.
std::string ImportHelpText();
// The manual page's OPTIONS and EXIT STATUS sections, made from the option table and the exit statuses
// (console/manpage.h), for the build tool that writes the page.
std::string ImportManOptions();
std::string ImportManExitStatuses();
