// Euclidean clustering: the distance, norm and mean kernels, element by
// element (the reference of the vector assignment).
#include <cstdint>

#include "geometry/dot/dot.h"
#include "orvik/geometry/cluster.h"

namespace {

// Adds the squared differences onto acc strictly in element order. The order fixes the rounding,
// and the vector assignment sums in the same order to get equal bits, so don't split or reorder
// the loop. With n of 0 it returns acc.
template <class P>
float squaredFrom(float acc, const P* p, const float* c, uint32_t n) {
    float s = acc;
    for (uint32_t k = 0; k < n; ++k) {
        const float d = float(p[k]) - c[k];
        s = s + d * d;
    }
    return s;
}

// max(2 − 2·s, 0); a NaN gives 0.
inline float normedOf(float s) {
    const float r = 2.f - 2.f * s;
    // Rounding can push s just above 1, and the clamp keeps a later square root from seeing a
    // negative.
    return r > 0.f ? r : 0.f;
}

inline float normedFrom(float acc, const float* p, const float* c, uint32_t elems) {
    return normedOf(acc + orv::dotF32Pairs(p, c, elems));
}

// The pair rule: the second distance only when strictly smaller.
inline float pick(float dA, float dB, uint32_t* which) {
    // *which is written only when the second wins, so the caller must preset it to 0. A tie or a
    // NaN keeps dA.
    if (dB < dA) {
        *which = 1;
        return dB;
    }
    return dA;
}

}  // namespace

extern "C" {

ORVIK_API float orvEuclideanDistancef32_asm(float acc, const float* a, const float* b, uint32_t n) {
    return squaredFrom(acc, a, b, n);
}

ORVIK_API float orvEuclideanDistancef32_2_asm(const float* p, const float* a, const float* b, uint32_t n,
                                              uint32_t* which) {
    // Here n is the element count less one: 35 compares 36 elements.
    return pick(squaredFrom(0.f, p, a, n + 1), squaredFrom(0.f, p, b, n + 1), which);
}

ORVIK_API float orvEuclideanDistanceu8f32_asm(float acc, const uint8_t* p, const float* c, uint32_t n) {
    return squaredFrom(acc, p, c, n);
}

ORVIK_API float orvEuclideanDistanceu8f32_2_asm(const uint8_t* p, const float* a, const float* b, uint32_t n,
                                                uint32_t* which) {
    // Unlike the float pair form, n is the element count itself.
    return pick(squaredFrom(0.f, p, a, n), squaredFrom(0.f, p, b, n), which);
}

ORVIK_API float orvEuclideanDistanceNormedf32_asm(float acc, const float* p, const float* c, uint32_t n) {
    // acc joins the dot product, not the distance: acc 0.25 and a dot of 0.5 give 2 − 1.5 = 0.5.
    return normedFrom(acc, p, c, n + 1);
}

ORVIK_API float orvEuclideanDistanceNormedf32_2_asm(const float* p, const float* a, const float* b, uint32_t n,
                                                    uint32_t* which) {
    return pick(normedFrom(0.f, p, a, n + 1), normedFrom(0.f, p, b, n + 1), which);
}

ORVIK_API void orvEuclideanDistancef32_recompute_asm(const uint32_t* counts, uint32_t numClusters, float* centres,
                                                     uint32_t stride, uint32_t dim) {
    for (uint32_t c = 0; c < numClusters; ++c) {
        // An empty cluster keeps its row as it is, which also avoids dividing by zero.
        if (counts[c] == 0) continue;
        const float inv = 1.f / float(counts[c]);
        // stride is in bytes, and the 64-bit product keeps large offsets from wrapping.
        float* row = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(centres) + uint64_t(c) * stride);
        for (uint32_t k = 0; k < dim; ++k) row[k] = row[k] * inv;
    }
}

// Returns the sum of squares without a root: (3, 4) gives 25.
ORVIK_API float orvEuclideanNormf32_asm(const float* v, uint32_t n) {
    float s = 0.f;
    for (uint32_t k = 0; k < n; ++k) s = s + v[k] * v[k];
    return s;
}

ORVIK_API float orvEuclideanNorm36f32_asm(const float* v) { return orvEuclideanNormf32_asm(v, 36); }

}  // extern "C"
