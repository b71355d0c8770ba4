// Canny edge detectors: the 3x3 detector's strip kernels (dispatched per
// CPU), its C form, and the pieces its entries share.
//
// The 3x3 detector's kernel maps, `height` rows each at `pitch` bytes (the
// magnitude map at 2 * pitch): element j of a row holds image column j + 1.
//   direction map  u8: the code 0..4 (0: no gradient, 1 horizontal,
//                  2 vertical, 3 diagonal with equal signs, 4 with opposite
//                  signs); after the suppression + 8 for a local maximum at
//                  or above t_low and + 16 for one at or above t_high;
//   magnitude map  u16: dx^2 + dy^2 of the blurred image's backward
//                  differences.
// A strip of `rows` source rows writes its map rows 2 .. rows-3; elements 0
// and width-3 .. W-1 of every written row are 0 (no gradient) so the region
// is image columns 2 .. width-3.
#pragma once

#include <cstdint>

#include "orvik/filter/canny.h"

namespace orv {

// One strip of the gradient stage: the maps at the strip's row 1, the
// planes at column 0 of its row 2.
struct Canny3x3GradStrip {
    const uint8_t* src = nullptr;
    uint32_t srcStride = 0;
    uint32_t width = 0;  // image columns
    uint32_t W = 0;      // map elements written per row (at least width - 2)
    uint32_t rows = 0;   // source rows, at least 5
    uint8_t* tmp = nullptr;  // one blurred row: width bytes
    uint8_t* dir = nullptr;
    uint16_t* mag = nullptr;
    uint32_t pitch = 0;  // direction map bytes per row; the magnitude map has 2 * pitch
    int16_t* dx = nullptr;  // planes, or null
    int16_t* dy = nullptr;
    uint32_t planePitch = 0;  // elements
};

// The maps (and planes) of rows 2 .. rows-3 of the strip; returns the
// largest magnitude of those rows.
uint32_t canny3x3GradientStrip(const Canny3x3GradStrip& s);

// Suppression of rows 2 .. rows-3 of a strip (the maps at its row 1),
// elements [j0, j1) (1 <= j0, j1 < the row's elements: every neighbour read
// lies in the maps).
void canny3x3SuppressStrip(uint8_t* dir, const uint16_t* mag, uint32_t pitch, uint32_t rows, uint32_t j0,
                           uint32_t j1, int32_t tLow, int32_t tHigh);

// Tracing over the image: `map` is the direction map minus one byte (its
// column c is image column c), W the elements of its rows.
void canny3x3Trace(uint32_t W, uint32_t height, const uint8_t* map, uint32_t mapPitch, uint8_t* dst,
                   uint32_t dstStride);

// The kernel paths' thresholds: (a^2 * M) >> 16 with a = low clamped to
// 0 .. 65535 (every a from 256 on already puts t at or above M), exact.
inline int32_t canny3x3Threshold(int32_t fraction, uint32_t maxMag) {
    const uint64_t a = fraction <= 0 ? 0 : fraction > 65535 ? 65535 : uint64_t(fraction);
    return int32_t((a * a * maxMag) >> 16);
}

}  // namespace orv

extern "C" {

// The reference (strides defaulted and validated by the entry).
void orvFilterCanny3x3u8_v3C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride, int16_t* dx, int16_t* dy, uint32_t dxyStride, int32_t low,
                             int32_t high);

}  // extern "C"
