// Erosion and dilation: the 3x3 row kernel on the neighbourhood frame, and
// the block extrema that make the N x N passes cost the same for every N.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orv_nbhd.h"
#include "orvik/filter/morph.h"

namespace orv {

// Columns of one strip of the block-extrema passes.
inline constexpr size_t kMorphStrip = 512;

// One output row of the 3x3 filter: rows[k] is source row y - 1 + k (null:
// a row of b), columns beyond the image b; writes width bytes.
struct Morph3x3 {
    bool dilate = false;
    uint32_t width = 0;
    uint8_t b = 0;
};
void morph3x3Row(const Morph3x3& m, const uint8_t* const* rows, uint8_t* dst);

// The 3x3 call over every row of an image of `height` rows; rows outside
// are rows of m.b.
NbhdCall morph3x3Call(const Morph3x3& m, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                      uint32_t height);

// dst[x] = extremum over `count` >= 1 rows from src (stride apart), x < width.
void morphVertRows(bool dilate, const uint8_t* src, size_t stride, uint32_t count, size_t width, uint8_t* dst);

// Output rows [y0, y1) of the vertical window filter of radius h over an
// image of width x height: out(y, x) = extremum of in(r, x) for r in
// y-h .. y+h inside the image. Block extrema: every chunk of 2h+1 output
// rows shares the pivot row at its middle, and each output is the suffix
// extremum down to the pivot combined with the prefix extremum from it, so
// a pixel costs three operations whatever h. `work` holds
// morphWindowWorkBytes(h) bytes.
void morphWindowRows(bool dilate, const uint8_t* in, size_t inStride, size_t width, size_t height, size_t y0,
                     size_t y1, size_t h, uint8_t* out, size_t outStride, uint8_t* work);
inline uint64_t morphWindowWorkBytes(uint64_t h) { return (2 * h + 2) * kMorphStrip; }

// One row of the horizontal window filter of odd width n (n <= 255): outLen
// outputs, the row's pixels from width on taken as neutral.
void morphHorizRow(bool dilate, const uint8_t* src, size_t width, uint32_t n, uint8_t* dst, size_t outLen);

}  // namespace orv
