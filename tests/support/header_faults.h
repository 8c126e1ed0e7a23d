// SPDX-License-Identifier: MIT
// Grid files whose header breaks a rule of grid/gridfile.h, with the rule that refuses each: one table for
// the tests of Select grid (the header is refused, with that rule first) and of the importer's --info (which
// names the rule, and the number at fault).
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct HeaderFaultCase {
  std::string_view header; // the file is this line, then the line "1 2 3 4"
  std::string_view reason; // the reason of the first rule it breaks
  std::string_view value;  // the header number at fault as --info shows it, or empty (an order, the counts)
};

inline const std::vector<HeaderFaultCase> &HeaderFaultCases() {
  static const std::vector<HeaderFaultCase> cases = {
      {"-90 10 0 10 1 1", "lat1 must be above -90", "-90"},         // lat1 on the south pole
      {"-1e300 10 0 10 1 1", "lat1 must be above -90", "-1e300"},   // far beyond
      {"10 10 0 10 1 1", "lat1 must be below lat2", ""},            // lat1 = lat2
      {"11 10 0 10 1 1", "lat1 must be below lat2", ""},            // lat1 > lat2
      {"100 95 0 10 1 1", "lat1 must be below lat2", ""},           // both beyond the pole: the order first
      {"0 90 0 10 1 1", "lat2 must be below 90", "90"},             // lat2 on the north pole
      {"0 10 -180 10 1 1", "lon1 must be above -180", "-180"},      // lon1 on -180
      {"0 10 10 10 1 1", "lon1 must be below lon2", ""},            // lon2 = lon1
      {"0 10 0 360 1 1", "lon2 must be below 360", "360"},          // lon2 on 360
      {"0 10 0 10 0.0000001 1", "dlat must be above 1e-7", "1e-7"}, // dlat 1e-7 exactly
      {"0 10 0 10 1 1e-7", "dlon must be above 1e-7", "1e-7"},      // dlon 1e-7 exactly
      {"0 10 0 10 0 1", "dlat must be above 1e-7", "0"},            // zero spacing
      {"0 10 0 10 -1 1", "dlat must be above 1e-7", "-1"},          // negative spacing
      {"0 10 0 10 1 1e-300", "dlon must be above 1e-7", "1e-300"},  // columns beyond every integer type
      {"0 30 0 10 0.01 1", "more than 3000 rows or columns", ""},   // 3001 rows
      {"0 10 0 30 1 0.01", "more than 3000 rows or columns", ""},   // 3001 columns
      {"-89 89 0 10 0.0000002 1", "more than 3000 rows or columns", ""}, // beyond a 32-bit count
      {"4 21 116", "lon1 must be below lon2", ""}, // fewer than six numbers: the next line's are read
      {"", "dlat must be above 1e-7", "0"},        // an empty header line: 1 2 3 4, then 0 0
  };
  return cases;
}
