#ifndef ORVIK_GEOMETRY_SVM_H
#define ORVIK_GEOMETRY_SVM_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* The decision values of a two-class support vector machine:
 * confidence[j] = Σ_i svCoef[i]·K(sv_i, vec_j) − rho for j < vecNum, with
 * the kernel chosen by the low byte of kernelType:
 *   0 linear      K = sv·vec
 *   1 polynomial  K = (gamma·(sv·vec) + coef0)^degree (square and multiply;
 *                 1 for degree <= 0)
 *   2 RBF         K = fastexp(−gamma·|sv − vec|²)
 *   3 sigmoid     K = (1 − E)/(1 + E), E = fastexp(−2·(coef0 + gamma·(sv·vec)))
 * fastexp is a bit-level approximation (fastexp(0) = 0.9713478), its
 * exponent clamped to [−126, 128] (a NaN to −126), so the sigmoid kernel
 * stays within [−1, 1]. Dot products are fused chains: two over the even and
 * the odd elements when sv, vec and both strides are multiples of 8 bytes
 * and svLen is even, one otherwise; likewise the weighted sums, two chains
 * when svCoef is 8-byte aligned and svNum even. Strides are in bytes,
 * rounded down to whole elements. The results do not depend on the number of
 * pool workers.
 *
 * Result 0; 3 after a failed check (4·svLen above either stride, a null
 * pointer, svLen, svNum, svStride, vecNum or vecStride 0, a kernel type
 * other than 0..3), nothing written; 5 when a working buffer is refused
 * (or its size passes 32 bits), nothing written. */
ORVIK_API int orvSVMPredict2Classf32(int kernelType, int degree, float gamma, float coef0, const float *sv,
                                     uint32_t svLen, uint32_t svNum, uint32_t svStride, const float *svCoef,
                                     float rho, const float *vec, uint32_t vecNum, uint32_t vecStride,
                                     float *confidence);

/* The kernels (no checks); num vectors vecStride bytes apart.
 *   DotProductf32_SVM_asm          out[j·outStride bytes] = vec_j · sv over
 *                                  len elements, one fused chain
 *   DotProductf32_SVM_asm_aligned  the same over 2·pairs elements, two fused
 *                                  chains over the even and the odd elements
 *   svm_RBF_ssd_asm                out[j] = |vec_j − sv|² over len elements
 *                                  (out packed) */
ORVIK_API void DotProductf32_SVM_asm(const float *vec, const float *sv, uint32_t len, uint32_t num,
                                     uint32_t vecStride, float *out, uint32_t outStride);
ORVIK_API void DotProductf32_SVM_asm_aligned(const float *vec, const float *sv, uint32_t pairs, uint32_t num,
                                             uint32_t vecStride, float *out, uint32_t outStride);
ORVIK_API void svm_RBF_ssd_asm(const float *vec, const float *sv, uint32_t len, uint32_t num, uint32_t vecStride,
                               float *out);

ORVIK_EXTERN_C_END

#endif
