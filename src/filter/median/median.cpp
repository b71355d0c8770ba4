// Medians: entries, the 3x3 vector path and the M x N row bands.
#include <algorithm>
#include <cstring>

#include "filter/median/median.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikBlurZ");

namespace orv {
namespace {

constexpr uint32_t kMxNBand = 40;  // rows per band of the M x N median, and its single-thread limit

// ---- M x N ----

struct MxN {
    const uint8_t* src;
    uint32_t srcStride;
    uint8_t* dst;
    uint32_t dstStride;
    uint32_t width, m, n;
};

// Filtered row y: the exact median of every window inside the image, then
// the first and last m / 2 columns copied (the whole row when the window is
// wider than the image).
void filterRow(const MxN& f, uint32_t y, int16_t* buffer) {
    const uint8_t* s = f.src + size_t(y) * f.srcStride;
    uint8_t* d = f.dst + size_t(y) * f.dstStride;
    const uint32_t hm = f.m / 2, hn = f.n / 2;
    if (f.width < f.m) {
        std::memcpy(d, s, 2 * size_t(f.width));
        return;
    }
    for (uint32_t x = hm; x + hm < f.width; ++x) {
        int16_t* b = buffer;
        for (uint32_t r = 0; r < f.n; ++r, b += f.m)
            std::memcpy(b, f.src + size_t(y - hn + r) * f.srcStride + 2 * size_t(x - hm), 2 * size_t(f.m));
        storeAt<int16_t>(d + 2 * size_t(x), iorvMedianSelects16(buffer, f.m * f.n));
    }
    std::memcpy(d, s, 2 * size_t(hm));
    std::memcpy(d + 2 * size_t(f.width - hm), s + 2 * size_t(f.width - hm), 2 * size_t(hm));
}

#define ORV_MEDIAN_TRACE(name, src, w, h, ss, dst, ds)                                                 \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name,    \
               (const void*)(src), (int)(w), (int)(h), (int)(ss), (const void*)(dst), (int)(ds))

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- 3x3 ----

ORVIK_API void orvFilterMedian3x3u8(const uint8_t* srcImg, uint32_t width, uint32_t height, uint8_t* dstImg) {
    ORV_LOG_RT(1, "%s:srcImg=%p, width=%d, height=%d, dstImg=%p", "orvFilterMedian3x3u8", (const void*)srcImg,
               (int)width, (int)height, (const void*)dstImg);
    // Without the scratch of its unaligned rows version 3 writes nothing;
    // the C form gives the same pixels without any.
    if (orvFilterMedian3x3u8_v3(srcImg, width, height, width, dstImg, width, 0, 0) == ORV_OUT_OF_MEMORY)
        orvFilterMedian3x3u8_v3C(srcImg, width, height, width, dstImg, width, 1, 0);
}

ORVIK_API void orvFilterMedian3x3u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t* dst, uint32_t dstStride) {
    ORV_MEDIAN_TRACE("orvFilterMedian3x3u8_v2", src, srcWidth, srcHeight, srcStride, dst, dstStride);
    if (!checkPlanes("orvFilterMedian3x3u8_v2", srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 1}}))
        return;
    orvFilterMedian3x3u8_v2C(src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API orvStatus orvFilterMedian3x3u8_v3(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                            orvBorderType borderType, uint8_t borderValue) {
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, borderType=%d, "
               "borderValue=%d",
               "orvFilterMedian3x3u8_v3", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (const void*)dst, (int)dstStride, (int)borderType, (int)borderValue);
    if (!dstStride) dstStride = srcWidth;
    ORV_CHECK(srcWidth <= dstStride, "orvFilterMedian3x3u8_v3", ORV_BAD_ARGUMENT);
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcWidth <= srcStride && srcHeight && srcWidth && src && dst, "orvFilterMedian3x3u8_v3",
              ORV_BAD_ARGUMENT);

    // Every path fills the frame alike: replicated for border type 2, the
    // constant borderValue for every other type.
    const bool replicate = borderType == 2;
    WmuReservation res;
    if (!res.hasUnits())
        return orvFilterMedian3x3u8_v3C(src, srcWidth, srcHeight, srcStride, dst, dstStride, replicate ? 2 : 1,
                                        borderValue);

    ORV_LOG_RT(2, "orvFilterMedian3x3u8 using WMU implementation: width = %d", (int)srcWidth);
    MedianRow m;
    m.width = srcWidth;
    m.x1 = srcWidth;
    m.colEdge = replicate ? Edge::Replicate : Edge::Constant;
    m.value = borderValue;
    NbhdCall c = median3x3Call(m, src, srcStride, dst, dstStride, srcHeight, 0, srcHeight, m.colEdge);
    c.coordinatorHelps = true;  // more jobs: the caller takes bands beside them
    if (!nbhdRunWmu(kOrvLogFile, c, res, bandRowsWmu(srcHeight, res.jobs())).ran) {
        ORV_LOG(3, "orvFilterMedian3x3u8 out of memory");
        return ORV_OUT_OF_MEMORY;
    }
    return ORV_SUCCESS;
}

// ---- M x N ----

ORVIK_API orvStatus orvFilterMedianMxNs16(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint32_t M, uint32_t N, int16_t* dst,
                                          uint32_t dstStride) {
    const char* name = "orvFilterMedianMxNs16";
    if (!srcStride) srcStride = rowBytes(srcWidth, 2);
    ORV_CHECK(srcWidth <= srcStride / 2, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(srcHeight && srcWidth && src && dst && N >= 3, name, ORV_BAD_ARGUMENT);
    if (!dstStride) dstStride = rowBytes(srcWidth, 2);
    ORV_CHECK(srcWidth <= dstStride / 2, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(M >= 3, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(M % 2 == 1 && N % 2 == 1, name, ORV_BAD_ARGUMENT);
    srcStride &= ~1u;
    dstStride &= ~1u;

    const MxN f{reinterpret_cast<const uint8_t*>(src), srcStride, reinterpret_cast<uint8_t*>(dst), dstStride,
                srcWidth, M, N};
    const uint64_t window = uint64_t(M) * N;
    const uint64_t windowBytes = 2 * window;
    // Filtered rows: those whose window lies inside the image (none when
    // the image is lower or narrower than the window: every row is copied
    // and no window buffer is needed).
    const uint32_t hn = N / 2;
    const uint32_t filtered = srcHeight >= N && srcWidth >= M ? srcHeight - 2 * hn : 0;
    auto oom = [&] {
        ORV_LOG(4, "orvFilterMedianMxNs16Z: Unable to allocate tempArray");
        return ORV_OUT_OF_MEMORY;
    };

    if (!filtered) {
    } else if (srcHeight > kMxNBand) {
        BandPlan plan = poolPlan(kOrvLogFile, filtered, kMxNBand);
        plan.scratchPerWorker = scratchSlice(windowBytes);
        if (!plan.scratchPerWorker || uint64_t(plan.scratchPerWorker) * plan.jobs > UINT32_MAX) return oom();
        const BandResult r = runBands(plan, [&](const Band& b) {
            for (uint32_t y = hn + b.first; y < hn + b.first + b.count; ++y)
                filterRow(f, y, reinterpret_cast<int16_t*>(b.scratch));
        });
        if (!r.ran) return oom();
    } else {
        if (windowBytes > UINT32_MAX) return oom();
        ScopedBlock buffer(uint32_t(windowBytes), 8);
        if (!buffer) return oom();
        for (uint32_t y = hn; y < hn + filtered; ++y) filterRow(f, y, reinterpret_cast<int16_t*>(buffer.get()));
    }

    // The rows whose window leaves the image are copied, each once.
    const size_t rowLen = 2 * size_t(srcWidth);
    for (uint32_t y = 0; y < srcHeight; ++y)
        if (y < hn || y >= hn + filtered) std::memcpy(f.dst + size_t(y) * dstStride, f.src + size_t(y) * srcStride, rowLen);
    return ORV_SUCCESS;
}

}  // extern "C"
