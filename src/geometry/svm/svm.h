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

// The model and the working layout of one call.
struct SvmCall {
    uint8_t type;
    int degree;
    float gamma, coef0;
    const float* sv;
    size_t svLen, svNum, svStride;     // strides in bytes, whole elements
    const float* vec;
    size_t vecNum, vecStride;
    bool pairs;                        // dot products in two chains
    float* K;                          // the kernel matrix, by chunk (below)
};

// The kernel matrix by chunks of kSvmChunk support vectors: chunk k holds
// K(sv_i, vec_j) for its support vectors i = 80k + l, l < its length, at
// [j·length + l], the chunks one after the other (every write of a chunk
// stays in its own block).
inline constexpr size_t kSvmChunk = 80;
inline size_t svmChunkLength(size_t svNum, size_t k) {
    return svNum - k * kSvmChunk < kSvmChunk ? svNum - k * kSvmChunk : kSvmChunk;
}
inline float* svmChunkBlock(float* K, size_t vecNum, size_t k) { return K + k * kSvmChunk * vecNum; }
inline const float* svmChunkBlock(const float* K, size_t vecNum, size_t k) { return K + k * kSvmChunk * vecNum; }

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

// Support vectors first .. first + count − 1 of a chunk (first a multiple of
// 80, count its length) with every vector: the chunk's block of the matrix,
// with the bits of the kernels. T is the
// chunk's scratch of 80·svLen floats. False when this CPU has no vector form
// (the caller then uses the kernels).
bool svmColumnsVector(const SvmCall& c, size_t first, size_t count, float* T);

// confidence[j] = Σ_i coef[i]·K(sv_i, vec_j) − rho for vectors first ..
// first + count − 1, in two chains over the even and the odd i (pairs) or
// one.
void svmDecisionRows(const float* K, size_t svNum, size_t vecNum, const float* coef, bool pairs, float rho,
                     size_t first, size_t count, float* confidence);

}  // namespace orv
