// The vector Lucas-Kanade tracker: its entry, its core over the Q7 kernels
// of the granted vector length (or the scalar fallbacks without a context),
// its pool run by chunks of features, and the exported vector kernels.
#include <algorithm>
#include <cstring>

#include "features/lkflow/lkflow.h"
#include "features/lkflow/lkflow_core.h"
#include "features/lkflow/lkflow_drivers.h"
#include "features/lkflow/lkflow_wmu.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"

// Tracks features with 16-bit patches, in chunks that may run on a pool. The entry converts
// positions and level records through LkFixedArrays, plans the chunks and has runBands call
// trackLK_wmuFeature with a scratch slice for each. That function lays out the slice and runs
// lkTrackCore with WmuKernels. Chunks share the level records for reading and write separate
// ranges of positions and status; the positions reach the caller's array only after the run
// succeeds.
ORV_LOG_FILE("orvikTrackLK_WMUZ");

namespace orv {
namespace {

constexpr uint32_t kRow = 32;  // values per buffer row (64 bytes)

// The kernels of one core run. Any granted length takes the kernels made
// for rows of 32 values (the 64-byte forms' rows of 16 values would limit
// the window to 13 x 13); no context: the scalar fallbacks.
struct WmuKernels {
    using T = int16_t;
    static constexpr uint32_t kRowP = kRow, kRowO = kRow;
    // Fixed for a whole run, so the patches and sums of a feature come from one set of kernels.
    bool vector;
    // Only the vector form is told the row length. The scalar form must fill rows of the same 32
    // values, since the core finds its window parts with kRowP and kRowO in both cases.
    void sample(const LkLevel& L, int16_t* dst, int32_t W, int32_t H, int32_t cx, int32_t cy) const {
        if (vector)
            lkSample16Vector(L.ptr, dst, uint32_t(L.width), uint32_t(L.height), uint32_t(W), uint32_t(H), cx, cy,
                             L.stride, kRow);
        else
            lkSample16Scalar(L.ptr, dst, uint32_t(L.width), uint32_t(L.height), uint32_t(W), uint32_t(H), cx, cy,
                             L.stride);
    }
    void derivatives(const int16_t* P, int16_t* Ix, int16_t* Iy, int32_t winW, int32_t) const {
        if (vector)
            lkIxIy16Vector(P, Ix, Iy, uint32_t(winW), kRow);
        else
            lkIxIy16Scalar(P, Ix, Iy, uint32_t(winW));
    }
    // Without all, g[2] to g[4] must keep the values of the last full call: the core still solves
    // with them when only bx and by are new.
    void sums(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy, uint32_t w, uint32_t h,
              bool all, int32_t* g) const {
        if (vector)
            lkSums16Vector(I, J, Ix, Iy, w, h, kRow, all, g);
        else
            lkSums16Scalar(I, J, Ix, Iy, w, h, all, g);
    }
};

// Buffer rows of a window of half height hh: the first patch, J, Ix, Iy,
// each with its spare row.
inline size_t bufferRows(int32_t hh) { return size_t(2 * hh + 4) + 3 * size_t(2 * hh + 2); }

}  // namespace

// The 128 bytes pay for aligning the first patch. A half height of 3 needs 10 + 3 * 8 = 34 rows of
// 64 bytes, 2176 bytes, besides that and the tables.
size_t lkWmuScratchBytes(int32_t windowHeight, int32_t levels) {
    const int32_t hh = std::max(windowHeight, 0) >> 1;
    return size_t(std::max(levels, 0)) * 2 * sizeof(LkLevel) + 128 + bufferRows(hh) * kRow * sizeof(int16_t);
}

// Follows the contract of trackLK_feature: out brings the starting positions and receives the
// results, and declined arguments return without touching out or status. The scratch must be
// aligned for LkLevel, whose tables lie at its start.
void trackLK_wmuFeature(const uint8_t* levelZero1, const uint8_t* levelZero2, const orvPyrLevel_v2* records1,
                        const orvPyrLevel_v2* records2, const int32_t* in, int32_t* out, int32_t* status,
                        int32_t count, int32_t hw, int32_t hh, int32_t maxIterations, int32_t nPyramidLevels,
                        void* scratch, size_t scratchBytes, uint32_t rowP, uint32_t rowO, int32_t termCriteria,
                        float maxEpsilon, int32_t vectorLength) {
    if (!scratch || !records1 || !records2 || !in || !out || !status || !levelZero1 || !levelZero2 || count <= 0 ||
        hh <= 1 || hw <= 1 || nPyramidLevels < 0)
        return;
    // Square windows up to 29 x 29 in rows of 32 values.
    if (hw != hh || 2 * hw + 3 > int32_t(kRow) || rowP != kRow || rowO != kRow) return;
    const int32_t L = nPyramidLevels;
    // The full height 2 * hh + 1 is passed because the size function halves it back to hh.
    if (scratchBytes < lkWmuScratchBytes(2 * hh + 1, L)) return;
    auto* t1 = static_cast<LkLevel*>(scratch);
    LkLevel* t2 = t1 + L;
    // Rounds up to a multiple of 128, so an address ending in 0x90 moves to the next one ending in
    // 0x00. At most 127 bytes are lost, within the reserve.
    const uintptr_t b = (reinterpret_cast<uintptr_t>(t2 + L) + 127) & ~uintptr_t(127);
    auto* P = reinterpret_cast<int16_t*>(b);
    int16_t* J = P + size_t(2 * hh + 4) * kRow;
    int16_t* Ix = J + size_t(2 * hh + 2) * kRow;
    int16_t* Iy = Ix + size_t(2 * hh + 2) * kRow;
    lkLevelTable(levelZero1, records1, L, t1);
    lkLevelTable(levelZero2, records2, L, t2);
    for (int32_t i = 0; i < count; ++i) status[i] = 1;
    lkTrackCore(WmuKernels{vectorLength > 0}, t1, t2, in, out, status, count, hw, hh, L,
                lkFixedStop(termCriteria, maxIterations, maxEpsilon), P, J, Ix, Iy);
}

// The pixels are read through the level records; src1, src2 and the image sizes are only traced
// and checked. Each step depends on the one before: the arrays give the level count, which gives
// the scratch size, which the plan needs.
int orvTrackLKOpticalFlowu8_v3_WMU(const uint8_t* src1, const uint8_t* src2, uint32_t width, uint32_t height,
                                   uint32_t stride, const orvPyrLevel_v2* src1Pyr, const orvPyrLevel_v2* src2Pyr,
                                   const float* featureXY, const float* featureXY_estimate, float* featureXY_out,
                                   int32_t* featureStatus, int32_t featureLen, int32_t windowWidth,
                                   int32_t windowHeight, int32_t nPyramidLevels, int32_t termCriteria,
                                   int32_t maxIterations, float maxEpsilon, int32_t use_initial_estimate,
                                   orvWmuInfo* info) {
    static constexpr const char kName[] = "orvTrackLKOpticalFlowu8_v3_WMU";
    static constexpr char kMalloc[] = " orvTrackLKOpticalFlowu8_v3: Malloc Failure!";
    ORV_LK_V3_TRACE(kName);
    if (!stride) stride = width;
    ORV_CHECK(width <= stride, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(featureLen > 0, kName, ORV_BAD_ARGUMENT);
    ORV_CHECK(featureXY_out && featureXY && src1 && src2 && src1Pyr && src2Pyr && featureStatus, kName,
              ORV_BAD_ARGUMENT);
    // Without an initial estimate the search starts at the feature's own position, that is, with
    // no displacement.
    const float* starts = use_initial_estimate ? featureXY_estimate : featureXY;
    ORV_CHECK(starts, kName, ORV_BAD_ARGUMENT);
    // Its destructor releases the arrays on every return below.
    LkFixedArrays a;
    int st = a.prepare(kMalloc, src1Pyr, src2Pyr, featureXY, starts, featureLen, nPyramidLevels);
    if (st != ORV_SUCCESS) return st;
    const int32_t L = a.levels;
    const uint32_t slice = scratchSlice(lkWmuScratchBytes(windowHeight, L));
    if (!slice) {
        ORV_LOG(4, "%s", kMalloc);
        return ORV_OUT_OF_MEMORY;
    }
    const uint32_t threads = info->numThreads > 0 ? uint32_t(info->numThreads) : 1;
    // Fewer than five features per thread run as one job: 4 threads need at least 20.
    const bool pool = uint64_t(featureLen) >= 5 * uint64_t(threads);
    BandPlan plan;
    plan.file = kOrvLogFile;
    plan.rows = uint32_t(featureLen);
    // The added 1 lets as many chunks as there are threads cover every feature: 22 features on 4
    // threads give chunks of 6, and four of them hold up to 24.
    plan.chunk = pool ? uint32_t(featureLen) / threads + 1 : uint32_t(featureLen);
    plan.jobs = pool ? threads : 1;
    plan.lock = Lock::Prepared;  // the reservation's mode, no second mode
    plan.info = info;
    plan.scratchPerWorker = slice;
    const orvPyrLevel_v2* r1 = a.aligned;
    const orvPyrLevel_v2* r2 = a.aligned + L;
    // With no levels there is no record to read, and trackLK_wmuFeature returns at once on the
    // null pointers.
    const uint8_t* z1 = L > 0 ? r1[0].ptr : nullptr;
    const uint8_t* z2 = L > 0 ? r2[0].ptr : nullptr;
    // A value of 257 therefore acts as 1.
    const int32_t crit = int32_t(uint8_t(termCriteria));  // its low 8 bits on every path
    // A chunk sees its own features from index 0. Positions are x, y pairs, so their offset is
    // twice that of the status. Halving the window makes an even size act as the next odd one: 8
    // gives a half of 4 and a window of 9.
    const BandResult res = runBands(plan, [&](const Band& b) {
        trackLK_wmuFeature(z1, z2, r1, r2, a.in + 2 * size_t(b.first), a.out + 2 * size_t(b.first),
                           featureStatus + b.first, int32_t(b.count), windowWidth >> 1, windowHeight >> 1,
                           maxIterations, a.requested, b.scratch, slice, kRow, kRow, crit, maxEpsilon, b.vlen);
    });
    if (!res.ran) {
        ORV_LOG(4, "%s", kMalloc);
        return ORV_OUT_OF_MEMORY;
    }
    // Reached only when the run took place, so the error returns above leave featureXY_out
    // unwritten by this step.
    a.results(featureXY_out);
    return ORV_SUCCESS;
}

}  // namespace orv

using namespace orv;

extern "C" {

// The last argument is the row distance of dst in values, not bytes: 16 here and 32 in the form
// below. The patch and derivative buffers given to the later kernels must use the same distance.
ORVIK_API void getRectSubPix16_asm_64(const uint8_t* level, int16_t* dst, uint32_t levelWidth, uint32_t levelHeight,
                                      uint32_t patchWidth, uint32_t patchHeight, int32_t centreX, int32_t centreY,
                                      uint32_t levelStride) {
    lkSample16Vector(level, dst, levelWidth, levelHeight, patchWidth, patchHeight, centreX, centreY, levelStride, 16);
}
ORVIK_API void getRectSubPix16_asm_128(const uint8_t* level, int16_t* dst, uint32_t levelWidth, uint32_t levelHeight,
                                       uint32_t patchWidth, uint32_t patchHeight, int32_t centreX, int32_t centreY,
                                       uint32_t levelStride) {
    lkSample16Vector(level, dst, levelWidth, levelHeight, patchWidth, patchHeight, centreX, centreY, levelStride, 32);
}
ORVIK_API void calcIxIy16_asm_64(const int16_t* patch, int16_t* Ix, int16_t* Iy, uint32_t winW) {
    lkIxIy16Vector(patch, Ix, Iy, winW, 16);
}
ORVIK_API void calcIxIy16_asm_128(const int16_t* patch, int16_t* Ix, int16_t* Iy, uint32_t winW) {
    lkIxIy16Vector(patch, Ix, Iy, winW, 32);
}
// Here w and h are the counts themselves, and the five sums go to result, so J stays intact,
// unlike in calcbxbyGxGy_asm.
ORVIK_API void calcbxbyGxGy16_asm_64(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy,
                                     uint32_t w, uint32_t h, int32_t* result) {
    lkSums16Vector(I, J, Ix, Iy, w, h, 16, true, result);
}
ORVIK_API void calcbxbyGxGy16_asm_128(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy,
                                      uint32_t w, uint32_t h, int32_t* result) {
    lkSums16Vector(I, J, Ix, Iy, w, h, 32, true, result);
}
// Asks for bx and by alone, for a window part whose tensor is already known.
ORVIK_API void calcbxby16_asm_64(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy, uint32_t w,
                                 uint32_t h, int32_t* result) {
    lkSums16Vector(I, J, Ix, Iy, w, h, 16, false, result);
}
ORVIK_API void calcbxby16_asm_128(const int16_t* I, const int16_t* J, const int16_t* Ix, const int16_t* Iy, uint32_t w,
                                  uint32_t h, int32_t* result) {
    lkSums16Vector(I, J, Ix, Iy, w, h, 32, false, result);
}

}  // extern "C"
