// Down-scaling by integer factors: the entries, the vector rows on the
// reservation's workers (one destination row per claim), and the
// packed-kernel path in bands of about 80 source rows on the pool.
#include <algorithm>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orvik/frame/numeric.h"
#include "orvik/resample/by2and4.h"
#include "resample/common/scalejob.h"
#include "resample/scale/scale.h"
#include "wrapheap.h"

ORV_LOG_FILE("orvikScaleZ");

namespace orv {
namespace {

constexpr uint32_t kBandSourceRows = 80;  // packed-kernel path: source rows per band (whole blocks)
constexpr uint32_t kMaxFactorWmu = 64;     // vector rows: fx and fy below this,
constexpr uint32_t kMaxBlockWmu = 256;     // and fx fy at most this (16-bit sums)
constexpr const char kLockError[] = "ERROR - WMU unexpectedly failed to lock. bailing!";

// The vector rows; false when the reservation has no units or the scratch
// cannot be had (the scalar paths then run).
bool downAnyWmu(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t ss, uint8_t* dst, uint32_t dw, uint32_t dh,
                uint32_t ds) {
    WmuReservation res(2);
    if (!res.hasUnits()) return false;
    const uint64_t scratch = (2ull * sw + 255) / 256 * 256 + 256;
    if (scratch > UINT32_MAX) return false;
    ORV_LOG_RT(2, "orvScaleDownu8 using WMU implementation: width = %d", (int)sw);
    const uint32_t fx = sw / dw, fy = sh / dh;
    const orvUMantExp r = approx_uinv_newt(fx * fy, 3);
    BandPlan plan = scalePlan(kOrvLogFile, res, dh, 1);
    plan.lockWarning = kLockError;
    plan.jobs = std::min(plan.jobs, dh);  // no scratch for workers without rows
    plan.scratchPerWorker = uint32_t(scratch);
    const BandResult done = runBands(plan, [&](const Band& b) {
        for (uint32_t i = b.first; i < b.first + b.count; ++i)
            scale::downAnyRowWmu(src + size_t(i) * fy * ss, ss, fx, fy, reinterpret_cast<uint16_t*>(b.scratch),
                                 dst + size_t(i) * ds, dw, r.mantissa, r.exponent, choosePath(b) == Path::Vector);
    });
    return done.ran;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void scale_DownSampleToAny(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride) {
    if (!dstWidth || !dstHeight || srcWidth < dstWidth || srcHeight < dstHeight) return;
    const uint32_t fx = srcWidth / dstWidth, fy = srcHeight / dstHeight;
    const uint64_t n = uint64_t(fx) * fy;
    if (n > UINT32_MAX) {  // blocks beyond the reciprocal's range: the plain path
        orvScaleDownu8C(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride);
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(__wrap_malloc(64 + 4 * size_t(fx) * dstWidth));
    if (!block) {
        orv_err_printf("scale_DownSampleToAny", __LINE__);
        return;
    }
    uint32_t* sums = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(block) + 31) & ~uintptr_t(31));
    const orvUMantExp r = approx_uinv_newt(uint32_t(n), 3);
    bool done = false;
    if (fx == 2 && fy == 2) {
        done = orvScaleDownBy2u8_v2(src, 2 * dstWidth, 2 * dstHeight, srcStride, dst, dstStride) == 0;
    } else if (fx == 4 && fy == 4 && srcStride == srcWidth && dstStride == dstWidth && dstWidth % 2 == 0) {
        scale_DownSampleToQuarter(src, 4 * dstWidth, 4 * dstHeight, srcStride, dst, dstStride);
        done = true;
    }
    // Every other factor pair, packed rows of whole blocks included
    // (scale_Down8xEven's case), sums 32-bit column sums.
    if (!done)
        scale_DownGeneric(src, fx, fy, dst, dstWidth, dstHeight, r.mantissa, r.exponent, sums, srcStride, dstStride);
    __wrap_free(block);
}

ORVIK_API void orvScaleDownu8(const uint8_t* srcImg, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dstImg,
                              uint32_t dstWidth, uint32_t dstHeight) {
    ORV_LOG_RT(1, "%s:srcImg=%p, srcWidth=%d, srcHeight=%d, dstImg=%p, dstWidth=%d, dstHeight=%d", "orvScaleDownu8",
               (const void*)srcImg, (int)srcWidth, (int)srcHeight, (const void*)dstImg, (int)dstWidth,
               (int)dstHeight);
    orvScaleDownu8_v2(srcImg, srcWidth, srcHeight, srcWidth, dstImg, dstWidth, dstHeight, dstWidth);
}

ORVIK_API void orvScaleDownu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride) {
    static constexpr const char* kName = "orvScaleDownu8_v2";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d",
               kName, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst, (int)dstWidth,
               (int)dstHeight, (int)dstStride);
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcStride >= srcWidth && src && srcWidth && srcHeight && dst && dstWidth && dstHeight, kName);
    if (!dstStride) dstStride = dstWidth;
    ORV_CHECK(dstStride >= dstWidth, kName);
    // A destination wider or taller than the source has no blocks.
    ORV_CHECK(dstWidth <= srcWidth && dstHeight <= srcHeight, kName);

    const bool gate = uint64_t(kMaxFactorWmu) * dstWidth > srcWidth &&
                      uint64_t(kMaxFactorWmu) * dstHeight > srcHeight &&
                      uint64_t(srcWidth) * srcHeight <= uint64_t(kMaxBlockWmu) * dstWidth * dstHeight;
    if (gate && downAnyWmu(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride)) return;

    if (!(allAligned(8, srcStride, dstStride) && allAligned(8, src, dst) && srcWidth % 4 == 0)) {
        orvScaleDownu8C(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride);
        return;
    }
    if (srcHeight <= kBandSourceRows) {
        scale_DownSampleToAny(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride);
        return;
    }
    // Bands of whole blocks: every band has the image's fx and fy.
    const uint32_t fy = srcHeight / dstHeight;
    const uint32_t bandRows = fy > kBandSourceRows ? fy : kBandSourceRows - kBandSourceRows % fy;
    runBands(poolPlan(kOrvLogFile, dstHeight, bandRows / fy), [&](const Band& b) {
        scale_DownSampleToAny(src + size_t(b.first) * fy * srcStride, srcWidth, b.count * fy, srcStride,
                              dst + size_t(b.first) * dstStride, dstWidth, b.count, dstStride);
    });
}

}  // extern "C"
