// Box filters: entries, path choice and the band plans.
#include "filter/box/box.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikSmoothZ");

namespace orv {
namespace {

constexpr uint32_t kMinRowsWmu = 20;  // the vector paths: at least this many rows and columns
constexpr uint32_t kMinWidthWmu3x3 = 128;
constexpr uint32_t kMinWidthWmu5x5 = 64;
constexpr uint32_t kMinRowsWmu11x11 = 60;
constexpr uint32_t kMinWidthWmu11x11 = 132;
constexpr uint32_t kRowsPerWorkerInline = 40;  // the scalar path runs inline up to this many rows per worker

#define ORV_BOX_TRACE(name, src, w, h, ss, dst, ds)                                                  \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name,  \
               (const void*)(src), (int)(w), (int)(h), (int)(ss), (const void*)(dst), (int)(ds))
#define ORV_BOX_CONST_TRACE(name, src, w, h, ss, dst, ds, b)                                                      \
    ORV_LOG_RT(1, "%s:srcImgConst=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstImg=%p, dstStride=%d, "        \
                  "blurBorder=%d",                                                                               \
               name, (const void*)(src), (int)(w), (int)(h), (int)(ss), (const void*)(dst), (int)(ds), (int)(b))

// The entry checks of the three exported filters: pointers, sizes, strides
// (0 becoming the width).
bool boxPlanes(const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t& ss, const uint8_t* dst,
               uint32_t& ds) {
    return checkPlanes(name, w, h, {{src, &ss, 1}, {dst, &ds, 1}});
}

// Rows of a band of the float filter: its column sums start afresh at every
// band, so the result does not depend on how many workers share them.
constexpr uint32_t kFloatBandRows = 32;

// An N x N box filter over the whole image: the vector path (under WMU
// locks, a single job on the caller's thread, about three bands per job so
// that a late worker's share is taken up by the others) when units are
// reserved and the image passes its gate, else the pool's workers (or the
// caller's thread up to 40 rows per worker). Every band computes the same
// bytes on any path.
void boxFilter(uint32_t n, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
               Edge edge, uint8_t value, bool wmuGate) {
    BoxBand b;
    b.n = n;
    b.width = w;
    b.edge = edge;
    b.value = value;
    NbhdCall c = boxCall(b, src, ss, dst, ds, h);
    WmuReservation res;
    if (wmuGate && res.hasUnits()) {
        if (n != 3) {
            ORV_LOG_RT(2, n == 5 ? "orvBoxFilter5x5u8 using WMU implementation: widthxheight = %dx%d"
                                 : "orvBoxFilter11x11u8 using WMU implementation: widthxheight = %dx%d",
                       (int)w, (int)h);
            // The 5x5 and 11x11 workers without a context compute their rows all the same.
            c.skipWithoutLock = false;
            c.withoutLockNote = "Switching to Scalar Implementation as WMU couldnot be locked!!!";
        }
        nbhdRunWmu(kOrvLogFile, c, res, bandRowsWmu(h, res.jobs()));
        return;
    }
    const uint32_t workers = poolWorkers();
    if (uint64_t(h) <= uint64_t(kRowsPerWorkerInline) * workers)
        nbhdRunInline(c);
    else
        nbhdRunPool(kOrvLogFile, c, bandRowsWmu(h, workers));
}

// The 5x5 and 11x11 drivers: images of at least N x N.
void boxFilterN(uint32_t n, const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst,
                uint32_t ds) {
    ORV_BOX_CONST_TRACE(name, src, w, h, ss, dst, ds, 1);
    ORV_CHECK(w >= n && h >= n, name);
    const bool gate = n == 5 ? h >= kMinRowsWmu && w >= kMinWidthWmu5x5 : h >= kMinRowsWmu11x11 && w >= kMinWidthWmu11x11;
    boxFilter(n, src, w, h, ss, dst, ds, Edge::Constant, 0, gate);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvBoxFilter3x3u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint8_t* dst, uint32_t dstStride) {
    ORV_BOX_TRACE("orvBoxFilter3x3u8", src, srcWidth, srcHeight, srcStride, dst, dstStride);
    if (!boxPlanes("orvBoxFilter3x3u8", src, srcWidth, srcHeight, srcStride, dst, dstStride)) return;
    orvBoxFilter3x3u8_v2(src, srcWidth, srcHeight, srcStride, dst, dstStride, 0, 0);
}

ORVIK_API orvStatus orvBoxFilter3x3u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                         orvBorderType borderType, uint8_t borderValue) {
    const char* name = "BoxFilter3x3u8_wrapper_WMU";
    ORV_BOX_TRACE(name, src, srcWidth, srcHeight, srcStride, dst, dstStride);
    ORV_LOG_RT(1, "%s:borderType=%d, borderValue=%d", name, (int)borderType, (int)borderValue);
    if (!dstStride) dstStride = srcWidth;
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcWidth <= dstStride && srcWidth <= srcStride && srcHeight >= 2 && srcWidth >= 2 && src && dst, name,
              ORV_BAD_ARGUMENT);
    ORV_BOX_CONST_TRACE("orvFilterBox3x3u8_WMU", src, srcWidth, srcHeight, srcStride, dst, dstStride, borderValue);
    // Border type 1 constant, 2 replicate, every other type the zero border.
    const Edge edge = borderType == 2 ? Edge::Replicate : Edge::Constant;
    const uint8_t value = borderType == 1 ? borderValue : 0;
    boxFilter(3, src, srcWidth, srcHeight, srcStride, dst, dstStride, edge, value,
              srcHeight >= kMinRowsWmu && srcWidth >= kMinWidthWmu3x3);
    return ORV_SUCCESS;
}

ORVIK_API void orvBoxFilter5x5u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint8_t* dst, uint32_t dstStride) {
    ORV_BOX_TRACE("orvBoxFilter5x5u8", src, srcWidth, srcHeight, srcStride, dst, dstStride);
    if (!boxPlanes("orvBoxFilter5x5u8", src, srcWidth, srcHeight, srcStride, dst, dstStride)) return;
    boxFilterN(5, "orvBoxFilter5x5u8_v2", src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvBoxFilter11x11u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride) {
    ORV_BOX_TRACE("orvBoxFilter11x11u8", src, srcWidth, srcHeight, srcStride, dst, dstStride);
    if (!boxPlanes("orvBoxFilter11x11u8", src, srcWidth, srcHeight, srcStride, dst, dstStride)) return;
    boxFilterN(11, "orvBoxFilter11x11u8_wrapper", src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

}  // extern "C"

namespace orv {

bool boxMeansF32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint32_t N, float* dst,
                 uint32_t dstStride) {
    static const char* const name = "orvBoxFilterNxNf32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, N=%d, dst=%p, dstStride=%d", name,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)N, (const void*)dst,
               (int)dstStride);
    ORV_CHECK(N && srcHeight >= N && srcWidth >= N, name, false);
    if (!checkPlanes(name, srcWidth, srcHeight, {{src, &srcStride, 4}, {dst, &dstStride, 4}})) return false;
    const uint32_t w = srcWidth, h = srcHeight;
    const size_t srcBytes = size_t(srcStride) * (h - 1) + size_t(w) * 4, dstBytes = size_t(dstStride) * (h - 1) + size_t(w) * 4;
    const uint8_t *s0 = reinterpret_cast<const uint8_t*>(src), *d0 = reinterpret_cast<const uint8_t*>(dst);
    const bool overlap = s0 < d0 + dstBytes && d0 < s0 + srcBytes;
    if (N == 1) {
        if (src == dst && srcStride == dstStride) return true;
        if (!overlap) {
            memcpy2D_MT(src, dst, w * 4, h, srcStride, dstStride);
            return true;
        }
    }
    // Sources whose rows are not at multiples of 8 bytes, and destinations
    // whose rows are not at whole floats, take the reference.
    if (N > 1 && !(allAligned(8, src, srcStride) && allAligned(4, dst, dstStride))) {
        return boxMeansF32C(src, w, h, srcStride, N, dst, dstStride);
    }
    // In place (or overlapping): the source is read from a copy.
    ScopedBlock copy;
    if (overlap) {
        const uint64_t bytes = uint64_t(w) * 4 * h;
        ORV_CHECK(bytes <= UINT32_MAX, name, false);
        copy = ScopedBlock(uint32_t(bytes), 16);
        ORV_CHECK(copy, name, false);
        memcpy2D_MT(src, copy.get(), w * 4, h, srcStride, w * 4);
        src = reinterpret_cast<const float*>(copy.get());
        srcStride = w * 4;
        if (N == 1) {
            memcpy2D_MT(src, dst, w * 4, h, srcStride, dstStride);
            return true;
        }
    }
    const uint64_t perWorker = (uint64_t(boxColumnSumsLen(w)) * 4 * sizeof(float) + 127) / 128 * 128;
    BandPlan plan = poolPlan(kOrvLogFile, h, kFloatBandRows);
    plan.scratchPerWorker = perWorker <= UINT32_MAX ? uint32_t(perWorker) : 0;
    BandResult r;
    if (plan.scratchPerWorker)
        r = runBands(plan, [&](const Band& b) {
            boxFloatRows(src, w, h, srcStride, N, dst, dstStride, b.first, b.count, reinterpret_cast<float*>(b.scratch));
        });
    ORV_CHECK(r.ran, name, false);
    return true;
}


}  // namespace orv

extern "C" {

ORVIK_API void orvBoxFilterNxNf32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint32_t N, float* dst, uint32_t dstStride) {
    boxMeansF32(src, srcWidth, srcHeight, srcStride, N, dst, dstStride);
}

}  // extern "C"
