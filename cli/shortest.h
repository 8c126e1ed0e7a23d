// SPDX-License-Identifier: MIT
// The shortest text of a float or double that reads back to the same value, as std::to_chars writes it
// (plainly or in scientific notation, whichever is shorter), on every standard library.
#pragma once

#include <string>

void AppendShortest(std::string &text, float value);
void AppendShortest(std::string &text, double value);

// The same text found without std::to_chars (which some standard libraries lack for floating-point values):
// what AppendShortest uses there, and what tests hold to std::to_chars where it exists.
void AppendShortestByPrintf(std::string &text, float value);
void AppendShortestByPrintf(std::string &text, double value);
