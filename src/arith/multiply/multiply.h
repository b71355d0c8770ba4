// Element-wise multiply: the scaled product, the reference body and the
// dispatched row functions behind every kernel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "orv_elementwise.h"
#include "orvik/arith/multiply.h"

namespace orv {

// The scaled product of p = a * b: s >= 1 divides by 2^s rounding halves up
// (toward +inf, also for negative p), s <= 0 multiplies by 2^-s. Products of
// 16-bit sources are below 2^31 in magnitude, so s beyond +-32 gives the same
// result as +-32 (0 or a saturated value), which keeps every step in 64 bits.
inline int64_t scaledProduct(int64_t p, int32_t s) {
    s = std::clamp(s, -32, 32);
    return s >= 1 ? (p + (int64_t(1) << (s - 1))) >> s : p * (int64_t(1) << -s);
}

// q wrapped (modulo 2^bits, two's complement) or saturated to D.
template <class D>
inline D narrowTo(int64_t q, bool saturate) {
    if (saturate) return static_cast<D>(std::clamp<int64_t>(q, std::numeric_limits<D>::min(), std::numeric_limits<D>::max()));
    return static_cast<D>(q);  // modulo 2^bits (C++20)
}

// Reference body of the scaled multiplies: policy 0 wraps, 1 saturates, any
// other value returns 3 before anything is written. Rows of 16-bit planes
// step by their stride rounded down to even.
template <class S, class D>
orvStatus scaledMultiplyC(const S* src1, uint32_t width, uint32_t height, uint32_t src1Stride, const S* src2,
                          uint32_t src2Stride, int32_t scaleFactor, int32_t policy, D* dst, uint32_t dstStride) {
    if (policy != 0 && policy != 1) return ORV_BAD_ARGUMENT;
    const auto even = [](uint32_t s, size_t e) { return e == 2 ? s & ~1u : s; };
    binaryRows<S, D>(src1, src2, width, height, even(src1Stride, sizeof(S)), even(src2Stride, sizeof(S)), dst,
                     even(dstStride, sizeof(D)), [&](S a, S b) {
                         return narrowTo<D>(scaledProduct(int64_t(a) * b, scaleFactor), policy == 1);
                     });
    return ORV_SUCCESS;
}

// ---- dispatched row functions (vector code, one target per CPU) ----
// Over `rows` rows of `width` elements, strides in bytes; exactly the row
// elements are read and written, at any alignment.

// Scaled products, wrapped or saturated to the destination type, for every
// scale factor.
void multiplyScaledRowsu8(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride, uint8_t* d,
                          uint32_t dStride, uint32_t width, uint32_t rows, int32_t scaleFactor, bool saturate);
void multiplyScaledRowsu8s16(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride, int16_t* d,
                             uint32_t dStride, uint32_t width, uint32_t rows, int32_t scaleFactor, bool saturate);
void multiplyScaledRowss16(const int16_t* a, uint32_t aStride, const int16_t* b, uint32_t bStride, int16_t* d,
                           uint32_t dStride, uint32_t width, uint32_t rows, int32_t scaleFactor, bool saturate);
// Exact u16 products and single-precision products.
void multiplyRowsu8u16(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride, uint16_t* d,
                       uint32_t dStride, uint32_t width, uint32_t rows);
void multiplyRowsf32(const float* a, uint32_t aStride, const float* b, uint32_t bStride, float* d, uint32_t dStride,
                     uint32_t width, uint32_t rows);

// ---- pool split of the u8, u8s16 and s16 functions ----

// Rows per chunk for `height` rows on `workers` pool workers: one chunk per
// worker below 40 rows per worker, else a multiple of the worker count of
// chunks of at least 40 rows (more chunks than planned may be taken).
inline uint32_t multiplyChunkRows(uint32_t height, uint32_t workers) {
    const uint32_t jobs = height < 40 * workers ? workers : height / (40 * workers) * workers;
    return std::max(1u, height / jobs);
}

}  // namespace orv
