// Average of an 8-bit or 32-bit image: entries, checks and the pool chunks.
//
// Sums are exact on every path (64-bit), so the stored value never depends
// on the path: (float) sum / (float) (width * height).
#include "arith/average/average.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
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

inline int64_t sumRows(const uint8_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    return int64_t(sumRowsu8(src, rowStep, width, rows));
}
inline int64_t sumRows(const int32_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    return sumRowss32(src, width, rows, rowStep);
}

// Both entries: a zero width or height is accepted (the average of nothing,
// 0 / 0); rows advance by the stride in whole elements.
template <class T>
void averageOf(const char* name, const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
               float* avgValue) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, avgValue=%p", name, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)avgValue);
    ORV_CHECK(src, name);
    ORV_CHECK(avgValue, name);
    if (!srcStride) srcStride = uint32_t(sizeof(T)) * srcWidth;
    ORV_CHECK(uint64_t(srcStride) >= sizeof(T) * uint64_t(srcWidth), name);
    const uint32_t rowStep = srcStride / uint32_t(sizeof(T)) * uint32_t(sizeof(T));

    int64_t sum = 0;
    if (!srcWidth) {
        // Rows of no pixels: nothing to read, however many there are.
    } else if (srcHeight >= kChunkRows) {
        if constexpr (sizeof(T) == 1)
            ORV_LOG_RT(2, "Multi-threaded reference implementation of orvAverageu8: srcHeight = %d, srcWidth",
                       (int)srcHeight);
        const auto chunk = [&](uint32_t first, uint32_t rows) {
            return sumRows(rowAt(src, first, rowStep), srcWidth, rows, rowStep);
        };
        if (!poolSum(name, srcHeight, chunk, sum)) return;
    } else {
        sum = sumRows(src, srcWidth, srcHeight, rowStep);
    }
    *avgValue = average(sum, srcWidth, srcHeight);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvAverageu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                            float* avgValue) {
    averageOf("orvAverageu8", src, srcWidth, srcHeight, srcStride, avgValue);
}

ORVIK_API void orvAverages32(const int32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                             float* avgValue) {
    averageOf("orvAverages32", src, srcWidth, srcHeight, srcStride, avgValue);
}

}  // extern "C"
