#ifndef ORVIK_ARITH_BITCOUNT_H
#define ORVIK_ARITH_BITCOUNT_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Number of set bits in src[0 .. len - 1]. Any alignment; every byte is
 * read once and nothing outside the range. A null pointer (here and below)
 * fails the check, which is logged: the count is 0, or for the x4 forms
 * count is left untouched. */
ORVIK_API uint32_t orvBitCountu8(const uint8_t *src, uint32_t len);
/* Number of set bits in len 32-bit words (src 4-byte aligned); 0 when src
 * is null. */
ORVIK_API uint32_t orvBitCountu32(const uint32_t *src, uint32_t len);
/* Set bits of one 32-byte or 64-byte vector; 0 when src is null. */
ORVIK_API uint32_t orvBitCount32x1u8(const uint8_t *src);
ORVIK_API uint32_t orvBitCount64x1u8(const uint8_t *src);
/* count[0..3] = set bits of the 32-byte (64-byte) vectors A, B, C, D;
 * count is left untouched when a pointer is null. */
ORVIK_API void orvBitCount32x4u8(const uint8_t *A, const uint8_t *B, const uint8_t *C, const uint8_t *D,
                                 uint32_t *count);
ORVIK_API void orvBitCount64x4u8(const uint8_t *A, const uint8_t *B, const uint8_t *C, const uint8_t *D,
                                 uint32_t *count);

/* The counting kernels (no checks). */
ORVIK_API uint32_t BitCountu8(const uint8_t *src, uint32_t len);
ORVIK_API uint32_t BitCountu32(const uint32_t *src, uint32_t len);

ORVIK_EXTERN_C_END

#endif
