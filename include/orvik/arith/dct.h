/* Block-wise two-dimensional cosine transform (type II) and its inverse on
 * 8x8 blocks, in 16-bit fixed point with the orthonormal scaling (the DC
 * term of a block is one eighth of its pixel sum) and a level shift of 128:
 * the forward transform subtracts 1024 from F(0, 0) of every block, the
 * inverse adds 128 to every pixel. Block (bx, by) covers columns 8 bx ..
 * 8 bx + 7 and rows 8 by .. 8 by + 7 of the image and of the coefficients;
 * inside a block, coefficient row v is the vertical frequency and column u
 * the horizontal one.
 *
 * Two arithmetics compute a block. The kernels multiply by a basis table T
 * (row u, column x: 8192 sqrt 2 cos((2x + 1) u pi / 16), 8192 in rows 0 and
 * 4 times the signs of row 4, sixteen entries one unit from the rounded
 * value):
 *   forward  Y[y][u] = (sum_x T[u][x] p[y][x] + 1024) >> 11,
 *            F[v][u] = (sum_y T[v][y] Y[y][u] + 16384) >> 18, then F[0][0] -= 1024;
 *   inverse  w[y][u] = (sum_v T[v][y] F[v][u] + 1024) >> 11,
 *            out[y][x] = clamp(128 + ((sum_u T[u][x] w[y][u] + 131072) >> 18), 0, 255).
 * The C forms use the integer factorisation of Loeffler, Ligtenberg and
 * Moschytz with 13-bit constants (rows first, then columns, for the forward
 * transform; columns first for the inverse). The two agree to a unit or two,
 * not bit for bit. The entries take the kernels when the image and its
 * stride are 8-byte aligned (forward) or 4-byte aligned (inverse), and the C
 * forms otherwise.
 *
 * Strides in bytes; 0 means packed rows (W for 8-bit planes, 2 W for the
 * coefficients). A failed check is reported through orv_err_printf with the
 * function's name and nothing is written. */
#ifndef ORVIK_ARITH_DCT_H
#define ORVIK_ARITH_DCT_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* src W x H 8-bit pixels -> dst W x H int16 coefficients. Checks: pointers
 * non-null, W and H non-zero, each stride at least its row. A width or
 * height that is not a multiple of 8 leaves partial blocks at the right and
 * bottom edges: each is transformed as the 8x8 block that repeats its last
 * column and row, and only its coefficients inside W x H are written. Large
 * images are shared among the pool workers; "Malloc failure" (level 4) when
 * their scratch cannot be had, nothing written. */
ORVIK_API void orvDCTu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int16_t *dst,
                        uint32_t dstStride);
/* src W x H int16 coefficient blocks -> dst W x H 8-bit pixels. The checks
 * of orvDCTu8, and W and H multiples of 8. */
ORVIK_API void orvIDCTs16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t *dst,
                          uint32_t dstStride);

/* The C forms, on the caller's thread; they report nothing. orvDCTu8C
 * handles partial blocks as orvDCTu8 does and returns without writing when
 * a pointer is null, a size is 0 or a stride is below its row. orvIDCTs16C
 * returns without writing as well when W or H is not a multiple of 8. */
ORVIK_API void orvDCTu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int16_t *dst,
                         uint32_t dstStride);
ORVIK_API void orvIDCTs16C(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                           uint8_t *dst, uint32_t dstStride);

/* The inverse kernel's basis table: row x (sample), column u (frequency),
 * T[u][x] of the forward table written out in full. */
ORVIK_API extern const int16_t idct8x8BasisTab[64];

/* One block per call; any alignment. fdct_8x8_asm uses scratch for its row
 * pass (64 int16); idct_8x8_asm uses scratch for its column pass (64 int32)
 * and takes its basis table from the caller (idct8x8BasisTab). The inverse
 * computes its sums exactly, so any coefficients give their clamped pixels. */
ORVIK_API void fdct_8x8_asm(const uint8_t *src, int16_t *dst, int16_t *scratch, uint32_t srcStride,
                            uint32_t dstStride);
ORVIK_API void idct_8x8_asm(const int16_t *src, uint8_t *dst, const int16_t *table, int32_t *scratch,
                            uint32_t srcStride, uint32_t dstStride);

ORVIK_EXTERN_C_END

#endif
