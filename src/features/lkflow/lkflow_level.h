// The level table the trackers read: one entry per pyramid level.
#pragma once

#include <cstdint>

#include "orvik/types.h"

namespace orv {

struct LkLevel {
    const uint8_t* ptr;
    int32_t width, height;  // 0 x 0 for a level without pixels
    uint32_t stride;        // bytes; a record's 0 stands for the width
};

// The table of `levels` records; level 0's pixels from levelZero.
void lkLevelTable(const uint8_t* levelZero, const orvPyrLevel_v2* records, int32_t levels, LkLevel* table);

// floor(v) as an integer; NaN and magnitudes beyond 2^30 saturate to +-2^30.
int32_t lkFloorToInt(float v);

}  // namespace orv
