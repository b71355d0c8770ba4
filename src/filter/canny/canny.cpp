// Canny detectors: entries, checks, path choice, the 3x3 detector's phases on
// the neighbourhood driver and the general detector's row ranges.
#include <algorithm>
#include <cstring>

#include "filter/canny/canny.h"
#include "filter/sobel/sobel.h"
#include "filter/threshold/threshold.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orv_nbhd.h"

ORV_LOG_FILE("orvikEdgeZ");

namespace orv {
namespace {

constexpr uint32_t kMinRowsPool3x3 = 61;  // the 3x3 detector: from this height on, two phases on the pool
constexpr uint32_t kBandRows3x3 = 80;     // about this many rows per band of the 3x3 phases

// The 3x3 detector's working set: maps of `height` rows at `pitch` bytes
// (magnitudes at 2 * pitch), the seed blocks of every map row (written by
// the suppression, read by the tracing), one blurred-row scratch per job
// and the coordinator, the largest magnitude of every map row.
struct Canny3x3Work {
    ScopedBlock block;
    uint16_t* mag = nullptr;
    uint8_t* dir = nullptr;
    uint64_t* seeds = nullptr;
    uint8_t* scratch = nullptr;
    uint32_t* rowMax = nullptr;
    uint32_t pitch = 0, scratchBytes = 0, seedWords = 0;

    bool allocate(uint32_t width, uint32_t height, uint32_t W, uint32_t slices) {
        const uint64_t pitch64 = (uint64_t(width) + 127) / 128 * 128;
        const uint64_t scratch64 = 3 * pitch64;  // the blurred row, then a row of u16 vertical sums
        const uint64_t mapBytes = 3 * pitch64 * height;
        const uint32_t words = canny3x3SeedWords(W);
        const uint64_t seedBytes = (8ull * words * height + 127) / 128 * 128;
        const uint64_t total = mapBytes + seedBytes + scratch64 * slices + 4ull * height;
        if (pitch64 > UINT32_MAX || total > UINT32_MAX) return false;
        block = ScopedBlock(uint32_t(total), 128);
        if (!block) return false;
        pitch = uint32_t(pitch64);
        scratchBytes = uint32_t(scratch64);
        seedWords = words;
        mag = reinterpret_cast<uint16_t*>(block.get());
        dir = block.get() + 2 * pitch64 * height;
        seeds = reinterpret_cast<uint64_t*>(block.get() + mapBytes);
        scratch = block.get() + mapBytes + seedBytes;
        rowMax = reinterpret_cast<uint32_t*>(scratch + scratch64 * slices);
        // Rows 1 and height-2 bound the suppression and the walks.
        for (uint32_t r : {1u, height - 2}) {
            std::memset(dir + size_t(r) * pitch, 0, pitch);
            std::memset(mag + size_t(r) * pitch, 0, 2 * size_t(pitch));
        }
        return true;
    }
    uint8_t* tmpOf(uint32_t slice) const { return scratch + size_t(slice) * scratchBytes; }
    uint16_t* vsumOf(uint32_t slice) const { return reinterpret_cast<uint16_t*>(tmpOf(slice) + pitch); }
    uint16_t* magRow(uint32_t r) const { return mag + size_t(r) * pitch; }
};

// One call of the 3x3 detector past its checks.
struct Canny3x3Call {
    const uint8_t* src;
    uint32_t width, height, srcStride;
    uint8_t* dst;
    uint32_t dstStride;
    int16_t* dx;  // both planes, or neither
    int16_t* dy;
    uint32_t planePitch;  // elements
    int32_t low, high;
};

template <class T>
void clearRows(T* p, uint32_t width, uint32_t first, uint32_t rows, uint32_t strideBytes) {
    for (uint32_t y = first; y < first + rows; ++y)
        std::memset(reinterpret_cast<uint8_t*>(p) + size_t(y) * strideBytes, 0, size_t(width) * sizeof(T));
}

// The planes' first and last two rows, which hold no gradient; written only
// once the working set is had, so that a refused one leaves every plane as
// it was.
void clearPlaneBorders(const Canny3x3Call& c) {
    if (!c.dx) return;
    const uint32_t bytes = c.planePitch * 2;
    for (int16_t* p : {c.dx, c.dy}) {
        clearRows(p, c.width, 0, 2, bytes);
        clearRows(p, c.width, c.height - 2, 2, bytes);
    }
}

// The two phases of a call: map rows 2 .. height-3, each a window of rows
// (the maps from source rows y-2 .. y+1 with the blurred row above carried
// in the thread's scratch slice, then the suppression from magnitude rows
// y-1 .. y+1), rows in place. W is the map elements computed per row (at
// least 8): the width on the vector path (a multiple of 128), the width
// rounded up to 8 on the scalar-unit kernels.
struct Canny3x3Phases {
    const Canny3x3Call& c;
    const Canny3x3Work& w;
    uint32_t W;
    Canny3x3RowKernels k = canny3x3RowKernels();
    int32_t tLow = 0, tHigh = 0;

    // Map row y from its window; the edge map's row y cleared (rows 0, 1
    // with row 2, the last two with row height-3) for the tracing.
    static void gradient(const void* ctx, const uint8_t* const* rows, uint8_t* dir, uint32_t y,
                         const NbhdRowStep& step) {
        const Canny3x3Phases& p = *static_cast<const Canny3x3Phases*>(ctx);
        const Canny3x3Call& c = p.c;
        Canny3x3GradRow g;
        g.width = c.width;
        g.W = p.W;
        g.tmp = p.w.tmpOf(step.worker);
        g.vsum = p.w.vsumOf(step.worker);
        if (step.fresh) canny3x3BlurRow(rows[0], rows[1], rows[2], c.width, g.tmp, g.vsum);
        g.r0 = rows[1];
        g.r1 = rows[2];
        g.r2 = rows[3];
        g.dir = dir;
        g.mag = p.w.magRow(y);
        if (c.dx) {
            g.dx = c.dx + size_t(y) * c.planePitch;
            g.dy = c.dy + size_t(y) * c.planePitch;
        }
        p.w.rowMax[y] = p.k.gradient(g);
        const uint32_t first = y == 2 ? 0 : y, end = y + 3 == c.height ? c.height : y + 1;
        clearRows(c.dst, c.width, first, end - first, c.dstStride);
    }
    // The suppression of map row y, marking its seed blocks.
    static void suppress(const void* ctx, const uint8_t* const* rows, uint8_t* dir, uint32_t y) {
        const Canny3x3Phases& p = *static_cast<const Canny3x3Phases*>(ctx);
        p.k.suppress(dir, reinterpret_cast<const uint16_t*>(rows[0]), reinterpret_cast<const uint16_t*>(rows[1]),
                     reinterpret_cast<const uint16_t*>(rows[2]), 1, p.W - 1, p.tLow, p.tHigh,
                     p.w.seeds + size_t(y) * p.w.seedWords, p.w.seedWords);
    }

    // The phases' calls: the maps written from the source, then the
    // direction map updated from the magnitudes.
    NbhdCall gradientCall() const {
        NbhdCall n = rowsCall();
        n.src = c.src;
        n.srcStride = c.srcStride;
        n.srcRowBytes = c.width;
        n.above = 2;
        n.workRow = gradient;
        return n;
    }
    NbhdCall suppressCall() const {
        NbhdCall n = rowsCall();
        n.src = reinterpret_cast<const uint8_t*>(w.mag);
        n.srcStride = 2 * w.pitch;
        n.srcRowBytes = 2 * W;
        n.row = suppress;
        return n;
    }
    NbhdCall rowsCall() const {
        NbhdCall n;
        n.dst = w.dir;
        n.dstStride = w.pitch;
        n.height = c.height;
        n.dstRowBytes = W;
        n.firstRow = 2;
        n.endRow = c.height - 2;
        n.ctx = this;
        return n;
    }
    // Thresholds from the largest magnitude of the map rows.
    void thresholds() {
        uint32_t M = 0;
        for (uint32_t y = 2; y + 2 < c.height; ++y) M = std::max(M, w.rowMax[y]);
        tLow = canny3x3Threshold(c.low, M);
        tHigh = canny3x3Threshold(c.high, M);
    }
    void trace() const {
        canny3x3TraceVector(W, c.height, w.dir - 1, w.pitch, c.dst, c.dstStride, w.seeds, w.seedWords);
    }
};

void canny3x3Inline(const Canny3x3Call& c) {
    const uint32_t W = roundUp(c.width, 8);
    Canny3x3Work w;
    if (!w.allocate(c.width, c.height, W, 1)) {
        orv_err_printf("orvFilterCanny3x3u8_v3", __LINE__);
        return;
    }
    clearPlaneBorders(c);
    Canny3x3Phases p{c, w, W};
    nbhdRunInline(p.gradientCall());
    p.thresholds();
    nbhdRunInline(p.suppressCall());
    p.trace();
}

void canny3x3Pool(const Canny3x3Call& c) {
    WmuReservation res;
    const bool planesFit = !c.dx || allAligned(128, c.dx, c.dy, c.planePitch * 2);
    const bool wmu = c.width >= 128 && c.width % 128 == 0 && res.hasUnits() &&
                     allAligned(128, c.src, c.srcStride, c.dst, c.dstStride) && planesFit;
    uint32_t n, W;
    if (wmu) {
        ORV_LOG_RT(2, "orvFilterCanny3x3u8 using WMU implementation: width = %d", int(c.width));
        W = c.width;
        n = res.jobs();
    } else {
        W = roundUp(c.width, 8);
        n = poolWorkers();
    }
    // Bands of about kBandRows3x3 rows, their count a multiple of the jobs.
    const uint64_t perJobs = uint64_t(kBandRows3x3) * n;
    const uint64_t b = perJobs > c.height ? n : uint64_t(n) * (c.height / perJobs);
    const uint32_t chunk = uint32_t((c.height + b - 1) / b);

    Canny3x3Work w;
    if (!w.allocate(c.width, c.height, W, n + 1)) {
        orv_err_printf("orvFilterCanny3x3u8_v3", __LINE__);
        return;
    }
    clearPlaneBorders(c);
    // The phases under WMU locks (a worker without a context takes no rows:
    // the caller computes what none took after the wait), or on the pool's
    // workers; each thread suppresses the bands whose maps it computed.
    Canny3x3Phases p{c, w, W};
    auto run = [&](NbhdCall call) {
        call.poolJobs = n;  // the slices allocated
        if (wmu)
            nbhdRunWmu(kOrvLogFile, call, res, chunk);
        else
            nbhdRunPool(kOrvLogFile, call, chunk);
    };
    run(p.gradientCall());
    p.thresholds();
    run(p.suppressCall());
    p.trace();
}

// ---- the general detector ----

constexpr uint32_t kMaxRowsInlineGeneral = 59;  // more rows: ranges on the pool workers
constexpr uint32_t kMaxWorkers = 16;             // the pool's largest worker count
constexpr uint32_t kRangesPerWorker = 4;         // ranges of kMinRangeRows .. kRangeRows rows
constexpr uint32_t kMinRangeRows = 16;
constexpr uint32_t kRangeRows = 64;  // a range's planes and map stay in its worker's cache
constexpr uint32_t kMaxRanges = 64;

// The general detector: per ring three magnitude rows and, when the ranges
// compute the Sobel planes themselves, the gradients of the rows just
// outside a range; then the map.
struct CannyCall {
    uint32_t width, height;
    const uint8_t* src;
    uint32_t srcStride;
    uint32_t sobel;  // the Sobel size the ranges compute; 0: the planes are complete
    int16_t* gx;
    int16_t* gy;
    uint32_t gradStride;
    bool l2;
    int32_t tLow, tHigh;
    uint32_t magRowBytes, gradRowBytes, ringBytes, mapPitch;
    uint8_t* rings;
    uint8_t* map;

    const int16_t* gxRow(uint32_t y) const { return rowAt(gx, y, gradStride); }
    const int16_t* gyRow(uint32_t y) const { return rowAt(gy, y, gradStride); }
    uint8_t* mapRow(uint32_t r) const { return map + size_t(r) * mapPitch; }
    uint32_t* ring(uint32_t i) const { return reinterpret_cast<uint32_t*>(rings + size_t(i) * ringBytes); }
    // Gradient row k (0, 1: gx, gy above; 2, 3: below) of ring i.
    int16_t* outside(uint32_t i, uint32_t k) const {
        return reinterpret_cast<int16_t*>(rings + size_t(i) * ringBytes + 3 * size_t(magRowBytes) +
                                          size_t(k) * gradRowBytes);
    }

    void mags(const int16_t* x, const int16_t* y, uint32_t rows, uint32_t* out) const {
        (l2 ? cannyu8_mag_L2 : cannyu8_mag_L1)(width, rows, x, y, gradStride, magRowBytes, out);
    }

    // The gradients of row y, just outside range [f, e) of ring i: computed
    // into the ring, or in the planes.
    void outsideRow(uint32_t i, uint32_t y, uint32_t k, const int16_t*& x, const int16_t*& yy) const {
        if (!sobel) {
            x = gxRow(y);
            yy = gyRow(y);
            return;
        }
        int16_t* ox = outside(i, k);
        int16_t* oy = outside(i, k + 1);
        sobelReplicatedRows(sobel, src, width, height, srcStride, ox, oy, gradStride, y, y, 1);
        x = ox;
        yy = oy;
    }

    // Rows [f, e) with ring i: their Sobel planes when the ranges compute
    // them; the magnitudes of the row above (zero above the image); each
    // row's suppression with the next row's magnitudes, the last one's with
    // those of the row below (zero below the image); the strong pixels
    // pushed from top in row order. Returns the new top.
    uint32_t* range(uint32_t f, uint32_t e, uint32_t i, uint32_t* top) const {
        if (sobel) sobelReplicatedRows(sobel, src, width, height, srcStride, gx, gy, gradStride, 0, f, e - f);
        uint32_t* r0 = ring(i);
        uint32_t* ringRows[3] = {r0, rowAt(r0, 1, magRowBytes), rowAt(r0, 2, magRowBytes)};
        const int16_t *x, *y;
        if (f == 0) {
            std::memset(map, 0, mapPitch);
            std::memset(r0, 0, magRowBytes);
        } else {
            outsideRow(i, f - 1, 0, x, y);
            mags(x, y, 1, r0);
        }
        mags(gxRow(f), gyRow(f), 1, ringRows[1]);
        if (e - f > 1)
            top = (l2 ? cannyu8_nonmax_surpression_L2 : cannyu8_nonmax_surpression_L1)(
                width, e - f - 1, gxRow(f + 1), gyRow(f + 1), gradStride, magRowBytes, top, mapRow(f + 1), tLow,
                tHigh, r0, mapPitch, ringRows, map);
        if (e == height) {
            std::memset(ringRows[2], 0, 4 * (size_t(width) + 3));
        } else {
            outsideRow(i, e, 2, x, y);
            mags(x, y, 1, ringRows[2]);
        }
        top = cannyu8_stack(gxRow(e - 1), gyRow(e - 1), width, ringRows, tLow, tHigh, top, mapRow(e), map);
        if (e == height) std::memset(mapRow(height + 1), 0, size_t(mapPitch) + 8);
        return top;
    }
};

// Status of the Sobel step of a kernel size.
orvStatus cannySobel(uint32_t kernelSize, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* gx,
                     int16_t* gy, uint32_t gradStride) {
    switch (kernelSize) {
    case 7: return orvFilterSobel7x7u8s16(src, w, h, srcStride, gx, gy, gradStride, 2, 0);
    case 5: return orvFilterSobel5x5u8s16(src, w, h, srcStride, gx, gy, gradStride, 2, 0);
    default: return orvFilterSobel3x3u8s16(src, w, h, srcStride, gx, gy, gradStride, 2, 0);
    }
}

orvStatus cannyGeneral(CannyCall c, uint8_t* dst, uint32_t dstStride) {
    const uint32_t w = c.width, h = c.height;
    const uint32_t n = h <= kMaxRowsInlineGeneral ? 1 : std::min<uint32_t>(poolWorkers(), kMaxWorkers);
    // Rings for the workers and the caller.
    const uint32_t rings = n == 1 ? 1 : n + 1;
    const uint64_t magRowBytes = (4 * (uint64_t(w) + 3) + 7) / 8 * 8, mapPitch = (uint64_t(w) + 9 + 7) / 8 * 8;
    const uint64_t gradRowBytes = c.sobel ? (2 * uint64_t(w) + 7) / 8 * 8 : 0;
    const uint64_t ringBytes = 3 * magRowBytes + 4 * gradRowBytes;
    const uint64_t mapBytes = 8 + mapPitch * (uint64_t(h) + 2);
    const uint64_t stackBytes = 4ull * w * h;  // one entry per pixel at the most
    const uint64_t total = rings * ringBytes + mapBytes + stackBytes;
    ScopedBlock block;
    if (total <= UINT32_MAX) block = ScopedBlock(uint32_t(total), 8);
    if (!block) {
        // The planes hold the derivatives all the same.
        if (c.sobel)
            sobelReplicatedRows(c.sobel, c.src, w, h, c.srcStride, c.gx, c.gy, c.gradStride, 0, 0, h);
        return ORV_OUT_OF_MEMORY;
    }
    c.magRowBytes = uint32_t(magRowBytes);
    c.gradRowBytes = uint32_t(gradRowBytes);
    c.ringBytes = uint32_t(ringBytes);
    c.mapPitch = uint32_t(mapPitch);
    c.rings = block.get();
    c.map = c.rings + rings * ringBytes;
    uint32_t* base = reinterpret_cast<uint32_t*>(c.map + mapBytes);

    // Ranges of rows taken by the workers and the caller as they come, in
    // one round: each range suppresses its rows, pushing its strong pixels on
    // its part of the stack (the part of its rows: every pixel enters at most
    // once), grows them within its rows and writes its edges. What crosses a
    // range's edge grows afterwards from the strong pixels of the rows on
    // either side of every boundary, over the whole map, writing the pixels
    // it adds.
    const uint32_t fine = std::max((h + kMaxRanges - 1) / kMaxRanges,
                                   std::min(kRangeRows, (h + kRangesPerWorker * n - 1) / (kRangesPerWorker * n)));
    const uint32_t per = fine >= kMinRangeRows ? fine : (h + n - 1) / n;
    BandPlan plan = BandPlan::pool(kOrvLogFile, h, per);
    plan.jobs = n;
    plan.coordinatorHelps = true;
    plan.affinity = true;  // a repeated call finds its rows in the same caches
    runBands(plan, [&](const Band& b) {
        uint32_t* part = base + size_t(b.first) * w;
        uint32_t* top = c.range(b.first, b.first + b.count, b.worker, part);
        cannyGrowWithin(part, top, c.map, c.mapPitch, (b.first + 1) * c.mapPitch,
                        (b.first + b.count + 1) * c.mapPitch);
        thresholdRows(ThresholdRule::atLeast(129), c.mapRow(b.first + 1) + 8, w, b.count, c.mapPitch,
                      rowAt(dst, b.first, dstStride), dstStride);
    });
    uint32_t* top = base;
    for (uint32_t y = per - 1; y + 1 < h; y += per)
        top = cannyPushStrong(c.mapRow(y + 1) + 8, c.mapPitch, w, 2, c.map, top);
    cannyGrowInto(base, top, c.map, c.mapPitch, dst, dstStride);
    return ORV_SUCCESS;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- 3x3 ----

ORVIK_API void orvFilterCanny3x3u8(const uint8_t* srcImgConst, uint32_t width, uint32_t height, uint8_t* dstImg,
                                   int32_t low, int32_t high) {
    ORV_LOG_RT(1, "%s:srcImgConst=%p, width=%d, height=%d, dstImg=%p, low=%d, high=%d", "orvFilterCanny3x3u8",
               (const void*)srcImgConst, int(width), int(height), (void*)dstImg, int(low), int(high));
    orvFilterCanny3x3u8_v3(srcImgConst, width, height, width, dstImg, width, nullptr, nullptr, 0, low, high);
}

ORVIK_API void orvFilterCanny3x3u8_v2(const uint8_t* srcImgConst, uint32_t width, uint32_t height,
                                      uint32_t srcStride, uint8_t* dstImg, uint32_t dstStride, int32_t low,
                                      int32_t high) {
    ORV_LOG_RT(1, "%s:srcImgConst=%p, width=%d, height=%d, srcStride=%d, dstImg=%p, dstStride=%d, low=%d, high=%d",
               "orvFilterCanny3x3u8_v2", (const void*)srcImgConst, int(width), int(height), int(srcStride),
               (void*)dstImg, int(dstStride), int(low), int(high));
    orvFilterCanny3x3u8_v3(srcImgConst, width, height, srcStride, dstImg, dstStride, nullptr, nullptr, 0, low, high);
}

ORVIK_API void orvFilterCanny3x3u8_v3(const uint8_t* srcImgConst, uint32_t width, uint32_t height,
                                      uint32_t srcStride, uint8_t* dstImg, uint32_t dstStride, int16_t* dx,
                                      int16_t* dy, uint32_t dxyStride, int32_t low, int32_t high) {
    ORV_LOG_RT(1, "%s:srcImgConst=%p, width=%d, height=%d, srcStride=%d, dstImg=%p, dstStride=%d, dx=%p, dy=%p",
               "orvFilterCanny3x3u8_v3", (const void*)srcImgConst, int(width), int(height), int(srcStride),
               (void*)dstImg, int(dstStride), (void*)dx, (void*)dy);
    ORV_LOG_RT(1, "%s:dxyStride=%d, low=%d, high=%d", "orvFilterCanny3x3u8_v3", int(dxyStride), int(low), int(high));
    if (!dstStride) dstStride = width;
    if (!srcStride) srcStride = width;
    if (!dxyStride) dxyStride = rowBytes(width, 2);
    ORV_CHECK(width <= dstStride && width <= srcStride && height && width && srcImgConst && dstImg &&
                  2ull * width <= dxyStride,
              "orvFilterCanny3x3u8_v3");
    const bool planes = dx && dy;
    if (!planes) dx = dy = nullptr;
    const uint32_t planeBytes = dxyStride & ~1u;

    if (width < 5 || height < 5) {
        clearRows(dstImg, width, 0, height, dstStride);
        if (planes) {
            clearRows(dx, width, 0, height, planeBytes);
            clearRows(dy, width, 0, height, planeBytes);
        }
        return;
    }
    if (!allAligned(8, srcImgConst, srcStride, dstStride) || (planes && !allAligned(4, dx, dy, dxyStride))) {
        orvFilterCanny3x3u8_v3C(srcImgConst, width, height, srcStride, dstImg, dstStride, dx, dy, dxyStride, low,
                                high);
        return;
    }
    const Canny3x3Call c{srcImgConst, width, height, srcStride, dstImg, dstStride, dx, dy, planeBytes / 2, low, high};
    // The working set is had before anything is written; the edge map is
    // cleared by the rows of the maps, the edges traced into it.
    if (height < kMinRowsPool3x3) {
        canny3x3Inline(c);
    } else {
        canny3x3Pool(c);
    }
}

// ---- general ----

ORVIK_API orvStatus orvFilterCannyu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint32_t kernelSize, int32_t lowThresh, int32_t highThresh, int32_t normType,
                                     uint8_t* dst, uint32_t dstStride, int16_t* gx, int16_t* gy, uint32_t gradStride) {
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, kernelSize=%d, lowThresh=%d, highThresh=%d, "
               "normType=%d",
               "orvFilterCannyu8", (const void*)src, int(srcWidth), int(srcHeight), int(srcStride), int(kernelSize),
               int(lowThresh), int(highThresh), int(normType));
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d, gx=%p, gy=%p, gradStride=%d", "orvFilterCannyu8", (void*)dst,
               int(dstStride), (void*)gx, (void*)gy, int(gradStride));
    if (!srcStride) srcStride = srcWidth;
    if (!dstStride) dstStride = srcWidth;
    if (!gradStride) gradStride = rowBytes(srcWidth, 2);
    ORV_CHECK(src && dst && gx && gy && srcWidth && srcHeight && srcStride >= srcWidth && dstStride >= srcWidth &&
                  uint64_t(gradStride) >= 2ull * srcWidth,
              "orvFilterCannyu8", ORV_BAD_ARGUMENT);
    gradStride &= ~1u;  // whole elements
    if (kernelSize != 3 && kernelSize != 5 && kernelSize != 7) return ORV_BAD_ARGUMENT;
    if (srcWidth % 2 || !allAligned(8, src, dst, gx, gy) || gradStride % 4)
        return orvFilterCannyu8C(src, srcWidth, srcHeight, srcStride, kernelSize, lowThresh, highThresh, normType,
                                 dst, dstStride, gx, gy, gradStride);
    CannyCall c{};
    // The Sobel step: on images wider and taller than the kernel, its rows
    // in the ranges that use them (the step's trace first); else at once.
    if (sobelRowsServe(kernelSize, srcWidth, srcHeight)) {
        sobelTrace(kernelSize == 7   ? "orvFilterSobel7x7u8s16"
                   : kernelSize == 5 ? "orvFilterSobel5x5u8s16"
                                     : "orvFilterSobel3x3u8s16",
                   src, srcWidth, srcHeight, srcStride, gx, gy, gradStride, 2, 0);
        c.sobel = kernelSize;
    } else if (const orvStatus st = cannySobel(kernelSize, src, srcWidth, srcHeight, srcStride, gx, gy, gradStride)) {
        return st;
    }
    const bool l2 = normType == 1;
    c.width = srcWidth;
    c.height = srcHeight;
    c.src = src;
    c.srcStride = srcStride;
    c.gx = gx;
    c.gy = gy;
    c.gradStride = gradStride;
    c.l2 = l2;
    c.tLow = cannyThreshold(lowThresh, l2);
    c.tHigh = cannyThreshold(highThresh, l2);
    return cannyGeneral(c, dst, dstStride);
}

}  // extern "C"
