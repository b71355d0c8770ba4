// Absolute difference: element formulas, the row operations of the family
// and their kernels.
#pragma once

#include <bit>
#include <cstdint>

#include "orv_kit.h"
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

// The row operations (absdiff.cpp). Image forms: two sources of one stride.
// Value forms: one source of 1, 3 or 4 interleaved channels; RowArgs::params
// points to one value per channel, of the source's element type.
extern const RowOp kAbsDiffu8Rows;
extern const RowOp kAbsDiffs32Rows;
extern const RowOp kAbsDifff32Rows;
extern const RowOp kAbsDiffValueRows[3][3];  // [u8, s32, f32][1, 3, 4 channels]

// Scalar-unit row kernels (absdiff_c.cpp): one row of a.width pixels; the
// operation that holds a kernel gives the alignment of pointers and strides
// and the smallest width it takes.
void AbsDiffu8ZAligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
void AbsDiffs32ZAligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
void AbsDifff32Row(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
void AbsDiffVu8Aligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
void AbsDiffVc3u8Aligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
void AbsDiffVc4u8Aligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
void AbsDiffVs32Aligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
void AbsDiffVc3s32Aligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
void AbsDiffVc4s32Aligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
void AbsDiffVf32Aligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
void AbsDiffVc3f32Aligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
void AbsDiffVc4f32Aligned(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);

// One row of n 32-bit elements with the host's vectors, any alignment; the
// destination may be either source (absdiff_hwy.cpp).
void absDiffRowS32(const int32_t* a, const int32_t* b, uint32_t n, int32_t* d);
void absDiffRowF32(const float* a, const float* b, uint32_t n, float* d);
// |a - v| over one row of n elements, the same way.
void absDiffValueRow(const uint8_t* a, uint8_t v, uint32_t n, uint8_t* d);
void absDiffValueRow(const int32_t* a, int32_t v, uint32_t n, int32_t* d);
void absDiffValueRow(const float* a, float v, uint32_t n, float* d);

}  // namespace orv
