// MSER outputs: the caller's arrays of one call and the three drivers.
#pragma once

#include "features/mser/mser.h"

namespace orv::mser {

struct OutputArrays {
    uint32_t* numContours;
    uint32_t* numPointsInContour;
    uint32_t pointsArraySize;  // u32 entries
    uint32_t* points;
    mserRect* rects;  // null: none
    bool packed;      // one u32 (y << 16) | x per point, else x, y pairs
};

struct SplitArrays {
    uint32_t* numContoursMinus;
    uint32_t* numContoursPlus;
    uint32_t* numPointsMinus;
    uint32_t* numPointsPlus;
    uint32_t* pointsMinus;
    uint32_t* pointsPlus;
    mserRect* rectsMinus;
    mserRect* rectsPlus;
};

struct PathArrays {
    uint32_t* numPointsInContour;
    uint32_t* starts;
    uint16_t* path;
    uint32_t pathArraySize;  // u16 elements
    mserRect* rects;
};

// Writes the region count and, when the regions are within the handle's
// limit and their points fit, every region; 1, or 0 with the count 0.
int outputRegions(orvMserHandle* h, const OutputArrays& o);
// Both polarities into their own arrays; 1.
int outputRegionsSplit(orvMserHandle* h, const SplitArrays& o);
// The path layout (the count and the limit are the caller's); 1, or 0 when
// the position maps cannot be had.
int outputPath(orvMserHandle* h, const PathArrays& o);

}  // namespace orv::mser
