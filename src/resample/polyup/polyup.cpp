// Polyphase up-scaling: the one-channel entry, the column taps and the
// two ways rows run (80-row bands on the pool, or the caller's thread).
#include <algorithm>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "resample/polyup/polyup.h"

// Computes the column taps of a call once, then filters each output row from them, first down the
// source rows and then across. The entry fills in strides, has the arguments checked and picks a
// path; polyScale itself relies on those checks, since its steps divide by the destination sizes.
// Rows share the read-only Call and column table and write only their own output row and an
// intermediate row, so their order does not matter and both paths run the same polyRow.
ORV_LOG_FILE("orvikIppScaleZ");

namespace orv {
namespace polyup {

constexpr uint32_t kBandRows = 80;
constexpr uint32_t kMaxGrowthPool = 254;  // pool path: dstWidth at most this times srcWidth

// The parts follow each other by falling alignment, 16-byte TapAt, 4-byte weights, then bytes, so
// an 8-byte aligned buffer needs no padding between them. The result points into the buffer, which
// must outlive it.
Columns buildColumns(uint8_t* buffer, uint32_t dstWidth, int64_t startX, int64_t stepX, const int16_t (*phases)[4]) {
    TapAt* taps = reinterpret_cast<TapAt*>(buffer);
    int32_t* w = reinterpret_cast<int32_t*>(taps + dstWidth);
    uint8_t* rel = reinterpret_cast<uint8_t*>(w + 4 * size_t(dstWidth));
    for (uint32_t j = 0; j < dstWidth; ++j) {
        taps[j] = tapAt(startX + int64_t(j) * stepX);
        for (int i = 0; i < 4; ++i) w[size_t(i) * dstWidth + j] = phases[taps[j].phase][i];
        // j & ~15u is the first column of the block, already filled in: for j = 37 it is 32.
        rel[j] = uint8_t(taps[j].first - taps[j & ~15u].first);
    }
    return Columns{taps, {w, w + dstWidth, w + 2 * size_t(dstWidth), w + 3 * size_t(dstWidth)}, rel};
}

bool polyChecks(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                const uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, uint32_t channels) {
    ORV_CHECK(srcHeight && srcWidth, name, false);
    ORV_CHECK(src && dst, name, false);
    // Steps therefore never exceed 1 << 17, one source pixel per output pixel.
    ORV_CHECK(srcHeight <= dstHeight && srcWidth <= dstWidth, name, false);
    ORV_CHECK(uint64_t(srcWidth) * channels <= srcStride, name, false);
    ORV_CHECK(dstWidth && dstHeight, name, false);
    ORV_CHECK(uint64_t(dstWidth) * channels <= dstStride, name, false);
    return true;
}

void polyScale(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
               uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride, uint32_t channels,
               bool pool) {
    const uint64_t tableBytes = columnBytes(dstWidth);
    const uint64_t rowBytes = uint64_t(srcWidth) * channels;
    const uint32_t interBytes = scratchSlice(rowBytes);
    // The size is narrowed to 32 bits only when it fits, which holds up to a dstWidth of
    // 130150524.
    ScopedBlock table(tableBytes > UINT32_MAX ? 0 : uint32_t(tableBytes), 8);
    ORV_CHECK(tableBytes <= UINT32_MAX && (interBytes || !rowBytes) && table, name);
    const int64_t stepX = stepOf(srcWidth, dstWidth), startX = startOf(stepX);
    const Columns cols = buildColumns(table.get(), dstWidth, startX, stepX, polyCubicQ9);
    Call c{src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, channels, 0,
           stepOf(srcHeight, dstHeight), cols, polyCubicQ9};
    c.startY = startOf(c.stepY);
    // Two-channel images start at another vertical position; columns keep theirs. Doubling the
    // height gives stepY 65536 and startY 98304, which becomes (98304 + 65536 - 131072 - 2048) >>
    // 1 = 15360, moving row 0 from phase 24 to phase 4.
    if (channels == 2) c.startY = (c.startY + c.stepY - (int64_t(1) << 17) - (int64_t(1) << 11)) >> 1;
    if (pool) {
        BandPlan plan = poolPlan(kOrvLogFile, dstHeight, kBandRows);
        // 200 rows make three bands, so at most three workers.
        plan.jobs = std::min(plan.jobs, (dstHeight + kBandRows - 1) / kBandRows);  // no row for workers without bands
        plan.scratchPerWorker = uint32_t(interBytes);
        const BandResult done = runBands(plan, [&](const Band& b) {
            for (uint32_t y = b.first; y < b.first + b.count; ++y) polyRow(c, y, b.scratch);
        });
        ORV_CHECK(done.ran, name);
        return;
    }
    // One intermediate row serves all rows, as polyRow refills it before reading it.
    ScopedBlock inter(uint32_t(interBytes), 8);
    ORV_CHECK(inter, name);
    for (uint32_t y = 0; y < dstHeight; ++y) polyRow(c, y, inter.get());
}

}  // namespace polyup
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvScaleUpPolyu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride) {
    static constexpr const char* kName = "orvScaleUpPolyu8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d",
               kName, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst, (int)dstWidth,
               (int)dstHeight, (int)dstStride);
    // Zero strides mean packed rows and must be replaced before the checks compare them with the
    // widths.
    if (!dstStride) dstStride = dstWidth;
    if (!srcStride) srcStride = srcWidth;
    if (!polyup::polyChecks(kName, src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, 1))
        return;
    const bool pool = uint64_t(dstWidth) <= uint64_t(polyup::kMaxGrowthPool) * srcWidth && allAligned(8, src, dst) &&
                      allAligned(8, srcWidth, dstWidth, srcStride, dstStride);
    polyup::polyScale(kName, src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, 1, pool);
}

}  // extern "C"
