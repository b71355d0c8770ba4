// Hough lines: the block vote table and the peak records the joining stage
// reads.
#pragma once

#include <cstdint>

#include "orvik/shape/houghline.h"

namespace orv::houghline {

inline constexpr uint32_t kBlock = 32;
inline constexpr uint32_t kAngles = 64;
inline constexpr uint32_t kRho = 46;
inline constexpr uint32_t kCols = kRho + 2;                 // guard column each side
inline constexpr uint32_t kRows = kAngles + 3;              // guard rows 0, 33 and 66
inline constexpr uint32_t kTableCells = kRows * kCols;      // 3216 u16, 6432 bytes
inline constexpr uint32_t kMaxPeaks = 3;

// One kept peak of a block.
struct Peak {
    uint16_t angle;  // k: theta = k * pi / 64
    uint16_t rho;    // whole pixels, in the origin convention of the angle's half
    uint16_t votes;
    uint16_t used;   // 1 once a line took it
    uint16_t rank;   // place in the block's list
};
static_assert(sizeof(Peak) == 10, "peak records are five u16");

// The table row of angle k: 1 .. 32 for the first half, 34 .. 65 for the second.
inline constexpr uint32_t angleRow(uint32_t k) { return k < kAngles / 2 ? k + 1 : k + 2; }

// sinTab / cosTab of the angles, the angle advanced by repeated addition.
void angleTables(float* sinTab, float* cosTab);

// Votes the non-zero pixels of the w x h block at src into a zeroed table.
void houghLineVoteBlock(const uint8_t* src, uint64_t stride, uint16_t* votes, uint32_t w, uint32_t h,
                        const float* cosTab, const float* sinTab);

// The block's best peaks (at most 3) above voteThreshold; returns their count.
uint16_t houghLinePeaks(const uint16_t* votes, Peak* peaks, int32_t voteThreshold);

}  // namespace orv::houghline
