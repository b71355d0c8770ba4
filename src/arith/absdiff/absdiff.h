// Absolute difference: element formulas, scalar-unit kernels and the vector
// row function.
#pragma once

#include <cstdint>
#include <bit>
#include <cstring>

#include "orvik/arith/absdiff.h"

namespace orv {

// The element formulas, the same on every path.
struct AbsDiffOp {
    uint8_t operator()(uint8_t a, uint8_t b) const { return a > b ? uint8_t(a - b) : uint8_t(b - a); }
    int32_t operator()(int32_t a, int32_t b) const {
        const uint32_t d = uint32_t(a) - uint32_t(b);
        const uint32_t sign = uint32_t(int32_t(d) >> 31);
        return int32_t((d ^ sign) - sign);
    }
    float operator()(float a, float b) const {
        return std::bit_cast<float>(std::bit_cast<uint32_t>(a - b) & 0x7fffffffu);
    }
};

// Scalar-unit kernels (rows of `width` pixels; 8-aligned pointers and
// strides unless stated). The f32 value kernels take strides in elements and
// the value array last.
void AbsDiffu8ZAligned(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows, uint32_t srcStride,
                       uint8_t* dst, uint32_t dstStride);
void AbsDiffs32ZAligned(const int32_t* src1, const int32_t* src2, uint32_t width, uint32_t rows, uint32_t srcStride,
                        int32_t* dst, uint32_t dstStride);
void AbsDiffVu8Aligned(const uint8_t* src, const uint8_t* values, uint32_t width, uint32_t rows, uint32_t srcStride,
                       uint8_t* dst, uint32_t dstStride);
void AbsDiffVc4u8Aligned(const uint8_t* src, const uint8_t* values, uint32_t width, uint32_t rows,
                         uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
void AbsDiffVc3u8Aligned(const uint8_t* src, const uint8_t* values, uint32_t width, uint32_t rows,
                         uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
void AbsDiffVs32Aligned(const int32_t* src, const int32_t* values, uint32_t width, uint32_t rows,
                        uint32_t srcStride, int32_t* dst, uint32_t dstStride);
void AbsDiffVc4s32Aligned(const int32_t* src, const int32_t* values, uint32_t width, uint32_t rows,
                          uint32_t srcStride, int32_t* dst, uint32_t dstStride);
void AbsDiffVc3s32Aligned(const int32_t* src, const int32_t* values, uint32_t width, uint32_t rows,
                          uint32_t srcStride, int32_t* dst, uint32_t dstStride);
void AbsDiffVf32Aligned(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float* dst,
                        uint32_t dstStride, const float* values);
void AbsDiffVc4f32Aligned(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float* dst,
                          uint32_t dstStride, const float* values);
void AbsDiffVc3f32Aligned(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float* dst,
                          uint32_t dstStride, const float* values);

// One row of n 32-bit elements with the host's vectors (any alignment).
void absDiffRowS32(const int32_t* a, const int32_t* b, uint32_t n, int32_t* d);
void absDiffRowF32(const float* a, const float* b, uint32_t n, float* d);

// Vector row function: `rows` rows, staging through `scratch` every source
// row that is not at a multiple of 128 and every destination row likewise.
void AbsDiffu8_wmuRows(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t rows, uint32_t srcStride,
                       uint8_t* dst, uint32_t dstStride, uint32_t vlen, uint8_t* scratch);

// Scratch bytes per worker of the vector path, computed in 64 bits; 0 when
// they exceed what one allocation can describe (the caller then takes the
// scalar path).
inline uint32_t absDiffScratchBytes(uint32_t srcStride, uint32_t dstStride) {
    auto up = [](uint64_t v) { return (v + 127u) & ~uint64_t(127); };
    const uint64_t bytes = up(4 * uint64_t(srcStride) + 512) + up(2 * uint64_t(dstStride) + 256);
    return bytes > UINT32_MAX ? 0 : uint32_t(bytes);
}

}  // namespace orv
