#ifndef ORVIK_ARITH_TRANSPOSE_H
#define ORVIK_ARITH_TRANSPOSE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* dst = the transpose of src: element (column x, row y) of the source becomes
 * element (column y, row x) of the destination, which has srcWidth rows of
 * srcHeight elements. Strides are in bytes; 0 means packed rows. Source and
 * destination must not overlap. The u8 form runs on the worker pool (with the
 * WMU when units are reserved), the u16 and f32 forms on the pool from 32
 * rows, the RGB888 form (3-byte pixels moved whole) from 31 rows. When the
 * u8 form cannot have its scratch it reports it and completes the transpose
 * on the scalar path. */
ORVIK_API void orvTransposeu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvTransposeu16(const uint16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint16_t *dst, uint32_t dstStride);
/* The elements are moved as 32-bit words, never converted. */
ORVIK_API void orvTransposef32(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               float *dst, uint32_t dstStride);
/* Returns 0, or 3 after a failed check. */
ORVIK_API orvStatus orvTransposeRGB888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t *dst, uint32_t dstStride);

/* Reference forms: any size (0 included) and any alignment; byte strides,
 * taken as given. The RGB888 form checks its arguments as the exported
 * function does (without defaulting the strides) and returns 3 on a failure,
 * else 0. */
ORVIK_API void orvTransposeu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvTransposeu16C(const uint16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint16_t *dst, uint32_t dstStride);
ORVIK_API void orvTransposef32C(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                float *dst, uint32_t dstStride);
ORVIK_API orvStatus orvTransposeRGB888u8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);

/* Kernels of the scalar paths (rows source rows of width elements), exact
 * for any size and alignment; the transposes use them from widths of 4 (u8),
 * 16 (u16) and 8 (f32) on. */
ORVIK_API void transposeu8_asm(const uint8_t *src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t *dst,
                               uint32_t dstStride);
ORVIK_API void transposeu16_asm(const uint16_t *src, uint32_t width, uint32_t rows, uint32_t srcStride,
                                uint16_t *dst, uint32_t dstStride);
ORVIK_API void transposef32_asm(const float *src, uint32_t width, uint32_t rows, uint32_t srcStride, float *dst,
                                uint32_t dstStride);
/* Exactly 4 source rows of width pixels in blocks of 4x4 pixels; width a
 * multiple of 4 (a last partial block is left alone). */
ORVIK_API void transposeRGB888u8_asm(uint32_t srcStride, uint32_t dstStride, const uint8_t *src, uint32_t width,
                                     uint8_t *dst);

/* WMU kernels: 32 source rows of floor(width / 128) * 128 columns (64 for
 * the 64-byte form); src and srcStride multiples of the vector length, and
 * dstStride a multiple of it. Source (row r, column c) is written to byte
 * 32 * quarter + r of destination line c, the line being the vector-aligned
 * block at or below dst + c * dstStride; only that 32-byte quarter (half) of
 * each line is written. */
ORVIK_API void transposeu8_wmuAlgn128(const uint8_t *src, uint32_t width, uint32_t srcStride, uint8_t *dst,
                                      uint32_t dstStride, uint32_t quarter);
ORVIK_API void transposeu8_wmuAlgn(const uint8_t *src, uint32_t width, uint32_t srcStride, uint8_t *dst,
                                   uint32_t dstStride, uint32_t half);

ORVIK_EXTERN_C_END

#endif
