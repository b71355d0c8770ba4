#ifndef ORVIK_GEOMETRY_SSD_H
#define ORVIK_GEOMETRY_SSD_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Squared distances of unit-scaled descriptors: with D the dot product of
 * the query and descriptor j (exact integer, converted to f32; or the f32
 * dot product) and p = fl(fl(2·invLenA) × invLenB[j]),
 * distances[j] = |2 − p·D| (one fused multiply-subtract, the sign bit
 * cleared). Every path gives the same bits. A failed check (null pointers,
 * numB 0 for 36xN) is logged and nothing is written; invLenB and distances
 * are not tested by the four-way form. */
ORVIK_API void orvSumOfSquaredDiffs36x4s8(const int8_t *A, float invLenA, const int8_t *B, const int8_t *C,
                                          const int8_t *D, const int8_t *E, const float *invLenB, float *distances);
ORVIK_API void orvSumOfSquaredDiffs36xNs8(const int8_t *A, float invLenA, const int8_t *const *B, const float *invLenB,
                                          uint32_t numB, float *distances);
/* Any length, through orvDotProductu8 / orvDotProducts8 / orvDotProductf32
 * (each with its own trace and checks); numB 0 writes nothing; a null
 * bList[j] stops with distances[0 .. j − 1] written. */
ORVIK_API void orvSumOfSquaredDiffsu8(const uint8_t *a, float invLenA, uint32_t length, const uint8_t *const *bList,
                                      const float *invLenB, uint32_t numB, float *distances);
ORVIK_API void orvSumOfSquaredDiffss8(const int8_t *a, float invLenA, uint32_t length, const int8_t *const *bList,
                                      const float *invLenB, uint32_t numB, float *distances);
ORVIK_API void orvSumOfSquaredDiffsf32(const float *a, float invLenA, uint32_t length, const float *const *bList,
                                       const float *invLenB, uint32_t numB, float *distances);
/* foutScores = the eight finScores in ascending order, compared as 32-bit
 * patterns (exact for values with the sign bit clear); in place allowed. */
ORVIK_API void orvSort8Scoresf32(const float *finScores, float *foutScores);

/* The C forms and kernels (no checks). */
ORVIK_API void orvSumOfSquaredDiffs36x4s8C(const int8_t *A, float invLenA, const int8_t *B, const int8_t *C,
                                           const int8_t *D, const int8_t *E, const float *invLenB, float *distances);
ORVIK_API void orvSumOfSquaredDiffs36xNs8C(const int8_t *A, float invLenA, const int8_t *const *B,
                                           const float *invLenB, uint32_t numB, float *distances);
ORVIK_API void SumOfSquaredDiffs36x4s8Z(const int8_t *A, float invLenA, const int8_t *B, const int8_t *C,
                                        const int8_t *D, const int8_t *E, const float *invLenB, float *distances);
ORVIK_API void SumOfSquaredDiffs36xNs8Z(const int8_t *A, float invLenA, const int8_t *const *B, const float *invLenB,
                                        uint32_t numB, float *distances);
ORVIK_API void ssd_sort8(const float *finScores, float *foutScores);

ORVIK_EXTERN_C_END

#endif
