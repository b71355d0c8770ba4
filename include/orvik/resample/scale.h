#ifndef ORVIK_RESAMPLE_SCALE_H
#define ORVIK_RESAMPLE_SCALE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* ---- General scaling ----
 *
 * An 8-bit image resized to any destination size by nearest, bilinear or
 * area interpolation (the rules of each below).
 *
 * Any destination size, one 8-bit channel; zero strides mean packed rows.
 * Returns 0; 3 after a failed check (null pointer, zero size, a stride below
 * its row) or for an interpolation other than 0, 1, 2 (nothing written);
 * 5 when a table or the row cache cannot be allocated (nothing written).
 *
 * 0 nearest: row i samples trunc(y_i), y_0 = yRatio / 2, y_(i+1) = y_i + yRatio
 *   accumulated in single precision (yRatio = srcHeight / dstHeight), the
 *   columns alike; positions past the last row or column read it.
 * 1 bilinear: taps floor(p - 0.5) and the next at p_k = ratio / 2 + k ratio
 *   (accumulated), H = fma(w0, a, w1 b) along the rows, then
 *   trunc(fma(wy0, H0, wy1 H1)) (one source row: trunc(H)); taps outside the
 *   image read 0 (borderType 0), replicate the edge (2) or read borderValue
 *   (any other type). Exactly half the size in both directions averages
 *   2 x 2 blocks as area scaling does.
 * 2 area: integer ratios average (or repeat) whole blocks,
 *   trunc(fma(1 / n, sum, 0.5)); other sizes weight the covered source pixels
 *   by their coverage and add 0.5 before truncating (enlarging sizes use the
 *   bilinear blend of the area taps with that 0.5).
 * Large destinations run on the pool (nearest from 41 rows, the others from
 * 81 columns) with the same results. */
ORVIK_API orvStatus orvScaleu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                               orvInterpolationMode interpolation);
ORVIK_API orvStatus orvScaleu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                  orvInterpolationMode interpolation, orvBorderType borderType,
                                  int32_t borderValue);
/* One nearest-neighbour row: dstRow[j] = srcRow[trunc(start + j step)]
 * (positions accumulated in single precision); the caller keeps every
 * position inside its row. */
ORVIK_API void rowScaleu8NearestNeighbour(const uint8_t *srcRow, uint8_t *dstRow, float step, float start,
                                          uint32_t width);

/* ---- Down-scaling by integer factors ----
 *
 * fx = srcWidth / dstWidth, fy = srcHeight / dstHeight (integer divisions):
 * destination (x, y) averages the fx x fy block at (fx x, fy y); columns from
 * fx dstWidth on and rows from fy dstHeight on do not contribute. The
 * rounding depends on the path:
 *   vector rows (units reserved, fx < 64, fy < 64, fx fy <= 256): the block
 *     sum H times the reciprocal (m, s) of approx_uinv_newt(fx fy, 3):
 *     t1 = (m H) >> 16, t2 = t1 >> (s + 1) (s >= 0), (t2 + 2^14) >> 15;
 *   packed-kernel path (src, dst and strides multiples of 8, srcWidth a
 *     multiple of 4): fx = fy = 2 truncates (orvScaleDownBy2u8_v2); fx = fy = 4
 *     with packed rows and an even dstWidth rounds (sum + 8) >> 4; every
 *     other factor (sum m + 2^(31+s)) >> (32+s);
 *   otherwise the truncated sum / (fx fy).
 * Zero strides mean packed rows. A failed check (null pointers, zero sizes,
 * strides below their rows, a destination wider or taller than the source)
 * is reported and nothing is written. No path needs memory it cannot do
 * without: a scratch or column-sum buffer that cannot be had is replaced by
 * summing each block on its own, with the same result, so the destination is
 * always written whole. */
ORVIK_API void orvScaleDownu8(const uint8_t *srcImg, uint32_t srcWidth, uint32_t srcHeight, uint8_t *dstImg,
                              uint32_t dstWidth, uint32_t dstHeight);
ORVIK_API void orvScaleDownu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride);
/* The plain path (truncating), on checked arguments. */
ORVIK_API void orvScaleDownu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride);
/* The packed-kernel path of one image or band (pointers, strides multiples of
 * 8, checked arguments); without its column-sum buffer the blocks are summed
 * one by one (the same result). */
ORVIK_API void scale_DownSampleToAny(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride);
/* (sum m + 2^(31+s)) >> (32+s) over fx x fy blocks: scale_Down8xEven on
 * packed rows of fx dstWidth bytes; scale_DownGeneric at any strides with a
 * buffer of 4 fx dstWidth bytes (32-bit column sums), or with a null buffer
 * summing each block on its own (the same result). */
ORVIK_API void scale_Down8xEven(const uint8_t *src, uint32_t fx, uint32_t fy, uint8_t *dst, uint32_t dstWidth,
                                uint32_t dstHeight, uint32_t m, int32_t s);
ORVIK_API void scale_DownGeneric(const uint8_t *src, uint32_t fx, uint32_t fy, uint8_t *dst, uint32_t dstWidth,
                                 uint32_t dstHeight, uint32_t m, int32_t s, uint32_t *columnSums, uint32_t srcStride,
                                 uint32_t dstStride);
/* One destination row of the vector path from the fy rows at srcRow
 * (fx fy <= 256); `scratch` holds 2 srcWidth bytes of 16-bit column sums
 * (null: each block summed on its own, the same result); vlen and srcEnd are
 * not needed here. */
ORVIK_API void downu8RowWMU(const uint8_t *srcRow, uint32_t srcWidth, uint32_t srcStride, uint32_t fy,
                            uint8_t *scratch, uint32_t vlen, uint8_t *dstRow, uint32_t dstWidth, uint32_t m,
                            int32_t s, uint32_t fx, const uint8_t *srcEnd);

/* ---- 3:2, nearest-neighbour and bilinear down-scaling ---- */

/* Every 3 x 3 block to 2 x 2: the corners (9 c + 3 e1 + 3 e2 + m) >> 4 with
 * the adjacent middle-edge pixels e1, e2 and the centre m. The destination
 * is 2 floor(srcWidth / 3) x 2 floor(srcHeight / 3). Returns 0, or 1 after a
 * failed check (sizes below 3, null pointers, strides below their rows). */
ORVIK_API orvStatus orvScaleDown3To2u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                       uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* Destination (j, i) copies source (floor(j srcWidth / dstWidth),
 * floor(i srcHeight / dstHeight)), exactly; larger destinations repeat the
 * last row and column. Returns 0; 1 after a failed check; 2 when the column
 * table cannot be allocated. */
ORVIK_API orvStatus orvScaleDownNNu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride);
/* Bilinear with half-pixel centres and positions clamped to the image:
 * Q21 column weights, Q11 row weights, rounded to nearest. */
ORVIK_API void orvScaleDownBLu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride);

/* Kernels: 3:2 over blocksX x blocksY whole blocks; one gathered row; the
 * bilinear rows [firstRow, endRow) of a record (tables as orvScaleDownBLu8
 * builds them: per column the source column and the Q21 weight pair, per row
 * the source row and the Q11 weight pair). */
ORVIK_API void scale_Down3To2_asm(const uint8_t *src, uint32_t srcStride, uint32_t blocksX, uint32_t blocksY,
                                  uint8_t *dst, uint32_t dstStride);
ORVIK_API void scale_DownNN_helper(const uint8_t *srcRow, uint8_t *dstRow, uint32_t dstWidth,
                                   const uint32_t *columns);
typedef struct orvScaleDownBLRecord {
    const uint8_t *src;
    uint32_t srcWidth, srcHeight, srcStride;
    uint8_t *dst;
    uint32_t dstWidth, dstHeight, dstStride;
    const uint32_t *colIndex;   /* dstWidth source columns */
    const uint32_t *colWeights; /* dstWidth pairs, Q21 */
    const uint32_t *rowIndex;   /* dstHeight source rows */
    const uint32_t *rowWeights; /* dstHeight pairs, Q11 */
} orvScaleDownBLRecord;
ORVIK_API void scale_downBl(const orvScaleDownBLRecord *rec, uint32_t firstRow, uint32_t endRow);

ORVIK_EXTERN_C_END

#endif
