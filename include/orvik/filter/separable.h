#ifndef ORVIK_FILTER_SEPARABLE_H
#define ORVIK_FILTER_SEPARABLE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* The shape of one half of a separable kernel; it only selects a faster
 * formula (the mirrored samples are added or subtracted before one
 * multiplication). */
typedef uint32_t orvSepKernelType;
enum {
    ORV_SEP_GENERAL = 0,         /* row or column kernel: every tap */
    ORV_SEP_ROW_SYMMETRIC = 1,   /* tap i equals tap size-1-i: taps 0 .. size/2 are read */
    ORV_SEP_ROW_ANTISYMMETRIC = 2, /* tap i equals minus tap size-1-i: taps 0 .. size/2-1 */
    ORV_SEP_COL_SYMMETRIC = 3,
    ORV_SEP_COL_ANTISYMMETRIC = 4
};

/* What part of the output a separable filter produces, with rc = colKernelSize/2
 * and rr = rowKernelSize/2: 0 every pixel; 1 the frame only (rows 0..rc-1 and
 * H-rc..H-1, columns 0..rr-1 and W-rr..W-1); 2 the interior only (rows
 * rc..H-rc-1 by columns rr..W-rr-1). Other values produce nothing. */
typedef uint32_t orvSepFilterRegion;
enum { ORV_SEP_REGION_ALL = 0, ORV_SEP_REGION_FRAME = 1, ORV_SEP_REGION_INTERIOR = 2 };

/* The generic separable filter of an 8-bit image into signed 16 bits, on the
 * caller's thread: a true convolution (both kernels applied flipped), column
 * pass first,
 *   T(y, x) = sum_j colKernel[j] * S(y + rc - j, x),
 *   D(y, x) = sum_k rowKernel[k] * T(y, x + rr - k), saturated to s16,
 * where S is the source extended by borderType: 1 borderValue outside, 2 the
 * nearest edge pixel (rows and columns clamped independently); with 0 the
 * frame is not produced (nothing of it is written). The interior uses the
 * kernel shapes' formulas, the frame the general one. The intermediate is
 * exact: 16 bits when 255 * colGain <= 32767, else 32 bits. Images smaller
 * than the kernels are computed by the same definition.
 * Returns 0; 3 for a border type other than 0, 1, 2 where a frame part is
 * produced, or a kernel shape not of its half where the interior is
 * produced (checked before anything is written); 5 when scratch cannot be
 * had (nothing written). A null pointer or a zero kernel size returns 3 and
 * a zero width or height returns 0, both without writing or logging; the
 * strides (bytes) have no default and are not checked. */
ORVIK_API uint32_t iorvFilterSeparableu8s16C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, const int16_t *rowKernel, uint32_t rowKernelSize,
                                             orvSepKernelType rowKernelType, const int16_t *colKernel,
                                             uint32_t colKernelSize, orvSepKernelType colKernelType, int16_t *dst,
                                             uint32_t dstStride, orvBorderType borderType, uint32_t borderValue,
                                             orvSepFilterRegion region);

/* The column pass of the engine into a 16-bit intermediate tmp (tmpStride in
 * bytes, rows of srcWidth elements): T of the rows the region needs (region
 * 1: the frame rows whole and, of the other rows, the first and last
 * rowKernelSize columns, by the general formula). Sums are held modulo 2^16.
 * borderValue is used as given (the engine passes 0 with borderType 0).
 * Returns 0, 3 (as the engine) or 5. */
ORVIK_API uint32_t iorvFilterSeparableColumnPass16C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, const int16_t *colKernel,
                                                    uint32_t colKernelSize, orvSepKernelType colKernelType,
                                                    int16_t *tmp, uint32_t tmpStride, orvBorderType borderType,
                                                    uint32_t borderValue, orvSepFilterRegion region,
                                                    uint32_t rowKernelSize);

ORVIK_EXTERN_C_END

#endif
