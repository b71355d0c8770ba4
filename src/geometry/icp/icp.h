// The ICP Jacobian's points: the C form and the vector form dispatched per
// CPU target (the same bits; the vector form where the CPU fuses
// multiply-adds, the C form elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// The arguments every range of a call shares.
struct IcpArgs {
    const uint16_t* depth;
    uint32_t width, height;
    size_t strideElems;      // u16 elements between depth rows
    const float* points;     // six floats a point
    const float* pose;       // row-major [R | t]
    const float* camera;     // fx, fy, cx, cy, 1/fx, 1/fy
    float threshold;         // sqDistThreshold
    float farAway;           // sqDistThreshold + 1
    float* sqDists;
    float* errors;
    float* jacobian;
};

// Points per range for W jobs: ceil(n / W) below 80 points a job, else
// ceil(n / d) with d the largest multiple of W that leaves 80 points or more
// a range.
uint32_t icpPointsPerJob(uint32_t n, uint32_t W);

// Points first .. first + count - 1.
void icpPointsC(const IcpArgs& a, size_t first, size_t count);
void icpPoints(const IcpArgs& a, size_t first, size_t count);

}  // namespace orv
