// Line segments: the gradient of one pixel and of a row (the C form every
// vector path equals), the vector row, and chain growth.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/geometry/angles.h"
#include "orvik/shape/linesegment.h"

namespace orv {

inline constexpr int32_t kHalfTurn = 12717;  // angle units of a half turn

// The table angle of a 2x2 gradient.
inline int32_t gradientAngle(int32_t gx, int32_t gy) {
    const int32_t ax = (gx < 0 ? -gx : gx) >> 1, ay = (gy < 0 ? -gy : gy) >> 1;
    int32_t a = atanTab128Q12[ax * 128 + ay];
    if (gx < 0) a -= kHalfTurn;
    return (gx ^ gy) < 0 ? -a : a;
}

// Pixels begin .. n - 1 of a gradient row in steps of four from begin (a
// multiple of 4), the last step possibly shorter; reads A and B up to
// index n.
void gradientRowC(const uint8_t* A, const uint8_t* B, int16_t* angle, int32_t* mag, uint8_t* map, uint32_t begin,
                  uint32_t n, int32_t thr2);
// Pixels 0 .. n - 1 with the host's vectors, the same bits.
void gradientRowVec(const uint8_t* A, const uint8_t* B, int16_t* angle, int32_t* mag, uint8_t* map, uint32_t n,
                    int32_t thr2);

// Chain growth from points[0..1], at most `capacity` points.
void growChain(const int32_t* mag, uint16_t* points, const int16_t* angle, uint8_t* map, uint32_t w, uint32_t h,
               int32_t tolerance, int32_t seedAngle, uint64_t capacity, uint32_t* count, uint32_t* strength);

}  // namespace orv
