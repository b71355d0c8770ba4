// Adaptive thresholds: entries, the blurs and the comparison pass on the
// pool and the WMU.
#include "filter/adaptive/adaptive.h"
#include "filter/box/box.h"
#include "filter/gaussian/gaussian.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_nbhd.h"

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

// The comparison on the band driver, in place on the blurred dst: rows
// without a window, the source row in rows[0] and the blurred row in the
// destination. Under a context a band runs the row kernel through the
// driver, which stages rows off 128-byte multiples (the blurred row with
// them); without one, the scalar-unit kernel where the band's rows fit it,
// else the C form.
struct Pass {
    uint32_t width;
    AdaptiveCompare cmp;
};

void passRow(const void* ctx, const uint8_t* const* rows, uint8_t* d, uint32_t) {
    const Pass& p = *static_cast<const Pass*>(ctx);
    adaptiveRow(p.cmp, p.cmp.blurFirst ? d : rows[0], p.cmp.blurFirst ? rows[0] : d, p.width, d);
}

void passBand(const void* ctx, const NbhdCall& c, uint32_t y, uint32_t n, int32_t vlen, uint8_t* ring) {
    if (vlen > 0) return nbhdBand(c, y - c.firstRow, n, ring);
    const Pass& p = *static_cast<const Pass*>(ctx);
    const uint8_t* s = rowAt(c.src, y, c.srcStride);
    uint8_t* d = rowAt(c.dst, y, c.dstStride);
    // Rows of a and b: the blur and the source, ordered by the compare.
    const bool bf = p.cmp.blurFirst;
    const uint8_t *pa = bf ? d : s, *pb = bf ? s : d;
    const uint32_t as = bf ? c.dstStride : c.srcStride, bs = bf ? c.srcStride : c.dstStride;
    if (p.width >= kMinWidthUnit && allAligned(kAlignUnit, pa, pb, as, bs))
        AdaptiveThresholdu8Z_kernel_asm(pa, pb, p.width, n, as, d, c.dstStride, bs, p.cmp.thr, p.cmp.maxValue,
                                        p.cmp.mode);
    else
        adaptiveRowsC(p.cmp, s, c.srcStride, d, c.dstStride, p.width, n);
}

// The comparison in bands of 40 rows: on the reservation's jobs under WMU
// locks for images of 128 columns and more (one job up to 40 rows), else on
// every pool worker; a job without a context computes its bands on the
// scalar unit.
void compareMT(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t maxValue, uint32_t type,
               int32_t value, uint8_t* dst, uint32_t ds) {
    const Pass pass{w, adaptiveCompare(maxValue, type, value)};
    NbhdCall c = NbhdCall::image(src, ss, dst, ds, h, w, 0, 0);
    c.row = passRow;
    c.band = passBand;
    c.ctx = &pass;
    c.updatesDst = true;
    WmuReservation res;
    const bool vector = res.hasUnits() && res.info.numThreads > 0 && w >= kMinWidthWmu;
    BandPlan plan = BandPlan::pool(kOrvLogFile, h, kBandRows);
    if (vector) {
        plan = BandPlan::wmu(kOrvLogFile, res, h, kBandRows,
                             "Warning - This thread with thread-ID = %d, couldn't lock WMU context! Using Scalar Code.");
        plan.lockWarningIndex = true;
        if (h <= kBandRows) plan.jobs = 1;
    }
    BandResult r = nbhdRunPlan(c, plan);
    if (!r.ran) {
        // Without the staging scratch the pass runs on the scalar unit.
        ORV_LOG(3, "Warning - Adaptive threshold scratch could not be allocated. Using Scalar Code.");
        plan.lock = Lock::None;
        r = nbhdRunPlan(c, plan);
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
