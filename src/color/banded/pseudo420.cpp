// Pseudo-planar YCrCb 4:2:0 to RGBA8888, the conversion that runs on the
// vector unit: with WMU units, bands of even heights on the pool's workers,
// each under its own context, staging through its scratch slice the rows
// of a plane whose pointer or stride is not a multiple of 128; without
// units, the scalar-unit rows on the caller's thread or through the band
// driver, or the reference for shapes those rows do not take.
#include "color/banded/banded.h"

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_rowdrv.h"

ORV_LOG_FILE("orvikColorZ");

namespace orv::color {
namespace {

inline uint32_t roundUp128(uint64_t v) { return uint32_t((v + 127) / 128 * 128); }

// The planes of a call and the staging layout of a worker's slice: luma
// row at 0, chroma row at aw, output row at 2 aw.
struct Pseudo420 {
    const uint8_t* y;
    const uint8_t* c;
    uint8_t* dst;
    uint32_t ys, cs, ds, width, height;
    uint32_t aw;
    bool stageY, stageC, stageOut;
};

// The rows of one band under a context of vector length vlen.
void wmuBand(const Pseudo420& p, const Band& b) {
    const uint32_t vlen = uint32_t(b.vlen);
    const uint32_t nVec = p.width / vlen, rem = p.width % vlen;
    const uint32_t pairBytes = (p.width + 1) / 2 * 2;
    const size_t dstStep = p.ds / 4 * size_t(4);
    const uint8_t* yRow = p.y + size_t(b.first) * p.ys;
    const uint8_t* cRow = p.c + size_t(b.first / 2) * p.cs;  // bands start on even rows
    uint8_t* dRow = p.dst + size_t(b.first) * dstStep;
    // The slice's areas (no slice when nothing is staged).
    uint8_t* sy = b.scratch;
    uint8_t* sc = b.scratch ? b.scratch + p.aw : nullptr;
    uint8_t* so = b.scratch ? b.scratch + 2 * size_t(p.aw) : nullptr;
    for (uint32_t i = 0; i < b.count; ++i) {
        if (p.stageY) wmuCopyRowToAligned(yRow, p.width, p.ys, vlen, sy, p.aw);
        if (p.stageC) wmuCopyRowToAligned(cRow, pairBytes, p.cs, vlen, sc, p.aw);
        YCrCb420PseudoPlanarToRGB8888_wmu_asm(p.stageY ? sy : yRow, p.stageC ? sc : cRow, p.stageOut ? so : dRow,
                                              nVec, rem, vlen);
        if (p.stageOut) wmuCopyRowFromAligned(so, 4 * p.width, roundUp128(4 * uint64_t(p.width)), vlen, dRow, p.ds);
        yRow += p.ys;
        if (i & 1) cRow += p.cs;
        dRow += dstStep;
    }
}

}  // namespace
}  // namespace orv::color

using namespace orv;
using namespace orv::color;

extern "C" {

ORVIK_API void orvColorYCrCb420PseudoPlanarToRGB8888u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                       uint32_t srcYStride, uint32_t srcCStride, uint8_t* dst,
                                                       uint32_t dstStride) {
    static constexpr char name[] = "orvColorYCrCb420PseudoPlanarToRGB8888u8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcYStride=%d, srcCStride=%d, dst=%p, dstStride=%d", name,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcYStride, (int)srcCStride, (void*)dst,
               (int)dstStride);
    ORV_CHECK(srcHeight, name);
    if (!pseudo420PlanesFit(name, src, srcWidth, srcYStride, srcCStride, dst, dstStride)) return;
    const uint8_t* chroma = src + size_t(srcYStride) * srcHeight;
    bool units;
    {
        WmuReservation probe;
        units = probe.hasUnits();
    }
    if (units) {
        WmuReservation res;
        const uint32_t n = res.jobs();
        const bool stageY = !allAligned(128, src, srcYStride), stageC = !allAligned(128, chroma, srcCStride);
        const bool stageOut = !allAligned(128, static_cast<const uint8_t*>(dst), dstStride);
        const uint64_t slice = stageY || stageC || stageOut ? (6 * uint64_t(srcWidth) + 511) / 128 * 128 : 0;
        if (slice > UINT32_MAX) return;  // no scratch of that size can be had
        uint32_t rowsPerBand = uint32_t((uint64_t(srcHeight) + 3 * uint64_t(n) - 1) / (3 * uint64_t(n))) & ~1u;
        if (!rowsPerBand) rowsPerBand = 2;
        const Pseudo420 p{src, chroma, dst, srcYStride, srcCStride, dstStride, srcWidth, srcHeight,
                          roundUp128(srcWidth), stageY, stageC, stageOut};
        BandPlan plan = BandPlan::wmu(kOrvLogFile, res, srcHeight, rowsPerBand, nullptr);
        plan.scratchPerWorker = uint32_t(slice);
        // A worker without a context converts its bands with the scalar-unit rows.
        runBands(plan, [&](const Band& b) {
            if (b.vlen > 0)
                wmuBand(p, b);
            else
                pseudo420RgbaRows(src + size_t(b.first) * srcYStride, srcYStride,
                                  chroma + size_t(b.first / 2) * srcCStride, srcCStride,
                                  dst + size_t(b.first) * (dstStride / 4 * size_t(4)), dstStride, srcWidth, b.count,
                                  b.first, true);
        });
        return;
    }
    if (srcWidth >= 4 && srcWidth % 2 == 0 && srcHeight % 2 == 0 && aligned(src, 2)) {
        if (uint64_t(srcHeight) > 40 * uint64_t(poolWorkers()))
            Color_bandDriver(src, srcWidth, srcHeight, srcYStride, srcCStride, dst, dstStride, kBandPseudo420Rgba);
        else
            YCrCb420PseudoPlanarToRGB8888u8Z(src, srcWidth, srcHeight, srcYStride, srcCStride, dst, dstStride, chroma);
        return;
    }
    orvColorYCrCb420PseudoPlanarToRGB8888u8C(src, srcWidth, srcHeight, srcYStride, srcCStride, dst, dstStride);
}

}  // extern "C"
