#ifndef ORVIK_ARITH_CHANNEL_H
#define ORVIK_ARITH_CHANNEL_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Interleave 2, 3 or 4 planes of width x height bytes into one image of
 * n bytes per pixel: dst row y, byte n*x + c = plane c (x, y), plane 0 being
 * src1. Zero strides take the packed row size (width for the planes,
 * n * width for dst). Returns 3 on a bad argument (null pointer, zero size,
 * stride below the row size) with nothing written, 1 when the work could not
 * be done, else 0. */
ORVIK_API orvStatus orvChannelCombine2Planesu8(const uint8_t *src1, uint32_t width, uint32_t height,
                                               uint32_t src1Stride, const uint8_t *src2, uint32_t src2Stride,
                                               uint8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvChannelCombine3Planesu8(const uint8_t *src1, uint32_t width, uint32_t height,
                                               uint32_t src1Stride, const uint8_t *src2, uint32_t src2Stride,
                                               const uint8_t *src3, uint32_t src3Stride, uint8_t *dst,
                                               uint32_t dstStride);
ORVIK_API orvStatus orvChannelCombine4Planesu8(const uint8_t *src1, uint32_t width, uint32_t height,
                                               uint32_t src1Stride, const uint8_t *src2, uint32_t src2Stride,
                                               const uint8_t *src3, uint32_t src3Stride, const uint8_t *src4,
                                               uint32_t src4Stride, uint8_t *dst, uint32_t dstStride);

/* Copies one channel of an image into a plane. srcFormat: 0 RGB, 1 RGBA
 * (src1 interleaved), 2 NV12, 3 NV21 (src1 luma, src2 interleaved chroma of
 * width/2 x height/2 pairs), 4 UYVY, 5 YUYV (src1 packed), 6 IYUV (src1 luma,
 * src2 and src3 chroma planes of width/2 x height/2), 7 YUV 4:4:4 (three full
 * planes). srcChannel: RGB 0, 1, 2 (or 4, 5, 6); RGBA 0..3 (or 4..7); the
 * YUV layouts 0 luma, 1 first chroma, 2 second chroma (or 8, 9, 10). The
 * output is width x height, or width/2 wide for packed chroma and half size
 * for 4:2:0 chroma; dstStride (not defaulted) must hold its row. Zero source
 * strides take the packed row size. Returns 3 on a bad argument (nothing
 * written), else 0. */
ORVIK_API orvStatus orvChannelExtractu8(const uint8_t *src1, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t src1Stride, const uint8_t *src2, uint32_t src2Stride,
                                        const uint8_t *src3, uint32_t src3Stride, int srcChannel, int srcFormat,
                                        uint8_t *dst, uint32_t dstStride);

/* Row kernels; each reads and writes exactly its row. */
ORVIK_API void RowCombine2Planesu8(const uint8_t *src1, const uint8_t *src2, uint8_t *dst, uint32_t width);
ORVIK_API void RowCombine3Planesu8(const uint8_t *src1, const uint8_t *src2, const uint8_t *src3, uint8_t *dst,
                                   uint32_t width);
ORVIK_API void RowCombine4Planesu8(const uint8_t *src1, const uint8_t *src2, const uint8_t *src3,
                                   const uint8_t *src4, uint8_t *dst, uint32_t width);
/* dst[i] = src[i * step] for i < width. */
ORVIK_API void iorvChannelExtract_N_row(const uint8_t *src, uint8_t *dst, uint32_t width, uint32_t step);
/* The WMU form of the two-plane row (vector-aligned rows; the stride is not
 * read): 2 * width bytes written. */
ORVIK_API void channelCombine2PlaneZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t width,
                                                    uint32_t src1Stride, uint8_t *dst, uint32_t VLEN);

ORVIK_EXTERN_C_END

#endif
