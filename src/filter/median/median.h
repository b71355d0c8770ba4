// Medians: the 3x3 row kernel (dispatched per CPU), the C forms and the
// selection of the M x N median.
#pragma once

#include <cstdint>

#include "orv_nbhd.h"
#include "orvik/filter/median.h"

namespace orv {

// One output row of the 3x3 median: its columns and the columns beyond the
// image.
struct MedianRow {
    uint32_t width = 0;
    uint32_t x0 = 0, x1 = 0;  // columns written
    Edge colEdge = Edge::Constant;
    uint8_t value = 0;        // the constant of rows and columns outside
};

// Output row y from rows y-1, y, y+1 (null: a row of m.value).
void median3x3Row(const MedianRow& m, const uint8_t* const* rows, uint8_t* dst);

// Rows the band driver computes together where they are used in place.
inline constexpr uint32_t kMedianRowsPerStep = 2;

// The call of m over output rows [firstRow, endRow) of an image of height
// rows; rows outside by rowEdge.
NbhdCall median3x3Call(const MedianRow& m, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                       uint32_t height, uint32_t firstRow, uint32_t endRow, Edge rowEdge);

}  // namespace orv

extern "C" {

// The reference forms (strides in bytes, as given): the interior; the
// interior and the frame of border type 1 (constant) or 2 (replicate), any
// other type leaving the frame. Return 0.
void orvFilterMedian3x3u8_v2C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                              uint32_t dstStride);
orvStatus orvFilterMedian3x3u8_v3C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride, orvBorderType borderType, uint8_t borderValue);

// The element of rank (count - 1) / 2 of values[0 .. count), reordering them.
int16_t iorvMedianSelects16(int16_t* values, uint32_t count);

}  // extern "C"
