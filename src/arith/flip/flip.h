// Flip: the shared body of the u8 and u16 flips, its scalar-unit kernels and
// the RGB888 routines.
#pragma once

#include <cstdint>
#include <cstring>

#include "orvik/arith/flip.h"

namespace orv {

// The u8 / u16 body on rows of widthBytes bytes; src, dst and both strides
// multiples of 8, src == dst in place; dir 1..3 (taken modulo 256),
// elementBits 8 or 16. False after a failed check (reported).
bool orvFlipGeneric(const uint8_t* src, uint32_t widthBytes, uint32_t height, uint32_t srcStride, uint8_t* dst,
                    uint32_t dstStride, uint8_t dir, uint32_t elementBits);

// Scalar-unit kernels over the mirror pairs (k, span - 1 - k), k < nPairs,
// of the rows src + k * srcStride into the rows dst + k * dstStride; the
// last pair is the middle row when 2 * nPairs > span. Both rows of a pair are
// read before either is written, so they work in place.
using FlipKernel = void (*)(const uint8_t* src, uint32_t widthBytes, uint32_t span, uint32_t srcStride, uint8_t* dst,
                            uint32_t dstStride, uint32_t nPairs);
void flipHorizu8(const uint8_t* src, uint32_t widthBytes, uint32_t span, uint32_t srcStride, uint8_t* dst,
                 uint32_t dstStride, uint32_t nPairs);
void flipHorizu16(const uint8_t* src, uint32_t widthBytes, uint32_t span, uint32_t srcStride, uint8_t* dst,
                  uint32_t dstStride, uint32_t nPairs);
void flipVertu8(const uint8_t* src, uint32_t widthBytes, uint32_t span, uint32_t srcStride, uint8_t* dst,
                uint32_t dstStride, uint32_t nPairs);
void flipBothu8(const uint8_t* src, uint32_t widthBytes, uint32_t span, uint32_t srcStride, uint8_t* dst,
                uint32_t dstStride, uint32_t nPairs);
void flipBothu16(const uint8_t* src, uint32_t widthBytes, uint32_t span, uint32_t srcStride, uint8_t* dst,
                 uint32_t dstStride, uint32_t nPairs);

// Element by element, for i in [from, to): dstA[i] = srcB[n-1-i] and
// dstB[n-1-i] = srcA[i], both read first; elements of E bytes. With A the
// same row as B and `to` = ceil(n / 2) this mirrors one row (in place too);
// with two rows and `to` = n it writes each mirrored into the other.
template <uint32_t E>
inline void mirrorElements(const uint8_t* srcA, const uint8_t* srcB, uint8_t* dstA, uint8_t* dstB, uint32_t n,
                           uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
        uint8_t a[E], b[E];
        std::memcpy(a, srcA + size_t(i) * E, E);
        std::memcpy(b, srcB + size_t(n - 1 - i) * E, E);
        std::memcpy(dstA + size_t(i) * E, b, E);
        std::memcpy(dstB + size_t(n - 1 - i) * E, a, E);
    }
}

// Stride defaults and checks of the RGB888 flips: both images of width
// 3-byte pixels, non-zero sizes, a direction of 1 to 3. False after a failed
// check (reported under `name`).
bool flipRGBPlanes(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t& srcStride,
                   const uint8_t* dst, uint32_t& dstStride, orvFlipDir dir);

// RGB888 rows of width pixels: dstA = srcB mirrored and dstB = srcA
// mirrored; srcA == srcB (and dstA == dstB) mirrors one row. In place too.
void FlipRGB888_mirrorRows(const uint8_t* srcA, const uint8_t* srcB, uint8_t* dstA, uint8_t* dstB, uint32_t width);
// The RGB888 flip of directions 1 and 3 on the caller's thread.
void FlipRGB888_ST(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                   uint32_t dstStride, uint32_t dir);

}  // namespace orv
