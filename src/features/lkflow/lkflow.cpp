// Lucas-Kanade optical flow: the entries, their path choice and the drivers
// of the floating-point and fixed-point trackers.
#include <algorithm>
#include <cstring>

#include "features/lkflow/lkflow.h"
#include "features/lkflow/lkflow_drivers.h"
#include "features/lkflow/lkflow_wmu.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "ostrel.h"

// Sends each Lucas-Kanade call down one of three paths, chosen by window shape, alignment and, for
// v3, the WMU units reported: floating point, fixed point or WMU. The floating-point path reserves
// one block of working memory, puts the start positions into the output array and lets
// trackLKPyramidC refine them there. The fixed-point path works on 16.16 copies held by
// LkFixedArrays, and its steps must run as prepare, lkRunFixed, results. The caller's positions
// are written only by that last step, so a failure before it leaves them alone.
ORV_LOG_FILE("orvikTrackZ");

namespace orv {

namespace {

// The floating-point tracker reads its start positions from the output array, so this has to run
// before trackLKPyramidC. Each feature takes two floats. A caller may pass the same array for
// both; the copy is then skipped, since memcpy must not be given overlapping memory.
void copyStarts(const float* starts, float* out, int32_t featureLen) {
    if (featureLen > 0 && starts && out && starts != out) std::memcpy(out, starts, sizeof(float) * 2 * size_t(featureLen));
}

// The floating-point tracker's working memory for the odd window of the
// requested sizes (an even size tracks with the next odd one).
ScopedBlock floatWork(int32_t windowWidth, int32_t windowHeight, int32_t levels, size_t* bytes,
                      uint64_t extra = 0) {
    *bytes = (lkFloatWorkBytes(windowWidth >> 1, windowHeight >> 1, levels) + 7) / 8 * 8;
    ScopedBlock b;
    // Added in 64 bits so that a large extra cannot wrap into a small request. The work size was
    // rounded up to a multiple of 8, which keeps records placed right behind it aligned.
    const uint64_t total = uint64_t(*bytes) + extra;
    // A total that does not fit the 32-bit allocator size leaves b empty, which callers handle
    // like a refused allocation.
    if (total <= UINT32_MAX) b = ScopedBlock(uint32_t(total), 16);
    else ORV_LOG(2, "%s => Allocation failed: %d bytes, %d aligned", "_memAlign", -1, 16);
    return b;
}

}  // namespace

// The v1 entry returns no code, so a failed allocation shows only in the statuses. The starts are
// copied before the block is tested, so the output positions are filled in that case too.
void lkFloatPathV1(const uint8_t* src1, const uint8_t* src2, const orvPyrLevel* src1Pyr, const orvPyrLevel* src2Pyr,
                   const float* featureXY, float* featureXY_out, int32_t* featureStatus, int32_t featureLen,
                   int32_t windowWidth, int32_t windowHeight, int32_t maxIterations, int32_t nPyramidLevels) {
    // A negative level count is sized as zero here, while the tracker still receives the raw count
    // and declines it.
    const int32_t L = std::max(nPyramidLevels, 0);
    size_t workBytes;
    // The work and the strided forms of both level arrays in one block.
    const uint64_t records = uint64_t(L) * 2 * sizeof(orvPyrLevel_v2);
    ScopedBlock block = floatWork(windowWidth, windowHeight, L, &workBytes, records);
    copyStarts(featureXY, featureXY_out, featureLen);
    if (!block) {
        // Nothing could be tracked: every feature is reported lost.
        if (featureStatus)
            for (int32_t i = 0; i < featureLen; ++i) featureStatus[i] = -4;
        return;
    }
    // The records start behind the tracker's own bytes; the tracker is told workBytes, not the
    // size of the whole block.
    auto* r1 = reinterpret_cast<orvPyrLevel_v2*>(block.get() + workBytes);
    orvPyrLevel_v2* r2 = r1 + L;
    const orvPyrLevel_v2* levels1 = nullptr;
    const orvPyrLevel_v2* levels2 = nullptr;
    // With either array missing both level pointers stay null, and trackLKPyramidC then returns
    // before it touches the statuses.
    if (src1Pyr && src2Pyr) {
        for (int32_t l = 0; l < L; ++l) {
            // The packed record has no stride of its own, so its width serves as the stride.
            r1[l] = {src1Pyr[l].ptr, src1Pyr[l].width, src1Pyr[l].height, src1Pyr[l].width};
            r2[l] = {src2Pyr[l].ptr, src2Pyr[l].width, src2Pyr[l].height, src2Pyr[l].width};
        }
        levels1 = r1;
        levels2 = r2;
    }
    // Halving gives the half window: 7 and 6 become 3, both tracking 7 pixels. Criterion 0 selects
    // the tracker's built-in threshold, so the epsilon of 0 is not used.
    trackLKPyramidC(src1, src2, levels1, levels2, featureXY, featureXY_out, featureStatus, featureLen,
                    windowWidth >> 1, windowHeight >> 1, maxIterations, nPyramidLevels, block.get(), workBytes, 0,
                    0.f);
}

namespace {

// Unlike lkFloatPathV1 this reports a refused allocation by its return value, and does so before
// copying the starts, so the output array is then unchanged.
int floatPathV3(const uint8_t* src1, const uint8_t* src2, const orvPyrLevel_v2* src1Pyr,
                const orvPyrLevel_v2* src2Pyr, const float* featureXY, const float* starts, float* featureXY_out,
                int32_t* featureStatus, int32_t featureLen, int32_t windowWidth, int32_t windowHeight,
                int32_t nPyramidLevels, int32_t termCriteria, int32_t maxIterations, float maxEpsilon) {
    size_t workBytes;
    ScopedBlock work = floatWork(windowWidth, windowHeight, std::max(nPyramidLevels, 0), &workBytes);
    if (!work) return ORV_OUT_OF_MEMORY;
    copyStarts(starts, featureXY_out, featureLen);
    trackLKPyramidC(src1, src2, src1Pyr, src2Pyr, featureXY, featureXY_out, featureStatus, featureLen,
                    windowWidth >> 1, windowHeight >> 1, maxIterations, nPyramidLevels, work.get(), workBytes,
                    termCriteria, maxEpsilon);
    return ORV_SUCCESS;
}

}  // namespace

// ---- fixed-point driver ----

int LkFixedArrays::prepare(const char* mallocMessage, const orvPyrLevel_v2* s1, const orvPyrLevel_v2* s2,
                           const float* featureXY, const float* starts, int32_t featureLen, int32_t nLevels) {
    // The clamped count sizes and indexes the tables; the raw one is kept in requested, because
    // lkRunFixed hands it on to the tracker.
    levels = std::max(nLevels, 0);
    requested = nLevels;
    src1 = s1;
    src2 = s2;
    len = featureLen;
    // Sixteen bytes per feature are two input and two output coordinates of 4 bytes each, followed
    // by one record table per image. For 100 features and 4 levels that is 1600 bytes plus 8
    // records. A negative featureLen would turn into a huge unsigned number, so callers check it
    // first.
    const uint64_t bytes = uint64_t(featureLen) * 16 + uint64_t(levels) * 2 * sizeof(orvPyrLevel_v2);
    raw = bytes <= UINT32_MAX ? _memAlign(uint32_t(bytes ? bytes : 8), 8) : nullptr;
    if (!raw) {
        ORV_LOG(4, "%s", mallocMessage);
        return ORV_OUT_OF_MEMORY;
    }
    in = static_cast<int32_t*>(raw);
    out = in + 2 * size_t(featureLen);
    // The table starts 16 bytes per feature into the block, so it keeps the block's 8-byte
    // alignment for any feature count.
    aligned = reinterpret_cast<orvPyrLevel_v2*>(out + 2 * size_t(featureLen));
    for (int32_t k = 0; k < 2 * featureLen; ++k) {
        in[k] = lkToFixed(featureXY[k]);
        out[k] = lkToFixed(starts[k]);
    }
    // A refused Alignbuf_v2 has already freed its own copies, so copied1 is set only after
    // success; release() must not free them again.
    if (!Alignbuf_v2(s1, aligned, levels)) {
        ORV_LOG(4, "%s", mallocMessage);
        return ORV_OUT_OF_MEMORY;
    }
    copied1 = levels;
    // If the second set fails, copied1 already equals levels, so release() still frees the first
    // set.
    if (!Alignbuf_v2(s2, aligned + levels, levels)) {
        ORV_LOG(4, "%s", mallocMessage);
        return ORV_OUT_OF_MEMORY;
    }
    copied2 = levels;
    return ORV_SUCCESS;
}

// The record table lies inside raw, so the row copies it points to must be freed before raw is.
// The caller's records are passed as well and must still exist at this point. Clearing both
// pointers makes a second call do nothing.
void LkFixedArrays::release() {
    if (aligned) {
        Deletebuf_v2(src1, aligned, copied1);
        Deletebuf_v2(src2, aligned + levels, copied2);
        aligned = nullptr;
    }
    if (raw) {
        _memAlignFree(raw);
        raw = nullptr;
    }
}

// Converts every feature, lost ones included, so it belongs after a successful lkRunFixed.
void LkFixedArrays::results(float* featureXY_out) const {
    for (int32_t k = 0; k < 2 * len; ++k) featureXY_out[k] = lkFromFixed(out[k]);
}

// Splits the features into bands that share the level tables read-only. Each band writes just its
// own part of a.out and featureStatus and has its own scratch slice, so no locking is needed
// between them.
int lkRunFixed(const char* mallocMessage, const LkFixedArrays& a, int32_t* featureStatus, int32_t windowWidth,
               int32_t windowHeight, int32_t maxIterations, int32_t termCriteria, float maxEpsilon, bool pool) {
    const int32_t L = a.levels;
    const size_t work = lkFixedWorkBytes(windowWidth, windowHeight, L);
    const uint32_t slice = scratchSlice(work);
    const orvPyrLevel_v2* r1 = a.aligned;
    const orvPyrLevel_v2* r2 = a.aligned + L;
    // Level zero is read through the prepared record, not the entry's image pointer, because its
    // rows may have been replaced by a copy with a suitable stride. Without levels there is no
    // record to read.
    const uint8_t* z1 = L > 0 ? r1[0].ptr : nullptr;
    const uint8_t* z2 = L > 0 ? r2[0].ptr : nullptr;
    const int32_t len = a.len;
    const uint32_t n = pool ? poolWorkers() : 1;
    // Threads are used from five features per worker upwards. With 4 workers that means at least
    // 20 features, and the band argument becomes 20 / 4 + 1 = 6.
    const bool threaded = pool && uint64_t(len) >= 5 * uint64_t(n);
    BandPlan plan = BandPlan::pool(kOrvLogFile, uint32_t(len), threaded ? uint32_t(len) / n + 1 : uint32_t(len));
    if (!threaded) plan.jobs = 1;
    plan.scratchPerWorker = slice;
    // A zero slice means no usable scratch size and is reported as out of memory before any band
    // starts.
    if (!slice) {
        ORV_LOG(4, "%s", mallocMessage);
        return ORV_OUT_OF_MEMORY;
    }
    // Positions are offset by twice the band's first feature, statuses by once. For a window of 7
    // the half size is 3 and the row lengths are 10 and 8; for 9 they are 4, 12 and 10.
    const BandResult res = runBands(plan, [&](const Band& b) {
        trackLK_feature(z1, z2, r1, r2, a.in + 2 * size_t(b.first), a.out + 2 * size_t(b.first),
                        featureStatus + b.first, int32_t(b.count), windowWidth >> 1, windowHeight >> 1,
                        maxIterations, a.requested, b.scratch, slice, lkS16(windowWidth), lkS17(windowWidth), termCriteria,
                        maxEpsilon);
    });
    // Bands that did not run are an error too, so the caller skips results().
    if (!res.ran) {
        ORV_LOG(4, "%s", mallocMessage);
        return ORV_OUT_OF_MEMORY;
    }
    return ORV_SUCCESS;
}

}  // namespace orv

using namespace orv;

namespace {

constexpr char kMallocV1[] = " orvTrackLKOpticalFlowu8: Malloc Failure!";
constexpr char kMallocV3[] = " orvTrackLKOpticalFlowu8_v3: Malloc Failure!";

// The fixed-point tracker is used for square windows of 7 or 9 only; both entries rely on this
// test.
inline bool fixedWindow(int32_t ww, int32_t wh) { return ww == wh && (ww == 7 || ww == 9); }

// Failures are only logged, since the v1 entry returns nothing; featureXY_out is then left as the
// caller had it.
void fixedPathV1(const uint8_t* src1, const uint8_t* src2, const orvPyrLevel* src1Pyr, const orvPyrLevel* src2Pyr,
                 const float* featureXY, float* featureXY_out, int32_t* featureStatus, int32_t featureLen,
                 int32_t windowWidth, int32_t windowHeight, int32_t maxIterations, int32_t nPyramidLevels) {
    static constexpr const char kName[] = "orvTrackLKOpticalFlowu8";
    // An empty call ends before the pointer checks, so null arrays are accepted with zero
    // features.
    if (featureLen == 0) return;
    ORV_CHECK(featureLen >= 0, kName);
    ORV_CHECK(featureXY_out && featureXY && src1 && src2 && src1Pyr && src2Pyr && featureStatus, kName);
    const int32_t L = std::max(nPyramidLevels, 0);
    // The strided forms of the caller's packed records.
    ScopedBlock recs;
    // Zero levels still ask for 8 bytes, so an empty recs can only mean failure.
    const uint64_t recBytes = uint64_t(L) * 2 * sizeof(orvPyrLevel_v2);
    if (recBytes <= UINT32_MAX) recs = ScopedBlock(uint32_t(recBytes ? recBytes : 8), 8);
    if (!recs) {
        ORV_LOG(4, "%s", kMallocV1);
        return;
    }
    auto* s1 = reinterpret_cast<orvPyrLevel_v2*>(recs.get());
    orvPyrLevel_v2* s2 = s1 + L;
    for (int32_t l = 0; l < L; ++l) {
        s1[l] = {src1Pyr[l].ptr, src1Pyr[l].width, src1Pyr[l].height, src1Pyr[l].width};
        s2[l] = {src2Pyr[l].ptr, src2Pyr[l].width, src2Pyr[l].height, src2Pyr[l].width};
    }
    // Declared after recs on purpose: a keeps pointers to the records in recs, and locals are
    // destroyed in reverse order.
    LkFixedArrays a;
    // The first-image positions double as starts, so tracking begins with zero displacement.
    if (a.prepare(kMallocV1, s1, s2, featureXY, featureXY, featureLen, nPyramidLevels) != ORV_SUCCESS) return;
    if (lkRunFixed(kMallocV1, a, featureStatus, windowWidth, windowHeight, maxIterations, 0, 0.f, false) !=
        ORV_SUCCESS)
        return;
    a.results(featureXY_out);
}

}  // namespace

extern "C" {

ORVIK_API void orvTrackLKOpticalFlowu8(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                       const orvPyrLevel* src1Pyr, const orvPyrLevel* src2Pyr,
                                       const orvPyrLevel* dx1Pyr, const orvPyrLevel* dy1Pyr, const float* featureXY,
                                       float* featureXY_out, int32_t* featureStatus, int32_t featureLen,
                                       int32_t windowWidth, int32_t windowHeight, int32_t maxIterations,
                                       int32_t nPyramidLevels, float maxResidue, float minDisplacement,
                                       float minEigenvalue, int32_t lightingNormalized) {
    static constexpr const char kName[] = "orvTrackLKOpticalFlowu8";
    ORV_LK_V1_TRACE(kName);
    // v1 has no stride argument, so the width is tested in its place along with both image
    // pointers.
    if (fixedWindow(windowWidth, windowHeight) && allAligned(8, src1, src2, width))
        fixedPathV1(src1, src2, src1Pyr, src2Pyr, featureXY, featureXY_out, featureStatus, featureLen, windowWidth,
                    windowHeight, maxIterations, nPyramidLevels);
    else
        lkFloatPathV1(src1, src2, src1Pyr, src2Pyr, featureXY, featureXY_out, featureStatus, featureLen,
                      windowWidth, windowHeight, maxIterations, nPyramidLevels);
}

// Tests run from the general to the special: an unsuitable window or alignment goes to floating
// point, then the WMU is preferred if units are reported, and the fixed-point tracker takes 7 x 7
// and 9 x 9 of what remains.
ORVIK_API int orvTrackLKOpticalFlowu8_v3(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                         uint32_t stride, const orvPyrLevel_v2* src1Pyr,
                                         const orvPyrLevel_v2* src2Pyr, const float* featureXY,
                                         const float* featureXY_estimate, float* featureXY_out,
                                         int32_t* featureStatus, int32_t featureLen, int32_t windowWidth,
                                         int32_t windowHeight, int32_t nPyramidLevels, int32_t termCriteria,
                                         int32_t maxIterations, float maxEpsilon, int32_t use_initial_estimate) {
    static constexpr const char kName[] = "orvTrackLKOpticalFlowu8_v3";
    ORV_LK_V3_TRACE(kName);
    // The estimate is read only when the flag is set; otherwise it may be null.
    const float* starts = use_initial_estimate ? featureXY_estimate : featureXY;
    if (!(windowWidth == windowHeight && windowWidth <= 29 && allAligned(128, src1, src2, stride)))
        return floatPathV3(src1, src2, src1Pyr, src2Pyr, featureXY, starts, featureXY_out, featureStatus,
                           featureLen, windowWidth, windowHeight, nPyramidLevels, termCriteria, maxIterations,
                           maxEpsilon);
    // The reservation lives until the function returns, so it covers the WMU call that receives
    // its info.
    WmuReservation res(2);
    // Only bits 8 to 15 count: 0x0200 takes this branch, 0x00ff does not.
    if ((ostrel_wmu_get_units() >> 8) & 0xff) {
        ORV_LOG_RT(2, "orvTrackLKOpticalFlowu8_v3 using WMU implementation: width = %d", int(width));
        return orvTrackLKOpticalFlowu8_v3_WMU(src1, src2, width, height, stride, src1Pyr, src2Pyr, featureXY,
                                              featureXY_estimate, featureXY_out, featureStatus, featureLen,
                                              windowWidth, windowHeight, nPyramidLevels, termCriteria, maxIterations,
                                              maxEpsilon, use_initial_estimate, &res.info);
    }
    // Without WMU units a 15 x 15 window, for instance, ends up here despite its alignment.
    if (!fixedWindow(windowWidth, windowHeight))
        return floatPathV3(src1, src2, src1Pyr, src2Pyr, featureXY, starts, featureXY_out, featureStatus,
                           featureLen, windowWidth, windowHeight, nPyramidLevels, termCriteria, maxIterations,
                           maxEpsilon);
    // A zero stride stands for packed rows. The value only feeds the check below; the tracker
    // takes its strides from the level records.
    if (!stride) stride = width;
    ORV_CHECK(width <= stride, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(featureLen > 0, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(featureXY_out && featureXY && src1 && src2 && src1Pyr && src2Pyr && featureStatus, kName,
              ORV_BAD_ARGUMENT);
    ORV_CHECK(starts, kName, ORV_BAD_ARGUMENT);
    LkFixedArrays a;
    int st = a.prepare(kMallocV3, src1Pyr, src2Pyr, featureXY, starts, featureLen, nPyramidLevels);
    if (st != ORV_SUCCESS) return st;
    // The criterion counts by its low 8 bits on every path.
    st = lkRunFixed(kMallocV3, a, featureStatus, windowWidth, windowHeight, maxIterations,
                    int32_t(uint8_t(termCriteria)), maxEpsilon, true);
    if (st != ORV_SUCCESS) return st;
    a.results(featureXY_out);
    return ORV_SUCCESS;
}

ORVIK_API int orvTrackLKOpticalFlowu8_v2(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                         uint32_t stride, const orvPyrLevel_v2* src1Pyr,
                                         const orvPyrLevel_v2* src2Pyr, const float* featureXY,
                                         float* featureXY_out, int32_t* featureStatus, int32_t featureLen,
                                         int32_t windowWidth, int32_t windowHeight, int32_t maxIterations,
                                         int32_t nPyramidLevels) {
    // v3 takes the level count before the iteration count, the reverse of v2, so the arguments
    // must not be passed straight through. Criterion 0 and no estimate give the v1 behaviour.
    return orvTrackLKOpticalFlowu8_v3(src1, src2, width, height, stride, src1Pyr, src2Pyr, featureXY, featureXY,
                                      featureXY_out, featureStatus, featureLen, windowWidth, windowHeight,
                                      nPyramidLevels, 0, maxIterations, 0.0f, 0);
}

}  // extern "C"
