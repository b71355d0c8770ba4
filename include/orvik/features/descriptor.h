#ifndef ORVIK_FEATURES_DESCRIPTOR_H
#define ORVIK_FEATURES_DESCRIPTOR_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Q14 cosine and sine of 2 pi k / 256, k = 0..255, truncated toward zero:
 * pairs (c_k, s_k). */
ORVIK_API extern const int16_t patchCosSinTab[512];
/* The descriptor's weights of the 15 x 15 interior pixels in row order, as
 * pairs (weight, 4 x cell), cell = 3 floor(i / 5) + floor(j / 5). */
ORVIK_API extern const uint8_t descriptorWeightTab[450];
/* About 2^15 / (1 + e / 8), e = 0..8: the reciprocals of the packed scaling. */
ORVIK_API extern const int16_t descriptorRecipTab[9];

/* The 17 x 17 patch (packed) of the 25 x 25 region (packed, key point at
 * column 12, row 12) rotated to orientation nOri (1024 units a turn, the
 * nearest of 256 directions, halves up): bilinear in 16-bit fractions from
 * Q14 coordinates. Null pointers are reported and nothing is written. */
ORVIK_API void orvCopyRotated17x17u8(const uint8_t *region, uint8_t *patch, int32_t nOri);
/* The rotation itself (also as rotate17x17); rotate_patch with the region's
 * rows regionStride bytes apart (its centre at region + 12 regionStride + 12). */
ORVIK_API void CopyRotated17x17u8(const uint8_t *region, uint8_t *patch, int32_t nOri);
ORVIK_API void rotate17x17(const uint8_t *region, uint8_t *patch, int32_t nOri);
ORVIK_API void rotate_patch(const uint8_t *region, uint8_t *patch, int32_t nOri, int32_t regionStride);
/* Copies the 25 x 25 window centred at column x, row y of an image (rows
 * srcStride bytes apart) into dst, 625 packed bytes; reads only the window.
 * The third argument is not read. */
ORVIK_API void crop25x25(const uint8_t *src, uint32_t srcStride, int32_t unused, int32_t x, int32_t y, uint8_t *dst);

/* The 36 signed bytes describing a 17 x 17 patch (packed): per cell of 5 x
 * 5 interior pixels the weighted sums of dx, dy, |dx|, |dy| (central
 * differences), >> 3, clipped at floor(5 sqrt(N) / 32) (N their sum of
 * squares), scaled so the largest becomes 127 (an output at a multiple of 8
 * with a norm at a multiple of 4 takes the packed kernel's table reciprocal:
 * elements within 1 of the plain scaling); descriptorNormSq the sum of the
 * squares of the 36 outputs. Returns 0, or -1: a null pointer (reported), a
 * patch whose sums are all 0 (nothing written), the packed path's 309-byte
 * copy refused (reported). */
ORVIK_API int32_t orvDescriptor17x17u8To36s8(const uint8_t *patch, int8_t *descriptorChar, uint32_t *descriptorNormSq);
/* The packed kernel: patch at a multiple of 4 (its first 288 bytes are
 * read), the same outputs; -1 when the sums are all 0. */
ORVIK_API int32_t nft4_CreateDescriptors(const uint8_t *patch, int8_t *descriptorChar, uint32_t *descriptorNormSq);

ORVIK_EXTERN_C_END

#endif
