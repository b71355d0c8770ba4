#ifndef ORVIK_FILTER_GRADIENT_H
#define ORVIK_FILTER_GRADIENT_H

#include "../types.h"

struct halide_buffer_t;
struct halide_filter_metadata_t;
struct buffer_t;

ORVIK_EXTERN_C_BEGIN

/* Gradients of 8-bit images: for pixel I(x, y) with r, c in -1, 0, 1,
 *   central differences: dx = I(x+1, y) - I(x-1, y), dy = I(x, y+1) - I(x, y-1);
 *   Sobel:  dx = sum over r of w(r) (I(x+1, y+r) - I(x-1, y+r)),
 *           dy = sum over c of w(c) (I(x+c, y+1) - I(x+c, y-1)), w = 1, 2, 1;
 *   Scharr: the same with w = 3, 10, 3.
 * Normalised Sobel results are the sums shifted right by 3 (arithmetic:
 * +1020 gives 127, -1020 gives -128); float Sobel results are the sums times
 * 0.125, exact.
 *
 * Only interior pixels (1 <= x <= width-2, 1 <= y <= height-2) have results,
 * and only they are written on every path.
 *   Interleaved output (orvGradientInterleaved): the (dx, dy) pair of pixel
 *     (x, y) at gradients + (y-1) * gradStride bytes, element 2 (x-1) (dx)
 *     and 2 (x-1) + 1 (dy); gradStride 0 means 4 (width-2) bytes for s16
 *     pairs, 8 (width-2) for f32 pairs.
 *   Planar output (orvGradientPlanar): dx and dy of pixel (x, y) at row y,
 *     column x of two planes of the source geometry, dxyStride bytes between
 *     rows; 0 means width elements. Row 0, row height-1, column 0 and
 *     column width-1 are left as they were.
 * A source stride of 0 means srcWidth bytes (4 srcWidth for float images).
 * Bad arguments (null pointers, zero sizes, a stride below its row) are
 * reported and nothing is written. Tall images run on the worker pool
 * without the vector unit; every path gives the same values. */

/* Central differences, s16 pairs and planes, f32 pairs and planes. */
ORVIK_API void orvImageGradientInterleaveds16(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, int16_t *gradients);
ORVIK_API void orvImageGradientInterleaveds16_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, int16_t *gradients, uint32_t gradStride);
ORVIK_API void orvImageGradientPlanars16(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, int16_t *dx, int16_t *dy);
ORVIK_API void orvImageGradientPlanars16_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, int16_t *dx, int16_t *dy, uint32_t dxyStride);
ORVIK_API void orvImageGradientInterleavedf32(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, float *gradients);
ORVIK_API void orvImageGradientInterleavedf32_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, float *gradients, uint32_t gradStride);
ORVIK_API void orvImageGradientPlanarf32(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, float *dx, float *dy);
ORVIK_API void orvImageGradientPlanarf32_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, float *dx, float *dy, uint32_t dxyStride);

/* Sobel, s16 pairs: version 2 normalised, version 3 the sums. */
ORVIK_API void orvImageGradientSobelInterleaveds16(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, int16_t *gradients);
ORVIK_API void orvImageGradientSobelInterleaveds16_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcStride, int16_t *gradients, uint32_t gradStride);
ORVIK_API void orvImageGradientSobelInterleaveds16_v3(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcStride, int16_t *gradients, uint32_t gradStride);
/* Sobel planes: s16 normalised (plain and version 2) or the sums (version
 * 3); s8 normalised. */
ORVIK_API void orvImageGradientSobelPlanars16(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, int16_t *dx, int16_t *dy);
ORVIK_API void orvImageGradientSobelPlanars16_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, int16_t *dx, int16_t *dy, uint32_t dxyStride);
ORVIK_API void orvImageGradientSobelPlanars16_v3(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, int16_t *dx, int16_t *dy, uint32_t dxyStride);
ORVIK_API void orvImageGradientSobelPlanars8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, int8_t *dx, int8_t *dy);
ORVIK_API void orvImageGradientSobelPlanars8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, int8_t *dx, int8_t *dy, uint32_t dxyStride);

/* Sobel times 0.125 as f32, of an 8-bit image (pairs, planes) or of a
 * float image (planes; srcStride in bytes). The float-image kernel path
 * rounds in its own order and may differ from the reference in the last
 * bit for fractional pixels. */
ORVIK_API void orvImageGradientSobelInterleavedf32(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, float *gradients);
ORVIK_API void orvImageGradientSobelInterleavedf32_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                      uint32_t srcStride, float *gradients, uint32_t gradStride);
ORVIK_API void orvImageGradientSobelPlanarf32(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, float *dx, float *dy);
ORVIK_API void orvImageGradientSobelPlanarf32_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, float *dx, float *dy, uint32_t dxyStride);
ORVIK_API void orvImageGradientSobelPlanarf32f32(const float *src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, float *dx, float *dy);
ORVIK_API void orvImageGradientSobelPlanarf32f32_v2(const float *src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, float *dx, float *dy, uint32_t dxyStride);

/* Scharr s16 pairs. Images of at least 128 x 20 run the Scharr pipeline
 * (logging its result); logs no entry trace. */
ORVIK_API void orvImageGradientScharrInterleaveds16(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, int16_t *gradients, uint32_t gradStride);

/* The Scharr pipeline: im an 8-bit plane (x extent width, stride 1; y extent
 * height), output its interior pairs, 2 (width - 2) s16 elements a row (x
 * stride 1) by height - 2 rows; output row y, elements 2 (p-1) and
 * 2 (p-1) + 1 are dx and dy of pixel (p, y + 1). The output sets the work
 * (at least 128 x 2 elements); im covers the output's pixels and their
 * one-pixel frame. The first variant needs every host pointer and row
 * stride a multiple of 128 bytes, the UnAlign variant takes any layout.
 * Each returns 0, or a negative Halide error code for descriptors it cannot
 * serve; _argv, _metadata and _old_buffer_t as for every pipeline
 * (orvik/arith/halide.h). */
ORVIK_API int orvikFilterScharrInterleavedZH_wmu128(struct halide_buffer_t *im, struct halide_buffer_t *output);
ORVIK_API int orvikFilterScharrInterleavedZH_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikFilterScharrInterleavedZH_wmu128_metadata(void);
ORVIK_API int orvikFilterScharrInterleavedZH_wmu128_old_buffer_t(struct buffer_t *im, struct buffer_t *output);
ORVIK_API int orvikFilterScharrInterleavedZH_UnAlign_wmu128(struct halide_buffer_t *im,
                                                            struct halide_buffer_t *output);
ORVIK_API int orvikFilterScharrInterleavedZH_UnAlign_wmu128_argv(void **args);
ORVIK_API const struct halide_filter_metadata_t *orvikFilterScharrInterleavedZH_UnAlign_wmu128_metadata(void);
ORVIK_API int orvikFilterScharrInterleavedZH_UnAlign_wmu128_old_buffer_t(struct buffer_t *im,
                                                                         struct buffer_t *output);

/* The references (strides in bytes, used as given; strides of the outputs
 * count whole elements). They write the interior only, nothing for widths
 * or heights below 3 or null pointers. */
ORVIK_API void orvImageGradientInterleaveds16C(const uint8_t *src, uint32_t width, uint32_t height,
                                               uint32_t srcStride, int16_t *gradients, uint32_t gradStride);
ORVIK_API void orvImageGradientInterleavedf32C(const uint8_t *src, uint32_t width, uint32_t height,
                                               uint32_t srcStride, float *gradients, uint32_t gradStride);
ORVIK_API void orvImageGradientPlanars16C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                          int16_t *dx, int16_t *dy, uint32_t dxyStride);
ORVIK_API void orvImageGradientPlanarf32C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                          float *dx, float *dy, uint32_t dxyStride);
ORVIK_API void orvImageGradientSobelInterleaveds16_v2C(const uint8_t *src, uint32_t width, uint32_t height,
                                                       uint32_t srcStride, int16_t *gradients, uint32_t gradStride);
ORVIK_API void orvImageGradientSobelInterleaveds16_v3C(const uint8_t *src, uint32_t width, uint32_t height,
                                                       uint32_t srcStride, int16_t *gradients, uint32_t gradStride);
ORVIK_API void orvImageGradientSobelPlanars16_v2C(const uint8_t *src, uint32_t width, uint32_t height,
                                                  uint32_t srcStride, int16_t *dx, int16_t *dy, uint32_t dxyStride);
ORVIK_API void orvImageGradientSobelPlanars16_v3C(const uint8_t *src, uint32_t width, uint32_t height,
                                                  uint32_t srcStride, int16_t *dx, int16_t *dy, uint32_t dxyStride);
ORVIK_API void orvImageGradientSobelPlanars8_v2C(const uint8_t *src, uint32_t width, uint32_t height,
                                                 uint32_t srcStride, int8_t *dx, int8_t *dy, uint32_t dxyStride);
ORVIK_API void orvImageGradientSobelInterleavedf32C(const uint8_t *src, uint32_t width, uint32_t height,
                                                    uint32_t srcStride, float *gradients, uint32_t gradStride);
ORVIK_API void orvImageGradientSobelPlanarf32C(const uint8_t *src, uint32_t width, uint32_t height,
                                               uint32_t srcStride, float *dx, float *dy, uint32_t dxyStride);
ORVIK_API void orvImageGradientSobelPlanarf32f32C(const float *src, uint32_t width, uint32_t height,
                                                  uint32_t srcStride, float *dx, float *dy, uint32_t dxyStride);
ORVIK_API void orvImageGradientScharrInterleaveds16C(const uint8_t *src, uint32_t width, uint32_t height,
                                                     uint32_t srcStride, int16_t *gradients, uint32_t gradStride);
/* The unnormalised Sobel planes; a null plane is skipped. Returns 3 when
 * both are null, else 0. */
ORVIK_API uint32_t iorvSobelPlanars16C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       int16_t *dx, int16_t *dy, uint32_t dxyStride);

/* Gradient kernels over `height` source rows (at least 3): output row y
 * (1 .. height-2) of the rows handed over at gradients + (y-1) * gradStride
 * (pairs of pixels 1 .. width-2) or at plane + y * dxyStride (columns
 * 1 .. width-2). Any width and alignment; they read exactly the pixels of
 * the rows handed over and write exactly the interior. The integer-output
 * kernels take a srcStride of 0 as width. */
ORVIK_API void GradientSobelInterleaveds16Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                            int16_t *gradients, uint32_t gradStride);
ORVIK_API void GradientSobelInterleaveds16_v3Z(const uint8_t *src, uint32_t width, uint32_t height,
                                               uint32_t srcStride, int16_t *gradients, uint32_t gradStride);
ORVIK_API void GradientScharrInterleaveds16Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                             int16_t *gradients, uint32_t gradStride);
ORVIK_API void GradientSobelPlanars16Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       int16_t *dx, int16_t *dy, uint32_t dxyStride);
ORVIK_API void GradientSobelPlanars16_v3Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                          int16_t *dx, int16_t *dy, uint32_t dxyStride);
ORVIK_API void GradientSobelPlanars8Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                      int8_t *dx, int8_t *dy, uint32_t dxyStride);
ORVIK_API void GradientSobelInterleavedf32Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                            float *gradients, uint32_t gradStride);
ORVIK_API void GradientSobelPlanarf32Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       float *dx, float *dy, uint32_t dxyStride);
ORVIK_API void GradientSobelPlanarf32f32Z(const float *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                          float *dx, float *dy, uint32_t dxyStride);
ORVIK_API void ImageGradientInterleaveds16Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                            int16_t *gradients, uint32_t gradStride);
ORVIK_API void ImageGradientInterleavedf32Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                            float *gradients, uint32_t gradStride);
ORVIK_API void ImageGradientPlanarf32Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       float *dx, float *dy, uint32_t dxyStride);
ORVIK_API void ImageGradientPlanars16Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       int16_t *dx, int16_t *dy, uint32_t dxyStride);


/* Edge weighting, in place, of the detail bands of a one-level wavelet map
 * (low band: the top-left ceil(W/2) x ceil(H/2) samples). Each detail
 * coefficient c becomes sign(c) max((16384 + gain |c|) >> 15, |c| - t)
 * with gain = weight + min(g, edge_limit) edge_denoise_factor (Q15, 32-bit
 * arithmetic), g the low band's gradient at its position and t hl_threshold
 * (HL, LH) or hh_threshold (HH). edge_limit 0 changes nothing; maps under
 * 3 x 3 are left unchanged. edgeMapStride in bytes, 0 meaning 2 W. */
ORVIK_API void orvEdgeWeightings16(int16_t *edgeMap, uint32_t edgeMapWidth, uint32_t edgeMapHeight,
                                   uint32_t edgeMapStride, int32_t weight, int32_t edge_limit, int32_t hl_threshold,
                                   int32_t hh_threshold, int32_t edge_denoise_factor);
ORVIK_API void orvEdgeWeightings16C(int16_t *edgeMap, uint32_t edgeMapWidth, uint32_t edgeMapHeight,
                                    uint32_t edgeMapStride, int32_t weight, int32_t edge_limit, int32_t hl_threshold,
                                    int32_t hh_threshold, int32_t edge_denoise_factor);

ORVIK_EXTERN_C_END

#endif
