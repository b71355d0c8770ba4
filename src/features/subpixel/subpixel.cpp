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
#include "features/subpixel/subpixel.h"
#include "orvik/features/subpixel.h"

// Refines a list of integer corner positions to sub-pixel estimates. The main entry checks its
// arguments, builds one Gaussian weight mask that all corners read, and reserves working memory in
// slots. It then passes the corners one by one to subPixRefineOne, on the caller's thread for
// short lists and in bands over the pool otherwise. Concurrent bands must use different slots, as
// a slot is reused from corner to corner. The two smaller exports forward to the sampling and
// derivative routines.
ORV_LOG_FILE("orvikCornerSubPixelZ");

namespace orv {
namespace {

// Also the threshold for using the pool: up to ten corners run on the caller's thread.
constexpr uint32_t kChunk = 10;  // corners per share of the pool

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// The two unnamed floats only fill out the signature and are not passed on.
ORVIK_API void getRectSubPix_float_asm(const uint8_t* src, uint32_t stride, float* dst, uint32_t W, uint32_t H,
                                       float a, float oneMinusB, float b, float, float, float oneMinusAOverA) {
    subPixRect(src, stride, dst, W, H, a, oneMinusB, b, oneMinusAOverA);
}

ORVIK_API void sepConvKernel3X_asm(const float* src, uint32_t srcStride, uint32_t n, uint32_t m, float* dst,
                                   const float* k, uint32_t dstStride) {
    subPixDeriv3(src, srcStride, n, m, dst, k, dstStride);
}

ORVIK_API int orvCornerRefineSubPixu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                      uint32_t blockWidth, uint32_t blockHeight, uint32_t maxIterations,
                                      float stopCriteria, const uint32_t* xyInitial, uint32_t nCorners,
                                      float* xyOut) {
    static const char kName[] = "orvCornerRefineSubPixu8";
    ORV_LOG_RT(1, "%s:src=%p, width=%d, height=%d, srcStride=%d, blockWidth=%d, blockHeight=%d, maxIterations=%d, stopCriteria=%f",
               kName, src, width, height, srcStride, blockWidth, blockHeight, maxIterations, double(stopCriteria));
    ORV_LOG_RT(1, "%s:xyInitial=%p, nCorners=%d, xyOut=%p", kName, xyInitial, nCorners, xyOut);
    // An empty list succeeds before any check, so the other arguments may then be null or zero.
    if (nCorners == 0) return 0;
    // Added in 64 bits so that a huge blockWidth can't wrap and pass.
    ORV_CHECK(uint64_t(blockWidth) + 4 <= width, kName, 3);
    // A stride of 0 means packed rows and must be replaced before the comparison with width.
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
    // Turns down negative values and also NaN, which passes the != 0 test above.
    ORV_CHECK(stopCriteria > 0.0f, kName, 3);
    // The window fits the image (blockWidth + 4 <= width), so its sizes
    // stay far inside 32 bits.
    SubPixWindow w{blockWidth, blockHeight, 2 * blockWidth + 1, 2 * blockHeight + 1, nullptr, stopCriteria * stopCriteria,
             maxIterations};
    // Room for both axis profiles and the full mask: half-sizes of 5 give 11 + 11 + 121 = 143
    // floats.
    const uint64_t maskFloats = uint64_t(w.winW) + w.winH + uint64_t(w.winW) * w.winH;
    ScopedBlock weights(maskFloats * 4 <= UINT32_MAX ? uint32_t(maskFloats * 4) : 0, 8);
    if (!weights) return 5;
    float* wx = reinterpret_cast<float*>(weights.get());
    float* wy = wx + w.winW;
    float* mask = wy + w.winH;
    // Fills 2b + 1 weights exp(-i² / b²): 1 at the centre, falling to about 0.37 at both ends. b
    // must not be 0, which the block size checks rule out.
    const auto gaussian = [](float* dst, uint32_t b) {
        const float inv = 1.0f / float(uint64_t(b) * b);
        for (int64_t i = -int64_t(b); i <= int64_t(b); ++i) dst[i + b] = std::exp(float(-(i * i)) * inv);
    };
    gaussian(wx, blockWidth);
    // For a square window wy stays unwritten and wx serves both axes.
    if (blockHeight != blockWidth) gaussian(wy, blockHeight);
    const float* wyUse = blockHeight == blockWidth ? wx : wy;
    for (uint32_t r = 0; r < w.winH; ++r)
        for (uint32_t c = 0; c < w.winW; ++c) mask[size_t(r) * w.winW + c] = wx[c] * wyUse[r];
    // w was built with a null mask because the mask's size comes from w; it has to be set before
    // any corner runs.
    w.mask = mask;
    // Working memory per thread.
    const uint64_t memFloats = subPixWorkFloats(w);
    const uint32_t jobs = nCorners > kChunk ? poolWorkers() : 1;
    // One slot more than the job count is reserved, so slots 0 to jobs are in bounds. Half-sizes
    // of 5 need 169 + 847 + 11 = 1027 floats per slot.
    const uint64_t memBytes = memFloats * 4 * (uint64_t(jobs) + 1);
    ScopedBlock work(memBytes <= UINT32_MAX ? uint32_t(memBytes) : 0, 8);
    if (!work) return 5;
    // Refines corners first to last - 1 in one slot's memory. Input and output are interleaved x,
    // y pairs, so bands write separate parts of xyOut.
    const auto run = [&](uint32_t slot, uint32_t first, uint32_t last) {
        float* mem = reinterpret_cast<float*>(work.get()) + memFloats * slot;
        for (uint32_t i = first; i < last; ++i)
            subPixRefineOne(src, width, height, srcStride, w, mem, xyInitial[2 * size_t(i)],
                            xyInitial[2 * size_t(i) + 1], xyOut + 2 * size_t(i));
    };
    if (jobs == 1) {
        run(0, 0, nCorners);
        return 0;
    }
    // Bands count chunks, not corners: 25 corners make 3 chunks, the last cut to corners 20 to 24
    // by the min below.
    BandPlan plan = BandPlan::pool(kOrvLogFile, (nCorners + kChunk - 1) / kChunk, 1);
    // Keeps the plan to the job count the working memory was sized for.
    plan.jobs = jobs;
    runBands(plan, [&](const Band& b) {
        for (uint32_t c = b.first; c < b.first + b.count; ++c)
            run(b.worker, c * kChunk, std::min(c * kChunk + kChunk, nCorners));
    });
    return 0;
}

}  // extern "C"
