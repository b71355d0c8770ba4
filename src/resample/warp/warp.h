// Warps: what the entries and the kernels share.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "orvik/resample/warp.h"

namespace orv {

// Float to int32 rounding toward zero, saturating at the 32-bit limits (NaN
// gives 0).
inline int32_t truncSat(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.f) return INT32_MAX;
    if (v <= -2147483648.f) return INT32_MIN;
    return int32_t(v);
}
// Rounding toward minus infinity, saturating; NaN gives -1.
inline int32_t floorSat(float v) {
    if (!(v == v)) return -1;
    const int32_t t = truncSat(v);
    return float(t) > v && t > INT32_MIN ? t - 1 : t;
}

// ---- perspective ----

// Largest source the 16.16 kernels address.
constexpr uint32_t kMaxFixedSource = 32768;

// Up to kPerspRows rows of a perspective kernel on the vector unit, the
// rows side by side in the lanes: each row's positions from its (X, Y, W)
// stepping (dX, dY, dW) (X, Y in 16.16 units); kind 0 bilinear, 1 nearest,
// 2 three channels, 3 two planes. False when the vector rows do not take
// this source (narrow, or offsets beyond 32 bits), and then nothing is
// written.
constexpr uint32_t kPerspRows = 16;
struct PerspRowArgs {
    const uint8_t* src[2];
    uint32_t srcStride[2];
    uint8_t* dst[kPerspRows][2];  // [row][plane]
    float X[kPerspRows], Y[kPerspRows], W[kPerspRows];
    uint32_t rows;                // 1 .. kPerspRows
    uint32_t srcWidth, srcHeight, dstWidth;
    uint8_t outside;
    uint32_t kind;
};
bool perspRowVec(const PerspRowArgs& a, float dX, float dY, float dW);
// The same rows one pixel after the other (any source).
void perspRowC(const PerspRowArgs& a, float dX, float dY, float dW);

// The kernels' parameter block for first row y0.
void perspBlockParams(const float* M, uint32_t y0, bool scaled, float* P);

// One block of destination rows [y0, y0 + rows) of a kernel path; every row
// starts from its own index. mode as the job record's (1 bilinear, 2 and 5
// nearest, 3 three channels, 4 float bilinear on the padded copy, whose
// interior is src with stride srcStride).
struct PerspCall {
    const uint8_t* src[2];
    uint32_t srcStride[2];
    uint8_t* dst[2];
    uint32_t dstStride[2];
    uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
    const float* M;
    uint32_t mode;
    uint32_t borderValue;
    bool twoPlanes;
};
void perspBlock(const PerspCall& c, uint32_t y0, uint32_t rows);

// The one-channel float rows [y0, y0 + rows): nearest (positions rounded,
// halves up) or bilinear, whose floor position is inside on [0, size - 2],
// or on [-1, size - 1] of a padded source; row starts accumulated from y0,
// or from each row's index when perRow.
void perspFloatRows(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                    uint32_t dstWidth, uint32_t y0, uint32_t rows, uint32_t dstStride, const float* M,
                    bool nearest, bool padded, uint8_t outside, bool perRow);
// Fills a block of (srcWidth + 2) x (srcHeight + 2) bytes with the source
// inside a one-pixel ring of value; returns its interior pixel (0, 0), rows
// srcWidth + 2 bytes apart.
const uint8_t* fillPadded(uint8_t* block, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                          uint32_t srcStride, uint8_t value);

// ---- clipped affine ----

void clippedBlock(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, const float* M,
                  uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, uint32_t* dstBorder,
                  uint32_t interpolation, uint8_t fill, bool bicubic);

// The bilinear span of a row: count pixels from the 16.16 position (x, y)
// stepping (dx, dy), each position held inside [0, xLimit] x [0, yLimit]
// and the neighbours of the last column and row taken as the edge pixels.
struct ClipSpan {
    const uint8_t* src;
    uint32_t srcWidth, srcHeight, srcStride;
    int32_t xLimit, yLimit;
};
void clippedSpanBilinearC(const ClipSpan& s, int32_t x, int32_t y, int32_t dx, int32_t dy, uint8_t* out,
                          uint32_t count);
// The vector span; false when it does not take this source (narrow, or
// offsets beyond 32 bits), and then nothing is written.
bool clippedSpanBilinearVec(const ClipSpan& s, int32_t x, int32_t y, int32_t dx, int32_t dy, uint8_t* out,
                            uint32_t count);

// ---- affine patch ----

// trns_affine with the neighbours of the last column and row taken as the
// edge pixels and every sample held inside the image.
void trnsAffineBounded(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, const int32_t* start,
                       uint32_t srcStride, uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                       const int32_t* step);

}  // namespace orv
