// Polygons: the implementations behind the entries.
#pragma once

#include <cstdint>

#include "orvik/shape/polygon.h"

namespace orv {

void fillConvexPolyC(uint32_t nPts, const uint32_t* polygon, uint32_t nChannel, const uint8_t* color, uint8_t* dst,
                     uint32_t w, uint32_t h, uint32_t stride);
void pointPolygonTestC(uint32_t nPts, const uint32_t* polygon, uint32_t px, uint32_t py, float* distance,
                       int16_t* resultFlag);
// false: a work block was refused (logged).
bool findConvexHullC(const uint32_t* polygon, uint32_t nPtsContour, uint32_t* hull, uint32_t* nPtsHull,
                     uint32_t* tmpBuff);

}  // namespace orv
