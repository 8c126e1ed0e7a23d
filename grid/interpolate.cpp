// SPDX-License-Identifier: MIT
#include "grid/interpolate.h"

#include "grid/rule.h"
#include "grid/storenodes.h"

float InterpolateGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2,
                      float lon1, float lon2, float lat, float lon) {
  // Callers hold a loaded grid; a grid outside the store's capacity is never read.
  return gridrule::Bilinear(StoreNodes{GridValues, nlat, nlon}, GridStore::kCapacity, nlat, nlon, lat1, lat2,
                            lon1, lon2, lat, lon);
}

bool ExplainGrid(const GridStore &GridValues, int32_t nlat, int32_t nlon, float lat1, float lat2, float lon1,
                 float lon2, float lat, float lon, GridCell &cell) {
  return gridrule::BilinearCell(StoreNodes{GridValues, nlat, nlon}, GridStore::kCapacity, nlat, nlon, lat1,
                                lat2, lon1, lon2, lat, lon, cell);
}
