// Adaptive thresholds: entries, the blurs and the comparison pass on the
// pool and the WMU.
#include "filter/adaptive/adaptive.h"
#include "filter/box/box.h"
#include "filter/gaussian/gaussian.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikAdaptiveThresholdZ");

namespace orv {

void adaptiveBlur(AdaptiveBlur b, bool reference, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss,
                  uint8_t* dst, uint32_t ds) {
    // Images smaller than an exported filter takes are blurred by the same
    // definition through the C forms, so the comparison never reads a
    // destination the blur left unwritten.
    switch (b) {
    case AdaptiveBlur::Gaussian3x3:
        if (w < 2 || h < 2) gaussianC(1, 1, src, w, h, ss, dst, ds, true, GaussFrame::Renormalise);
        else if (reference) orvFilterGaussian3x3u8_v2(src, w, h, ss, dst, ds, 1);
        else orvFilterGaussian3x3u8_v3(src, w, h, ss, dst, ds, 0, 0);
        return;
    case AdaptiveBlur::Gaussian5x5:
        if (reference && w >= 5 && h >= 5) orvFilterGaussian5x5u8_v2(src, w, h, ss, dst, ds, 1);
        else FilterGaussian5x5u8_wrapper_scalar(src, w, h, ss, dst, ds, 1);
        return;
    case AdaptiveBlur::Gaussian11x11:
        if (w < 11 || h < 11) gaussianC(1, 5, src, w, h, ss, dst, ds, true, GaussFrame::Renormalise);
        else orvFilterGaussian11x11u8_v2(src, w, h, ss, dst, ds, 1);
        return;
    case AdaptiveBlur::Mean3x3:
        if (w < 2 || h < 2) boxFilterC(3, src, w, h, ss, dst, ds, Edge::Constant, 0);
        else orvBoxFilter3x3u8(src, w, h, ss, dst, ds);
        return;
    case AdaptiveBlur::Mean5x5:
        if (w < 5 || h < 5) boxFilterC(5, src, w, h, ss, dst, ds, Edge::Constant, 0);
        else orvBoxFilter5x5u8(src, w, h, ss, dst, ds);
        return;
    case AdaptiveBlur::Mean11x11:
        if (w < 11 || h < 11) boxFilterC(11, src, w, h, ss, dst, ds, Edge::Constant, 0);
        else orvBoxFilter11x11u8(src, w, h, ss, dst, ds);
        return;
    }
}

namespace {

constexpr uint32_t kBandRows = 40;
constexpr uint32_t kMinWidthWmu = 128;
constexpr uint32_t kAlignUnit = 8;   // the scalar-unit kernel's rows
constexpr uint32_t kMinWidthUnit = 8;

struct Pass {
    const uint8_t* src;
    uint32_t srcStride;
    uint8_t* dst;
    uint32_t dstStride;
    uint32_t width;
    AdaptiveCompare cmp;

    // Rows of a and b: the blur (dst) and the source, ordered by the compare.
    const uint8_t* a() const { return cmp.blurFirst ? dst : src; }
    const uint8_t* b() const { return cmp.blurFirst ? src : dst; }
    uint32_t aStride() const { return cmp.blurFirst ? dstStride : srcStride; }
    uint32_t bStride() const { return cmp.blurFirst ? srcStride : dstStride; }

    void band(const Band& bd) const {
        const uint8_t* pa = rowAt(a(), bd.first, aStride());
        const uint8_t* pb = rowAt(b(), bd.first, bStride());
        uint8_t* d = rowAt(dst, bd.first, dstStride);
        if (bd.vlen > 0) {
            rowdrv_twoSrcOneDstCtx(
                pa, width, bd.count, aStride(), pb, bStride(), d, dstStride, uint32_t(bd.vlen), bd.scratch,
                [](const void* ctx, const uint8_t* s1, const uint8_t* s2, uint32_t w, uint8_t* out, uint32_t vlen) {
                    const AdaptiveCompare& c = *static_cast<const AdaptiveCompare*>(ctx);
                    AdaptiveThresholdu8_wmu_asm(s1, s2, w, vlen, out, c.thr, c.maxValue, c.mode);
                },
                &cmp);
        } else if (width >= kMinWidthUnit && allAligned(kAlignUnit, pa, pb, aStride(), bStride())) {
            AdaptiveThresholdu8Z_kernel_asm(pa, pb, width, bd.count, aStride(), d, dstStride, bStride(), cmp.thr,
                                            cmp.maxValue, cmp.mode);
        } else {
            adaptiveRowsC(cmp, rowAt(src, bd.first, srcStride), srcStride, d, dstStride, width, bd.count);
        }
    }
};

// The comparison in place on the blurred dst, in bands of 40 rows: on the
// reservation's jobs under WMU locks for images of 128 columns and more
// (one job up to 40 rows), else on every pool worker; a job without a
// context computes its bands on the scalar unit.
void compareMT(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t maxValue, uint32_t type,
               int32_t value, uint8_t* dst, uint32_t ds) {
    const Pass pass{src, ss, dst, ds, w, adaptiveCompare(maxValue, type, value)};
    WmuReservation res;
    const bool vector = res.hasUnits() && res.info.numThreads > 0 && w >= kMinWidthWmu;
    BandPlan plan = poolPlan(kOrvLogFile, h, kBandRows);
    if (vector) {
        plan.jobs = h <= kBandRows ? 1 : res.jobs();
        plan.lock = Lock::Mode128Then64;
        plan.info = &res.info;
        plan.lockWarning = "Warning - This thread with thread-ID = %d, couldn't lock WMU context! Using Scalar Code.";
        plan.lockWarningIndex = true;
    }
    // The row driver stages unaligned rows and each band's last row; a
    // staging scratch too large to describe is one that cannot be had.
    const bool staged = vector;
    if (staged) plan.scratchPerWorker = rowdrvScratchBytes({ss, ds, ds});
    auto run = [&](const BandPlan& p) { return runBands(p, [&](const Band& b) { pass.band(b); }); };
    BandResult r;
    if (!staged || plan.scratchPerWorker) r = run(plan);
    if (!r.ran) {
        // Without the staging scratch the pass runs on the scalar unit.
        ORV_LOG(3, "Warning - Adaptive threshold scratch could not be allocated. Using Scalar Code.");
        plan.lock = Lock::None;
        plan.scratchPerWorker = 0;
        r = run(plan);
    }
    if (r.refused) ORV_LOG(3, "Job couldn't be submitted to the worker pool!");
}

#define ORV_ADAPTIVE_TRACE(name, src, w, h, ss, maxValue, type, value, dst, ds)                                   \
    do {                                                                                                         \
        ORV_LOG_RT(1,                                                                                            \
                   "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, maxValue=%d, thresholdType=%d, value=%d, " \
                   "dst=%p",                                                                                     \
                   name, (const void*)(src), (int)(w), (int)(h), (int)(ss), (int)(maxValue), (int)(type),         \
                   (int)(value), (const void*)(dst));                                                            \
        ORV_LOG_RT(1, "%s:dstStride=%d", name, (int)(ds));                                                      \
    } while (0)

void adaptiveThreshold(const char* name, AdaptiveBlur blur, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                       uint32_t srcStride, uint32_t maxValue, uint32_t thresholdType, int32_t value, uint8_t* dst,
                       uint32_t dstStride) {
    ORV_ADAPTIVE_TRACE(name, src, srcWidth, srcHeight, srcStride, maxValue, thresholdType, value, dst, dstStride);
    if (!dstStride) dstStride = srcWidth;
    ORV_CHECK(srcWidth <= dstStride, name);
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcWidth <= srcStride && srcHeight && srcWidth && src && dst, name);
    if (iorvAdaptiveThresholdDegenerate(dst, srcWidth, srcHeight, dstStride, maxValue, thresholdType, value)) return;
    adaptiveBlur(blur, false, src, srcWidth, srcHeight, srcStride, dst, dstStride);
    compareMT(src, srcWidth, srcHeight, srcStride, maxValue, thresholdType, value, dst, dstStride);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

#define ORV_ADAPTIVE(name, blur)                                                                                  \
    ORVIK_API void name(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,            \
                        uint32_t maxValue, uint32_t thresholdType, int32_t value, uint8_t* dst, uint32_t dstStride) { \
        adaptiveThreshold(#name, AdaptiveBlur::blur, src, srcWidth, srcHeight, srcStride, maxValue, thresholdType,   \
                          value, dst, dstStride);                                                                 \
    }
ORV_ADAPTIVE(orvAdaptiveThresholdGaussian3x3u8, Gaussian3x3)
ORV_ADAPTIVE(orvAdaptiveThresholdGaussian5x5u8, Gaussian5x5)
ORV_ADAPTIVE(orvAdaptiveThresholdGaussian11x11u8, Gaussian11x11)
ORV_ADAPTIVE(orvAdaptiveThresholdMean3x3u8, Mean3x3)
ORV_ADAPTIVE(orvAdaptiveThresholdMean5x5u8, Mean5x5)
ORV_ADAPTIVE(orvAdaptiveThresholdMean11x11u8, Mean11x11)
#undef ORV_ADAPTIVE

}  // extern "C"
