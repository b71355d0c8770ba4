// Thresholds: entries, the in-place rule, the path choice and the pool
// driver.
#include <cstring>

#include "filter/threshold/threshold.h"
#include "orv_buffer.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_nbhd.h"
#include "orv_mem.h"
#include "orvik/arith/histogram.h"

ORV_LOG_FILE("orvikThresholdZ");

namespace orv {
namespace {

constexpr uint32_t kInlineRowsPerWorker = 40;  // fixed thresholds: the pool above this many rows per worker
constexpr uint32_t kRangePoolRows = 60;        // range threshold: the pool from this many rows
constexpr uint32_t kChunkRows = 80;            // chunks of about this many rows, a multiple of the jobs
constexpr uint32_t kRangeMinWidth = 16;        // the range's scalar-unit kernel from this width

// One threshold operation of the family: its rule, how its reference form
// is called, and the texts and policies of its pool driver.
struct Op {
    const char* name;     // reported when an in-place temporary cannot be had
    ThresholdRule rule;
    uint32_t t, tv, fv;   // the arguments of its reference form
    void (*cform)(const Op& op, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds);
    const char* wmuNote;  // the pool driver's note on its vector path
    const char* lockWarning;
    bool lockWithoutVector;  // workers lock whenever units are reserved, not only on the vector path
    bool ceilChunks;         // rows per chunk rounded up
    bool cNote;              // the scalar rows note when they fall back to the reference form
};

void cFixed(const Op& op, const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
    orvFilterThresholdu8_v2C(s, w, h, ss, d, ds, op.t);
}
void cFixedInv(const Op& op, const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
    orvFilterThresholdinvu8_v2C(s, w, h, ss, d, ds, op.t);
}
void cValues(const Op& op, const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
    orvFilterThresholdu8_v3C(s, w, h, ss, d, ds, op.t, op.tv, op.fv);
}

const char* const kFixedNote = "orvFilterThresholdu8 using WMU implementation: width = %d";
const char* const kFixedWarning = "Warning - WMU could not be locked.";
const char* const kOtherWarning = "Warning - WMU could not be locked. ";

Op fixedOp(const char* name, uint32_t t, bool inverted) {
    return Op{name,      inverted ? ThresholdRule::below(t) : ThresholdRule::atLeast(t),
              t,         255,
              0,         inverted ? cFixedInv : cFixed,
              kFixedNote, kFixedWarning,
              false,     false,
              true};
}

// All given rows on the calling thread: the scalar-unit kernel on rows of
// 8-byte multiples, else the reference form.
void scalarRows(const Op& op, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
    if (allAligned(8, src, dst, ss, ds, w)) {
        thresholdRows(op.rule, src, w, h, ss, dst, ds);
        return;
    }
    if (op.cNote) ORV_LOG_RT(2, "Calling the C-implementaion.");
    op.cform(op, src, w, h, ss, dst, ds);
}

// A threshold call on the band driver: rows without a window, at any
// address (no staging). A band takes the vector kernel where its worker
// holds a context on the vector path, else the scalar rows.
struct Stage {
    const Op* op;
    uint32_t width;
    bool vector = false;
};

NbhdCall rowsCall(const Stage& st, const uint8_t* src, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
    NbhdCall c = NbhdCall::image(src, ss, dst, ds, h, st.width, 0, 0);
    c.stageRows = false;
    c.ctx = &st;
    c.band = [](const void* ctx, const NbhdCall& c, uint32_t y, uint32_t n, int32_t vlen, uint8_t*) {
        const Stage& st = *static_cast<const Stage*>(ctx);
        const uint8_t* s = c.src + size_t(y) * c.srcStride;
        uint8_t* d = c.dst + size_t(y) * c.dstStride;
        if (st.vector && vlen > 0)
            thresholdRows(st.op->rule, s, st.width, n, c.srcStride, d, c.dstStride);
        else
            scalarRows(*st.op, s, st.width, n, c.srcStride, d, c.dstStride);
    };
    return c;
}

// The pool driver: chunks of about 80 rows, a multiple of the jobs, each
// thread taking the chunks it took in the last such call first; the
// vector kernel where the image is at least one vector wide. Where the
// workers lock, one without a context takes no chunks; what no worker took,
// the coordinator computes, so every row is written.
void poolRows(const Op& op, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
    WmuReservation res;
    Stage st{&op, w};
    st.vector = res.hasUnits() && res.info.VLEN > 0 && w >= uint32_t(res.info.VLEN);
    if (st.vector) ORV_LOG_RT(2, op.wmuNote, (int)w);
    const uint32_t n = st.vector ? res.jobs() : poolWorkers();
    const uint64_t per = uint64_t(kChunkRows) * n;
    const uint32_t chunks = h < per ? n : uint32_t(n * (h / per));
    uint32_t rows = op.ceilChunks ? uint32_t((uint64_t(h) + chunks - 1) / chunks) : h / chunks;
    if (!rows) rows = 1;

    BandPlan plan = st.vector || op.lockWithoutVector ? BandPlan::wmuOrSkip(kOrvLogFile, res, h, rows, op.lockWarning)
                                                     : BandPlan::pool(kOrvLogFile, h, rows);
    plan.jobs = n;
    plan.affinity = true;
    nbhdRunPlan(rowsCall(st, src, h, ss, dst, ds), plan);
}

// The rows on the caller's thread, through a 128-byte-aligned temporary
// copied into dst when they are in place. False when the temporary cannot
// be had (reported under the operation's name; nothing written).
bool inlineRows(const Op& op, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
    const Stage st{&op, w};
    if (src != dst) {
        nbhdRunInline(rowsCall(st, src, h, ss, dst, ds));
        return true;
    }
    const uint64_t stride = (uint64_t(w) + 127) / 128 * 128;
    const uint64_t bytes = stride * h;
    ScopedBlock tmp;
    if (bytes <= UINT32_MAX) tmp = ScopedBlock(uint32_t(bytes), 128);
    if (!tmp) {
        orv_err_printf(op.name, __LINE__);
        return false;
    }
    nbhdRunInline(rowsCall(st, src, h, ss, tmp.get(), uint32_t(stride)));
    memcpy2D_MT(tmp.get(), dst, w, h, uint32_t(stride), ds);
    return true;
}

// The fixed and value thresholds: the pool above 40 rows per worker, the
// caller's thread otherwise.
orvStatus dispatch(const Op& op, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst,
                   uint32_t ds) {
    if (uint64_t(h) > uint64_t(kInlineRowsPerWorker) * poolWorkers()) {
        poolRows(op, src, w, h, ss, dst, ds);
        return ORV_SUCCESS;
    }
    return inlineRows(op, src, w, h, ss, dst, ds) ? ORV_SUCCESS : ORV_OUT_OF_MEMORY;
}

bool planes(const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t& ss, const uint8_t* dst,
            uint32_t& ds) {
    return checkPlanes(name, w, h, {{src, &ss, 1}, {dst, &ds, 1}});
}

// The level of the Otsu function: the family's histogram of the image,
// then the variance search.
uint32_t FilterThresholdOtsu_threshold(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride) {
    uint32_t hist[256] = {};
    orvImageIntensityHistogram(src, stride, 0, 0, w, h, hist);
    return otsuLevel(hist, uint64_t(w) * h);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvFilterThresholdu8(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst,
                                    uint32_t threshold) {
    ORV_LOG_RT(1, "%s:src=%p, width=%d, height=%d, dst=%p, threshold=%d", "orvFilterThresholdu8",
               (const void*)src, (int)width, (int)height, (const void*)dst, (int)threshold);
    orvFilterThresholdu8_v2(src, width, height, width, dst, width, threshold);
}

ORVIK_API void orvFilterThresholdu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                       uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t threshold) {
    static const char* const name = "orvFilterThresholdu8_v2";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, threshold=%d", name,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst, (int)dstStride,
               (int)threshold);
    if (!planes(name, src, srcWidth, srcHeight, srcStride, dst, dstStride)) return;
    if (threshold >= 256) {
        for (uint32_t y = 0; y < srcHeight; ++y) std::memset(dst + size_t(y) * dstStride, 0, srcWidth);
        return;
    }
    dispatch(fixedOp(name, threshold, false), src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvFilterThresholdinvu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t threshold) {
    static const char* const name = "orvFilterThresholdinvu8_v2";
    if (!planes(name, src, srcWidth, srcHeight, srcStride, dst, dstStride)) return;
    dispatch(fixedOp(name, threshold, true), src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API orvStatus orvFilterThresholdu8_v3(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                            uint32_t threshold, uint32_t trueValue, uint32_t falseValue) {
    static const char* const name = "orvFilterThresholdu8_v3";
    ORV_LOG_RT(1, "%s:src=%p, width=%d, height=%d, stride=%d, dst=%p", name, (const void*)src, (int)srcWidth,
               (int)srcHeight, (int)srcStride, (const void*)dst);
    ORV_LOG_RT(1, "%s:dstStride=%d, threshold=%d, trueValue=%d, falseValue=%d", name, (int)dstStride,
               (int)threshold, (int)trueValue, (int)falseValue);
    if (!planes(name, src, srcWidth, srcHeight, srcStride, dst, dstStride)) return ORV_BAD_ARGUMENT;
    if (threshold >= 256) {
        for (uint32_t y = 0; y < srcHeight; ++y)
            std::memset(dst + size_t(y) * dstStride, uint8_t(falseValue), srcWidth);
        return ORV_SUCCESS;
    }
    const Op op{name,
                ThresholdRule::above(threshold, uint8_t(trueValue), uint8_t(falseValue)),
                threshold,
                trueValue,
                falseValue,
                cValues,
                "orvFilterThresholdu8_v3 using WMU implementation: width = %d",
                kOtherWarning,
                true,
                false,
                true};
    return dispatch(op, src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API orvStatus orvFilterThresholdRangeu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                              uint32_t lowThresh, uint32_t highThresh) {
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, lowThresh=%d, "
               "highThresh=%d",
               "orvFilterThresholdRangeu8", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (const void*)dst, (int)dstStride, (int)lowThresh, (int)highThresh);
    return orvFilterThresholdRangeu8_v2(src, srcWidth, srcHeight, srcStride, dst, dstStride, lowThresh, highThresh,
                                        255, 0);
}

ORVIK_API orvStatus orvFilterThresholdRangeu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                                 uint32_t lowThresh, uint32_t highThresh, uint32_t trueValue,
                                                 uint32_t falseValue) {
    static const char* const name = "orvFilterThresholdRangeu8_v2";
    ORV_LOG_RT(1, "%s:src=%p, width=%d, height=%d, stride=%d, dst=%p", name, (const void*)src, (int)srcWidth,
               (int)srcHeight, (int)srcStride, (const void*)dst);
    ORV_LOG_RT(1, "%s:dstStride=%d, lowThresh=%d, highThresh=%d, trueValue=%d, falseValue=%d", name,
               (int)dstStride, (int)lowThresh, (int)highThresh, (int)trueValue, (int)falseValue);
    if (!planes(name, src, srcWidth, srcHeight, srcStride, dst, dstStride)) return ORV_BAD_ARGUMENT;

    if (!allAligned(8, src, dst, srcStride, dstStride, srcWidth) || srcWidth < kRangeMinWidth)
        return orvFilterThresholdRangeu8_v2C(src, srcWidth, srcHeight, srcStride, dst, dstStride, lowThresh,
                                             highThresh, trueValue, falseValue);
    const Op op{name,
                ThresholdRule::range(lowThresh, highThresh, uint8_t(trueValue), uint8_t(falseValue)),
                lowThresh,
                trueValue,
                falseValue,
                nullptr,
                "orvFilterThresholdRangeu8_v2 using WMU implementation: width = %d",
                kOtherWarning,
                true,
                true,
                false};
    if (srcHeight < kRangePoolRows)
        return inlineRows(op, src, srcWidth, srcHeight, srcStride, dst, dstStride) ? ORV_SUCCESS : ORV_OUT_OF_MEMORY;
    poolRows(op, src, srcWidth, srcHeight, srcStride, dst, dstStride);
    return ORV_SUCCESS;
}

ORVIK_API void orvFilterThresholdOtsuu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                        uint32_t thresholdType) {
    static const char* const name = "orvFilterThresholdOtsuu8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, thresholdType=%d",
               name, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst,
               (int)dstStride, (int)thresholdType);
    if (!planes(name, src, srcWidth, srcHeight, srcStride, dst, dstStride)) return;
    if (!allAligned(8, src, dst, srcStride, dstStride, srcWidth)) {
        orvFilterThresholdOtsuu8C(src, srcWidth, srcHeight, srcStride, dst, dstStride, thresholdType);
        return;
    }
    const uint32_t t = FilterThresholdOtsu_threshold(src, srcWidth, srcHeight, srcStride) + 1;
    if (thresholdType == 1)
        orvFilterThresholdinvu8_v2(src, srcWidth, srcHeight, srcStride, dst, dstStride, t);
    else
        orvFilterThresholdu8_v2(src, srcWidth, srcHeight, srcStride, dst, dstStride, t);
}

}  // extern "C"
