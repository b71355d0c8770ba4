// Two-times up-sampling: the row kernels (also used by the colour
// conversions for their chroma) and the scalar bodies of the entries.
#pragma once

#include <cstdint>

#include "orvik/resample/upsample.h"

namespace orv {
// The vector part of a row between rows a (the nearer) and b of w pixels of
// `channels` bytes (1 or 2): output pixels 2i + 1 and 2i + 2 of the source
// pixels i from 0; returns the first i it left to the caller.
uint32_t upsampleInnerBlends(uint32_t channels, const uint8_t* a, const uint8_t* b, uint8_t* d, uint32_t w);
}  // namespace orv

extern "C" {

// One row of width samples into 2 x width: dst[0] = src[0],
// dst[2i + 1] = (3 src[i] + src[i + 1] + 2) >> 2,
// dst[2i + 2] = (src[i] + 3 src[i + 1] + 2) >> 2, dst[2w - 1] = src[w - 1]
// (width >= 1; a width of 1 writes src[0] twice).
void upsampleRowHorizontalu8(const uint8_t* src, uint8_t* dst, uint32_t width);
// The same per channel on a row of byte pairs. An even nBytes = 2m turns m
// pairs into 2m; an odd nBytes (>= 3) writes the first nBytes pairs of the
// up-sampling of ceil(nBytes / 2) pairs, reading nBytes + 1 source bytes.
void upsampleRowHorizontalInterleavedu8(const uint8_t* src, uint8_t* dst, uint32_t nBytes);
// 2 x n bytes: d[i] = (3 rowA[i] + rowB[i] + 2) >> 2.
void upsampleRowVerticalu8(const uint8_t* rowA, const uint8_t* rowB, uint8_t* dst, uint32_t n);
// One output row between rows A (the nearer) and B, 2 x width samples: the
// first and last by (3a + b + 2) >> 2, the others by the 9:3:3:1 rule.
void upsampleRowPair2Du8(const uint8_t* rowA, const uint8_t* rowB, uint8_t* dst, uint32_t width);
void upsampleRowPair2DInterleavedu8(const uint8_t* rowA, const uint8_t* rowB, uint8_t* dst, uint32_t nBytes);

// Runs height - firstRow times from the source row at src: with A that row
// and B the next, writes kernel(A, B) to the output row at dst and
// kernel(B, A) to the one after it, then steps one source row and two
// output rows.
using UpsampleRowKernel = void (*)(const uint8_t* rowA, const uint8_t* rowB, uint8_t* dst, uint32_t width);
void upsampleRowPairs(const uint8_t* src, uint8_t* dst, uint32_t firstRow, uint32_t srcStride, uint32_t width,
                      UpsampleRowKernel rowKernel, uint32_t dstStride, uint32_t height);

// The scalar bodies (strides defaulted, arguments checked).
void orvUpsampleVerticalu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                            uint8_t* dst, uint32_t dstStride);
void orvUpsampleHorizontalu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              uint8_t* dst, uint32_t dstStride);
void orvUpsample2Du8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstStride);
void orvUpsampleVerticalInterleavedu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t* dst, uint32_t dstStride);
void orvUpsampleHorizontalInterleavedu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t* dst, uint32_t dstStride);
void orvUpsample2DInterleavedu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint8_t* dst, uint32_t dstStride);

}  // extern "C"
