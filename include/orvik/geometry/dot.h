#ifndef ORVIK_GEOMETRY_DOT_H
#define ORVIK_GEOMETRY_DOT_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Dot products on the caller's thread. Integer results are the exact sum of
 * the element products, returned as its low 32 bits: exact for every length
 * below 2^17 (s8) and 2^16 (u8); the fixed-length forms never overflow.
 * Every path (aligned kernels, any-alignment loops) gives the same integer.
 * A null pointer (or abSize 0) is logged as a failed check and gives 0. */
ORVIK_API int32_t orvDotProducts8(const int8_t *a, const int8_t *b, uint32_t num);
ORVIK_API uint32_t orvDotProductu8(const uint8_t *a, const uint8_t *b, uint32_t abSize);
/* f32: with a and b 8-byte aligned and N >= 2, two fused chains over the
 * even and the odd elements, (s0 + s1) + fl(a[N-1]·b[N-1]) for an odd N;
 * otherwise one fused chain s = fma(a[i], b[i], s) in index order. */
ORVIK_API float orvDotProductf32(const float *a, const float *b, uint32_t N);
ORVIK_API int32_t orvDotProduct36x1s8(const int8_t *a, const int8_t *b);
ORVIK_API int32_t orvDotProduct64x1s8(const int8_t *a, const int8_t *b);
ORVIK_API int32_t orvDotProduct128x1s8(const int8_t *a, const int8_t *b);
ORVIK_API uint32_t orvDotProduct36x1u8(const uint8_t *a, const uint8_t *b);
ORVIK_API uint32_t orvDotProduct64x1u8(const uint8_t *a, const uint8_t *b);
ORVIK_API uint32_t orvDotProduct128x1u8(const uint8_t *a, const uint8_t *b);
/* c[i] = a[i] × b[i] for N 3-vectors (x, y, z consecutive). With a, b, c
 * 8-byte aligned and N >= 2 the pairs of vectors take
 * cx = fl(fl(ay·bz) − az·by) (the second product fused), the rest
 * cx = fl(ay·bz − fl(az·by)) (the first fused); likewise y and z.
 * Returns 0, or 3 for a null pointer or N = 0. */
ORVIK_API orvStatus orvCrossProduct3x1f32(const float *a, const float *b, float *c, uint32_t N);

/* Four at once: dotProducts[0..3] = a·b, a·c, a·d, a·e. Nothing is written
 * when a pointer is null. */
ORVIK_API void orvDotProduct36x4s8(const int8_t *a, const int8_t *b, const int8_t *c, const int8_t *d,
                                   const int8_t *e, int32_t *dotProducts);
ORVIK_API void orvDotProduct64x4s8(const int8_t *a, const int8_t *b, const int8_t *c, const int8_t *d,
                                   const int8_t *e, int32_t *dotProducts);
ORVIK_API void orvDotProduct128x4s8(const int8_t *a, const int8_t *b, const int8_t *c, const int8_t *d,
                                    const int8_t *e, int32_t *dotProducts);
ORVIK_API void orvDotProduct36x4u8(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d,
                                   const uint8_t *e, uint32_t *dotProducts);
ORVIK_API void orvDotProduct64x4u8(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d,
                                   const uint8_t *e, uint32_t *dotProducts);
ORVIK_API void orvDotProduct128x4u8(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d,
                                    const uint8_t *e, uint32_t *dotProducts);
/* dotProducts[k] = (f32(A·vBk) × invLengthA) × invLengthsB[k], two rounded
 * products, nothing fused. invLengthA 0 (either sign) or a null pointer is a
 * failed check: nothing is written. */
ORVIK_API void orvDotProductNorm36x4s8(const int8_t *A, float invLengthA, const int8_t *vB0, const int8_t *vB1,
                                       const int8_t *vB2, const int8_t *vB3, const float *invLengthsB,
                                       float *dotProducts);
ORVIK_API void orvDotProductNorm64x4s8(const int8_t *A, float invLengthA, const int8_t *vB0, const int8_t *vB1,
                                       const int8_t *vB2, const int8_t *vB3, const float *invLengthsB,
                                       float *dotProducts);
ORVIK_API void orvDotProductNorm128x4s8(const int8_t *A, float invLengthA, const int8_t *vB0, const int8_t *vB1,
                                        const int8_t *vB2, const int8_t *vB3, const float *invLengthsB,
                                        float *dotProducts);
ORVIK_API void orvDotProductNorm36x4u8(const uint8_t *A, float invLengthA, const uint8_t *vB0, const uint8_t *vB1,
                                       const uint8_t *vB2, const uint8_t *vB3, const float *invLengthsB,
                                       float *dotProducts);
ORVIK_API void orvDotProductNorm64x4u8(const uint8_t *A, float invLengthA, const uint8_t *vB0, const uint8_t *vB1,
                                       const uint8_t *vB2, const uint8_t *vB3, const float *invLengthsB,
                                       float *dotProducts);
ORVIK_API void orvDotProductNorm128x4u8(const uint8_t *A, float invLengthA, const uint8_t *vB0, const uint8_t *vB1,
                                        const uint8_t *vB2, const uint8_t *vB3, const float *invLengthsB,
                                        float *dotProducts);
/* An 8x8 patch (packed) against nNum windows of an image whose row stride is
 * imgW bytes: dotProducts[k] = patch · the window with top-left
 * (nX − 4 + k, nY − 4). The caller places every window inside the image;
 * imgH is only tested for being non-zero. nNum <= 0 writes nothing. */
ORVIK_API void orvDotProduct8x8u8(const uint8_t *patch_pixels, const uint8_t *image_pixels, int32_t imgW,
                                  int32_t imgH, int32_t nX, int32_t nY, int32_t nNum, uint32_t *dotProducts);
ORVIK_API void orvDotProduct8x8u8C(const uint8_t *patch_pixels, const uint8_t *image_pixels, int32_t imgW,
                                   int32_t imgH, int32_t nX, int32_t nY, int32_t nNum, uint32_t *dotProducts);
/* The 11x12 grid: dotProducts[12·i + j] = ptch · the window with top-left
 * (iX − 4 + j, iY − 4 + i), i < 11, j < 12; all 132 results rewritten. */
ORVIK_API void orvDotProduct11x12u8(const uint8_t *ptch, const uint8_t *img, int32_t imgW, int32_t imgH, int32_t iX,
                                    int32_t iY, uint32_t *dotProducts);

/* The kernels (no checks; the preconditions of the interface above). */
ORVIK_API int32_t dot_DotProducts8Z(const int8_t *a, const int8_t *b, uint32_t num);
ORVIK_API uint32_t dot_DotProductu8Z(const uint8_t *a, const uint8_t *b, uint32_t N);
ORVIK_API float dot_DotProductf32Z(const float *a, const float *b, uint32_t N); /* the two-chain order, N >= 2 */
ORVIK_API int32_t dot_DotProductNx1s8Z(const int8_t *a, const int8_t *b, uint32_t N);
ORVIK_API uint32_t dot_DotProductNx1u8Z(const uint8_t *a, const uint8_t *b, uint32_t N);
ORVIK_API void dot_DotProduct36x2s8(const int8_t *a, const int8_t *b0, const int8_t *b1, int32_t *out0,
                                    int32_t *out1);
/* 2M cross products (M pairs of vectors), the pair rounding above. */
ORVIK_API void crossProduct3x1f32(const float *a, const float *b, float *c, uint32_t M);
ORVIK_API void dot_DotProductNx4s8Z(const int8_t *a, const int8_t *b, const int8_t *c, const int8_t *d,
                                    const int8_t *e, int32_t *dotProducts, uint32_t N);
ORVIK_API void dot_DotProductNx4u8Z(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d,
                                    const uint8_t *e, uint32_t *dotProducts, uint32_t N);
ORVIK_API void dot_DotProductNormNx4s8Z(const int8_t *A, float invLengthA, const int8_t *vB0, const int8_t *vB1,
                                        const int8_t *vB2, const int8_t *vB3, const float *invLengthsB,
                                        float *dotProducts, uint32_t N);
ORVIK_API void dot_DotProductNorm36x4u8Z(const uint8_t *A, float invLengthA, const uint8_t *vB0, const uint8_t *vB1,
                                         const uint8_t *vB2, const uint8_t *vB3, const float *invLengthsB,
                                         float *dotProducts);
ORVIK_API void dot_DotProductNormNx4u8Z(const uint8_t *A, float invLengthA, const uint8_t *vB0, const uint8_t *vB1,
                                        const uint8_t *vB2, const uint8_t *vB3, const float *invLengthsB,
                                        float *dotProducts, uint32_t N);
ORVIK_API void dot_8x8DotProducts(const uint8_t *patch_pixels, const uint8_t *image_pixels, int32_t imgW,
                                  int32_t imgH, int32_t nX, int32_t nY, int32_t nNum, uint32_t *dotProducts);
ORVIK_API void dot_11x12DotProducts(const uint8_t *ptch, const uint8_t *img, int32_t imgW, int32_t imgH, int32_t iX,
                                    int32_t iY, uint32_t *dotProducts);
/* out[k] = (a·b_k) × hi32(invLenA · invLenB[k]) as a signed 64-bit product,
 * b_k the k-th of N packed 36-element descriptors. */
ORVIK_API void dot_normPacked36xN(const int8_t *a, uint32_t invLenA, const int8_t *b, const uint32_t *invLenB,
                                  uint32_t N, int64_t *out);

ORVIK_EXTERN_C_END

#endif
