// Erosion and dilation: entries, path choice, the 3x3 bands and the two
// passes of the N x N filter.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "filter/morph/morph.h"
#include "orv_affinity.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikMinMaxZ");

namespace orv {
namespace {

constexpr uint32_t kMinWidth3x3 = 2, kMinHeight3x3 = 5;  // smaller images: the reference form
constexpr uint32_t kWmuMinWidthNxN = 128, kWmuMaxNxN = 127;
constexpr uint32_t kInlineRowsNxN = 19;  // the scalar passes run on the caller's thread up to this height
constexpr uint64_t kMinSpan = 256;       // columns of a tile at the least
constexpr uint64_t kRingCacheBytes = 512 << 10;  // a band's ring of whole rows at the most: half a core's L2
constexpr uint64_t kMaxCuts = 16;                // bands or spans a tall window's plan weighs at the most
constexpr uint64_t kStripStep = 64;              // columns of the window down's strips: whole cache lines
constexpr uint64_t kStripCacheBytes = 160 << 10; // a strip's chunk of suffix rows at the most
constexpr uint64_t kBandCacheBytes = 256 << 10; // a band's rows between its two passes: half a core's L2



// ---- 3x3 ----

orvStatus morph3x3(bool dilate, const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss,
                   uint8_t* dst, uint32_t ds, orvBorderType borderType, uint32_t borderValue) {
    ORV_CHECK(src, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(w, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(h, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(dst, name, ORV_BAD_ARGUMENT);
    if (!ss) ss = w;
    ORV_CHECK(w <= ss, name, ORV_BAD_ARGUMENT);
    if (!ds) ds = w;
    ORV_CHECK(w <= ds, name, ORV_BAD_ARGUMENT);

    auto cform = [&] {
        return dilate ? orvFilterDilate3x3u8_v3C(src, w, h, ss, dst, ds, borderType, borderValue)
                      : orvFilterErode3x3u8_v3C(src, w, h, ss, dst, ds, borderType, borderValue);
    };
    WmuReservation res;
    if (w < kMinWidth3x3 || h < kMinHeight3x3) return cform();
    const Morph3x3 m{dilate, w, borderType == 1 ? uint8_t(borderValue) : uint8_t(dilate ? 0 : 255)};
    // Rows in place in bands of plan.chunk, each thread taking the bands it
    // took in the last such call first.
    auto bands = [&](const BandPlan& plan) {
        ChunkAffinity affinity((h + plan.chunk - 1) / plan.chunk);
        runBands(plan, [&](const Band& b) {
            const uint32_t first = affinity.claim(b.first / plan.chunk) * plan.chunk;
            morph3x3Band(m, src, ss, dst, ds, h, first, std::min(h, first + plan.chunk));
        });
    };
    if (!res.hasUnits()) {
        // The scalar-unit band kernel serves dilation on 8-byte multiples.
        if (!dilate || !allAligned(8, src, ss, dst, ds, w)) return cform();
        bands(poolPlan(kOrvLogFile, h, bandRowsWmu(h, poolWorkers())));
        return ORV_SUCCESS;
    }
    if (dilate) ORV_LOG_RT(2, "orvFilterDilate3x3u8 using WMU implementation: width = %d", (int)w);
    NbhdCall c = morph3x3Call(m, src, ss, dst, ds, h);
    const uint32_t chunk = bandRowsWmu(h, res.jobs());
    if (nbhdStages(c)) {
        // Rows off 128-byte multiples are staged through the workers' scratch.
        if (!nbhdRunWmu(kOrvLogFile, c, res, chunk).ran) return ORV_OUT_OF_MEMORY;
        return ORV_SUCCESS;
    }
    // The rows as they are, under the same locks, warning and bands.
    bands(BandPlan::wmuOrSkip(kOrvLogFile, res, h, chunk));
    return ORV_SUCCESS;
}

// ---- N x N ----

// How the passes of one call run: on the reservation's jobs under WMU
// locks, on the pool's workers, or on the caller's thread.
struct Runner {
    const WmuReservation* res = nullptr;  // the vector path
    bool inlineRows = false;

    // fn(first, count, scratch) over `rows` rows in chunks; false when the
    // scratch cannot be had.
    template <class F>
    bool run(uint32_t rows, uint32_t chunk, uint64_t scratchPerWorker, F fn) const {
        const uint32_t slice = scratchSlice(scratchPerWorker);
        if (scratchPerWorker && !slice) return false;
        if (inlineRows) {
            ScopedBlock s(slice, 128);
            if (!s) return false;
            for (uint32_t y = 0; y < rows; y += chunk) fn(y, std::min(chunk, rows - y), s.get());
            return true;
        }
        BandPlan plan = res ? BandPlan::wmuOrSkip(kOrvLogFile, *res, rows, chunk,
                                                  "ERROR - WMU unexpectedly failed to lock. bailing!", 2)
                            : poolPlan(kOrvLogFile, rows, chunk);
        plan.scratchPerWorker = slice;
        plan.affinity = true;
        return runBands(plan, [&](const Band& b) { fn(b.first, b.count, b.scratch); }).ran;
    }

    uint32_t jobs() const { return inlineRows ? 1 : res ? res->jobs() : poolWorkers(); }

    // As run(), each job's scratch its slice of `block` (jobs() slices of
    // `slice` bytes, taken by the caller), so that a pass cannot fail for
    // want of scratch after another has written.
    template <class F>
    void runIn(uint32_t rows, uint32_t chunk, uint8_t* block, uint32_t slice, F fn) const {
        if (inlineRows) {
            for (uint32_t y = 0; y < rows; y += chunk) fn(y, std::min(chunk, rows - y), block);
            return;
        }
        BandPlan plan = res ? BandPlan::wmuOrSkip(kOrvLogFile, *res, rows, chunk,
                                                  "ERROR - WMU unexpectedly failed to lock. bailing!", 2)
                            : poolPlan(kOrvLogFile, rows, chunk);
        plan.affinity = true;
        // The coordinator's leftovers run after the wait, in the first slice.
        const uint32_t jobs = plan.jobs;
        runBands(plan, [&](const Band& b) { fn(b.first, b.count, block + size_t(b.worker < jobs ? b.worker : 0) * slice); });
    }
};

void copyRows(const uint8_t* src, uint32_t w, uint32_t h, size_t ss, uint8_t* dst, size_t ds) {
    if (src == dst && ss == ds) return;
    for (uint32_t y = 0; y < h; ++y) std::memmove(dst + y * ds, src + y * ss, w);
}

// The N x N filter down first, in bands of whole rows: a band's window down
// runs straight over the source into its rows of dst (in strips of columns
// whose suffix rows stay in cache), then its window across in place over
// those rows. A band reads the rows of its window down beyond it but
// filters nothing across twice, so the jobs' work does not grow with the
// window across, and each band's rows stay on the thread that made them.
// Bands hold whole chunks of the window down where that keeps their count,
// and as many rows as stay in a core's cache between the two passes where
// the jobs leave room. The scratch is taken before any band runs.
bool morphNxNDownFirst(bool dilate, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint64_t rh,
                       uint64_t rv, uint8_t* dst, uint32_t ds, uint32_t jobs, const Runner& run) {
    const uint64_t nv = 2 * rv + 1;
    const uint64_t cacheRows = std::max<uint64_t>(kMorphGroupRows, kBandCacheBytes / w);
    uint64_t count = std::max<uint64_t>(jobs, (h + std::max(cacheRows, nv) - 1) / std::max(cacheRows, nv));
    count = std::min<uint64_t>(h, (count + jobs - 1) / jobs * jobs);
    uint64_t band = (h + count - 1) / count;
    auto keepsCount = [&](uint64_t b) { return (h + b - 1) / b == (h + band - 1) / band; };
    const uint64_t whole = (band + nv - 1) / nv * nv, groups = (band + 15) / 16 * 16;
    if (nv < band && keepsCount(whole)) band = std::min<uint64_t>(whole, h);
    else if (keepsCount(groups)) band = std::min<uint64_t>(groups, h);  // the tiles' groups of 16 rows
    const uint64_t bands = (h + band - 1) / band;
    const uint64_t strip = std::min<uint64_t>(
        w, std::max<uint64_t>(kStripStep, kStripCacheBytes / nv / kStripStep * kStripStep));
    const uint64_t bytes = std::max(rv ? morphVertStripBytes(strip, rv) : 0, rh ? morphAcrossInPlaceBytes(w, rh) : 0);
    const uint32_t slice = scratchSlice(bytes);
    const uint64_t slices = run.inlineRows ? 1 : run.jobs();
    if (!slice || uint64_t(slice) * slices > UINT32_MAX) return false;
    ScopedBlock block(uint32_t(slice * slices), 128);
    if (!block) return false;
    run.runIn(uint32_t(bands), 1, block.get(), slice, [&](uint32_t b, uint32_t, uint8_t* s) {
        const uint64_t y0 = b * band, y1 = std::min<uint64_t>(h, y0 + band);
        if (rv) {
            for (uint64_t x0 = 0; x0 < w; x0 += strip)
                morphVertStrip(dilate, src, ss, h, rv, y0, y1, x0, std::min<uint64_t>(w - x0, strip), dst, ds, s);
        } else {
            copyRows(src + y0 * ss, w, uint32_t(y1 - y0), ss, dst + y0 * ds, ds);
        }
        if (rh) morphAcrossInPlace(dilate, dst, w, ds, rh, y0, y1, s);
    });
    return true;
}

// The separable N x N filter in tiles of output rows and columns
// (morphNxNBand: every source row the tile reads filtered across once into
// the worker's ring, then down into dst): a band of rows a job where the
// window down is short enough. Windows wider than the image act as the
// whole image. An in-place call reads a copy of the source, since bands read
// rows that their neighbours write. False when the scratch or that copy
// cannot be had (nothing is written then).
bool morphNxNPasses(bool dilate, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t n, uint8_t* dst,
                    uint32_t ds, const Runner& run) {
    const uint64_t r = n / 2;
    const uint64_t rh = std::min<uint64_t>(r, w - 1), rv = std::min<uint64_t>(r, h - 1);
    if (!rh && !rv) {
        copyRows(src, w, h, ss, dst, ds);
        return true;
    }
    ScopedBlock copy;
    if (src == dst) {
        const uint64_t bytes = uint64_t(ss) * (h - 1) + w;
        if (bytes > UINT32_MAX) return false;
        copy = ScopedBlock(uint32_t(bytes), 128);
        if (!copy) return false;
        copyRows(src, w, h, ss, copy.get(), ss);
        src = copy.get();
    }
    const uint64_t nv = 2 * rv + 1;
    const uint32_t jobs = run.res ? run.res->jobs() : poolWorkers();
    // Wide windows across cost the most a row: jobs of bands cut across
    // the rows would each filter their halo rows across again.
    if (jobs > 1 && rv && rh >= kMorphWideRadius && w > rh + 1)
        return morphNxNDownFirst(dilate, src, w, h, ss, rh, rv, dst, ds, jobs, run);
    uint64_t band = h, spans = 1, span = w;
    if (jobs > 1 && 2 * rv <= (uint64_t(h) + jobs - 1) / jobs && 2 * nv * morphRowSlot(w) <= kRingCacheBytes) {
        // A band a job, of whole chunks of the window down where that keeps
        // the count of bands (a band's last chunk costs a whole one).
        band = (h + jobs - 1) / jobs;
        const uint64_t whole = (band + nv - 1) / nv * nv;
        if ((h + whole - 1) / whole == (h + band - 1) / band) band = std::min<uint64_t>(whole, h);
    } else if (jobs > 1) {
        // Windows taller than a job's share of rows, or rings of whole rows
        // too large for the cache: of the cuts into bands of rows and spans
        // of whole 128-byte slots (at least kMinSpan wide), the one whose
        // busiest job does the least work. A tile filters its halo rows and
        // columns across again, the last chunk of its window down costs a
        // whole one, and a ring too large for the cache runs a half slower.
        double best = HUGE_VAL;
        const uint64_t cuts = std::min<uint64_t>(2 * jobs, kMaxCuts);
        const uint64_t maxBands = std::min<uint64_t>(h, cuts);
        const uint64_t maxSpans = std::max<uint64_t>(1, std::min<uint64_t>(w / kMinSpan, cuts));
        for (uint64_t nb = 1; nb <= maxBands; ++nb)
            for (uint64_t ns = 1; ns <= maxSpans; ++ns) {
                const uint64_t b = (h + nb - 1) / nb, sp = std::min<uint64_t>(morphRowSlot((w + ns - 1) / ns), w);
                const double tiles = double((h + b - 1) / b * ((w + sp - 1) / sp));
                const double across =
                    double(std::min<uint64_t>(b + 2 * rv, h)) * double(std::min<uint64_t>(sp + 2 * rh, w));
                const double down = double(nv <= kMorphDirectRows ? b : (b + nv - 1) / nv * 2 * nv) * double(sp);
                double cost = std::ceil(tiles / jobs) * (across + down);
                const double ring = double(morphRingRows(sp, rh, rv) + 1) * double(morphRowSlot(sp));
                if (ring > kRingCacheBytes) cost *= 1.5;
                if (cost < best) {
                    best = cost;
                    band = b;
                    span = sp;
                }
            }
        spans = (w + span - 1) / span;
    }
    const uint64_t bands = (h + band - 1) / band;
    return run.run(uint32_t(bands * spans), 1, morphNxNBandBytes(span, rh, rv, h),
                   [&](uint32_t tile, uint32_t, uint8_t* s) {
                       const uint64_t y0 = tile / spans * band, x0 = tile % spans * span;
                       morphNxNBand(dilate, src, w, h, ss, rh, rv, y0, std::min<uint64_t>(h, y0 + band), x0,
                                    std::min<uint64_t>(w - x0, span), dst, ds, s);
                   });
}

orvStatus morphNxN(bool dilate, const char* name, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss,
                   uint32_t n, uint8_t* dst, uint32_t ds) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, N=%d, dst=%p, dstStride=%d", name,
               (const void*)src, (int)w, (int)h, (int)ss, (int)n, (const void*)dst, (int)ds);
    if (!ds) ds = w;
    ORV_CHECK(w <= ds, name, ORV_BAD_ARGUMENT);
    if (!ss) ss = w;
    ORV_CHECK(w <= ss, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(n, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(h, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(w, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(src, name, ORV_BAD_ARGUMENT);
    ORV_CHECK(dst, name, ORV_BAD_ARGUMENT);
    // An even N is the window of N + 1 on every path; a window past twice
    // the image's larger side covers the whole image wherever it is centred.
    const uint32_t odd = uint32_t(std::min<uint64_t>(n | 1, 2 * uint64_t(std::max(w, h)) + 1));

    if (w >= kWmuMinWidthNxN && n <= kWmuMaxNxN && h > n && n >= 2 && n % 2 == 1) {
        std::optional<WmuReservation> res;
        res.emplace();
        if (res->hasUnits()) {
            ORV_LOG_RT(2, dilate ? "orvFilterDilateNxNu8 using WMU implementation: width = %d"
                                 : "orvFilterErodeNxNu8 using WMU implementation: width = %d",
                       (int)w);
            Runner run;
            run.res = &*res;
            return morphNxNPasses(dilate, src, w, h, ss, odd, dst, ds, run) ? ORV_SUCCESS : ORV_OUT_OF_MEMORY;
        }
    }
    if (!allAligned(8, src, ss))
        return dilate ? orvFilterDilateNxNu8C(src, w, h, ss, odd, dst, ds)
                      : orvFilterErodeNxNu8C(src, w, h, ss, odd, dst, ds);
    Runner run;
    run.inlineRows = h <= kInlineRowsNxN;
    if (morphNxNPasses(dilate, src, w, h, ss, odd, dst, ds, run)) return ORV_SUCCESS;
    ORV_LOG(4, dilate ? "orvFilterDilateNxNu8Z: Unable to allocate tmp" : "orvFilterErodeNxNu8: Unable to allocate tmp");
    return ORV_OUT_OF_MEMORY;
}

#define ORV_MORPH_V3_TRACE(name)                                                                                    \
    ORV_LOG_RT(1,                                                                                                 \
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, borderType=%d, "        \
               "borderValue=%d",                                                                                   \
               name, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst,            \
               (int)dstStride, (int)borderType, (int)borderValue)
#define ORV_MORPH_V2_TRACE(name)                                                                                    \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name,                \
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst, (int)dstStride)
#define ORV_MORPH_V1_TRACE(name)                                                                                    \
    ORV_LOG_RT(1, "%s:srcImgConst=%p, width=%d, height=%d, dst=%p", name, (const void*)src, (int)width,           \
               (int)height, (const void*)dst)

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvFilterErode3x3u8_v3(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                           orvBorderType borderType, uint32_t borderValue) {
    ORV_MORPH_V3_TRACE("orvFilterErode3x3u8_v3");
    return morph3x3(false, "orvFilterErode3x3u8_v3", src, srcWidth, srcHeight, srcStride, dst, dstStride,
                    borderType, borderValue);
}

ORVIK_API orvStatus orvFilterDilate3x3u8_v3(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                            orvBorderType borderType, uint32_t borderValue) {
    ORV_MORPH_V3_TRACE("orvFilterDilate3x3u8_v3");
    return morph3x3(true, "orvFilterDilate3x3u8_v3", src, srcWidth, srcHeight, srcStride, dst, dstStride,
                    borderType, borderValue);
}

ORVIK_API orvStatus orvFilterErode3x3u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    ORV_MORPH_V2_TRACE("orvFilterErode3x3u8_v2");
    return orvFilterErode3x3u8_v3(src, srcWidth, srcHeight, srcStride, dst, dstStride, 0, 255);
}

ORVIK_API orvStatus orvFilterDilate3x3u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    ORV_MORPH_V2_TRACE("orvFilterDilate3x3u8_v2");
    return orvFilterDilate3x3u8_v3(src, srcWidth, srcHeight, srcStride, dst, dstStride, 0, 0);
}

ORVIK_API orvStatus orvFilterErode3x3u8(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    ORV_MORPH_V1_TRACE("orvFilterErode3x3u8");
    return orvFilterErode3x3u8_v2(src, width, height, width, dst, width);
}

ORVIK_API orvStatus orvFilterDilate3x3u8(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    ORV_MORPH_V1_TRACE("orvFilterDilate3x3u8");
    return orvFilterDilate3x3u8_v2(src, width, height, width, dst, width);
}

ORVIK_API orvStatus orvFilterErodeNxNu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint32_t N, uint8_t* dst, uint32_t dstStride) {
    return morphNxN(false, "orvFilterErodeNxNu8", src, srcWidth, srcHeight, srcStride, N, dst, dstStride);
}

ORVIK_API orvStatus orvFilterDilateNxNu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint32_t N, uint8_t* dst, uint32_t dstStride) {
    return morphNxN(true, "orvFilterDilateNxNu8", src, srcWidth, srcHeight, srcStride, N, dst, dstStride);
}

}  // extern "C"
