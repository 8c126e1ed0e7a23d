// The point list: the records of the point file, as Select point file reads them and Output to file
// writes their heights.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The point list: parallel arrays indexed 1..100000 (entry 0 unused) and a count.
struct PointListRecord {
  static constexpr int32_t kCapacity = 100000;

  PointListRecord();

  std::unique_ptr<std::u16string[]> pointName; // right-aligned in 10 characters when shorter
  std::unique_ptr<float[]> pointLat;           // decimal degrees
  std::unique_ptr<float[]> pointLon;           // decimal degrees
  std::unique_ptr<std::u16string[]> pointTail; // rest of the record's line, verbatim
  int32_t pointCount = 0;
};
