#ifndef ORVIK_RESAMPLE_BY2AND4_H
#define ORVIK_RESAMPLE_BY2AND4_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Scaling by two and four with a box average. Strides are in bytes; 0 means
 * packed rows (the source's srcWidth bytes, the destination's output width).
 * Source and destination must not overlap.
 *
 * Down by two: the output is (srcWidth >> 1) x (srcHeight >> 1) pixels, each
 * the truncated mean of a 2x2 block, (a + b + c + d) >> 2; an odd last column
 * or row is ignored (not read), yet the source's rows are srcWidth bytes: a
 * srcStride below srcWidth is refused (3) for odd widths too. Sources of one
 * row or one column are refused (3).
 * Returns 0, or 3 after a failed check.
 *
 * Down by four: floor(srcWidth / 4) x floor(srcHeight / 4) pixels, the mean of
 * each 4x4 block. The vector path and the plain path truncate (sum >> 4); the
 * scalar-unit path, taken without vector units for images whose pointers,
 * strides and width are multiples of 8 (width at least 32, height a multiple
 * of 4), rounds ((sum + 8) >> 4). A source of fewer than 4 columns or rows
 * writes nothing. Returns 0, or 3 after a failed check. */
ORVIK_API orvStatus orvScaleDownBy2u8(const uint8_t *imgSrc, uint32_t width, uint32_t height, uint8_t *imgDst);
ORVIK_API orvStatus orvScaleDownBy2u8_v2(const uint8_t *imgSrc, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t *imgDst, uint32_t dstStride);
ORVIK_API orvStatus orvScaleDownBy4u8(const uint8_t *imgSrc, uint32_t width, uint32_t height, uint8_t *imgDst);
ORVIK_API orvStatus orvScaleDownBy4u8_v2(const uint8_t *imgSrc, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t *imgDst, uint32_t dstStride);

/* Gaussian scaling by two with the binomial kernel [1 4 6 4 1].
 *
 * Down: ((w + 1) >> 1) x ((h + 1) >> 1) pixels, output (x, y) centred on
 * source (2x, 2y). The taps outside the image are dropped and the sum
 * divided by the sum W of the remaining weights, rounded half up:
 * floor(sum / W + 1/2), which is (sum + 128) >> 8 inside. Every size from
 * 1 x 1 is computed.
 *
 * Up: 2w x 2h pixels. For source row i with rows a, b, c = i - 1, i, i + 1
 * (row -1 is row 1, row h is row h - 1) and per column V = a + 6b + c,
 * U = 4 (b + c) (column -1 is column 1, column w is column w - 1):
 *   (2x, 2i)     = (V(x-1) + 6 V(x) + V(x+1) + 32) >> 6
 *   (2x+1, 2i)   = (4 V(x) + 4 V(x+1) + 32) >> 6
 *   (2x, 2i+1)   = (U(x-1) + 6 U(x) + U(x+1) + 32) >> 6
 *   (2x+1, 2i+1) = (4 U(x) + 4 U(x+1) + 32) >> 6
 * A source of one row or column stands for its own neighbours.
 *
 * Bad arguments (null pointers, zero sizes, strides below the rows) are
 * reported and nothing is written. */
ORVIK_API void orvScaleDownBy2Gaussian5x5u8(const uint8_t *srcImg, uint32_t width, uint32_t height, uint8_t *dstImg);
ORVIK_API void orvScaleDownBy2Gaussian5x5u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvScaleUpBy2Gaussian5x5u8(const uint8_t *srcImg, uint32_t width, uint32_t height, uint8_t *dstImg);
ORVIK_API void orvScaleUpBy2Gaussian5x5u8_v2(const uint8_t *srcImg, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t *dstImg, uint32_t dstStride);

/* Gaussian 3x3 down-scaling by two with [1 2 1]: ((w + 1) >> 1) x
 * ((h + 1) >> 1) pixels centred on source (2x, 2y), the taps outside dropped.
 * With W the kept weights: 16 -> (sum + 8) >> 4; 9 -> sum / 9 rounded to
 * nearest; 12 -> sum / 12 rounded to nearest with exact halves going down;
 * the weights 4, 6 and 8 of sources of one row or column -> rounded half
 * up. Returns 0, or 3 after a failed check. */
ORVIK_API int orvScaleDownBy2Gaussian3x3u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t *dst, uint32_t dstStride);

/* Exported row kernels. They take rows at any address and read and write
 * only the bytes their contracts name.
 *
 * downby2_wmuAlgn: height / 2 output rows of width / 2 pixels (width even).
 * ScaleDownBy4u8_v2_wmu_asm: one output row of numVectors * vlen + remainder
 *   pixels from four source rows four times as wide, truncating.
 * scale_DownSampleToHalf: as downby2_wmuAlgn (width at least 16).
 * scale_DownSampleToQuarter: height / 4 rows of width / 4 pixels (width a
 *   multiple of 8), rounding (sum + 8) >> 4. */
ORVIK_API void downby2_wmuAlgn(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t *dst,
                               uint32_t dstStride, uint32_t vlen);
ORVIK_API void ScaleDownBy4u8_v2_wmu_asm(const uint8_t *row0, const uint8_t *row1, const uint8_t *row2,
                                         const uint8_t *row3, uint8_t *dst, uint32_t numVectors, uint32_t remainder,
                                         uint32_t vlen);
ORVIK_API void scale_DownSampleToHalf(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                      uint8_t *dst, uint32_t dstStride);
ORVIK_API void scale_DownSampleToQuarter(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                         uint8_t *dst, uint32_t dstStride);

/* One output row of the 5x5 Gaussian reduction of an even-width source of
 * 2 * dstW pixels (dstW = numVectors * 2 * halfVlen + remainder, or
 * 2 * count + 2): downby2gaussian5x5_wmuAlgn and ScaleDownBy2Gaussian5x5u8_asm
 * from five rows (vertical weights 1 4 6 4 1), _topRow_asm from rows 0, 1, 2
 * (6 4 1), _lastRow_asm from the last four rows (1 4 6 4). */
ORVIK_API void downby2gaussian5x5_wmuAlgn(const uint8_t *row0, const uint8_t *row1, const uint8_t *row2,
                                          const uint8_t *row3, const uint8_t *row4, uint8_t *dst,
                                          uint32_t numVectors, uint32_t remainder, uint32_t halfVlen);
ORVIK_API void ScaleDownBy2Gaussian5x5u8_asm(const uint8_t *row0, const uint8_t *row1, const uint8_t *row2,
                                             const uint8_t *row3, const uint8_t *row4, uint8_t *dst, uint32_t count);
ORVIK_API void ScaleDownBy2Gaussian5x5u8_topRow_asm(const uint8_t *row0, const uint8_t *row1, const uint8_t *row2,
                                                    uint8_t *dst, uint32_t count);
ORVIK_API void ScaleDownBy2Gaussian5x5u8_lastRow_asm(const uint8_t *rowA, const uint8_t *rowB, const uint8_t *rowC,
                                                     const uint8_t *rowD, uint8_t *dst, uint32_t count);
/* Two output rows (dst0, dst1) of the 5x5 up-scaling of source row cur
 * between prev and next, of width = numVectors * vlen + remainder source
 * pixels (ScaleUp1RowBy2: width). */
ORVIK_API void scale_UpBy2Gaussian5x5_wmu(const uint8_t *prev, const uint8_t *cur, const uint8_t *next, uint8_t *dst0,
                                          uint8_t *dst1, uint32_t numVectors, uint32_t remainder, uint32_t vlen);
ORVIK_API void ScaleUp1RowBy2(const uint8_t *prev, const uint8_t *cur, const uint8_t *next, uint32_t width,
                              uint8_t *dst0, uint8_t *dst1);
/* One output row of dstW = 4 + 4 * groups + tail pixels of the 3x3
 * reduction of a source of 2 * dstW - widthOdd pixels: _top from the centre
 * row and its one neighbour (vertical weights 2, 1), _central from three rows
 * (1 2 1). */
ORVIK_API void ScaleDownBy2Gaussian3x3_top(const uint8_t *centre, const uint8_t *neighbour, uint8_t *dst,
                                           uint32_t groups, uint32_t tail, uint32_t widthOdd);
ORVIK_API void ScaleDownBy2Gaussian3x3_central(const uint8_t *above, const uint8_t *centre, const uint8_t *below,
                                               uint8_t *dst, uint32_t groups, uint32_t tail, uint32_t widthOdd);

ORVIK_EXTERN_C_END

#endif
