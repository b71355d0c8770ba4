// Weighted and squared accumulation: element formulas and the plain loops.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "orvik/arith/accumulate.h"

namespace orv {

// A float weight in 8.8 fixed point: w × 256 in single precision, rounded
// half away from zero (in double), truncated to 32 bits saturating as the
// DSP's conversion does (NaN gives 0), kept to its low 16 bits.
inline int16_t q8Weight(float w) {
    const float p = w * 256.0f;
    const double r = double(p) + (p >= 0.0f ? 0.5 : -0.5);
    int32_t i = 0;
    if (r >= 2147483647.0)
        i = INT32_MAX;
    else if (r <= -2147483648.0)
        i = INT32_MIN;
    else if (!std::isnan(r))
        i = int32_t(r);
    return int16_t(uint16_t(uint32_t(i)));
}

inline uint8_t addWeighted(uint8_t a, uint8_t b, int16_t A, int16_t B) {
    return uint8_t(std::clamp((int32_t(A) * a + int32_t(B) * b + 128) >> 8, 0, 255));
}

// Scale factors bounded to this range give every scale's value: from 17 on
// the rounded square is 0, from -16 down it saturates.
inline constexpr int32_t kSquaredScaleMin = -16;
inline constexpr int32_t kSquaredScaleMax = 17;
inline int32_t boundSquaredScale(int32_t s) { return std::clamp(s, kSquaredScaleMin, kSquaredScaleMax); }

// src1² scaled by 2^-s (s bounded), added to b with saturation.
inline uint16_t addSquared(uint8_t a, uint16_t b, int32_t s) {
    const uint32_t q = uint32_t(a) * a;
    const uint32_t v = s > 0 ? (q + (1u << (s - 1))) >> s : std::min(q << -s, 65535u);
    return uint16_t(std::min(b + v, 65535u));
}

// Rows of a u16 image lie at the stride rounded down to even.
inline uint32_t u16RowBytes(uint32_t stride) { return stride & ~1u; }

// The plain loops over whole images (strides in bytes, already defaulted).
void addWeightedu8C(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride, const uint8_t* src2,
                    uint32_t src2Stride, int16_t A, int16_t B, uint8_t* dst, uint32_t dstStride);
void addSquaredu8u16C(const uint8_t* src1, uint32_t width, uint32_t height, uint32_t src1Stride, const uint16_t* src2,
                      uint32_t src2Stride, int32_t scaleFactor, uint16_t* dst, uint32_t dstStride);

}  // namespace orv
