// Sub-pixel refinement of one corner, dispatched per CPU (the same bits on
// every target: products and sums are rounded one by one, the derivative's
// multiply-adds are fused everywhere).
#ifndef ORVIK_SRC_FEATURES_SUBPIXEL_H
#define ORVIK_SRC_FEATURES_SUBPIXEL_H

#include <cstdint>

namespace orv {

struct SubPixWindow {
    uint32_t bw, bh, winW, winH;
    const float* mask;  // winH rows of winW
    float eps;
    uint32_t maxIterations;
};

// Floats of one corner's working memory: the patch, Ix, Iy, the five
// per-pixel terms of the sums and the column offsets.
inline uint64_t subPixWorkFloats(const SubPixWindow& w) {
    return uint64_t(w.winW + 2) * (w.winH + 2) + 7 * uint64_t(w.winW) * w.winH + w.winW;
}

// The estimate of the corner at (cx, cy) after the iterations, or its start
// when it drifted beyond the half-window; work holds subPixWorkFloats.
void subPixRefineOne(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, const SubPixWindow& w,
                     float* work, uint32_t cx, uint32_t cy, float* out);
void subPixRect(const uint8_t* src, uint32_t stride, float* dst, uint32_t W, uint32_t H, float a, float oneMinusB,
                float b, float oneMinusAOverA);
void subPixDeriv3(const float* src, uint32_t srcStride, uint32_t n, uint32_t m, float* dst, const float* k,
                  uint32_t dstStride);

}  // namespace orv

#endif
