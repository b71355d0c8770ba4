// Bounding rectangle: the partial rectangle of a run of points and the
// vector kernel that computes it.
#pragma once

#include <cstdint>

#include "orvik/shape/boundrect.h"

namespace orv {

// Extremes of a run of points; empty when no point was seen.
struct PointBounds {
    uint32_t minX = UINT32_MAX, minY = UINT32_MAX, maxX = 0, maxY = 0;
    bool empty() const { return minX > maxX; }
    void add(const PointBounds& o) {
        if (o.empty()) return;
        if (o.minX < minX) minX = o.minX;
        if (o.minY < minY) minY = o.minY;
        if (o.maxX > maxX) maxX = o.maxX;
        if (o.maxY > maxY) maxY = o.maxY;
    }
};

// The extremes of n >= 1 points at any alignment, with the host's vectors.
PointBounds pointBounds(const uint32_t* xy, uint32_t n);

}  // namespace orv
