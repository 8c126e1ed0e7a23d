// SPDX-License-Identifier: MIT
// The point list: the records of the point file, as Select point file reads them and Output to file
// writes their heights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The point list: latitudes, longitudes and line numbers in arrays indexed 1..100000 (entry 0 unused), names
// and tails as 16-bit texts in one block that the point file's reader fills as it reads, and a count. Nothing
// is built ahead and nothing is allocated per point: the arrays are zero-filled by the system and only backed
// by memory where a list is read.
struct PointListRecord {
  static constexpr int32_t kCapacity = 100000;

  PointListRecord();
  ~PointListRecord();
  PointListRecord(const PointListRecord &) = delete;
  PointListRecord &operator=(const PointListRecord &) = delete;

  // Where record i's texts lie in `texts`: the name from name to tail, the tail from tail to end.
  struct Bounds {
    std::size_t name, tail, end;
  };

  // One column of texts, read as pointName[i] and pointTail[i]: a view into `texts`, valid until the
  // next read of a point file; empty for an entry never read.
  class TextColumn {
  public:
    TextColumn(const PointListRecord &list, bool tail) : list_(list), tail_(tail) {}
    std::u16string_view operator[](int32_t i) const;

  private:
    const PointListRecord &list_;
    bool tail_;
  };

  // Makes room in `texts` for this many units before a read, in huge pages where they fit.
  void ReserveTexts(std::size_t units);

  TextColumn pointName{*this, false}; // right-aligned in 10 characters when shorter
  float *pointLat;                    // decimal degrees
  float *pointLon;                    // decimal degrees
  TextColumn pointTail{*this, true};  // rest of the record's line, verbatim
  std::int64_t *pointLine;            // line of the point file (from 1) on which the free text begins
  int32_t pointCount = 0;

  std::u16string texts; // every record's name and tail, one after another
  Bounds *bounds;       // indexed 1..100000
};
