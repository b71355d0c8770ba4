#ifndef ORVIK_COLOR_BANDED_H
#define ORVIK_COLOR_BANDED_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Conversions that share a tall image's rows among the pool's workers in bands: RGB888 to grey
 * and to YCrCb, and the chroma swap. They return nothing; every path of an entry writes the same
 * bytes, and calls on different images may run at the same time.
 *
 * Sources are red-first RGB888 (byte 0 red, 1 green, 2 blue). Arithmetic shifts, each result of a
 * conversion:
 *   Grey = (19595 R + 38469 G + 7471 B + 32768) >> 16
 *   Y    = (9798 R + 19235 G + 3736 B + 16384) >> 15
 *   Cr   = 128 + ((16384 R - 13720 G - 2664 B + 16384) >> 15), clamped to 255
 *   Cb   = 128 + ((-5529 R - 10855 G + 16384 B + 16384) >> 15), clamped to 255
 * YCrCb images hold the three bytes Y, Cr, Cb per pixel.
 *
 * Strides are in bytes; 0 means packed rows (3 x width for RGB888 and YCrCb, width for grey,
 * 2 x width for the chroma pairs). A zero width or height, a null plane or a stride below its
 * plane's row is reported through the library's assertion message (naming the entry) and nothing
 * is written. */

/* RGB888 to grey. Images taller than 40 x the pool's worker count are converted in bands on the
 * pool. */
ORVIK_API void orvColorRGB888ToGrayu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                      uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* RGB888 to YCrCb at any strides. Rows that are not packed in both images take the reference
 * rows and log the level-2 note "orvColorRGB888toYCrCbu8Z doesn't have a strided Z6
 * implementation. So, calling the C-implementaion." (once per band on the pool). */
ORVIK_API void orvColorRGB888toYCrCbu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* RGB888 to YCrCb over width x height packed pixels (both images one contiguous run). */
ORVIK_API void orvColorRGB888toYCrCbu8(const uint8_t *pRGB, uint32_t width, uint32_t height, uint8_t *pYCrCb);

/* The row kernels: grey over `height` rows at the strides (0: packed), exactly width bytes a
 * row; YCrCb over width x height contiguous pixels, exactly 3 x width x height bytes. Any width
 * and alignment. Like the references below, they write nothing for a zero size, and report a
 * null plane or a stride below its row (naming themselves) and write nothing. */
ORVIK_API void ColorRGB888ToGrayu8Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                    uint8_t *dst, uint32_t dstStride);
ORVIK_API void RGB2YCbCr(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);

/* The references, pixel by pixel (zero strides: packed rows). */
ORVIK_API void orvColorRGB888ToGrayu8C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvColorRGB888toYCrCbu8C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                        uint8_t *dst, uint32_t dstStride);

/* Chroma swap: exchanges the two bytes of every pair of an interleaved chroma plane ((Cb, Cr) to
 * (Cr, Cb) or back). srcWidth counts pairs: a row holds 2 x srcWidth bytes. Images taller than
 * 29 rows whose pointers and strides are multiples of 8 are swapped in bands on the pool. Source
 * and destination must not overlap. */
ORVIK_API void orvColorCbCrSwapu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint8_t *dst, uint32_t dstStride);
/* One row of `width` pairs; any alignment; exactly 2 x width bytes written. */
ORVIK_API void CbCrSwap_asm(const uint8_t *src, uint8_t *dst, uint32_t width);
/* The reference (zero strides: packed rows). */
ORVIK_API void orvColorCbCrSwapu8C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint8_t *dst, uint32_t dstStride);

/* ---- YUV 4:2:0 frames to RGB565 and RGBA8888 ----
 * A frame is one buffer: width x height luma bytes, then ceil(height / 2) chroma rows of width
 * bytes, pair i of a chroma row serving pixels 2i and 2i + 1 of its two luma rows. The width must
 * be even (a chroma row holds width / 2 pairs): an odd width is reported and nothing is written.
 *
 * RGB565 (pairs U, V; rows of 2 x width bytes; words B in bits 15..11, G 10..5, R 4..0):
 *   c = 298 (Y - 16), R = (c + 409 (V - 128)) >> 8, G = (c - 100 (U - 128) - 208 (V - 128)) >> 8,
 *   B = (c + 517 (U - 128)) >> 8, each clamped to 0..255, word = (B >> 3) << 11 | (G >> 2) << 5 | R >> 3.
 * RGBA8888 (pairs Cr, Cb; bytes R, G, B, 255): Y' = max(Y - 16, 0),
 *   R = (1192 Y' + 1634 (Cr - 128)) >> 10, G = (1192 Y' - 833 (Cr - 128) - 400 (Cb - 128)) >> 10,
 *   B = (1192 Y' + 2066 (Cb - 128)) >> 10, each clamped to 0..255.
 * Frames taller than 64 rows in buffers at multiples of 4 are converted to RGB565 in bands on the
 * pool. */
ORVIK_API void orvColorYUV420toRGB565u8(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);
ORVIK_API void orvColorYUV420toRGB8888u8(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);
/* `rows` luma rows at y (width bytes apart) with their chroma rows at c (one per row pair; an odd
 * last row takes its pair's), RGB565 rows of 2 x width bytes at dst. */
ORVIK_API void color_YUV420toRGB565(const uint8_t *y, uint32_t width, uint32_t rows, uint8_t *dst, const uint8_t *c);
ORVIK_API void orvColorYUV420toRGB565u8C(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);
/* The RGBA8888 reference at strides, on the caller's thread, with the strides and checks of
 * orvColorYCrCb420PseudoPlanarToRGB8888u8 below. */
ORVIK_API void orvColorYCrCb420PseudoPlanarToRGB8888u8C(const uint8_t *src, uint32_t width, uint32_t height,
                                                        uint32_t srcYStride, uint32_t srcCStride, uint8_t *dst,
                                                        uint32_t dstStride);
/* The RGBA8888 conversion of a packed frame: floor(height / 2) row pairs of floor(width / 2) pixel
 * pairs (callers give even sizes: an odd last row or column is not written). */
ORVIK_API void color_YUV420toRGB8888(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);

/* ---- Pseudo-planar YCrCb 4:2:0 to RGBA8888 ----
 * The chroma plane follows the luma plane in the same buffer, at src + srcYStride x height:
 * ceil(height / 2) rows of (Cr, Cb) pairs at srcCStride, the RGBA8888 matrix above. Zero strides
 * are srcWidth, 2 x ceil(srcWidth / 2) and 4 x srcWidth; the chroma stride must hold
 * ceil(srcWidth / 2) pairs (an odd width's last pixel has its pair), and destination rows start
 * every dstStride rounded down to a multiple of 4 bytes. With WMU units the rows run in bands on
 * the pool's workers, rows that are not 128-byte aligned staged through per-worker scratch; when
 * that scratch cannot be had nothing is written. */
ORVIK_API void orvColorYCrCb420PseudoPlanarToRGB8888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                       uint32_t srcYStride, uint32_t srcCStride, uint8_t *dst,
                                                       uint32_t dstStride);
/* The rows from y with their chroma from c (the first row starting a pair), at the strides of the
 * entry. */
ORVIK_API void YCrCb420PseudoPlanarToRGB8888u8Z(const uint8_t *y, uint32_t width, uint32_t height,
                                                uint32_t srcYStride, uint32_t srcCStride, uint8_t *dst,
                                                uint32_t dstStride, const uint8_t *c);
/* One row of nVec x VLEN + rem pixels: RGBA8888 (4 bytes a pixel), or R, G, B (3 bytes a pixel;
 * the packing is fixed, perm0 and perm1 are not read). Rows at any address; exactly the row's
 * bytes are read and written. */
ORVIK_API void YCrCb420PseudoPlanarToRGB8888_wmu_asm(const uint8_t *y, const uint8_t *c, uint8_t *dst, uint32_t nVec,
                                                     uint32_t rem, uint32_t VLEN);
ORVIK_API void YCrCb420PseudoPlanarToRGB888_wmu_asm(const uint8_t *y, const uint8_t *c, uint8_t *dst, uint32_t nVec,
                                                    uint32_t rem, uint32_t VLEN, const uint8_t *perm0,
                                                    const uint8_t *perm1);

/* ---- Block streams to RGB888 ----
 * The stream of a block-based decoder: minimum coded units (MCUs) of 8 x 8 blocks of 64 bytes in
 * raster order, M = ceil(width / MCU width) MCUs per MCU row; H1V1: 8 x 8 pixels, 192 bytes (luma,
 * Cb, Cr blocks); H2V1: 16 x 8, 256 bytes (two luma blocks across, Cb, Cr; chroma halved across);
 * H1V2: 8 x 16, 256 bytes (two luma blocks down, Cb, Cr; chroma halved down); H2V2: 16 x 16,
 * 384 bytes (four luma blocks, Cb at 256, Cr at 320; chroma halved both ways). The stream holds
 * ceil(height / MCU height) MCU rows; the destination is packed RGB888 (byte 0 red), rows of
 * 3 x width bytes, exactly width pixels a row. cb2 = 2 Cb - 255, cr2 = 2 Cr - 255;
 *   R = Y + ((22970 cr2 + 16384) >> 15), G = Y + ((-5638 cb2 - 11700 cr2 + 16384) >> 15),
 *   B = Y + ((29032 cb2 + 16384) >> 15), each clamped to 0..255.
 * Streams taller than 80 rows are converted in bands of 80 rows on the pool. A zero size or null
 * pointer is reported (naming the routine) and nothing is written. */
ORVIK_API void orvColorYCrCbH1V1toRGB888u8(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);
ORVIK_API void orvColorYCrCbH2V1toRGB888u8(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);
ORVIK_API void orvColorYCrCbH1V2toRGB888u8(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);
ORVIK_API void orvColorYCrCbH2V2toRGB888u8(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);
/* `rows` pixel rows from the MCU row at src (the kernels, and the scalar routines that take any
 * alignment and width). */
ORVIK_API void ColorYCrCbH1V1toRGB888u8Z(const uint8_t *src, uint32_t width, uint32_t rows, uint8_t *dst);
ORVIK_API void ColorYCrCbH2V1toRGB888u8Z(const uint8_t *src, uint32_t width, uint32_t rows, uint8_t *dst);
ORVIK_API void ColorYCrCbH1V2toRGB888u8Z(const uint8_t *src, uint32_t width, uint32_t rows, uint8_t *dst);
ORVIK_API void ColorYCrCbH2V2toRGB888u8Z(const uint8_t *src, uint32_t width, uint32_t rows, uint8_t *dst);
ORVIK_API void orvColorYCrCbH1V1toRGB888u8C(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);
ORVIK_API void orvColorYCrCbH2V1toRGB888u8_unhandled(const uint8_t *src, uint32_t width, uint32_t rows, uint8_t *dst);
ORVIK_API void orvColorYCrCbH1V2toRGB888u8_unhandled(const uint8_t *src, uint32_t width, uint32_t rows, uint8_t *dst);
ORVIK_API void orvColorYCrCbH2V2toRGB888u8_unhandled(const uint8_t *src, uint32_t width, uint32_t rows, uint8_t *dst);
/* One pixel row given its luma row (H2V2: in the left block) and Cb row in the row's first MCU;
 * count is 1. */
ORVIK_API void orvColorYCrCbH1V2toRGB888u8_oddheight(const uint8_t *yRow, const uint8_t *cRow, uint32_t width,
                                                     uint32_t count, uint8_t *dst);
ORVIK_API void orvColorYCrCbH2V2toRGB888u8_oddheight(const uint8_t *yRow, const uint8_t *cRow, uint32_t width,
                                                     uint32_t count, uint8_t *dst);

/* ---- RGB888 to HSV888 ----
 * Bytes H, S, V per pixel, hue on a circle of 256 steps. With inv[i] the integer nearest to
 * 65536 / i (inv[0] = 0), max, min of the three bytes and d = max - min: V = max;
 * S = (255 d inv[max] + 32768) >> 16; h = (G - B) inv[d] (+ 6 x 65536 when G < B) when R is the
 * maximum, else (B - R) inv[d] + 2 x 65536 when G is, else (R - G) inv[d] + 4 x 65536;
 * H = (((85 h) >> 1) + 32768) >> 16. Returns 0, or 3 for a failed check (nothing written). Images
 * taller than 30 rows are converted in bands on the pool. */
ORVIK_API orvStatus orvColorRGB888ToHSV888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* One row of width pixels (width 0: nothing). */
ORVIK_API void rgb8882hsv_asm(const uint8_t *src, uint8_t *dst, uint32_t width);

ORVIK_EXTERN_C_END

#endif
