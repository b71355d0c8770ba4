// Two-channel interleave and deinterleave: the row routines that colour
// conversion and the wavelets share (vector code, dispatched per CPU).
#pragma once

#include <cstdint>

#include "orvik/arith/interleave.h"

namespace orv {

// dst[2i] = src0[i], dst[2i + 1] = src1[i] for i < n. Any alignment, any n.
void interleaveRowu8(uint8_t* dst, uint32_t n, const uint8_t* src0, const uint8_t* src1);
// dst0[i] = src[2i], dst1[i] = src[2i + 1] for i < n. Any alignment, any n.
void deinterleaveRowu8(const uint8_t* src, uint32_t n, uint8_t* dst0, uint8_t* dst1);
// dst[2i] = even[i], dst[2i + 1] = odd[i] for i < n. Any n.
void interleaveRows16(const int16_t* even, const int16_t* odd, uint32_t n, int16_t* dst);

}  // namespace orv
