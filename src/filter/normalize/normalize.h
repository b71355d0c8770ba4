// Local box normalisation: the box of a pixel, its sums from integral images
// with a zero first row and column, and the arithmetic of each region.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "orvik/filter/normalize.h"
#include "orvik/frame/numeric.h"

namespace orv {

// Integral planes of (height + 1) rows of (width + 1) entries whose row 0
// and column 0 are 0: entry (r + 1, c + 1) is the sum over source rows
// 0..r and columns 0..c, so every box sum is four reads.
template <class T>
struct Padded {
    T* base = nullptr;
    size_t stride = 0;  // entries per row (width + 1)
    T* at(uint32_t row, uint32_t col) const { return base + size_t(row) * stride + col; }
};

// The box of (x, y): rows [r0, r1] and columns [c0, c1] clipped to the image.
struct Box {
    uint32_t r0, r1, c0, c1;
    uint32_t count() const { return (r1 - r0 + 1) * (c1 - c0 + 1); }
};
inline void boxSpan(uint32_t i, uint32_t patch, uint32_t size, uint32_t& lo, uint32_t& hi) {
    const uint32_t half = patch / 2;
    lo = i > half ? i - half : 0;
    const uint64_t end = uint64_t(i) + patch - 1 - half;
    hi = end < size ? uint32_t(end) : size - 1;
}

// The sum over a box from its top-left integral entry `top` (row r0 of the
// padded plane, column c0) and `bottom` (row r1 + 1, column c0), k = c1 -
// c0 + 1 columns wide: bottom[k] - top[k] + top[0] - bottom[0] (modulo 2^32
// for 32-bit integrals, exact as the box sum fits).
inline uint32_t boxSum(const uint32_t* top, const uint32_t* bottom, uint32_t k) {
    return bottom[k] - top[k] + top[0] - bottom[0];
}
inline uint64_t boxSum(const uint64_t* top, const uint64_t* bottom, uint32_t k) {
    return bottom[k] - top[k] + top[0] - bottom[0];
}
inline float boxSum(const float* top, const float* bottom, uint32_t k) {
    return ((bottom[k] - top[k]) + top[0]) - bottom[0];
}

inline int8_t sat8(int64_t v) { return int8_t(std::clamp<int64_t>(v, -128, 127)); }
inline int8_t sat8f(float v) {
    if (!(v == v)) return 0;  // no number: 0
    return int8_t(std::clamp(v, -128.0f, 127.0f));
}

// ---- the arithmetic of each region ----

// 8-bit mean, fixed point: R = floor(2^32 / n), mean = (S * R + 2^31) >> 32.
inline uint64_t meanRecip(uint32_t n) { return (uint64_t(1) << 32) / n; }
inline int8_t meanFixed(uint32_t s, uint64_t recip, uint8_t p) {
    return sat8(int64_t(p) - int64_t((uint64_t(s) * recip + (uint64_t(1) << 31)) >> 32));
}
// 8-bit mean of the corners: floor(p + 0.5 - S / n), S / n in float, the rest in double.
inline int8_t meanCorner(uint32_t s, uint32_t n, uint8_t p) {
    const float q = float(s) / float(n);
    return sat8(int64_t(std::floor(double(p) + 0.5 - double(q))));
}
// A box of one pixel or of no variance normalises to 0.
// 8-bit deviation, plain code: fastInvSqrtf32 of S2 - mean S over n - 1,
// times (p - mean), truncated towards zero.
inline int8_t devPlain(uint32_t s, uint64_t s2, uint32_t n, uint8_t p) {
    if (n <= 1) return 0;
    const float mean = float(s) / float(n);
    const float var = std::fma(-mean, float(s), float(s2)) / float(n - 1);
    if (!(var > 0.0f)) return 0;
    return sat8f(fastInvSqrtf32(var) * (float(p) - mean));
}
// 8-bit deviation of the interior kernels: reciprocals of n and n - 1,
// rounded to nearest.
inline int8_t devKernel(uint32_t s, uint64_t s2, float invN, float invN1, uint8_t p) {
    const float mean = float(s) * invN;
    const float var = (float(s2) - float(s) * mean) * invN1;
    if (!(var > 0.0f) || !std::isfinite(invN1)) return 0;
    return sat8f(std::nearbyint((float(p) - mean) * fastInvSqrtf32(var)));
}
// Float mean: the kernels multiply S by 1 / n, the plain code fuses.
inline float meanKernelF(float s, float inv, float p) { return p - s * inv; }
inline float meanPlainF(float s, uint32_t n, float p) { return std::fma(-(1.0f / float(n)), s, p); }
// Float deviation: (p - mean) (n - 1) / sqrt(ssd (n - 1)).
inline float devKernelF(float s, float s2, float invN, float n, float p) {
    const float m = s * invN, e = s2 - s * m;
    if (!(e > 0.0f) || !(n > 1.0f)) return 0.0f;
    return (p - m) * (fastInvSqrtf32(e * (n - 1.0f)) * (n - 1.0f));
}
inline float devPlainF(float s, float s2, uint32_t n, float p) {
    if (n <= 1) return 0.0f;
    const float m = s / float(n), e = s2 - s * m;
    if (!(e > 0.0f)) return 0.0f;
    const float k = float(n - 1);
    return (p - m) * (k * fastInvSqrtf32(e * k));
}

// The float middle rows (meanKernelF, devKernelF over `count` interior
// pixels) of pixels at any byte.
void normalizeMeanRowF32(const float* top, const float* bottom, const uint8_t* src, uint8_t* dst, uint32_t count,
                         uint32_t patchWidth, float inv);
void normalizeDevRowF32(const float* top, const float* bottom, const float* topSq, const float* bottomSq,
                        const uint8_t* src, uint8_t* dst, uint32_t count, uint32_t patchWidth, float invN, float n);

}  // namespace orv
