#ifndef ORVIK_FRAME_COPY_H
#define ORVIK_FRAME_COPY_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* 2-D copies: widthBytes bytes of each of height rows, rows advancing by the
 * strides (bytes, no default: a stride of 0 is taken as given); exactly
 * those bytes are written and only those bytes are read. Nothing is checked
 * or logged beyond what a routine states.
 * Overlapping blocks are not supported (except src == dst, which does
 * nothing). */

/* Scalar-unit copy. Does nothing unless widthBytes <= srcStride,
 * widthBytes <= dstStride, widthBytes and height are non-zero and
 * src != dst. */
ORVIK_API void memcpy2D_ST(const void *src, void *dst, uint32_t widthBytes, uint32_t height, uint32_t srcStride,
                           uint32_t dstStride);

/* Vector copies for a held WMU context of vlen bytes (64 or 128). The
 * from_aligned forms expect source rows at multiples of vlen, the to_aligned
 * forms destination rows at multiples of vlen; the other side may be
 * anywhere. The plain forms prefetch the source rows ahead of the copy, the
 * _no_prefetch forms leave prefetching to their caller. */
ORVIK_API void WMU_2Dmemcpy_from_aligned(const void *src, uint32_t widthBytes, uint32_t height, uint32_t srcStride,
                                         uint32_t vlen, void *dst, uint32_t dstStride);
ORVIK_API void WMU_2Dmemcpy_to_aligned(const void *src, uint32_t widthBytes, uint32_t height, uint32_t srcStride,
                                       uint32_t vlen, void *dst, uint32_t dstStride);
ORVIK_API void WMU_2Dmemcpy_from_aligned_no_prefetch(const void *src, uint32_t widthBytes, uint32_t height,
                                                     uint32_t srcStride, uint32_t vlen, void *dst, uint32_t dstStride);
ORVIK_API void WMU_2Dmemcpy_to_aligned_no_prefetch(const void *src, uint32_t widthBytes, uint32_t height,
                                                   uint32_t srcStride, uint32_t vlen, void *dst, uint32_t dstStride);

/* One row between vlen-aligned rows: nVectors whole vectors of vlen bytes,
 * then, when tailBytes is non-zero, the first tailBytes bytes of one more
 * vector; nVectors * vlen + tailBytes bytes in all. The vector length is an
 * argument here since nothing else tells the routine which context its
 * caller holds. */
ORVIK_API void WMU_2Dmemcpy_aligned_asm(const void *src, void *dst, uint32_t nVectors, uint32_t tailBytes,
                                        uint32_t vlen);

/* Cache control. On this host the prefetches, their cancellation and
 * clean-and-invalidate have nothing to steer (the hardware prefetchers
 * follow the rows by themselves) and do nothing. Zero-allocation zeroes the
 * 32-byte lines (32-byte aligned blocks) that lie wholly inside the range,
 * as on the DSP; partial lines at either end are not touched. */

/* Prefetch of 1 + min(lenBytes / 256, 254) rows of 255 bytes, 256 apart. */
ORVIK_API void dspcache_linear_l2fetch(const void *addr, uint32_t lenBytes);
/* Prefetch of height rows of widthBytes bytes (both modulo 65536). */
ORVIK_API void dspcache_box_l2fetch(const void *addr, uint32_t widthBytes, uint32_t height, uint32_t stride);
/* Cancels the prefetch in progress; returns 0. */
ORVIK_API int dspcache_terminate_l2fetch(void);
/* Zero-allocates the lines wholly inside [addr, addr + lenBytes); a null
 * addr does nothing. */
ORVIK_API void dspcache_linear_dczeroa(void *addr, uint32_t lenBytes);
/* The same for each of height rows [addr + r * stride, ... + widthBytes);
 * a null addr or height <= 0 does nothing. */
ORVIK_API void dspcache_box_dczeroa(void *addr, uint32_t widthBytes, int32_t height, uint32_t stride);
/* Cleans and invalidates lenBytes / 32 lines from the one holding addr. */
ORVIK_API void cacheInvalidate(const void *addr, uint32_t lenBytes);

ORVIK_EXTERN_C_END

#endif
