// Average of an 8-bit or 32-bit image: entries, checks and the pool chunks.
//
// Sums are exact on every path (64-bit), so the stored value never depends
// on the path: (float) sum / (float) (width * height).
#include "arith/average/average.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikAverageZ");

namespace orv {
namespace {

constexpr uint32_t kChunkRows = 160;  // rows per pool chunk; fewer rows run on the caller's thread

// The pool path: 160-row chunks, one 64-bit partial sum each, added in
// chunk order by the caller. False when the partial sums could not be had.
template <class SumFn>
bool poolSum(const char* name, uint32_t height, SumFn sumChunk, int64_t& total) {
    const uint32_t chunks = uint32_t((uint64_t(height) + kChunkRows - 1) / kChunkRows);
    ScopedBlock partial(chunks * uint32_t(sizeof(int64_t)), 8);
    if (!partial) {
        orv_err_printf(name, __LINE__);
        return false;
    }
    auto* sums = reinterpret_cast<int64_t*>(partial.get());
    BandPlan plan = poolPlan(kOrvLogFile, height, kChunkRows);
    runBands(plan, [&](const Band& b) { sums[b.first / kChunkRows] = sumChunk(b.first, b.count); });
    total = 0;
    for (uint32_t j = 0; j < chunks; ++j) total += sums[j];
    return true;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvAverageu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                            float* avgValue) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, avgValue=%p", "orvAverageu8",
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)avgValue);
    ORV_CHECK(src, "orvAverageu8");
    ORV_CHECK(avgValue, "orvAverageu8");
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcStride >= srcWidth, "orvAverageu8");

    int64_t sum;
    if (srcHeight >= kChunkRows) {
        ORV_LOG_RT(2, "Multi-threaded reference implementation of orvAverageu8: srcHeight = %d, srcWidth",
                   (int)srcHeight);
        const auto chunk = [&](uint32_t first, uint32_t rows) {
            return sumRowsu8(src + size_t(first) * srcStride, srcWidth, rows, srcStride);
        };
        if (!poolSum("orvAverageu8", srcHeight, chunk, sum)) return;
    } else {
        sum = sumRowsu8(src, srcWidth, srcHeight, srcStride);
    }
    *avgValue = average(sum, srcWidth, srcHeight);
}

ORVIK_API void orvAverages32(const int32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                             float* avgValue) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, avgValue=%p", "orvAverages32",
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)avgValue);
    ORV_CHECK(src, "orvAverages32");
    ORV_CHECK(avgValue, "orvAverages32");
    if (!srcStride) srcStride = 4 * srcWidth;
    ORV_CHECK(uint64_t(srcStride) >= 4 * uint64_t(srcWidth), "orvAverages32");
    const size_t rowStep = size_t(srcStride / 4) * 4;  // whole elements

    int64_t sum;
    if (srcHeight >= kChunkRows) {
        const auto chunk = [&](uint32_t first, uint32_t rows) {
            return sumRowss32(reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(src) + first * rowStep),
                              srcWidth, rows, rowStep);
        };
        if (!poolSum("orvAverages32", srcHeight, chunk, sum)) return;
    } else {
        sum = sumRowss32(src, srcWidth, srcHeight, rowStep);
    }
    *avgValue = average(sum, srcWidth, srcHeight);
}

}  // extern "C"
