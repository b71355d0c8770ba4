// Intensity statistics: mean and variance of a rectangle, its sums taken on
// the caller's thread or, from 80 rows, in 80-row chunks on the pool.
#include <cmath>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_rowsum.h"
#include "orvik/arith/stats.h"
#include "wrapheap.h"

// Computes the mean and variance of a rectangle in an 8-bit image from two exact integer totals,
// the sum of the pixels and the sum of their squares. The two public statistics entries log their
// arguments and pass them to one shared body, which validates them, gathers the totals and only
// then turns to floating point. The totals come from plain loops, one kernel call or pooled bands,
// and the choice affects speed but not the result. A third entry hands back the raw totals of a
// single kernel call.
ORV_LOG_FILE("orvikImageIntensityZ");

namespace orv {
namespace {

// Serves both as the height from which the pool is used and as the chunk size given to the plan.
constexpr uint32_t kChunkRows = 80;

struct Sums {
    // 64 bits are needed because a 32-bit sum of squares would overflow at 66,052 pixels of value
    // 255 (66,052 * 65,025 > 2^32).
    uint64_t sum = 0, sumSq = 0;
};

// The sums of the rectangle. Rows of a stride that is not a multiple of 8
// take plain loops; fewer than 80 rows the caller's thread; else the pool,
// one pair of partial sums per worker, added in worker order.
Sums accumulate(const uint8_t* src, uint32_t srcWidth, uint32_t xBegin, uint32_t yBegin, uint32_t recWidth,
                uint32_t recHeight, const char* allocWarning) {
    // Widened before multiplying, since yBegin * srcWidth can exceed 32 bits in a large image.
    const uint8_t* start = src + uint64_t(yBegin) * srcWidth + xBegin;
    Sums s;
    if (!aligned(srcWidth, 8)) {
        for (uint32_t y = 0; y < recHeight; ++y)
            for (uint32_t x = 0; x < recWidth; ++x) {
                const uint32_t p = start[size_t(y) * srcWidth + x];
                s.sum += p;
                // The product is at most 255 * 255 = 65,025, so it fits 32 bits before being added
                // to the 64-bit total.
                s.sumSq += p * p;
            }
        return s;
    }
    if (recHeight < kChunkRows) {
        sumSqRowsu8(start, srcWidth, recWidth, recHeight, &s.sum, &s.sumSq);
        return s;
    }
    BandPlan plan = poolPlan(kOrvLogFile, recHeight, kChunkRows);
    const uint32_t slots = plan.jobs + 1;  // the coordinator's leftovers take the last
    auto* partial = static_cast<Sums*>(__wrap_memalign(8, sizeof(Sums) * slots));
    if (!partial) {
        ORV_LOG(3, "%s", allocWarning);
        sumSqRowsu8(start, srcWidth, recWidth, recHeight, &s.sum, &s.sumSq);
        return s;
    }
    // The allocation is raw memory, and a slot whose worker receives no band is still added at the
    // end, so every slot must start at zero.
    for (uint32_t i = 0; i < slots; ++i) partial[i] = Sums{};
    // Bands run concurrently, but each adds only to the slot of its own worker, so no lock is
    // needed. The slot is added to, not assigned, because one worker may process several bands.
    runBands(plan, [&](const Band& b) {
        Sums c;
        sumSqRowsu8(start + size_t(b.first) * srcWidth, srcWidth, recWidth, b.count, &c.sum, &c.sumSq);
        partial[b.worker].sum += c.sum;
        partial[b.worker].sumSq += c.sumSq;
    });
    for (uint32_t i = 0; i < slots; ++i) {
        s.sum += partial[i].sum;
        s.sumSq += partial[i].sumSq;
    }
    __wrap_free(partial);
    return s;
}

// Shared body; orvImageIntensityStats is estimator 0 (N - 1).
orvStatus intensityStats(const char* name, const char* allocWarning, const uint8_t* src, uint32_t srcWidth,
                         uint32_t xBegin, uint32_t yBegin, uint32_t recWidth, uint32_t recHeight, float* mean,
                         float* variance, int32_t estimator) {
    ORV_CHECK(recWidth && recHeight, name, 3);
    ORV_CHECK(srcWidth, name, 3);
    ORV_CHECK(src, name, 3);
    ORV_CHECK(mean, name, 3);
    ORV_CHECK(variance, name, 3);
    // The 64-bit sum keeps a huge xBegin from wrapping past the test: 4294967295 + 2 would become
    // 1 in 32 bits.
    ORV_CHECK(uint64_t(xBegin) + recWidth <= srcWidth, name, 3);
    ORV_CHECK(uint64_t(yBegin) + recHeight <= uint64_t(UINT32_MAX) + 1, name, 3);  // rows a 32-bit index reaches
    // Rejected before any pixel is read, leaving mean and variance unwritten.
    if (estimator != 0 && estimator != 1) {
        ORV_LOG(2, "orvImageIntensityStats_v2 error invalid varianceEstimator %d", (int)estimator);
        return 3;
    }
    const Sums s = accumulate(src, srcWidth, xBegin, yBegin, recWidth, recHeight, allocWarning);
    const uint64_t n = uint64_t(recWidth) * recHeight;
    const float sumF = float(s.sum), sumSqF = float(s.sumSq);
    const float m = sumF / float(n);
    // The variance is (sumSq - mean * sum) / divisor. Pixels 1 and 3 give sum 4, sumSq 10 and mean
    // 2, hence 10 - 8 = 2, divided by 1 for estimator 0 or by 2 for estimator 1. A single pixel
    // with estimator 0 yields 0 / 0, a NaN.
    const float divisor = estimator == 1 ? float(n) : float(n - 1);
    *mean = m;
    *variance = std::fma(-m, sumF, sumSqF) / divisor;
    return 0;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvImageIntensityStats(const uint8_t* src, uint32_t srcWidth, uint32_t xBegin, uint32_t yBegin,
                                      uint32_t recWidth, uint32_t recHeight, float* mean, float* variance) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, xBegin=%d, yBegin=%d, recWidth=%d, recHeight=%d, mean=%p, variance=%p",
               "orvImageIntensityStats", (const void*)src, (int)srcWidth, (int)xBegin, (int)yBegin, (int)recWidth,
               (int)recHeight, (void*)mean, (void*)variance);
    // The status is dropped here, as this entry returns void.
    intensityStats("orvImageIntensityStats",
                   "orvImageIntensityStats : Memory allocation failed, re-directing to Single-threaded Scalar "
                   "Implementation!",
                   src, srcWidth, xBegin, yBegin, recWidth, recHeight, mean, variance, 0);
}

ORVIK_API orvStatus orvImageIntensityStats_v2(const uint8_t* src, uint32_t srcWidth, uint32_t xBegin,
                                              uint32_t yBegin, uint32_t recWidth, uint32_t recHeight, float* mean,
                                              float* variance, int32_t varianceEstimator) {
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, xBegin=%d, yBegin=%d, recWidth=%d, recHeight=%d, mean=%p, variance=%p, "
               "varianceEstimator=%d",
               "orvImageIntensityStats_v2", (const void*)src, (int)srcWidth, (int)xBegin, (int)yBegin, (int)recWidth,
               (int)recHeight, (void*)mean, (void*)variance, (int)varianceEstimator);
    return intensityStats("orvImageIntensityStats_v2",
                          "orvImageIntensityStats_v2 : Memory allocation failed, re-directing to Single-threaded "
                          "Scalar Implementation!",
                          src, srcWidth, xBegin, yBegin, recWidth, recHeight, mean, variance, varianceEstimator);
}

ORVIK_API void imgintensity_stats(const uint8_t* src, uint32_t stride, uint32_t width, uint32_t height,
                                  uint32_t* sum, uint64_t* sumSq) {
    uint64_t s;
    // The kernel needs a 64-bit sum, while the caller receives its low 32 bits, which are exact
    // for up to 16,843,009 pixels of any value.
    sumSqRowsu8(src, stride, width, height, &s, sumSq);
    *sum = uint32_t(s);
}

}  // extern "C"
