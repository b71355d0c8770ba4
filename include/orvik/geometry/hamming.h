#ifndef ORVIK_GEOMETRY_HAMMING_H
#define ORVIK_GEOMETRY_HAMMING_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Hamming distances: the set bits of a xor b over the strings' bytes. A null
 * pointer is a failed check, logged: the distance is 0, or nothing is
 * written by the four-way forms. */
/* Any length and alignment; strings of 257 bytes and more, aligned to the
 * granted vector length, are counted under a WMU context held on the
 * caller's thread (the same distance). */
ORVIK_API uint32_t orvHammingDistanceu8(const uint8_t *a, const uint8_t *b, uint32_t len);
/* 32- and 64-byte descriptors; the a4 forms read words when both are 4-byte
 * aligned and run a byte table otherwise (same distance). */
ORVIK_API uint32_t orvHammingDistance32x1u8a4(const uint8_t *a, const uint8_t *b);
ORVIK_API uint32_t orvHammingDistance64x1u8a4(const uint8_t *a, const uint8_t *b);
ORVIK_API uint32_t orvHammingDistance32x1u8(const uint8_t *a, const uint8_t *b);
ORVIK_API uint32_t orvHammingDistance64x1u8(const uint8_t *a, const uint8_t *b);
/* HamminDistances[0..3] = the distances A-B, A-C, A-D, A-E. The a4 forms
 * take only 4-byte aligned descriptors: another is a failed check. */
ORVIK_API void orvHammingDistance32x4u8a4(const uint8_t *A, const uint8_t *B, const uint8_t *C, const uint8_t *D,
                                          const uint8_t *E, uint32_t *HamminDistances);
ORVIK_API void orvHammingDistance64x4u8a4(const uint8_t *A, const uint8_t *B, const uint8_t *C, const uint8_t *D,
                                          const uint8_t *E, uint32_t *HamminDistances);
ORVIK_API void orvHammingDistance64x4u8(const uint8_t *A, const uint8_t *B, const uint8_t *C, const uint8_t *D,
                                        const uint8_t *E, uint32_t *HamminDistances);

/* The kernels (no checks): len bytes (any alignment); n 32-bit words (a, b
 * 4-byte aligned); the first floor(len / V)·V bytes under a WMU context of
 * vector length V (a, b multiples of V). */
ORVIK_API uint32_t HammingDistanceu8(const uint8_t *a, const uint8_t *b, uint32_t len);
ORVIK_API uint32_t HammingDistanceu8a4(const uint32_t *a, const uint32_t *b, uint32_t n);
ORVIK_API uint32_t HammingDistanceu8_WMU(const uint8_t *a, const uint8_t *b, uint32_t len, uint32_t V);

ORVIK_EXTERN_C_END

#endif
