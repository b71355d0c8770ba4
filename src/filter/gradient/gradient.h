// Gradients of 8-bit images (central differences, Sobel, Scharr), the Sobel
// edge image and the edge weighting of wavelet details: what the entries,
// the C forms and the row kernels share.
#pragma once

#include <cstdint>

#include "orvik/filter/gradient.h"

namespace orv {

// The operator: the horizontal derivative is the difference of the columns
// right and left of the pixel, weighted down the three rows by `side,
// centre, side`; the vertical one the difference of the rows below and
// above, weighted across the three columns alike. Central differences use
// the middle row (column) alone.
enum class GradOp : uint8_t { Central, Sobel, Scharr };

// What a pixel's two sums become.
enum class GradOut : uint8_t {
    S16,        // the sums as s16
    S16Shift3,  // sums >> 3 (arithmetic) as s16
    S8Shift3,   // sums >> 3 (arithmetic) as s8
    F32,        // the sums as f32
    F32Eighth,  // the sums times 0.125 as f32
    EdgeU8,     // min(|dx| + |dy|, 255) as u8, one plane
};

inline constexpr uint32_t gradOutBytes(GradOut o) {
    return o == GradOut::S16 || o == GradOut::S16Shift3 ? 2 : o == GradOut::F32 || o == GradOut::F32Eighth ? 4 : 1;
}

// One kind of gradient kernel.
struct GradKind {
    GradOp op;
    GradOut out;
    bool interleaved;  // (dx, dy) pairs of the interior; else dx and dy planes of the source geometry
};

// The rows of one kernel call: `rows` source rows from src; output row y
// (1 .. rows-2) of the source rows handed over goes to dx + (y - 1) * stride:
// pairs (dx first, dy one element after; the pair of pixel x at element
// 2 (x - 1)), or element x of the dx and dy planes (a null plane is not
// written; the edge image is dx). Only the interior columns 1 .. width-2 are
// written. Strides count whole elements (rounded down).
// Reads exactly the pixels of the rows handed over. Nothing for widths or
// row counts below 3. Vector kernels, dispatched per CPU (gradient_hwy.cpp).
void gradientRows(const GradKind& k, const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride,
                  uint8_t* dx, uint8_t* dy, uint32_t stride);

// The Sobel derivatives times 0.125 of a float image, in the rounding order
// of the float kernel (s = fma(I, 2, above) + below; dx = (s(x+1) - s(x-1))
// * 0.125; dy = (fma(d(x), 2, d(x-1)) + d(x+1)) * 0.125 with d the
// difference below minus above): planes, output row y at dx + (y - 1) *
// stride, interior columns only. Strides in bytes.
void sobelRowsF32(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float* dx, float* dy,
                  uint32_t stride);

// ---- the Scharr pipeline (gradient_halide.cpp) ----

// Images of at least 128 x 20 whose rows the pipeline's 32-bit element
// offsets reach.
bool scharrHalidePath(uint32_t width, uint32_t height, uint32_t srcStride, uint32_t gradStride);
// Runs the aligned or the UnAlign variant (strides defaulted and checked);
// returns the pipeline's result.
int32_t halideImageGradientScharrInterleaveds16(const uint8_t* src, uint32_t width, uint32_t height,
                                                uint32_t srcStride, int16_t* gradients, uint32_t gradStride);

// ---- the C forms (gradient_c.cpp): pixel by pixel from the definition ----

// The interior of an 8-bit image through kind k, placed as gradientRows
// places it. Nothing for widths or heights below 3.
void gradientC(const GradKind& k, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
               uint8_t* dx, uint8_t* dy, uint32_t stride);

// The float-image Sobel reference: dx = (fma(c, 2, a) + b) * 0.125 of the
// column differences of the middle row (c), the row above (a) and below (b);
// dy = (fma(d(x), 2, d(x+1)) + d(x-1)) * 0.125.
void sobelF32C(const float* src, uint32_t width, uint32_t height, uint32_t srcStride, float* dx, float* dy,
               uint32_t stride);

// The in-place edge weighting of a one-level wavelet map, stride in
// elements.
void edgeWeightingC(int16_t* map, uint32_t width, uint32_t height, uint32_t stride, int32_t weight, int32_t edgeLimit,
                    int32_t hlThreshold, int32_t hhThreshold, int32_t edgeDenoiseFactor);

}  // namespace orv
