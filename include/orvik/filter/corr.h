#ifndef ORVIK_FILTER_CORR_H
#define ORVIK_FILTER_CORR_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Correlation and convolution. Correlation applies a kernel as stored (tap
 * (i, j) multiplies the pixel i rows below and j columns right of the
 * window's top-left corner), convolution reversed in both directions.
 * Integer filters with a shift divide with rounding, (sum + 2^(shift-1)) >>
 * shift, and treat a shift of 0 or less as a left shift without rounding
 * (shifts beyond -31..31 act as -31 or 31); sums are 32-bit, the result
 * saturated to the output type. Strides are in bytes. */

/* NxN correlation with an s8 kernel (row-major): rows N/2 .. H-1-N/2 and
 * columns N/2 .. W-1-N/2 are written, nothing else (an even N correlates
 * the window whose top-left corner is (x - N/2, y - N/2)). The float form
 * sums with fused multiply-adds in row-major tap order from 0. Strides 0
 * mean packed rows. Sizes must exceed N (N from 1; any other N fails the
 * check before the kernel is read). Return 0, 3 after a failed check,
 * 5 when working memory cannot be had (nothing written). */
ORVIK_API orvStatus orvFilterCorrNxNu8(const int8_t *knl, uint32_t N, uint32_t shift, const uint8_t *srcImg,
                                       uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t *dstImg,
                                       uint32_t dstStride);
ORVIK_API orvStatus orvFilterCorrNxNu8s16(const int8_t *knl, uint32_t N, uint32_t shift, const uint8_t *srcImg,
                                          uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                          int16_t *dstImg, uint32_t dstStride);
ORVIK_API orvStatus orvFilterCorrNxNu8f32(const float *knl, uint32_t N, const uint8_t *srcImg, uint32_t srcWidth,
                                          uint32_t srcHeight, uint32_t srcStride, float *dstImg, uint32_t dstStride);

/* MxN convolution with an s16 kernel of N rows of M taps, every pixel
 * written; pixels outside the image are borderValue's low byte (borderType
 * 1), the nearest edge pixel (2) or 0 (any other type). Strides 0 mean
 * packed rows. M and N from 1, the kernel holding M*N taps. The working
 * memory is a bordered copy of srcWidth + 2*(M/2) by srcHeight + 2*(N/2)
 * bytes (on the pool path its rows rounded up to 8 and followed by the
 * rotated kernel, N rows of M rounded up to 4 taps); sizes whose copy passes
 * 2^32 - 1 bytes are memory that cannot be had: 5, before the kernel is
 * read. Return 0, 3 after a failed check, 5 out of memory (nothing written
 * either way). */
ORVIK_API orvStatus orvFilterConvolveMxNu8(const int16_t *kernel, uint32_t M, uint32_t N, int32_t shift,
                                           const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                           orvBorderType borderType, uint32_t borderValue);
ORVIK_API orvStatus orvFilterConvolveMxNu8s16(const int16_t *kernel, uint32_t M, uint32_t N, int32_t shift,
                                              const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, int16_t *dst, uint32_t dstStride,
                                              orvBorderType borderType, uint32_t borderValue);

/* Separable correlation of an s16 image with one kernel of knl_n Q15 taps,
 * down the columns into tmpimg (rows srcStride bytes apart), then along the
 * rows into dstimg; taps outside the image are skipped (zero border); each
 * pass rounds, low16((sum + 16384) >> 15), wrapping. Strides 0 mean packed
 * rows. knl_n is any size from 1 to 2^32 - 1 (0 fails the check): of its
 * taps only those within max(w, h) - 1 of tap knl_n/2 meet the image and are
 * read. The pool path writes its own intermediate when tmpimg is not a
 * multiple of 8. Nothing is written after a failed check or when that
 * intermediate cannot be had. */
ORVIK_API void orvFilterCorrSepNxNs16(const int16_t *knl, uint32_t knl_n, const int16_t *srcimg, uint32_t w,
                                      uint32_t h, uint32_t srcStride, int16_t *tmpimg, int16_t *dstimg,
                                      uint32_t dstStride);
ORVIK_API void orvFilterCorrSep9x9s16(const int16_t *knl, const int16_t *srcimg, uint32_t w, uint32_t h,
                                      int16_t *tmpimg, int16_t *dstimg);
ORVIK_API void orvFilterCorrSep11x11s16(const int16_t *knl, const int16_t *srcimg, uint32_t w, uint32_t h,
                                        int16_t *tmpimg, int16_t *dstimg);
ORVIK_API void orvFilterCorrSep13x13s16(const int16_t *knl, const int16_t *srcimg, uint32_t w, uint32_t h,
                                        int16_t *tmpimg, int16_t *dstimg);
ORVIK_API void orvFilterCorrSep15x15s16(const int16_t *knl, const int16_t *srcimg, uint32_t w, uint32_t h,
                                        int16_t *tmpimg, int16_t *dstimg);
ORVIK_API void orvFilterCorrSep17x17s16(const int16_t *knl, const int16_t *srcimg, uint32_t w, uint32_t h,
                                        int16_t *tmpimg, int16_t *dstimg);
ORVIK_API void orvFilterCorrSep9x9s16_v2(const int16_t *knl, const int16_t *srcimg, uint32_t srcWidth,
                                         uint32_t srcHeight, uint32_t srcStride, int16_t *tmpimg, int16_t *dstimg,
                                         uint32_t dstStride);
ORVIK_API void orvFilterCorrSep11x11s16_v2(const int16_t *knl, const int16_t *srcimg, uint32_t srcWidth,
                                           uint32_t srcHeight, uint32_t srcStride, int16_t *tmpimg,
                                           int16_t *dstimg, uint32_t dstStride);
ORVIK_API void orvFilterCorrSep13x13s16_v2(const int16_t *knl, const int16_t *srcimg, uint32_t srcWidth,
                                           uint32_t srcHeight, uint32_t srcStride, int16_t *tmpimg,
                                           int16_t *dstimg, uint32_t dstStride);
ORVIK_API void orvFilterCorrSep15x15s16_v2(const int16_t *knl, const int16_t *srcimg, uint32_t srcWidth,
                                           uint32_t srcHeight, uint32_t srcStride, int16_t *tmpimg,
                                           int16_t *dstimg, uint32_t dstStride);
ORVIK_API void orvFilterCorrSep17x17s16_v2(const int16_t *knl, const int16_t *srcimg, uint32_t srcWidth,
                                           uint32_t srcHeight, uint32_t srcStride, int16_t *tmpimg,
                                           int16_t *dstimg, uint32_t dstStride);

/* 3x3 correlation with nine s8 taps, the sum shifted right by 4 (floor) and
 * saturated to u8: rows 1 .. H-2 and columns 1 .. W-2 written, nothing
 * else; a width below 3 writes nothing. Needs a height of at least 3. */
ORVIK_API void orvFilterCorr3x3s8(const int8_t *mask, const uint8_t *srcImg, uint32_t width, uint32_t height,
                                  uint8_t *dstImg);
ORVIK_API void orvFilterCorr3x3s8_v2(const int8_t *knl, const uint8_t *srcImg, uint32_t srcWidth,
                                     uint32_t srcHeight, uint32_t srcStride, uint8_t *dstImg, uint32_t dstStride);

/* Separable correlation with s8 kernels of independent lengths (kernelX at
 * most 32 taps), zero outside the image, every pixel written: the row pass
 * shifted by s1 = ceil(log2 knlSizeX) into a 16-bit intermediate (truncated),
 * the column pass by 2*shift - s1, saturated to u8. Strides 0 mean packed
 * rows. knlSizeX_in 1 .. 32 and knlSizeY_in from 1 (kernelY_in holding that
 * many taps); other sizes fail the check before a kernel is read. The column
 * kernel is copied padded to whole words of taps: a knlSizeY_in of
 * 2^32 - 3 or more, whose copy passes 2^32 - 1 bytes, gives 5 before a
 * kernel is read. Return 0, 3, or 5 out of memory (nothing written either
 * way). */
ORVIK_API orvStatus orvFilterCorrSepMxNu8(const int8_t *kernelX_in, uint32_t knlSizeX_in, const int8_t *kernelY_in,
                                          uint32_t knlSizeY_in, uint32_t shift, const uint8_t *srcImg,
                                          uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                          uint8_t *dstImg, uint32_t dstStride);

/* Valid 2-D convolution of src1 with the kernel image src2 into s32 (sums
 * modulo 2^32): outW = src1Width - src2Width + 1 by outH =
 * src1Height - src2Height + 1 pixels. Strides 0 mean packed rows. */
ORVIK_API void orvConvValids16(const int16_t *src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                               const int16_t *src2, uint32_t src2Width, uint32_t src2Height, uint32_t src2Stride,
                               int32_t *dst, uint32_t dstStride);

/* Separable convolution of u8 into s16 with a row and a column kernel of the
 * same odd length N, kernel shapes (rowMode 0/1/2, colMode 0/3/4), border
 * rule and region as the separable engine (include/orvik/filter/separable.h);
 * strides have no default. The arithmetic path follows the gains: 32-bit
 * intermediate when 255 * colGain > 32767 or a column tap lies outside
 * -128..127 (both shapes used); else a 16-bit one, saturating when
 * 255 * colGain * rowAbs > 32767 (the row shape used), exact otherwise
 * (general forms). Both kernels hold N taps (every tap is read); an N
 * whose working memory does not fit 32 bits gives 5. Return 0; 3 after a
 * failed check or for a border type or shape the path refuses (before
 * anything is written); 5 out of memory (nothing written). */
ORVIK_API orvStatus orvFilterConvSepMxNs16(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, const int16_t *rowKernel, uint32_t rowKernelSize,
                                           uint32_t rowMode, const int16_t *colKernel, uint32_t colKernelSize,
                                           uint32_t colMode, int16_t *dst, uint32_t dstStride,
                                           orvBorderType borderType, int32_t borderValue, uint32_t region);

/* ---- C forms: the definitions on the caller's thread, no checks ---- */

ORVIK_API void orvFilterCorr3x3s8_v2C(const int8_t *knl, const uint8_t *srcImg, uint32_t srcWidth,
                                      uint32_t srcHeight, uint32_t srcStride, uint8_t *dstImg, uint32_t dstStride);
/* Returns at once when an image pointer is null. */
ORVIK_API void orvFilterCorrSepNxNs16C(const int16_t *knl, uint32_t knl_n, const int16_t *srcimg, uint32_t w,
                                       uint32_t h, uint32_t srcStride, int16_t *tmpimg, int16_t *dstimg,
                                       uint32_t dstStride);
ORVIK_API uint32_t orvFilterCorrNxNu8C(const int8_t *knl, uint32_t N, int32_t shift, const uint8_t *srcImg,
                                       uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t *dstImg,
                                       uint32_t dstStride);
ORVIK_API uint32_t orvFilterCorrNxNu8s16C(const int8_t *knl, uint32_t N, int32_t shift, const uint8_t *srcImg,
                                          uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                          int16_t *dstImg, uint32_t dstStride);
/* Return 0, or 5 when the padded copy cannot be had (one past 2^32 - 1
 * bytes included), before the kernel is read. */
ORVIK_API uint32_t orvFilterConvolveMxNu8C(const int16_t *kernel, uint32_t M, uint32_t N, int32_t shift,
                                           const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                           orvBorderType borderType, uint32_t borderValue);
ORVIK_API uint32_t orvFilterConvolveMxNu8s16C(const int16_t *kernel, uint32_t M, uint32_t N, int32_t shift,
                                              const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, int16_t *dst, uint32_t dstStride,
                                              orvBorderType borderType, uint32_t borderValue);
/* The padded copy: pitch srcWidth + (M & ~1), srcHeight + (N & ~1) rows, the
 * image at row N/2, column M/2; the frame replicated (borderType 2) or the
 * low byte of borderValue (1) or 0. */
ORVIK_API void iorvFilterPadBorderu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint8_t *buffer, uint32_t M, uint32_t N, orvBorderType borderType,
                                      uint32_t borderValue);

/* ---- scalar-unit kernels (any alignment; they read only the pixels their
 * outputs need and write only their outputs) ---- */

/* Valid convolution block: rows 0 .. 2*floor(numRows/2)-1, columns
 * 0 .. 4*floor(dstWidth/4)-1, s32 sums modulo 2^32. */
ORVIK_API void ConvValids16(const int16_t *src, uint32_t srcWidth, uint32_t srcStride, const int16_t *kernel,
                            uint32_t kernelWidth, uint32_t kernelHeight, uint32_t kernelStride, int32_t *dst,
                            uint32_t dstStride, uint32_t dstWidth, uint32_t numRows);
/* Correlation of a padded copy with a prepared kernel of N rows of Npad
 * taps: height rows of 4*floor(width/4) pixels; shift as the filters
 * (7-bit signed amount). */
ORVIK_API void convMxNu8(const uint8_t *src, uint32_t width, const int16_t *kernel, uint32_t Npad, uint32_t N,
                         uint8_t *dst, int32_t shift, uint32_t srcStride, uint32_t height, uint32_t dstStride);
ORVIK_API void convMxNs16(const uint8_t *src, uint32_t width, const int16_t *kernel, uint32_t Npad, uint32_t N,
                          int16_t *dst, int32_t shift, uint32_t srcStride, uint32_t height, uint32_t dstStride);
/* 1-D correlations of count positions with numTaps taps, stored transposed
 * (position p at dst + p*dstStep bytes; the 2R forms store the second row's
 * value in the next halfword). Wrap keeps the low 16 bits, Sat saturates. */
ORVIK_API void convByCols16Wrap_2R(const uint8_t *src, uint32_t count, uint32_t srcStride, uint32_t numTaps,
                                   int16_t *dst, uint32_t dstStep, const int16_t *kernel);
ORVIK_API void convByCols16Sat_2R(const uint8_t *src, uint32_t count, uint32_t srcStride, uint32_t numTaps,
                                  int16_t *dst, uint32_t dstStep, const int16_t *kernel);
ORVIK_API void convByRows16Wrap_2R(const int16_t *src, uint32_t count, uint32_t srcStride, uint32_t numTaps,
                                   int16_t *dst, uint32_t dstStep, const int16_t *kernel);
ORVIK_API void convByRows16Sat_2R(const int16_t *src, uint32_t count, uint32_t srcStride, uint32_t numTaps,
                                  int16_t *dst, uint32_t dstStep, const int16_t *kernel);
ORVIK_API void convByRows16Wrap_1R(const int16_t *src, uint32_t count, uint32_t srcStride, uint32_t numTaps,
                                   int16_t *dst, uint32_t dstStep, const int16_t *kernel);
ORVIK_API void convByRows16Sat_1R(const int16_t *src, uint32_t count, uint32_t srcStride, uint32_t numTaps,
                                  int16_t *dst, uint32_t dstStep, const int16_t *kernel);

/* 3x3 s8 correlation of one row pair by pair: row0..row2 at column 0 of
 * source rows y-1..y+1, dst at column 1 of output row y; writes
 * 2*(count+1) pixels. table: per kernel row k0 k1 k2 0 0 k0 k1 k2. */
ORVIK_API void corr_3x3(const uint8_t *row0, const uint8_t *row1, const uint8_t *row2, uint8_t *dst,
                        const int8_t *table, uint32_t count);

/* Separable correlation passes written transposed (two source rows, one
 * srcStride apart; position p of row o at dst + p*dstStep + o*element). */
ORVIK_API void FilterCorrSepMxNu8_row_filtering(const uint8_t *src, int16_t *dst, uint32_t width, const int8_t *kernel,
                                                uint32_t numTaps, uint32_t srcStride, int32_t shift,
                                                uint32_t dstStep);
ORVIK_API void FilterCorrSepMxNu8_column_filtering(const int16_t *src, uint8_t *dst, uint32_t width,
                                                   const int8_t *kernel, uint32_t numTaps, uint32_t srcStride,
                                                   int32_t shift, uint32_t dstStep, uint32_t tapsForCount);
ORVIK_API void FilterCorrNxN_central(const int16_t *kernel, uint32_t n, const int16_t *src0, const int16_t *src1,
                                     int16_t *dst, uint32_t dstStep, uint32_t groups);
ORVIK_API void FilterCorrNxN_start(const int16_t *kernel, uint32_t firstTaps, const int16_t *src0,
                                   const int16_t *src1, int16_t *dst, uint32_t dstStep, uint32_t count);
ORVIK_API void FilterCorrNxN_end(const int16_t *kernel, uint32_t firstTaps, const int16_t *src0,
                                 const int16_t *src1, int16_t *dst, uint32_t dstStep, uint32_t count);

/* NxN correlation kernels: src is the window corner of the first output
 * pixel; the grouped kernels take the kernel rows padded to 4*ceil(N/4)
 * taps and write 8*groups pixels of two rows (the second one srcStride
 * lower), the _rem kernels count pixels of one row with the plain kernel. */
ORVIK_API void FilterCorrNxNu8_asm(const int8_t *paddedKernel, uint32_t N, const uint8_t *src, uint32_t groups,
                                   uint8_t *dst0, uint8_t *dst1, uint32_t srcStride, int32_t shift);
ORVIK_API void FilterCorrNxNu8s16_asm(const int8_t *paddedKernel, uint32_t N, const uint8_t *src, uint32_t groups,
                                      int16_t *dst0, int16_t *dst1, uint32_t srcStride, int32_t shift);
ORVIK_API void FilterCorrNxNu8_rem_asm(const int8_t *kernel, uint32_t N, const uint8_t *src, uint32_t srcStride,
                                       uint8_t *dst, int32_t shift, uint32_t count);
ORVIK_API void FilterCorrNxNu8s16_rem_asm(const int8_t *kernel, uint32_t N, const uint8_t *src, uint32_t srcStride,
                                          int16_t *dst, int32_t shift, uint32_t count);
ORVIK_API void FilterCorrNxNu8f32_asm(const float *kernel, uint32_t N, const uint8_t *src, uint32_t srcStride,
                                      float *dst0, float *dst1, uint32_t count);
ORVIK_API void FilterCorrNxNu8f32_rem_asm(const float *kernel, uint32_t N, const uint8_t *src, uint32_t srcStride,
                                          float *dst, uint32_t count);

/* ---- WMU row kernels (any alignment here; they read only the image's
 * pixels and write only the columns they compute) ---- */

/* 3x3 s8 correlation of output rows y and y+1 (or y): src and dst at column
 * 0 of row y, stride for both; columns 1 .. width-2 written, column 0 and
 * width-1 kept. width >= 3. */
ORVIK_API void corr_3x3_wmu_2row(const uint8_t *src, uint8_t *dst, uint32_t width, uint32_t stride,
                                 const int8_t *table, uint32_t VLEN);
ORVIK_API void corr_3x3_wmu_1row(const uint8_t *src, uint8_t *dst, uint32_t width, uint32_t stride,
                                 const int8_t *table, uint32_t VLEN);

/* Separable u8-to-s16 passes, two output rows per call, 128-pixel strips:
 * sobelConvByRow16: out row o = sum_k tap_k * src row (o + k), u8 x s8 in
 * 16-bit lanes (wrapping); the table holds each tap's low byte in all four
 * bytes. sobelConvByCol16: out(x) = low 16 bits of the 32-bit saturating
 * sum over k of tap_k * in(x - r + k), the table holding each s16 tap in
 * both halves; columns 0 .. r-1 and the last r of each row are not
 * written. ConvByRowCol16: both, the intermediate kept in registers; of it
 * columns 0..63 and the last 64 of both rows are stored at tmp. */
ORVIK_API void sobelConvByRow16(const uint8_t *src, uint32_t numVectors, uint32_t srcStride, uint32_t colTaps,
                                const int32_t *colKernelTable, int16_t *dst, uint32_t dstStride);
ORVIK_API void sobelConvByCol16(const int16_t *src, const int32_t *rowKernelTable, int16_t *dst, uint32_t rowTaps,
                                uint32_t srcStride, uint32_t numVectors, uint32_t dstStride);
ORVIK_API void ConvByRowCol16(const uint8_t *src, uint32_t count, uint32_t srcStride, uint32_t colTaps,
                              const int32_t *colKernelTable, int16_t *tmp, int16_t *tmp2,
                              const int32_t *rowKernelTable, int16_t *dst, uint32_t rowTaps, uint32_t tmpStride,
                              uint32_t unused, uint32_t dstStride);

ORVIK_EXTERN_C_END

#endif
