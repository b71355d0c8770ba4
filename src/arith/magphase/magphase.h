// Magnitude and phase: the shared driver.
#pragma once

#include <cstdint>

#include "orvik/arith/magphase.h"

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
