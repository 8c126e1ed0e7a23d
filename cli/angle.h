// SPDX-License-Identifier: MIT
// An angle written in one field of a table (--table): decimal degrees, degrees and minutes, or degrees,
// minutes and seconds, with a sign or a hemisphere letter, read into the three texts the window's degrees,
// minutes and seconds fields would be typed with. The height then comes from typing them, as --position
// types its texts, so a table row and a --position of the same angle give the same bits.
//
// Not for: the window's own fields and the files of the window's commands, which keep their rules (there
// minutes and seconds always add to the degrees, whatever the degrees' sign).
#pragma once

#include <array>
#include <string>
#include <string_view>

enum class AngleAxis { Latitude, Longitude };

// How a table writes its angles: whether blanks may separate degrees, minutes and seconds ("14 30 15.2 S",
// in a table whose delimiter is not a blank) and whether a comma is a decimal point ("14,5", in a table
// whose delimiter is not a comma).
struct AngleSyntax {
  bool blanksSeparate = true;
  bool decimalComma = false;
};

// Reads text (blanks around it allowed) as an angle of axis. On success, texts holds the degrees, minutes
// and seconds texts to type, as --position takes them:
//   - one number (decimal degrees, "-14.504", "14.504S", "S14.504", "14.504°S"): that number, with a minus
//     for S or W, then "0" and "0";
//   - two or three numbers (degrees and decimal minutes, or degrees, minutes and seconds): each number, all
//     of them with a minus for a minus sign, S or W ("0" or "-0" for missing seconds), so that the
//     hemisphere applies to the whole angle ("-5 30 0" and "5 30 0 S" are 5.5 degrees south).
// The numbers: digits with an optional decimal point ("." or, with decimalComma, ","), no exponent;
// written as the field holds them, a comma made a point. They are separated by a unit after each
// (degrees: ° º d D; minutes: ' ′ ’ m M; seconds: " ″ ” '' and a lower-case s right after the seconds),
// by colons ("14:30:15.2"; a lower-case s after colon-separated numbers makes the text no angle, since it
// could be either the seconds mark or south), or by blanks where the syntax allows. One hemisphere letter (N
// S E W, either case) may stand before or after the numbers; an upper-case S after a number is always a
// hemisphere. Not an angle (false): anything else, a minus or plus sign together with a letter, a latitude
// letter on a longitude or the other way round, letters before and after, a fraction before the last number,
// or minutes or seconds of 60 or more.
bool ReadAngle(std::string_view text, AngleAxis axis, AngleSyntax syntax, std::array<std::string, 3> &texts);
