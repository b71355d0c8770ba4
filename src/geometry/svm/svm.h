// Two-class SVM prediction: the kernel transforms every path shares, and
// the vector kernel-matrix and weighted-sum forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orv {

enum SvmKernel : uint8_t { kSvmLinear = 0, kSvmPoly = 1, kSvmRbf = 2, kSvmSigmoid = 3 };

// The bit-level exponential of the RBF and sigmoid kernels, from the
// exponent already scaled by log2(e): clamped to [−126, 128] (a NaN to
// −126), shifted into the exponent field and truncated. Above 128 the
// pattern would pass +∞ into NaNs and negative values.
inline float fastexp(float y) {
    y = y > -126.f ? y : -126.f;
    y = y < 128.f ? y : 128.f;
    const float t = (y + 126.942696f) * 8388608.f;
    const uint32_t bits = uint32_t(t);
    float r;
    std::memcpy(&r, &bits, 4);
    return r;
}

// x^degree by square and multiply from the lowest bit; 1 for degree <= 0.
inline float powiRight(float x, int degree) {
    float r = 1.f;
    if (degree <= 0) return r;
    for (uint32_t d = uint32_t(degree); d; d >>= 1) {
        if (d & 1) r = r * x;
        x = x * x;
    }
    return r;
}

// The model of one call.
struct SvmCall {
    uint8_t type;
    int degree;
    float gamma, coef0;
    const float* sv;
    size_t svLen, svNum, svStride;     // strides in bytes, whole elements
    const float* vec;
    size_t vecNum, vecStride;
    bool pairs;                        // dot products in two chains
};

// Support vectors are taken in chunks of 80; the working block holds each
// chunk's support vectors transposed, element k of each side by side
// (80·svLen floats a chunk, the lanes past svNum zero).
inline constexpr size_t kSvmChunk = 80;
inline size_t svmChunkLength(size_t svNum, size_t k) {
    return svNum - k * kSvmChunk < kSvmChunk ? svNum - k * kSvmChunk : kSvmChunk;
}

// The raw dot product or squared distance of v and s through the kernels.
float svmRaw(const SvmCall& c, const float* v, const float* s);

// K(sv_i, vec_j) of a raw dot product or squared distance.
inline float svmTransform(const SvmCall& c, float raw) {
    switch (c.type) {
        case kSvmPoly: return powiRight(c.gamma * raw + c.coef0, c.degree);
        case kSvmRbf: return fastexp((raw * c.gamma) * -1.442695f);
        case kSvmSigmoid: {
            const float t = c.coef0 + raw * c.gamma;
            const float E = fastexp((t * -2.f) * 1.442695f);
            return (1.f - E) / (1.f + E);
        }
        default: return raw;
    }
}

// confidence[j] = Σ_i coef[i]·K(sv_i, vec_j) − rho for vectors first ..
// first + count − 1, the sum in two fused chains over the even and the odd
// i (pairs) or one, every K with the bits of the kernels. T: the transposed
// chunks.
void svmDecisions(const SvmCall& c, const float* T, const float* coef, bool pairs, float rho, size_t first,
                  size_t count, float* confidence);

}  // namespace orv
