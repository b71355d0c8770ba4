// Magnitude and phase: the shared driver and the argument list of every
// function of the family.
#pragma once

#include <cstdint>

#include "orvik/arith/magphase.h"

// The arguments of the functions and of their row kernels: two s16 planes
// of vector components, one destination plane of D.
#define ORV_MAGPHASE_PARAMS(D)                                                                              \
    const int16_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride, const int16_t *src2,          \
        uint32_t src2Stride, D *dst, uint32_t dstStride
#define ORV_MAGPHASE_ARGS src1, width, height, src1Stride, src2, src2Stride, dst, dstStride

namespace orv {

// Checks the arguments (reported as "PhaseMagWrapper"), stages the planes
// into 8-byte-aligned rows where needed and runs Magnitudes16 (magnitude
// non-zero; dst holds int16) or Phases16 (dst holds uint8), on the pool from
// 20 rows on.
orvStatus PhaseMagWrapper(const int16_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                          const int16_t* src2, uint32_t src2Stride, void* dst, uint32_t dstStride, int magnitude);

// Rows per job of the pool path: at most 12 jobs.
inline uint32_t phaseMagRowsPerJob(uint32_t height) { return (height + 11) / 12; }

}  // namespace orv
