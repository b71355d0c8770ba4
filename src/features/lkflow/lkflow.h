// Lucas-Kanade trackers: the floating-point reference, the fixed-point
// tracker and what their entries share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/features/lkflow.h"

namespace orv {

// ---- floating-point tracker ----

// Bytes of the floating-point tracker's working memory for L levels and a
// (2 hw + 1) x (2 hh + 1) window: the level tables, the first patch with its
// border, the second patch and the two derivative planes.
size_t lkFloatWorkBytes(int32_t hw, int32_t hh, int32_t levels);

// Window intersection with a level of levelWidth x levelHeight pixels for a
// window at (x, y): usable window columns x0 .. x1 - 1, rows y0 .. y1 - 1.
void intersectWindowC(float x, float y, int32_t hw, int32_t hh, int32_t levelWidth, int32_t levelHeight, int32_t* x0,
                      int32_t* y0, int32_t* x1, int32_t* y1);
// dstWidth x dstHeight bilinear samples whose top-left lies at
// (centre - (size - 1) / 2), rows packed; pixels outside the level take the
// nearest edge pixel. 0, or -1 for a non-positive size (or a level with no
// pixels).
int getRectSubPixC(const uint8_t* image, int32_t width, int32_t height, uint32_t stride, float* dst,
                   int32_t dstWidth, int32_t dstHeight, float centreX, float centreY);
// Ix and Iy ((W - 2) x (H - 2), rows of W - 2) of the interior of a W x H
// patch; temp holds 2 W floats.
void calcIxIyC(const float* patch, float* Ix, float* Iy, float* temp, int32_t patchWidth, int32_t patchHeight);
// The whole floating-point tracker over caller records; declines (writes
// nothing) on the conditions of its header.
void trackLKPyramidC(const uint8_t* src1, const uint8_t* src2, const orvPyrLevel_v2* levels1,
                     const orvPyrLevel_v2* levels2, const float* featureXY, float* featureXY_out,
                     int32_t* featureStatus, int32_t featureLen, int32_t hw, int32_t hh, int32_t maxIterations,
                     int32_t nPyramidLevels, void* work, size_t workBytes, int32_t termCriteria, float maxEpsilon);

// ---- fixed-point tracker ----

// 16.16 conversions of positions: in, half away from zero (saturated);
// out, exact.
int32_t lkToFixed(float v);
inline float lkFromFixed(int32_t v) { return float(v) * (1.0f / 65536.0f); }

// Stop threshold (Q32, px^2 x 2^32) and iteration cap of a call.
struct LkStop {
    int64_t threshold;
    int32_t cap;
};
LkStop lkFixedStop(int32_t termCriteria, int32_t maxIterations, float maxEpsilon);

// 16.16 window intersection.
void intersectWindow(int32_t x, int32_t y, int32_t hw, int32_t hh, int32_t levelWidth, int32_t levelHeight,
                     int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);

// Level records whose rows the kernels can take: a record with a stride
// that is not a multiple of 8 is replaced by a copy with a stride of the
// width rounded up to 8. false after a refused copy (the copies made are
// freed). Deletebuf_v2 frees exactly the copies Alignbuf_v2 made.
// The Q16 patch of getRectSubPix_asm for a block inside the level (p its
// top-left pixel) on whole vectors: false where the target or the sizes
// take the scalar form (fx 0 among them).
bool lkSampleQ16Vector(const uint8_t* p, uint32_t stride, int32_t* dst, int32_t n, uint32_t fx, uint32_t fy);
bool Alignbuf_v2(const orvPyrLevel_v2* src, orvPyrLevel_v2* aligned, int32_t levels);
void Deletebuf_v2(const orvPyrLevel_v2* src, orvPyrLevel_v2* aligned, int32_t levels);

// Row lengths of the fixed-point buffers for a window width.
inline uint32_t lkS16(int32_t windowWidth) { return uint32_t(windowWidth + 3) & ~1u; }
inline uint32_t lkS17(int32_t windowWidth) { return uint32_t(windowWidth + 1) & ~1u; }
// Working memory of one trackLK_feature run.
size_t lkFixedWorkBytes(int32_t windowWidth, int32_t windowHeight, int32_t levels);

// The fixed-point tracker over features 0 .. count - 1 of the arrays (in,
// out: 2 count 16.16 values; status: count values).
void trackLK_feature(const uint8_t* levelZero1, const uint8_t* levelZero2, const orvPyrLevel_v2* records1,
                     const orvPyrLevel_v2* records2, const int32_t* in, int32_t* out, int32_t* status, int32_t count,
                     int32_t hw, int32_t hh, int32_t maxIterations, int32_t nPyramidLevels, void* work,
                     size_t workBytes, uint32_t s16, uint32_t s17, int32_t termCriteria, float maxEpsilon);

}  // namespace orv
