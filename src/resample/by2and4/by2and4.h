// Scaling by two and four: the row routines every path of the family runs
// (the scalar-unit rows, the vector rows dispatched per CPU) and the C forms.
//
// A reduction row takes its window as row pointers: rows[k] is the source row
// at k - radius from the output's centre row, null where that row lies
// outside the image.
#pragma once

#include <cstdint>

#include "orvik/resample/by2and4.h"

namespace orv {

// ---- box averages ----

// outW pixels, each the truncated mean of a 2x2 block of r0 and r1.
void down2RowUnit(const uint8_t* r0, const uint8_t* r1, uint32_t outW, uint8_t* dst);
void down2RowVec(const uint8_t* r0, const uint8_t* r1, uint32_t outW, uint8_t* dst);
// outW pixels, each the mean of a 4x4 block of the four rows: sum >> 4, or
// (sum + 8) >> 4 when `round`.
void down4RowUnit(const uint8_t* const* rows, uint32_t outW, uint8_t* dst, bool round);
void down4RowVec(const uint8_t* const* rows, uint32_t outW, uint8_t* dst);  // truncating

// ---- Gaussian 5x5 ----

// Output pixel x of a row of the reduction of a w-pixel wide source: the
// taps inside the image, divided by their weights and rounded half up.
uint8_t gauss5DownPixel(const uint8_t* const* rows, uint32_t w, uint32_t x);
// The whole output row, (w + 1) >> 1 pixels.
void gauss5DownRowUnit(const uint8_t* const* rows, uint32_t w, uint8_t* dst);
void gauss5DownRowVec(const uint8_t* const* rows, uint32_t w, uint8_t* dst);

// Rows -1 and h of the up-scaling, and columns -1 and w: mirrored at the
// start, repeated at the end (an image of one row or column stands for its
// own neighbours).
inline uint32_t upMirror(uint32_t size) { return size > 1 ? 1 : 0; }
// Output rows 2i and 2i + 1 (2w pixels each) from source rows prev, cur, next;
// the columns form computes source columns [x0, x1) only.
void gauss5UpColumns(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, uint32_t w, uint32_t x0,
                     uint32_t x1, uint8_t* dst0, uint8_t* dst1);
void gauss5UpRowUnit(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, uint32_t w, uint8_t* dst0,
                     uint8_t* dst1);
void gauss5UpRowVec(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, uint32_t w, uint8_t* dst0,
                    uint8_t* dst1);

// ---- Gaussian 3x3 ----

// The division of a 3x3 sum by its kept weights W.
inline uint8_t gauss3Divide(uint32_t sum, uint32_t W) {
    switch (W) {
    case 16: return uint8_t((sum + 8) >> 4);
    case 12: return uint8_t((2 * sum + 11) / 24);  // exact halves go down
    default: return uint8_t((2 * sum + W) / (2 * W));
    }
}
// Output pixel x of a 3x3 reduction row, and the whole row ((w + 1) >> 1
// pixels): pixel by pixel, and on the vector rows.
uint8_t gauss3DownPixel(const uint8_t* const* rows, uint32_t w, uint32_t x);
void gauss3DownRow(const uint8_t* const* rows, uint32_t w, uint8_t* dst);
void gauss3DownRowVec(const uint8_t* const* rows, uint32_t w, uint8_t* dst);

}  // namespace orv

extern "C" {

// The C forms, pixel by pixel from the definitions (strides defaulted and
// checked by the entries). The box forms write floor(width / 2) x
// floor(height / 2) and floor(width / 4) x floor(height / 4) pixels.
int orvScaleDownBy2u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                       uint32_t dstStride);
int orvScaleDownBy4u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                       uint32_t dstStride);
void orvScaleDownBy2Gaussian5x5u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride);
void orvScaleUpBy2Gaussian5x5u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                 uint8_t* dst, uint32_t dstStride);
int orvScaleDownBy2Gaussian3x3u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  uint8_t* dst, uint32_t dstStride);

}  // extern "C"
