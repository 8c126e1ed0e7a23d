// SPDX-License-Identifier: MIT
// The positions of gridinterp-cli: --position (six texts typed into the fields, and a height) and
// --positions (the same for each line of a file or standard input). Each position is typed into the six
// fields as the window would get it, and what the window's Geoid Value then shows is printed, with what a
// conversion or --explain adds. Not the step runner (cli/session.h) nor the line reader (cli/line_reader.h).
#pragma once

#include "batch/conversion.h"
#include "cli/console_window.h"
#include "cli/options.h"
#include "cli/step_result.h"
#include "entry/entry.h"
#include "grid/methods.h"
#include "state/appstate.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

// A line of a positions file: six texts LATD LATM LATS LOND LONM LONS separated by blanks (bytes 0..32).
// Four texts are LATD LATM LOND LONM and two are LATD LOND, the missing minutes and seconds being empty
// fields. withHeight (a run that converts heights): one more text after each of these forms (7, 5 or 3
// texts) is the height, and a form without it (6, 4 or 2 texts) is MissingHeight. A line of blanks only is
// Blank; any other count of texts is Malformed.
struct PositionLine {
  enum class Kind { Position, Blank, Malformed, MissingHeight };
  Kind kind = Kind::Blank;
  int count = 0; // texts found
  std::array<std::string_view, 6> texts;
  bool hasHeight = false;
  std::string_view height;
};
PositionLine SplitPositionLine(std::string_view line, bool withHeight);

// Under a method other than bilinear, the line printed for the last position that gave a fresh height,
// and Label15's text then: a position that leaves the fields' height stale (a text that does not parse)
// prints that line again, as the window's label would show its previous height. The fast way of
// --positions keeps the label as what it showed (shown), its text made only when a stale line asks.
struct MethodLineMemory {
  std::u16string label, line;
  PositionLabel shown; // Unchanged: label holds the text
};

// What a position prints besides the window's Geoid Value: the converted height after N (when a height
// was given and the run converts) and the cell behind the value; and the method that gives the height
// (bilinear: the window's Geoid Value itself).
struct PositionExtras {
  HeightConversion conversion = HeightConversion::None;
  bool explain = false;
  Method method = Method::Bilinear;
  MethodLineMemory *memory = nullptr; // the run's, for methods other than bilinear
  // Cleared when a text of a position does not read whole as a number: the window's rule then gives the
  // line printed, which is not that position's height, so the run ends with "not done" (warned on err).
  bool *allTextsRead = nullptr;
};

// The --position step: types its texts and prints what the position shows to out; problems go to err.
// Converting, a step without a height is NotDone.
StepResult RunPosition(const CliStep &step, const PositionExtras &extras, AppState &state,
                       ConsoleWindow &window, std::FILE *out, std::FILE *err);

// The --positions step: each line of step.path ("-": in) as RunPosition would, one output line (two with
// --explain) per input line, streamed when reading in. A line not understood (Malformed, too long, a height
// that is no number) ends the step as Usage, a line without its height as NotDone, each with its number.
// Lines are typed the fast way (all six changes at once, Label15 set once) where that gives the same output,
// failures and state; stepByStep types every line one change at a time instead (the reference the fast way
// is tested against).
StepResult RunPositions(const CliStep &step, const PositionExtras &extras, AppState &state,
                        ConsoleWindow &window, std::FILE *in, std::FILE *out, std::FILE *err,
                        bool stepByStep = false);
