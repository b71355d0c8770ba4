// Box filters: the row and band kernels (dispatched per CPU) and the C forms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orv_nbhd.h"
#include "orvik/filter/box.h"

namespace orv {

// orvBoxFilterNxNf32 and its reference (traces, checks and logs as theirs):
// false when a check failed or working memory could not be had (nothing
// written then).
bool boxMeansF32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint32_t N, float* dst,
                 uint32_t dstStride);
bool boxMeansF32C(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint32_t N, float* dst,
                  uint32_t dstStride);

// Unit taps of every window size.
inline constexpr uint32_t kBoxTaps[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The reciprocal of N * N of each window size.
constexpr uint32_t boxRecip(uint32_t n) { return n == 3 ? 7282 : n == 5 ? 2621 : 542; }

// One output row of an N x N box filter.
struct BoxRow {
    uint32_t n = 3;  // 3, 5 or 11
    uint32_t width = 0;
    Edge colEdge = Edge::Constant;
    uint8_t value = 0;  // the constant of rows and columns outside
    uint32_t x0 = 0, x1 = UINT32_MAX;  // columns written (x1 clipped to width)
};

// Output row y from the window's rows (rows[k] is source row y - n/2 + k;
// null: a row of b.value).
void boxRow(const BoxRow& b, const uint8_t* const* rows, uint8_t* dst);

// A band of output rows of an N x N box filter with running column sums:
// each row adds the row entering the window to the 16-bit column sums and
// takes away the row leaving it. Band rows are relative to `src` (row 0 of
// the band, at `dst`); rows [firstRow, endRow) may be read, rows beyond
// them are rows of `value` (Edge::Constant) or the nearest readable row
// (Edge::Replicate), and columns beyond the image follow the same rule.
// Needs no memory of its own beyond the stack.
struct BoxBand {
    uint32_t n = 3;  // 3, 5 or 11
    const uint8_t* src = nullptr;
    size_t srcStride = 0;
    uint8_t* dst = nullptr;
    size_t dstStride = 0;
    uint32_t width = 0, rows = 0;
    int64_t firstRow = 0, endRow = 0;
    Edge edge = Edge::Constant;
    uint8_t value = 0;
};
void boxBand(const BoxBand& b);

// The call of an N x N box filter over a whole image of `height` rows, its
// band stage the band kernel with b's n, width, edge and value (b lives as
// long as the call); rows are used in place at any address.
NbhdCall boxCall(const BoxBand& b, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                 uint32_t height);

// The C form from the definition for any image size and odd n up to
// kMaxBoxC: exact integer window sums, two column sums per pixel.
constexpr uint32_t kMaxBoxC = 11;
void boxFilterC(uint32_t n, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                uint32_t dstStride, Edge edge, uint8_t value);

// ---- float N x N ----

// Rows of column sums the float filter works on: width rounded up to an
// even number of floats.
inline size_t boxColumnSumsLen(uint32_t width) { return (size_t(width) + 1) & ~size_t(1); }

// The float filter's output rows [first, first + count) of an image of
// `height` rows (strides in bytes), its column sums started afresh at
// `first` in `acc` (boxColumnSumsLen floats).
void boxFloatRows(const float* src, uint32_t width, uint32_t height, uint32_t srcStride, uint32_t n, float* dst,
                  uint32_t dstStride, uint32_t first, uint32_t count, float* acc);

}  // namespace orv
