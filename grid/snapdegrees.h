// SPDX-License-Identifier: MIT
// A coordinate or spacing computed from a georeferenced raster's transformation (a GeoTIFF's tie point and
// pixel scale, GDAL's geotransform), snapped to the value it stands for when it lies within 1e-11 degrees
// of a whole number of nanodegrees or of milliarcseconds (1/24 degree is 150 arcseconds; the raster holds
// it only to the nearest 64-bit float, and a pixel's corner moved to its centre rounds once more).
// Computed in the extended format, the same bits on every processor. The importer and the console
// program's GeoTIFF models place the nodes of one file alike.
#pragma once

#include "textio/extended.h"

// Far below any spacing a grid file can hold (1e-7), far above the rounding of the 64-bit floats.
inline constexpr Extended kSnapTolerance = Extended(1) / 100000000000;

inline double SnapDegrees(Extended degrees) {
  // Whole nanodegrees first (decimal spacings such as 0.025), then whole milliarcseconds (1/24 degree).
  const Extended nano = NearestInteger(degrees * 1000000000) / 1000000000;
  if (Abs(degrees - nano) <= kSnapTolerance)
    return NarrowToDouble(nano) + 0.0; // a negative zero becomes 0
  const Extended milliarcseconds = NearestInteger(degrees * 3600000) / 3600000;
  if (Abs(degrees - milliarcseconds) <= kSnapTolerance)
    return NarrowToDouble(milliarcseconds) + 0.0;
  return NarrowToDouble(degrees) + 0.0;
}
