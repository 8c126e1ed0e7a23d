#include "state/pointlist.h"

PointListRecord::PointListRecord()
    : pointName(new std::u16string[kCapacity + 1]), pointLat(new float[kCapacity + 1]()),
      pointLon(new float[kCapacity + 1]()), pointTail(new std::u16string[kCapacity + 1]) {}
