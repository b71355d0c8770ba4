// Foreground integral: cells of three scales compared with displaced boxes
// of the background's integrals, coarse to fine, cell rows on the pool.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "orvik/shape/fgintegral.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"

// Marks a mask pixel 255 where the foreground frame's block sums match no nearby background box,
// and leaves 0 elsewhere; summed-area tables make each box cost four reads. Both entries pack
// their arguments, validate them and call run, which clears the mask and goes through cells of 4,
// 2 and 1 mask pixels a side. The coarsest scale marks blocks, and each finer scale retests just
// the pixels still marked. The mask is therefore both the result and the state handed from scale
// to scale, so one scale must finish before the next starts.
ORV_LOG_FILE("orvikIntegrateImageYuvZ");

namespace orv {
namespace {

// Entry (x, y) is the sum of the pixels above and to the left of it, so a table has one more row
// and column than its plane.
struct Integral {
    const uint32_t* p;
    size_t pitch;  // entries
    // Sum over columns x .. x + w - 1 and rows y .. y + h - 1.
    uint32_t box(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
        // Unsigned arithmetic wraps, so tables that have overflowed still give the right result
        // while the box's own sum fits 32 bits. A box of zero width or height gives 0.
        const size_t a = size_t(y) * pitch, b = size_t(y + h) * pitch;
        return p[a + x] + p[b + x + w] - p[b + x] - p[a + x + w];
    }
};

struct Frame {
    Integral y, cb, cr;
};

// w, h, bigW and bigH are in source pixels, outW and outH in mask pixels; nx and ny count the
// whole cells that fit the source.
struct Scale {
    Frame bg, fg;
    uint32_t w, h;
    uint8_t* mask;
    size_t maskStride;
    uint32_t outW, outH;
    uint32_t s, bigW, bigH, nx, ny, thrY, thrC;
};

// True when the sums differ by less than thr, so a thr of 0 matches nothing. The difference is
// read as signed and widened to 64 bits, because INT32_MIN has no 32-bit negation and thr can
// exceed INT32_MAX.
inline bool within(uint32_t a, uint32_t b, uint32_t thr) {
    const int32_t d = static_cast<int32_t>(a - b);
    return (d < 0 ? -int64_t(d) : int64_t(d)) < int64_t(thr);
}

// One cell row of a scale.
void cellRow(const Scale& sc, uint32_t cy) {
    const uint32_t s = sc.s;
    for (uint32_t cx = 0; cx < sc.nx; ++cx) {
        const uint32_t ox = cx * s, oy = cy * s;
        // Rounding down the cell size can give more cells than mask pixels: a width of 100 for 30
        // outputs makes cells of 3 and nx = 33 at s = 1.
        if (ox >= sc.outW || oy >= sc.outH) continue;  // cells past the output
        // The top-left pixel stands for the whole cell, since the coarser scale wrote its larger
        // block with one value.
        if (s < 4 && !sc.mask[oy * sc.maskStride + ox]) continue;
        const uint32_t x0 = cx * sc.bigW, y0 = cy * sc.bigH;
        // Chroma planes are half size in both directions, so positions and box sizes are halved
        // for them.
        const uint32_t hw = sc.bigW / 2, hh = sc.bigH / 2;
        const uint32_t fy = sc.fg.y.box(x0, y0, sc.bigW, sc.bigH);
        const uint32_t fcb = sc.fg.cb.box(x0 / 2, y0 / 2, hw, hh), fcr = sc.fg.cr.box(x0 / 2, y0 / 2, hw, hh);
        bool background = false;
        // At the finest scale the two outermost cells on every side are forced to background
        // without a comparison.
        if (s == 1 && (cx < 2 || cy < 2 || cx + 3 > sc.nx || cy + 3 > sc.ny)) {
            background = true;
        } else {
            // A background box matches when it lies wholly inside the frame and all three planes
            // are within their thresholds.
            auto probe = [&](int64_t px, int64_t py) {
                if (px < 0 || py < 0 || px > int64_t(sc.w - sc.bigW) || py > int64_t(sc.h - sc.bigH)) return false;
                const uint32_t x = uint32_t(px), y = uint32_t(py);
                return within(fy, sc.bg.y.box(x, y, sc.bigW, sc.bigH), sc.thrY) &&
                       within(fcb, sc.bg.cb.box(x / 2, y / 2, hw, hh), sc.thrC) &&
                       within(fcr, sc.bg.cr.box(x / 2, y / 2, hw, hh), sc.thrC);
            };
            // The search zigzags through the start in runs of 1 to 7 steps, alternating direction,
            // each step moving 4s pixels across and s down, or both reversed. It probes before and
            // after the vertical move. For s = 1 the offsets begin (4,0), (4,1), (0,1), (0,0),
            // (-4,0), (-4,-1), so the undisplaced box comes fourth. X and Y advance even when a
            // probe falls outside the frame, which keeps the path the same for every cell.
            int64_t X = x0, Y = y0;
            for (int k = 1; k <= 7 && !background; ++k) {
                const int64_t sg = k % 2 ? 1 : -1, dx = 4 * int64_t(s) * sg;
                for (int r = 0; r < k && !background; ++r) {
                    const int64_t px = X + dx;
                    if (px >= 0 && probe(px, Y)) background = true;
                    Y += int64_t(s) * sg;
                    if (!background && px >= 0 && probe(px, Y)) background = true;
                    X += dx;
                }
            }
        }
        // run has already cleared the mask, so the coarsest scale has nothing to write for
        // background.
        if (background && s == 4) continue;
        const uint8_t v = background ? 0 : 255;
        const uint32_t ex = std::min(ox + s, sc.outW), ey = std::min(oy + s, sc.outH);
        for (uint32_t y = oy; y < ey; ++y) std::memset(sc.mask + y * sc.maskStride + ox, v, ex - ox);
    }
}

// The scale's Y threshold: the cell's area times threshold, times s twice,
// truncated (saturated to the u32 range), divided by s.
uint32_t thresholdY(uint32_t cellArea, float threshold, uint32_t s) {
    // With 4x4 cells and a threshold of 2.5, s = 4 gives 640 / 4 = 160, s = 2 gives 80 and s = 1
    // gives 40. The limit grows with s but the area with its square, so larger cells must match
    // more closely per pixel.
    float a = float(cellArea) * threshold;
    a = a * float(s);
    a = a * float(s);
    const uint32_t t = !(a > 0.f) ? 0 : a >= 4294967296.f ? UINT32_MAX : uint32_t(a);
    return t / s;
}

// Strides are in bytes, also for the 32-bit tables; run turns those into entries.
struct Args {
    const uint32_t *bgY, *bgCb, *bgCr, *fgY, *fgCb, *fgCr;
    uint32_t w, h, yStride, cbStride, crStride;
    uint8_t* mask;
    uint32_t outW, outH, maskStride;
    float threshold;
};

bool checked(const char* name, const Args& a) {
    // A table row needs w + 1 entries of 4 bytes; the sum is widened first so that it cannot wrap.
    ORV_CHECK(a.yStride >= 4 * (uint64_t(a.w) + 1), name, false);
    ORV_CHECK(a.h != 0, name, false);
    ORV_CHECK(a.w != 0, name, false);
    ORV_CHECK(a.bgY && a.bgCb && a.bgCr && a.fgY && a.fgCb && a.fgCr, name, false);
    ORV_CHECK(a.mask != nullptr, name, false);
    ORV_CHECK(a.cbStride >= 4 * (uint64_t(a.w / 2) + 1) && a.crStride >= 4 * (uint64_t(a.w / 2) + 1), name, false);
    ORV_CHECK(a.outW != 0, name, false);
    ORV_CHECK(a.outH != 0, name, false);
    ORV_CHECK(a.maskStride >= a.outW, name, false);
    // Cells of at least one pixel.
    ORV_CHECK(a.outW <= a.w && a.outH <= a.h, name, false);
    return true;
}

void run(const Args& a, bool pool) {
    const uint32_t cellW = a.w / a.outW, cellH = a.h / a.outH;
    for (uint32_t y = 0; y < a.outH; ++y) std::memset(a.mask + size_t(y) * a.maskStride, 0, a.outW);
    const Frame bg{{a.bgY, a.yStride / 4}, {a.bgCb, a.cbStride / 4}, {a.bgCr, a.crStride / 4}};
    const Frame fg{{a.fgY, a.yStride / 4}, {a.fgCb, a.cbStride / 4}, {a.fgCr, a.crStride / 4}};
    for (uint32_t s : {4u, 2u, 1u}) {
        Scale sc{bg, fg, a.w, a.h, a.mask, a.maskStride, a.outW, a.outH, s, s * cellW, s * cellH, 0, 0, 0, 0};
        sc.nx = a.w / sc.bigW;
        sc.ny = a.h / sc.bigH;
        sc.thrY = thresholdY(cellW * cellH, a.threshold, s);
        sc.thrC = sc.thrY / 4;
        // No whole cell fits at this scale, so it leaves the mask as it is.
        if (!sc.nx || !sc.ny) continue;
        if (!pool) {
            for (uint32_t cy = 0; cy < sc.ny; ++cy) cellRow(sc, cy);
            continue;
        }
        // Cell rows claimed one at a time by the workers.
        runBands(BandPlan::pool(kOrvLogFile, sc.ny, 1), [&](const Band& b) {
            for (uint32_t cy = b.first; cy < b.first + b.count; ++cy) cellRow(sc, cy);
        });
    }
}

void trace(const char* name, const Args& a) {
    ORV_LOG_RT(1,
               "%s:bgIntegralY=%p, bgIntegralCb=%p, bgIntegralCr=%p, fgIntegralY=%p, fgIntegralCb=%p, "
               "fgIntegralCr=%p, srcWidth=%d, srcHeight=%d",
               name, (const void*)a.bgY, (const void*)a.bgCb, (const void*)a.bgCr, (const void*)a.fgY,
               (const void*)a.fgCb, (const void*)a.fgCr, (int)a.w, (int)a.h);
    ORV_LOG_RT(1,
               "%s:srcYStride=%d, srcCbStride=%d, srcCrStride=%d, outputMask=%p, outputWidth=%d, outputHeight=%d, "
               "outputMaskStride=%d, threshold=%f",
               name, (int)a.yStride, (int)a.cbStride, (int)a.crStride, (void*)a.mask, (int)a.outW, (int)a.outH,
               (int)a.maskStride, (double)a.threshold);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvFindForegroundIntegrateImageYCbCr420u32(
    const uint32_t* bgIntegralY, const uint32_t* bgIntegralCb, const uint32_t* bgIntegralCr,
    const uint32_t* fgIntegralY, const uint32_t* fgIntegralCb, const uint32_t* fgIntegralCr, uint32_t srcWidth,
    uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* outputMask,
    uint32_t outputWidth, uint32_t outputHeight, uint32_t outputMaskStride, float threshold) {
    static const char kName[] = "orvFindForegroundIntegrateImageYCbCr420u32";
    const Args a{bgIntegralY, bgIntegralCb, bgIntegralCr, fgIntegralY, fgIntegralCb, fgIntegralCr, srcWidth,
                 srcHeight,   srcYStride,   srcCbStride,  srcCrStride, outputMask,  outputWidth, outputHeight,
                 outputMaskStride, threshold};
    trace(kName, a);
    if (!checked(kName, a)) return;
    // This is ny at s = 1, and the division is valid only after the checks: 480 rows for 270
    // outputs give cells of 1 and 480 cell rows. The pool is used only when they outnumber the
    // workers.
    const uint32_t cellRows = srcHeight / (srcHeight / outputHeight);
    run(a, cellRows > poolWorkers());
}

ORVIK_API void orvFindForegroundIntegrateImageYCbCr420u32C(
    const uint32_t* bgIntegralY, const uint32_t* bgIntegralCb, const uint32_t* bgIntegralCr,
    const uint32_t* fgIntegralY, const uint32_t* fgIntegralCb, const uint32_t* fgIntegralCr, uint32_t srcWidth,
    uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t* outputMask,
    uint32_t outputWidth, uint32_t outputHeight, uint32_t outputMaskStride, float threshold) {
    static const char kName[] = "orvFindForegroundIntegrateImageYCbCr420u32C";
    const Args a{bgIntegralY, bgIntegralCb, bgIntegralCr, fgIntegralY, fgIntegralCb, fgIntegralCr, srcWidth,
                 srcHeight,   srcYStride,   srcCbStride,  srcCrStride, outputMask,  outputWidth, outputHeight,
                 outputMaskStride, threshold};
    if (!checked(kName, a)) return;
    run(a, false);
}

}  // extern "C"
