// Gaussian blurs: the row kernels (dispatched per CPU), the C forms and the
// scalar paths other families call.
#pragma once

#include <cstdint>

#include "orv_nbhd.h"
#include "orvik/filter/gaussian.h"

namespace orv {

// The binomial taps of radius 1, 2 and 5, and the shift of their interior
// sums (log2 of the square of their sum).
inline constexpr uint32_t kGaussTaps3[3] = {1, 2, 1};
inline constexpr uint32_t kGaussTaps5[5] = {1, 4, 6, 4, 1};
inline constexpr uint32_t kGaussTaps11[11] = {1, 10, 45, 120, 210, 252, 210, 120, 45, 10, 1};
inline const uint32_t* gaussTaps(uint32_t radius) {
    return radius == 1 ? kGaussTaps3 : radius == 2 ? kGaussTaps5 : kGaussTaps11;
}
inline int gaussShift(uint32_t radius) { return radius == 1 ? 4 : radius == 2 ? 8 : 20; }

// One output row of a Gaussian: its columns, the columns beyond the image
// and how each pixel is finished.
struct GaussRow {
    uint32_t radius = 1;  // 1, 2 or 5
    uint32_t width = 0, height = 0;
    uint32_t x0 = 0, x1 = 0;  // columns written
    Edge colEdge = Edge::Constant;
    uint8_t value = 0;        // the constant of rows and columns outside (8-bit images)
    bool renorm = false;      // the frame renormalised (rows and columns outside then 0)
    SepFinish finish = SepFinish::Shift;
    uint32_t recip = 0;       // SepFinish::Recip
};

// Output row y from the window's rows (rows[k] is source row y - radius + k;
// null: a row of g.value). u8 rows write u8 pixels, or the u16 sums with
// SepFinish::Raw; s16 and s32 rows write their own type.
void gaussianRowU8(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y);
void gaussianRowS16(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y);
void gaussianRowS32(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y);

// The band driver's row function of images of elemBytes-byte elements
// (its context a GaussRow).
NbhdRowFn gaussianRowFn(uint32_t elemBytes);

// kGauss3RowsPerStep rows of a 3x3 u8 filter finished by the shift at once
// (NbhdRowsFn, its context a GaussRow).
inline constexpr uint32_t kGauss3RowsPerStep = 8;
void gaussianRowsU8(const void* ctx, const uint8_t* const* rows, uint8_t* const* dst, uint32_t y);

// The call of g over output rows [firstRow, endRow) of an image of g.height
// rows; rows outside the image by rowEdge.
inline NbhdCall gaussianCall(const GaussRow& g, uint32_t elemBytes, const void* src, uint32_t srcStride, void* dst,
                             uint32_t dstStride, uint32_t firstRow, uint32_t endRow, Edge rowEdge) {
    NbhdCall c;
    c.src = static_cast<const uint8_t*>(src);
    c.srcStride = srcStride;
    c.dst = static_cast<uint8_t*>(dst);
    c.dstStride = dstStride;
    c.height = g.height;
    c.srcRowBytes = g.width * elemBytes;
    const uint32_t outBytes = g.finish == SepFinish::Raw ? 2 : elemBytes;
    c.dstFirstByte = g.x0 * outBytes;
    c.dstRowBytes = g.x1 * outBytes;
    c.above = c.below = g.radius;
    c.rowEdge = rowEdge;
    c.firstRow = firstRow;
    c.endRow = endRow;
    c.row = gaussianRowFn(elemBytes);
    c.ctx = &g;
    if (elemBytes == 1 && g.radius == 1 && g.finish == SepFinish::Shift) {
        c.rowsFn = gaussianRowsU8;
        c.rowsPerStep = kGauss3RowsPerStep;
    }
    return c;
}

// What a C form writes beside the interior.
enum class GaussFrame : uint8_t {
    Untouched,    // nothing
    Renormalise,  // the sum over the taps inside the image, divided by their weights
    Border,       // the full window, pixels outside by the border rule
};

// The C form of every Gaussian, pixel by pixel from the definition: the
// interior (when `interior`) and the frame by `frame`, for images of any
// size. elemBytes 1 (u8), 2 (s16) or 4 (s32); strides in bytes.
void gaussianC(uint32_t elemBytes, uint32_t radius, const void* src, uint32_t width, uint32_t height,
               uint32_t srcStride, void* dst, uint32_t dstStride, bool interior, GaussFrame frame,
               Edge edge = Edge::Constant, uint8_t value = 0);

}  // namespace orv

extern "C" {

// The reference forms (strides in bytes, already defaulted). The 3x3 form
// needs a width of 2 or more.
void orvFilterGaussian3x3u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride, uint32_t blurBorder);
void orvFilterGaussian5x5u8_v2C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                uint8_t* dst, uint32_t dstStride, uint32_t blurBorder);
void orvFilterGaussian11x11u8_v2C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  uint8_t* dst, uint32_t dstStride, uint32_t blurBorder);
void orvFilterGaussian5x5s16_v2C(const int16_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                 int16_t* dst, uint32_t dstStride, uint32_t blurBorder);
void orvFilterGaussian5x5s32_v2C(const int32_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                 int32_t* dst, uint32_t dstStride, uint32_t blurBorder);

// The scalar paths of the 3x3 version 3 and the 5x5 8-bit filter (strides
// defaulted; the 3x3 mode 1 constant, 2 replicate, other renormalised).
orvStatus FilterGaussian3x3u8_v3_wrapper_scalar(const uint8_t* src, uint32_t width, uint32_t height,
                                                uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                                uint32_t borderType, uint8_t borderValue);
void FilterGaussian5x5u8_wrapper_scalar(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                        uint8_t* dst, uint32_t dstStride, uint32_t blurBorder);

}  // extern "C"
