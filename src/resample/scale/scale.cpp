// Scaling to arbitrary sizes: entries, checks, tables and the pool plans of
// the general scaling and of the 3:2, nearest-neighbour and bilinear
// down-scalings. None of them uses the vector unit; large destinations run
// on the pool in row bands or column strips, each through the same routines
// as the caller's thread.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "resample/common/scalejob.h"
#include "resample/scale/scale.h"

ORV_LOG_FILE("orvikScaleZ");

namespace orv {
namespace {

using scale::Dest;
using scale::Source;
using scale::Tap;

constexpr uint32_t kNearestBandRows = 40;  // nearest neighbour: rows per band, and the most rows run inline
constexpr uint32_t kMaxColumnsInline = 80;   // the area and bilinear rows run on the pool from one column more
constexpr uint32_t k3To2BandBlocks = 20;     // 3:2: block rows per band (60 source rows)
constexpr uint32_t k3To2MaxRowsInline = 60;
constexpr uint32_t kBlBandRows = 20;         // bilinear down-scaling: rows per band

// Destination rows [0, d.h): in bands of rows on the pool from 81 columns
// on (about three bands per worker), else on the caller's thread.
template <class F>
void overRows(const Dest& d, F&& f) {
    if (d.w <= kMaxColumnsInline)
        f(0u, d.h);
    else
        runBands(poolPlan(kOrvLogFile, d.h, scaleBandRows(d.h, poolWorkers())),
                 [&](const Band& b) { f(b.first, b.first + b.count); });
}

// Tap tables: the row taps, and the column taps as a table (area) or as
// the producer's arrays, in one block; null when it cannot be had.
struct Taps {
    ScopedBlock block;
    Tap* cols = nullptr;  // the table form
    Tap* rows = nullptr;
    scale::ColTaps soa{};  // the producer's form
    Taps(uint32_t dw, uint32_t dh) {
        const uint64_t bytes = uint64_t(sizeof(Tap)) * (uint64_t(dw) + dh);
        if (bytes > UINT32_MAX) return;
        block = ScopedBlock(uint32_t(bytes), 16);
        if (!block) return;
        rows = reinterpret_cast<Tap*>(block.get());
        cols = rows + dh;
        soa.i0 = reinterpret_cast<int32_t*>(cols);
        soa.i1 = soa.i0 + dw;
        soa.w0 = reinterpret_cast<float*>(soa.i1 + dw);
        soa.w1 = soa.w0 + dw;
    }
    explicit operator bool() const { return rows != nullptr; }
};

// Destination rows [0, d.h) by f(scratch, r0, r1) with `bytes` of scratch
// for each run: on the caller's thread up to 80 columns, else in bands of
// rows on the pool, each band with scratch of its own; 5 when the scratch
// cannot be had.
template <class F>
orvStatus rowsWithScratch(const Dest& d, uint64_t bytes, F&& f) {
    const uint32_t slice = scratchSlice(bytes);
    if (bytes && !slice) return 5;
    if (d.w <= kMaxColumnsInline) {
        ScopedBlock scratch(slice, 128);
        if (!scratch) return 5;
        f(scratch.get(), 0u, d.h);
        return 0;
    }
    const uint32_t n = poolWorkers(), band = scaleBandRows(d.h, n);
    BandPlan plan = poolPlan(kOrvLogFile, d.h, band);
    plan.jobs = std::min(n, (d.h + band - 1) / band);  // scratch for each band at most
    // The caller takes bands beside the workers instead of waiting for them:
    // a slice of scratch for each job and one for the caller.
    plan.coordinatorHelps = plan.jobs > 1;
    const uint64_t all = uint64_t(slice) * (plan.jobs + 1);
    ScopedBlock scratch(all > UINT32_MAX ? 0 : uint32_t(all), 128);
    if (!scratch) return 5;
    runBands(plan, [&](const Band& b) {
        f(scratch.get() + size_t(slice) * std::min(b.worker, plan.jobs), b.first, b.first + b.count);
    });
    return 0;
}

// The two-tap producer over all rows, each run with a row cache of its own:
// 5 when the caches or the widened source rows cannot be had.
orvStatus produceRows(const Source& s, const Dest& d, const Taps& t, float offset) {
    // The column groups of the byte picks where they can be had; taps on a
    // coarse binary grid run in 16-bit fixed point, to the same bytes (every
    // float operation of the producer is exact for them).
    const uint64_t groupBytes = scale::groupTapBytes(d.w), tableBytes = groupBytes + scale::fixedTapBytes(d.w, d.h);
    ScopedBlock tables(tableBytes > UINT32_MAX ? 0 : uint32_t(tableBytes), 32);
    scale::ColTaps cols = t.soa;
    scale::FixedTaps f;
    if (tables) {
        scale::groupTaps(cols, d.w, s.w, tables.get());
        if (scale::fixedTaps(cols, d.w, t.rows, d.h, offset, tables.get() + groupBytes, f))
            return rowsWithScratch(d, 4ull * d.w, [&](uint8_t* scratch, uint32_t r0, uint32_t r1) {
                scale::fixedRows(s, d, cols, t.rows, f, reinterpret_cast<uint16_t*>(scratch), r0, r1);
            });
    }
    const uint64_t cacheBytes = (2ull * sizeof(float) * d.w + 127) / 128 * 128;
    // The widened row and 2 x 16 floats past it that the column pass may load.
    const uint64_t bytes = cacheBytes + sizeof(float) * (uint64_t(s.w) + 2 + 32);
    return rowsWithScratch(d, bytes, [&](uint8_t* scratch, uint32_t r0, uint32_t r1) {
        scale::bilinearRows(s, d, cols, t.rows, offset, reinterpret_cast<float*>(scratch),
                            reinterpret_cast<float*>(scratch + cacheBytes), r0, r1);
    });
}

inline bool multiples(uint32_t a, uint32_t b) { return a % b == 0 || b % a == 0; }

// The area engine: integer ratios by blocks, other sizes by coverage.
orvStatus scaleGeneral(const Source& s, const Dest& d) {
    if (multiples(s.h, d.h) && multiples(s.w, d.w)) {
        overRows(d, [&](uint32_t r0, uint32_t r1) { scale::integerRatioRows(s, d, r0, r1); });
        return 0;
    }
    const float yScale = float(s.h) / float(d.h), xScale = float(s.w) / float(d.w);
    const float yInv = float(d.h) / float(s.h), xInv = float(d.w) / float(s.w);
    Taps t(d.w, d.h);
    if (!t) return 5;
    scale::areaTaps(d.h, s.h, yScale, yInv, true, scale::ToTable{t.rows});
    if (xScale <= 1.f && yScale <= 1.f) {
        scale::areaTaps(d.w, s.w, xScale, xInv, false, scale::ToColumns{t.soa, s.w});
        return produceRows(s, d, t, 0.5f);
    }
    scale::areaTaps(d.w, s.w, xScale, xInv, false, scale::ToTable{t.cols});
    const float midX = std::min(xInv, 1.f), midY = std::min(yInv, 1.f);
    uint32_t span = 0;  // the column sums of the widest block
    for (uint32_t j0 = 0; j0 < d.w; j0 += scale::kAreaBlock)
        span = std::max(span, scale::areaBlock(t.cols + j0, std::min(d.w - j0, scale::kAreaBlock)).span);
    return rowsWithScratch(d, sizeof(uint32_t) * uint64_t(span), [&](uint8_t* scratch, uint32_t r0, uint32_t r1) {
        scale::areaRows(s, d, t.cols, t.rows, midX, midY, reinterpret_cast<uint32_t*>(scratch), r0, r1);
    });
}

orvStatus scaleBilinear(Source s, const Dest& d, orvBorderType borderType, int32_t borderValue) {
    Taps t(d.w, d.h);
    if (!t) return 5;
    scale::bilinearTaps(d.w, float(s.w) / float(d.w), scale::ToColumns{t.soa, s.w});
    scale::bilinearTaps(d.h, float(s.h) / float(d.h), scale::ToTable{t.rows});
    s.replicate = borderType == ORV_BORDER_REPLICATE;
    s.fill = borderType == ORV_BORDER_UNDEFINED ? 0 : uint8_t(borderValue);
    return produceRows(s, d, t, 0.f);
}

#define ORV_SCALE_TRACE(name, src, sw, sh, ss, dst, dw)                                                          \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstWidth=%d", name,              \
               (const void*)(src), (int)(sw), (int)(sh), (int)(ss), (const void*)(dst), (int)(dw))
#define ORV_SCALE_DOWN_TRACE(name, src, sw, sh, ss, dst, dw, dh, ds)                                            \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstWidth=%d, dstHeight=%d, "      \
                  "dstStride=%d",                                                                               \
               name, (const void*)(src), (int)(sw), (int)(sh), (int)(ss), (const void*)(dst), (int)(dw), (int)(dh), \
               (int)(ds))

// Zero strides to packed rows, then every pointer and size non-zero and
// every stride holding its row.
bool checkScale(const char* name, const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t& ss, const uint8_t* dst,
                uint32_t dw, uint32_t dh, uint32_t& ds) {
    if (!ss) ss = sw;
    if (!ds) ds = dw;
    ORV_CHECK(src && dst, name, false);
    ORV_CHECK(sw && sh && dw && dh, name, false);
    ORV_CHECK(sw <= ss && dw <= ds, name, false);
    return true;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvScaleu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                               orvInterpolationMode interpolation) {
    ORV_SCALE_TRACE("orvScaleu8", src, srcWidth, srcHeight, srcStride, dst, dstWidth);
    ORV_LOG_RT(1, "%s:dstHeight=%d, dstStride=%d, interpolation=%d", "orvScaleu8", (int)dstHeight, (int)dstStride,
               (int)interpolation);
    return orvScaleu8_v2(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, interpolation,
                         ORV_BORDER_UNDEFINED, 0);
}

ORVIK_API orvStatus orvScaleu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                  orvInterpolationMode interpolation, orvBorderType borderType,
                                  int32_t borderValue) {
    ORV_SCALE_TRACE("orvScaleu8_v2", src, srcWidth, srcHeight, srcStride, dst, dstWidth);
    ORV_LOG_RT(1, "%s:dstHeight=%d, dstStride=%d, interpolation=%d, borderType=%d, borderValue=%d", "orvScaleu8_v2",
               (int)dstHeight, (int)dstStride, (int)interpolation, (int)borderType, (int)borderValue);
    if (!checkScale("orvScaleu8_v2", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride))
        return 3;
    const Source s{src, srcWidth, srcHeight, srcStride};
    const Dest d{dst, dstWidth, dstHeight, dstStride};
    switch (interpolation) {
    case ORV_INTERP_NEAREST: {
        // The column table when it can be had; the positions row by row otherwise.
        const uint64_t bytes = 5ull * dstWidth;
        ScopedBlock table(bytes > UINT32_MAX ? 0 : uint32_t(bytes), 16);
        uint32_t* cols = reinterpret_cast<uint32_t*>(table.get());
        uint8_t* rel = cols ? reinterpret_cast<uint8_t*>(cols + dstWidth) : nullptr;
        if (cols) scale::nearestColumns(srcWidth, dstWidth, cols, rel);
        if (dstHeight <= kNearestBandRows)
            scale::nearestRows(s, d, cols, rel, 0, dstHeight);
        else
            runBands(poolPlan(kOrvLogFile, dstHeight, kNearestBandRows),
                     [&](const Band& b) { scale::nearestRows(s, d, cols, rel, b.first, b.first + b.count); });
        return 0;
    }
    case ORV_INTERP_BILINEAR:
        if (uint64_t(dstWidth) * 2 == srcWidth && uint64_t(dstHeight) * 2 == srcHeight) return scaleGeneral(s, d);
        return scaleBilinear(s, d, borderType, borderValue);
    case ORV_INTERP_AREA:
        return scaleGeneral(s, d);
    default:
        return 3;
    }
}

ORVIK_API orvStatus orvScaleDown3To2u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                       uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", "orvScaleDown3To2u8",
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst, (int)dstStride);
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcStride >= srcWidth && srcHeight >= 3 && srcWidth >= 3 && src && dst, "orvScaleDown3To2u8", 1);
    const uint32_t w2 = 2 * (srcWidth / 3);
    if (!dstStride) dstStride = w2;
    ORV_CHECK(dstStride >= w2, "orvScaleDown3To2u8", 1);
    const uint32_t bx = srcWidth / 3, by = srcHeight / 3;
    if (srcHeight <= k3To2MaxRowsInline) {
        scale::down3To2Blocks(src, srcStride, bx, by, dst, dstStride);
    } else {
        runBands(poolPlan(kOrvLogFile, by, k3To2BandBlocks), [&](const Band& b) {
            scale::down3To2Blocks(src + size_t(3) * b.first * srcStride, srcStride, bx, b.count,
                                  dst + size_t(2) * b.first * dstStride, dstStride);
        });
    }
    return 0;
}

ORVIK_API orvStatus orvScaleDownNNu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride) {
    ORV_SCALE_DOWN_TRACE("orvScaleDownNNu8", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride);
    if (!checkScale("orvScaleDownNNu8", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride))
        return 1;
    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        for (uint32_t y = 0; y < dstHeight; ++y)
            std::memcpy(rowAt(dst, y, dstStride), rowAt(src, y, srcStride), dstWidth);
        return 0;
    }
    const uint64_t bytes = 5ull * dstWidth + 16;
    if (bytes > UINT32_MAX) return 2;
    ScopedBlock table(uint32_t(bytes), 8);
    if (!table) return 2;
    uint32_t* cols = reinterpret_cast<uint32_t*>(table.get());
    uint8_t* rel = reinterpret_cast<uint8_t*>(cols + dstWidth);
    for (uint32_t j = 0; j < dstWidth; ++j) {
        cols[j] = uint32_t(std::min<uint64_t>(srcWidth - 1, uint64_t(j) * srcWidth / dstWidth));
        rel[j] = uint8_t(cols[j] - cols[j & ~15u]);
    }
    auto rows = [&](uint32_t r0, uint32_t r1) {
        for (uint32_t i = r0; i < r1; ++i) {
            const uint32_t y = uint32_t(std::min<uint64_t>(srcHeight - 1, uint64_t(i) * srcHeight / dstHeight));
            scale::gatherRow(rowAt(src, y, srcStride), srcWidth, cols, rel, rowAt(dst, i, dstStride), dstWidth);
        }
    };
    // Rows in bands on the pool from more than one band's rows on.
    if (dstHeight <= kNearestBandRows) {
        rows(0, dstHeight);
    } else {
        // The caller takes bands beside the workers.
        BandPlan plan = poolPlan(kOrvLogFile, dstHeight, scaleBandRows(dstHeight, poolWorkers()));
        plan.coordinatorHelps = true;
        runBands(plan, [&](const Band& b) { rows(b.first, b.first + b.count); });
    }
    return 0;
}

ORVIK_API void orvScaleDownBLu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride) {
    ORV_SCALE_DOWN_TRACE("orvScaleDownBLu8", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride);
    if (!checkScale("orvScaleDownBLu8", src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride))
        return;
    const uint64_t bytes = 12ull * (uint64_t(dstWidth) + dstHeight) + 64;
    ScopedBlock block(bytes > UINT32_MAX ? 0 : uint32_t(bytes), 8);
    ORV_CHECK(bytes <= UINT32_MAX && block, "orvScaleDownBLu8");
    scale::BlTables t;
    t.x0 = reinterpret_cast<uint32_t*>(block.get());
    t.wx = t.x0 + dstWidth;
    t.y0 = t.wx + 2 * size_t(dstWidth);
    t.wy = t.y0 + dstHeight;
    const float xs = float(dstWidth) / float(srcWidth), ys = float(dstHeight) / float(srcHeight);
    const float xRatio = 1.f / xs, yRatio = 1.f / ys;
    // A weight: the fraction times 2^bits, rounded.
    auto weight = [](float f, float scaleBits) { return uint32_t(double(f * scaleBits) + 0.5); };
    for (uint32_t j = 0; j < dstWidth; ++j) {
        const float x = std::clamp(std::fma(xRatio, float(j) + 0.5f, -0.5f), 0.f, float(srcWidth - 1));
        const uint32_t x0 = uint32_t(x);
        const float f = x - float(x0);
        t.x0[j] = x0;
        t.wx[2 * j] = weight(1.f - f, 2097152.f);
        t.wx[2 * j + 1] = weight(f, 2097152.f);
    }
    for (uint32_t i = 0; i < dstHeight; ++i) {
        const float y = std::clamp(float((double(i) + 0.5) * double(yRatio) - 0.5), 0.f, float(srcHeight - 1));
        const uint32_t y0 = uint32_t(y);
        const float g = y - float(y0);
        t.y0[i] = y0;
        t.wy[2 * i] = weight(1.f - g, 2048.f);
        t.wy[2 * i + 1] = weight(g, 2048.f);
    }
    const Source s{src, srcWidth, srcHeight, srcStride};
    const Dest d{dst, dstWidth, dstHeight, dstStride};
    BandPlan plan = poolPlan(kOrvLogFile, dstHeight, kBlBandRows);
    plan.jobs = std::min(plan.jobs, (dstHeight + kBlBandRows - 1) / kBlBandRows);  // a cache for each band at most
    plan.scratchPerWorker = scratchSlice(9ull * dstWidth);
    ORV_CHECK(plan.scratchPerWorker, "orvScaleDownBLu8");
    const BandResult done = runBands(plan, [&](const Band& b) {
        scale::downBlRows(s, d, t, b.first, b.first + b.count, reinterpret_cast<uint32_t*>(b.scratch));
    });
    ORV_CHECK(done.ran, "orvScaleDownBLu8");
}

}  // extern "C"
