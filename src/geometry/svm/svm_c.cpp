// Two-class SVM prediction: the dot-product and distance kernels, one
// vector after the other.
#include <cstdint>

#include "geometry/dot/dot.h"
#include "orvik/geometry/cluster.h"
#include "orvik/geometry/svm.h"

namespace {

// Runs one support vector against num input vectors, one at a time, and writes one value for each.
// Strides count bytes, not floats, so the pointer steps go through uint8_t. The results are raw
// dot products or squared distances, with no gamma or other transform applied.
inline const float* vecAt(const float* v, uint64_t stride, uint64_t j) {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(v) + j * stride);
}
inline float* outAt(float* o, uint64_t stride, uint64_t j) {
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(o) + j * stride);
}

}  // namespace

extern "C" {

ORVIK_API void DotProductf32_SVM_asm(const float* vec, const float* sv, uint32_t len, uint32_t num,
                                     uint32_t vecStride, float* out, uint32_t outStride) {
    for (uint32_t j = 0; j < num; ++j) *outAt(out, outStride, j) = orv::dotF32Chain(vecAt(vec, vecStride, j), sv, len);
}

// The length arrives as a count of element pairs: pairs = 3 reads six floats of each vector.
// Doubling happens after widening to size_t.
ORVIK_API void DotProductf32_SVM_asm_aligned(const float* vec, const float* sv, uint32_t pairs, uint32_t num,
                                             uint32_t vecStride, float* out, uint32_t outStride) {
    for (uint32_t j = 0; j < num; ++j)
        *outAt(out, outStride, j) = orv::dotF32Pairs(vecAt(vec, vecStride, j), sv, 2 * size_t(pairs));
}

// Unlike the dot products, the results are packed, out[j] directly after out[j - 1].
ORVIK_API void svm_RBF_ssd_asm(const float* vec, const float* sv, uint32_t len, uint32_t num, uint32_t vecStride,
                               float* out) {
    for (uint32_t j = 0; j < num; ++j) out[j] = orvEuclideanDistancef32_asm(0.f, vecAt(vec, vecStride, j), sv, len);
}

}  // extern "C"
