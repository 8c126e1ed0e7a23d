// SPDX-License-Identifier: MIT
// What the tests of the console program share: the 2 x 2 grid, a fixture with a scratch folder holding it,
// and Cli(), which runs the built gridinterp-cli (directly, or through the shell after a set-up).
#pragma once

#include "cli/run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Two rows, two columns: heights 1 and 2 on the south row (latitude 10), 3 and 4 on the north row.
inline const std::string kGrid = "10 11 120 121 1 1\r\n3 4\r\n1 2\r\n";

// The built program with args, input on its standard input, its standard output to a pipe (or output).
inline ProgramResult Cli(const std::vector<std::string> &args, const std::string &input = "") {
  return RunProgram(CLI_PROGRAM, args, input);
}
inline ProgramResult Cli(const std::vector<std::string> &args, const StandardOutput &output,
                         const std::string &input = "") {
  return RunProgram(CLI_PROGRAM, args, input, output);
}

// A run through the shell, which first runs `setup` (a redirection of standard input, a limit, each
// ended by ";" or "&&") and then becomes the program.
inline ProgramResult CliAfter(const std::string &setup, const std::vector<std::string> &args) {
  std::vector<std::string> shell = {"-c", setup + " exec \"$0\" \"$@\"", CLI_PROGRAM};
  shell.insert(shell.end(), args.begin(), args.end());
  return RunProgram("/bin/sh", shell);
}

// An expected message with the word FILE standing for path (its first FILE replaced).
inline std::string WithFile(std::string message, const std::string &path) {
  if (const std::size_t at = message.find("FILE"); at != std::string::npos)
    message.replace(at, 4, path);
  return message;
}

// A scratch folder with the grid in it.
class CliTest : public ::testing::Test {
protected:
  ScratchFolder folder;
  std::string grid = folder.Write("grid.txt", kGrid);
};
