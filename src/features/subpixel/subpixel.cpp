// Sub-pixel corner refinement: the entry (traces, checks, the Gaussian
// mask, the pool in chunks of ten corners), the refinement of one corner,
// the patch sampling and the derivative kernel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/features/subpixel.h"

ORV_LOG_FILE("orvikCornerSubPixelZ");

namespace orv {
namespace {

constexpr uint32_t kChunk = 10;  // corners per share of the pool

struct Window {
    uint32_t bw, bh, winW, winH;
    const float* mask;  // winH rows of winW
    float eps;
    uint32_t maxIterations;
};

// A (W x H) patch whose top-left sample is at (left, top), bilinear, the
// horizontal weight at least 0.0001, edges replicated.
void samplePatch(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, float* dst, uint32_t W,
                 uint32_t H, float left, float top) {
    const float fx = std::floor(left), fy = std::floor(top);
    const float a = std::max(left - fx, 0.0001f), b = top - fy;
    const int64_t ix = int64_t(fx), iy = int64_t(fy);
    const bool inside = ix >= 0 && iy >= 0 && ix + W < width && iy + H < height;
    if (inside) {
        getRectSubPix_float_asm(src + size_t(iy) * stride + size_t(ix), stride, dst, W, H, a, 1 - b, b, a * (1 - b),
                                a * b, (1 - a) / a);
        return;
    }
    const auto clampX = [&](int64_t x) { return size_t(std::clamp<int64_t>(x, 0, int64_t(width) - 1)); };
    const auto clampY = [&](int64_t y) { return size_t(std::clamp<int64_t>(y, 0, int64_t(height) - 1)); };
    const float ra = (1 - a) / a;
    for (uint32_t r = 0; r < H; ++r) {
        const uint8_t* r0 = src + clampY(iy + r) * stride;
        const uint8_t* r1 = src + clampY(iy + r + 1) * stride;
        const auto col = [&](int64_t x) { return (1 - b) * float(r0[clampX(x)]) + b * float(r1[clampX(x)]); };
        float prev = (1 - a) * col(ix);
        for (uint32_t c = 0; c < W; ++c) {
            const float t = a * col(ix + c + 1);
            dst[size_t(r) * W + c] = prev + t;
            prev = t * ra;
        }
    }
}

// One corner: the estimate after the iterations (or the start when it
// drifted beyond the half-window).
void refineOne(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, const Window& w, float* patch,
               float* ix, float* iy, uint32_t cx, uint32_t cy, float* out) {
    const float x0 = float(cx), y0 = float(cy);
    float x = x0, y = y0;
    const uint32_t pw = w.winW + 2, ph = w.winH + 2;
    static const float kDiff[3] = {-1.f, 0.f, 1.f};
    for (uint32_t k = 0;;) {
        samplePatch(src, width, height, stride, patch, pw, ph, x - float((w.winW + 1) / 2), y - float((w.winH + 1) / 2));
        // Window pixel (c, r) is patch pixel (c + 1, r + 1).
        sepConvKernel3X_asm(patch + pw, pw * 4, w.winW, w.winH, ix, kDiff, w.winW * 4);
        for (uint32_t r = 0; r < w.winH; ++r)
            for (uint32_t c = 0; c < w.winW; ++c)
                iy[size_t(r) * w.winW + c] = patch[size_t(r + 2) * pw + c + 1] - patch[size_t(r) * pw + c + 1];
        float A = 0, B = 0, C = 0, U = 0, V = 0;
        for (uint32_t r = 0; r < w.winH; ++r) {
            const float py = float(int64_t(r) - int64_t(w.bh));
            for (uint32_t c = 0; c < w.winW; ++c) {
                const size_t i = size_t(r) * w.winW + c;
                const float m = w.mask[i], gx = ix[i], gy = iy[i], px = float(int64_t(c) - int64_t(w.bw));
                const float gxx = m * gx * gx, gxy = m * gx * gy, gyy = m * gy * gy;
                A += gxx;
                B += gxy;
                C += gyy;
                U += gxx * px + gxy * py;
                V += gxy * px + gyy * py;
            }
        }
        const float D = A * C - B * B;
        if (std::fabs(D) > 1.4210855e-14f) {
            const float q = 1.0f / D;
            const float nx = x + C * q * U - B * q * V;
            y = y - B * q * U + A * q * V;
            x = nx;
        }
        if (++k >= w.maxIterations) break;
        const float dx = x - x0, dy = y - y0;
        if (!(dx * dx + dy * dy > w.eps)) break;
    }
    const bool near = std::fabs(x - x0) <= float(w.bw) && std::fabs(y - y0) <= float(w.bh);
    out[0] = near ? x : x0;
    out[1] = near ? y : y0;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void getRectSubPix_float_asm(const uint8_t* src, uint32_t stride, float* dst, uint32_t W, uint32_t H,
                                       float a, float oneMinusB, float b, float, float, float oneMinusAOverA) {
    const float oneMinusA = 1 - a;
    for (uint32_t r = 0; r < H; ++r) {
        const uint8_t* r0 = src + size_t(r) * stride;
        const uint8_t* r1 = r0 + stride;
        float prev = oneMinusA * (oneMinusB * float(r0[0]) + b * float(r1[0]));
        for (uint32_t c = 0; c < W; ++c) {
            const float t = a * (oneMinusB * float(r0[c + 1]) + b * float(r1[c + 1]));
            dst[size_t(r) * W + c] = prev + t;
            prev = t * oneMinusAOverA;
        }
    }
}

ORVIK_API void sepConvKernel3X_asm(const float* src, uint32_t srcStride, uint32_t n, uint32_t m, float* dst,
                                   const float* k, uint32_t dstStride) {
    for (uint32_t r = 0; r < m; ++r) {
        const float* s = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(src) + size_t(r) * srcStride);
        float* d = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(dst) + size_t(r) * dstStride);
        for (uint32_t x = 0; x < n; ++x) d[x] = std::fma(s[x + 1], k[1], std::fma(s[x + 2], k[2], s[x] * k[0]));
    }
}

ORVIK_API int orvCornerRefineSubPixu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                      uint32_t blockWidth, uint32_t blockHeight, uint32_t maxIterations,
                                      float stopCriteria, const uint32_t* xyInitial, uint32_t nCorners,
                                      float* xyOut) {
    static const char kName[] = "orvCornerRefineSubPixu8";
    ORV_LOG_RT(1, "%s:src=%p, width=%d, height=%d, srcStride=%d, blockWidth=%d, blockHeight=%d, maxIterations=%d, stopCriteria=%f",
               kName, src, width, height, srcStride, blockWidth, blockHeight, maxIterations, double(stopCriteria));
    ORV_LOG_RT(1, "%s:xyInitial=%p, nCorners=%d, xyOut=%p", kName, xyInitial, nCorners, xyOut);
    if (nCorners == 0) return 0;
    ORV_CHECK(uint64_t(blockWidth) + 4 <= width, kName, 3);
    if (srcStride == 0) srcStride = width;
    ORV_CHECK(width <= srcStride, kName, 3);
    ORV_CHECK(xyOut, kName, 3);
    ORV_CHECK(xyInitial, kName, 3);
    ORV_CHECK(stopCriteria != 0.0f, kName, 3);
    ORV_CHECK(maxIterations, kName, 3);
    ORV_CHECK(blockHeight, kName, 3);
    ORV_CHECK(blockWidth, kName, 3);
    ORV_CHECK(src, kName, 3);
    ORV_CHECK(width, kName, 3);
    ORV_CHECK(height, kName, 3);
    ORV_CHECK(srcStride, kName, 3);
    ORV_CHECK(uint64_t(blockHeight) + 4 <= height, kName, 3);
    ORV_CHECK(stopCriteria > 0.0f, kName, 3);
    // The window fits the image (blockWidth + 4 <= width), so its sizes
    // stay far inside 32 bits.
    Window w{blockWidth, blockHeight, 2 * blockWidth + 1, 2 * blockHeight + 1, nullptr, stopCriteria * stopCriteria,
             maxIterations};
    const uint64_t maskFloats = uint64_t(w.winW) + w.winH + uint64_t(w.winW) * w.winH;
    ScopedBlock weights(maskFloats * 4 <= UINT32_MAX ? uint32_t(maskFloats * 4) : 0, 8);
    if (!weights) return 5;
    float* wx = reinterpret_cast<float*>(weights.get());
    float* wy = wx + w.winW;
    float* mask = wy + w.winH;
    const auto gaussian = [](float* dst, uint32_t b) {
        const float inv = 1.0f / float(uint64_t(b) * b);
        for (int64_t i = -int64_t(b); i <= int64_t(b); ++i) dst[i + b] = std::exp(float(-(i * i)) * inv);
    };
    gaussian(wx, blockWidth);
    if (blockHeight != blockWidth) gaussian(wy, blockHeight);
    const float* wyUse = blockHeight == blockWidth ? wx : wy;
    for (uint32_t r = 0; r < w.winH; ++r)
        for (uint32_t c = 0; c < w.winW; ++c) mask[size_t(r) * w.winW + c] = wx[c] * wyUse[r];
    w.mask = mask;
    // Working memory per thread: the patch, Ix and Iy.
    const uint64_t memFloats = uint64_t(w.winW + 2) * (w.winH + 2) + 2 * uint64_t(w.winW) * w.winH;
    const uint32_t jobs = nCorners > kChunk ? poolWorkers() : 1;
    const uint64_t memBytes = memFloats * 4 * (uint64_t(jobs) + 1);
    ScopedBlock work(memBytes <= UINT32_MAX ? uint32_t(memBytes) : 0, 8);
    if (!work) return 5;
    const auto run = [&](uint32_t slot, uint32_t first, uint32_t last) {
        float* patch = reinterpret_cast<float*>(work.get()) + memFloats * slot;
        float* ix = patch + size_t(w.winW + 2) * (w.winH + 2);
        float* iy = ix + size_t(w.winW) * w.winH;
        for (uint32_t i = first; i < last; ++i)
            refineOne(src, width, height, srcStride, w, patch, ix, iy, xyInitial[2 * size_t(i)],
                      xyInitial[2 * size_t(i) + 1], xyOut + 2 * size_t(i));
    };
    if (jobs == 1) {
        run(0, 0, nCorners);
        return 0;
    }
    BandPlan plan = BandPlan::pool(kOrvLogFile, (nCorners + kChunk - 1) / kChunk, 1);
    plan.jobs = jobs;
    runBands(plan, [&](const Band& b) {
        for (uint32_t c = b.first; c < b.first + b.count; ++c)
            run(b.worker, c * kChunk, std::min(c * kChunk + kChunk, nCorners));
    });
    return 0;
}

}  // extern "C"
