// Average of an 8-bit or 32-bit image: entries, pool chunks, the sum
// kernels and the C form.
//
// Sums are exact on every path (64-bit), so the stored value never depends
// on the path: (float) sum / (float) (width * height). The sums are vector
// code, dispatched per CPU (this file is compiled once per target); they
// need no alignment, so the kernels' alignment and width conditions, which
// only decide speed on the DSP, choose nothing here.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/average/average.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/arith/average.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
template <class T>
int64_t SumRows(const T* src, uint32_t width, uint32_t rows, size_t rowStep) {
    int64_t sum = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        const T* row = reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(src) + y * rowStep);
        for (uint32_t x = 0; x < width; ++x) sum += row[x];
    }
    return sum;
}
int64_t SumRowsU8(const uint8_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    return SumRows(src, width, rows, rowStep);
}
int64_t SumRowsS32(const int32_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    return SumRows(src, width, rows, rowStep);
}
#else
// Exact sum of `rows` rows of `width` bytes, rows rowStep bytes apart.
int64_t SumRowsU8(const uint8_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint64_t, decltype(d8)> d64;
    const size_t N = hn::Lanes(d8);
    auto acc0 = hn::Zero(d64), acc1 = hn::Zero(d64);
    uint64_t rest = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = src + y * rowStep;
        size_t x = 0;
        for (; x + 2 * N <= width; x += 2 * N) {
            acc0 = hn::Add(acc0, hn::SumsOf8(hn::LoadU(d8, row + x)));
            acc1 = hn::Add(acc1, hn::SumsOf8(hn::LoadU(d8, row + x + N)));
        }
        for (; x < width; ++x) rest += row[x];
    }
    return int64_t(hn::GetLane(hn::SumOfLanes(d64, hn::Add(acc0, acc1))) + rest);
}

// Exact sum of `rows` rows of `width` s32 elements, rows rowStep bytes apart.
int64_t SumRowsS32(const int32_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    const hn::ScalableTag<int32_t> d32;
    const hn::Repartition<int64_t, decltype(d32)> d64;
    const hn::Half<decltype(d32)> dh;
    const size_t N = hn::Lanes(d32);
    auto acc0 = hn::Zero(d64), acc1 = hn::Zero(d64);
    int64_t rest = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        const int32_t* row = reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(src) + y * rowStep);
        size_t x = 0;
        for (; x + N <= width; x += N) {
            const auto v = hn::LoadU(d32, row + x);
            acc0 = hn::Add(acc0, hn::PromoteTo(d64, hn::LowerHalf(dh, v)));
            acc1 = hn::Add(acc1, hn::PromoteTo(d64, hn::UpperHalf(dh, v)));
        }
        for (; x < width; ++x) rest += row[x];
    }
    return hn::GetLane(hn::SumOfLanes(d64, hn::Add(acc0, acc1))) + rest;
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

ORV_LOG_FILE("orvikAverageZ");

namespace orv {

HWY_EXPORT(SumRowsU8);
HWY_EXPORT(SumRowsS32);

namespace {

constexpr uint32_t kChunkRows = 160;  // rows per pool chunk; fewer rows run on the caller's thread

int64_t sumu8(const uint8_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    return HWY_DYNAMIC_DISPATCH(SumRowsU8)(src, width, rows, rowStep);
}
int64_t sums32(const int32_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    return HWY_DYNAMIC_DISPATCH(SumRowsS32)(src, width, rows, rowStep);
}

inline float average(int64_t sum, uint32_t width, uint32_t height) {
    return float(sum) / float(width * height);
}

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
            return sumu8(src + size_t(first) * srcStride, srcWidth, rows, srcStride);
        };
        if (!poolSum("orvAverageu8", srcHeight, chunk, sum)) return;
    } else {
        sum = sumu8(src, srcWidth, srcHeight, srcStride);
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
            return sums32(reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(src) + first * rowStep),
                          srcWidth, rows, rowStep);
        };
        if (!poolSum("orvAverages32", srcHeight, chunk, sum)) return;
    } else {
        sum = sums32(src, srcWidth, srcHeight, rowStep);
    }
    *avgValue = average(sum, srcWidth, srcHeight);
}

// The plain form: one loop, a 64-bit sum.
ORVIK_API void orvAverageu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                             float* avgValue) {
    uint64_t sum = 0;
    for (uint32_t y = 0; y < srcHeight; ++y)
        for (uint32_t x = 0; x < srcWidth; ++x) sum += src[size_t(y) * srcStride + x];
    *avgValue = average(int64_t(sum), srcWidth, srcHeight);
}

ORVIK_API uint32_t SumPixelsu8Z(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride) {
    return uint32_t(sumu8(src, width, height, srcStride));
}

ORVIK_API int64_t SumPixelss32Z(const int32_t* src, uint32_t width, uint32_t height, uint32_t srcStride) {
    return sums32(src, width, height, srcStride);
}

}  // extern "C"

#endif  // HWY_ONCE
