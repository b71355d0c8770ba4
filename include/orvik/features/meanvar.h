#ifndef ORVIK_FEATURES_MEANVAR_H
#define ORVIK_FEATURES_MEANVAR_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Mean and sum of squared deviations, per element, of a sample of 36-element
 * descriptors (descriptor d: the 36 floats at src + 36 d): the descriptors
 * vind[first] .. vind[min(last, first + 100)] (1 to 101 of them). Sums and
 * fused square sums are formed in chunks of 8 descriptors in order, the
 * chunks (shared among the pool's workers) added in order, so the result does
 * not depend on the workers; means = sum / n, vars = sum of squares - sum
 * means (one fused step): vars is not divided by n. temp is not used.
 * Returns 0, or -1 (reported, nothing written): first > last, a negative
 * first or last, a null src, vind, means or vars. */
ORVIK_API int32_t orvDescriptorSampledMeanAndVar36f32(const float *src, int32_t first, int32_t last,
                                                      const uint32_t *vind, float *means, float *vars, float *temp);
/* For i < 2 pairCount: sums[i] += descriptor[i], squareSums[i] =
 * fma(descriptor[i], descriptor[i], squareSums[i]). */
ORVIK_API void DescriptorSampledMeanAndVar36f32(const float *descriptor, float *sums, float *squareSums,
                                                uint32_t pairCount);

ORVIK_EXTERN_C_END

#endif
