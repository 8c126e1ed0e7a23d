// SPDX-License-Identifier: MIT
// The grid store as a source of nodes for the rules of rule.h: the nlat x nlon nodes the store holds, no
// seam and no pole joined, so a block reaching beyond the grid does not fit.
#pragma once

#include "state/gridstore.h"

#include <cstdint>

struct StoreNodes {
  const GridStore &values;
  int32_t nlat, nlon;

  float At(int32_t column, int32_t row) const { return values.at(column, row); }
  bool Fits(int64_t row0, int64_t row1, int64_t column0, int64_t column1) const {
    return row0 >= 0 && row1 <= nlat - 1 && column0 >= 0 && column1 <= nlon - 1;
  }
  void Resolve(int64_t &, int64_t &) const {}
  bool ClampSouth() const { return false; }
  int PolarCell(int64_t) const { return 0; }
};
