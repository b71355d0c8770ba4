/* One level of the two-dimensional discrete wavelet transform in 16-bit
 * fixed point, forward and inverse, with two filter pairs: Haar,
 * (a + b) / sqrt 2 and (a - b) / sqrt 2, and the LeGall 5/3 analysis pair
 * in direct (tap-table) form, its low-pass filter scaled by sqrt 2 and its
 * high-pass filter by 1 / sqrt 2.
 *
 * Layouts. A sequence of n samples transforms into ceil(n / 2) low-pass
 * values L[k] (the one of sample 2k) followed by floor(n / 2) high-pass
 * values H[k] (sample 2k + 1). The subband layout of a W x H image is a
 * W x H array of int16: rows [0, ceil(H / 2)) vertical low-pass, the rest
 * vertical high-pass; columns [0, ceil(W / 2)) horizontal low-pass, the rest
 * high-pass. The transposed layout holds the same values in W rows of H:
 * element [k][j] is element [j][k] of the subband layout.
 *
 * Arithmetic (32-bit, >> arithmetic):
 *   Haar   L = (23170 (a + b) + 16384) >> 15, H = (23170 (a - b) + 16384) >> 15;
 *          a lone last sample of an odd length: (46340 x + 16384) >> 15.
 *   Haar^-1 x[2k] = (23170 (L + H) + 16384) >> 15, x[2k+1] = (23170 (L - H) + 16384) >> 15;
 *          a lone last low value: (23170 L + 16384) >> 15, so that an odd last
 *          row or column is restored too.
 *   5/3    L[k] = (17378 x[2k] + 5793 (x[2k-1] + x[2k+1]) - 2896 (x[2k-2] + x[2k+2]) + 8192) >> 14,
 *          H[k] = (23170 x[2k+1] - 11585 (x[2k] + x[2k+2]) + 16384) >> 15;
 *   5/3^-1 on d = L[0], H[0], L[1], H[1], ...:
 *          x[2k]   = (23170 d[2k] - 11585 (d[2k-1] + d[2k+1]) + 16384) >> 15,
 *          x[2k+1] = (17378 d[2k+1] + 5793 (d[2k] + d[2k+2]) - 2896 (d[2k-1] + d[2k+3]) + 8192) >> 14.
 *   The 5/3 pair extends a sequence symmetrically about its end samples
 *   (x[-1] = x[1], x[-2] = x[2], x[n] = x[n-2], x[n+1] = x[n-3], indices
 *   reflected as often as a short sequence needs); a single sample has no
 *   neighbours of its own: forward, every neighbour is the sample itself;
 *   inverse, x[0] = (23170 L[0] + 16384) >> 15.
 * Forward transforms run along x first and then along y; the inverses of the
 * subband layout along x and then y, those of the transposed layout along y
 * and then x. Intermediates are int16. int16 results: the Haar entries
 * saturate to [-32768, 32767], the plain C forms keep the low 16 bits (the
 * two agree whenever the values fit, always for 8-bit images); the 5/3
 * transforms keep the low 16 bits everywhere. 8-bit results are clamped to
 * [0, 255].
 *
 * Strides are in bytes; 0 means packed rows. Functions return nothing; a
 * failed argument check or a refused work buffer is reported through
 * orv_err_printf with the function's name, and nothing is written. */
#ifndef ORVIK_ARITH_WAVELET_H
#define ORVIK_ARITH_WAVELET_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Subband layout. srcWidth x srcHeight in, the same size out. Packed
 * strides: W for 8-bit planes, 2 W for int16 planes. The checks: src and dst
 * non-null, W and H non-zero, each stride at least its row. Images from 160
 * rows on (161 for orvDWT53Tabs16) are shared among the pool workers in
 * bands of 160 rows. Work memory that cannot be had is reported before
 * anything is written, and nothing is. */
ORVIK_API void orvDWTHaaru8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int16_t *dst,
                            uint32_t dstStride);
ORVIK_API void orvIDWTHaars16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              uint8_t *dst, uint32_t dstStride);
/* srcStride must also be a multiple of 8. */
ORVIK_API void orvDWT53Tabs16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              int16_t *dst, uint32_t dstStride);
ORVIK_API void orvIDWT53Tabs16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               int16_t *dst, uint32_t dstStride);

/* Transposed layout, on the caller's thread. The forward forms write
 * srcWidth rows of srcHeight coefficients; the inverse forms take the array
 * as it is passed (srcHeight rows of srcWidth coefficients: the transposed
 * array of an image of width srcHeight and height srcWidth) and write that
 * image, srcWidth rows of srcHeight pixels. Packed strides: 2 srcWidth (int16
 * sources) or srcWidth (8-bit source); 2 srcHeight (int16 destinations) or
 * srcHeight (8-bit destination). Each Haar form has two names. The checks
 * are those of the subband forms, except that no source stride need be a
 * multiple of 8. */
ORVIK_API void orvDWTHaarTransposeu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     int16_t *dst, uint32_t dstStride);
ORVIK_API void orvDWTHarrTransposeu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     int16_t *dst, uint32_t dstStride);
ORVIK_API void orvIDWTHaarTransposes16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvIDWTHarrTransposes16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvDWT53TabTransposes16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       int16_t *dst, uint32_t dstStride);
ORVIK_API void orvIDWT53TabTransposes16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                        int16_t *dst, uint32_t dstStride);

/* Plain C forms of the same transforms, with the same packed strides and
 * checks; they report a failed check or refused work memory through
 * orv_err_printf with their own name and write nothing then. */
ORVIK_API void orvDWTHaaru8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                             int16_t *dst, uint32_t dstStride);
ORVIK_API void orvIDWTHaars16C(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvIDWT53Tabs16C(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                int16_t *dst, uint32_t dstStride);
ORVIK_API void orvDWTHaarTransposeu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      int16_t *dst, uint32_t dstStride);
ORVIK_API void orvDWT53TabTransposes16C(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                        int16_t *dst, uint32_t dstStride);
ORVIK_API void orvIDWTHaarTransposes16C(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                        uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvIDWT53TabTransposes16C(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                         int16_t *dst, uint32_t dstStride);

/* One-line kernels (scalar unit). Offsets and strides in bytes; int16
 * results saturate (Haar) or keep the low 16 bits (5/3).
 *
 * Forward Haar of n samples: L[k] to dst + k stride, H[k] to
 * dst + (ceil(n / 2) + k) stride; the int16 form places H[k] at
 * dst + (ceil(total / 2) + k) stride instead. */
ORVIK_API void dwt_haar_uint8_randomwrite_asm(int16_t *dst, const uint8_t *src, uint32_t n, uint32_t stride);
ORVIK_API void dwt_haar_int16_randomwrite_asm(int16_t *dst, const int16_t *src, uint32_t n, uint32_t stride,
                                              uint32_t total);
/* Inverse Haar of the interleaved sequence L[0], H[0], L[1], ... of n
 * values: sample 2k to dst + k stride2, sample 2k + 1 to
 * dst + stride2 / 2 + k stride2. */
ORVIK_API void wavelet_transform_inverse_1d_int16_haar_asm(int16_t *dst, const int16_t *src, uint32_t n,
                                                           uint32_t stride2);
ORVIK_API void idwt_haar_uint8_randomwrite_asm(uint8_t *dst, const int16_t *src, uint32_t n, uint32_t stride2);
/* n / 2 low-high pairs of the forward 5/3 (n a positive multiple of 8):
 * src points at x[-2] of a row that carries its two extension samples
 * before x[0] and after x[n - 1]; L[k] to lowDst + k stride, H[k] to
 * highDst + k stride. */
ORVIK_API void dwt_53tab_int16_randomwrite_asm(const int16_t *src, int16_t *lowDst, int16_t *highDst, uint32_t n,
                                               uint32_t stride);
/* Inverse 5/3 of an interleaved row. The row's own coefficients start at
 * buf + 2. top = 0: the kernel writes the left extension into buf[1];
 * top = 2: buf[0] and buf[1] hold the preceding coefficient pair of a
 * neighbouring band. bottom = 0: the kernel writes the right extension into
 * the two elements after the row; bottom = 2: the last two of the n values
 * are the following pair. n counts the values from buf + 2 - top, the
 * neighbours' included; the n - top - bottom samples of the row's own range
 * are placed as by the Haar inverse. */
ORVIK_API void wavelet_transform_inverse_1d_int16_asm(int16_t *buf, int16_t *dst, uint32_t n, uint32_t stride2,
                                                      uint32_t top, uint32_t bottom);
/* dst[2i] = src0[i], dst[2i + 1] = src1[i] for i < n (any alignment). */
ORVIK_API void interleaves16_asm(const int16_t *src0, const int16_t *src1, uint32_t n, int16_t *dst);
ORVIK_API void interleaves16_asm_dstalgn(const int16_t *src0, const int16_t *src1, uint32_t n, int16_t *dst);

ORVIK_EXTERN_C_END

#endif
