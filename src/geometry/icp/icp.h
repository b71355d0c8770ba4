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

// Points first .. first + count - 1.
void icpPointsC(const IcpArgs& a, size_t first, size_t count);
void icpPoints(const IcpArgs& a, size_t first, size_t count);

}  // namespace orv
