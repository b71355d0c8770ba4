// Neighbourhood filters on the band kit: the band driver with its window of
// rows, the border rows, the staging ring and the paths.
#include "orv_nbhd.h"

#include <cstddef>

#include "orv_check.h"
#include "orv_log.h"
#include "orv_rowdrv.h"

namespace orv {
namespace {

constexpr uint32_t kAlign = 128;
constexpr uint64_t kMaxWorkers = 16;  // slices of one run at the most

inline uint64_t slotBytes(uint32_t rowBytes) { return (uint64_t(rowBytes) + kAlign - 1) & ~uint64_t(kAlign - 1); }

inline uint32_t windowRows(const NbhdCall& c) { return c.above + c.below + 1; }

// One band of a run: the band stage, or the row functions.
inline void runBand(const NbhdCall& c, const Band& b) {
    uint8_t* const ring = b.vlen > 0 ? b.scratch : nullptr;
    if (c.band)
        c.band(c.ctx, c, c.firstRow + b.first, b.count, b.vlen, ring);
    else
        nbhdBand(c, b.first, b.count, ring);
}

}  // namespace

bool nbhdStages(const NbhdCall& c) {
    return !allAligned(kAlign, c.src, c.srcStride) || !allAligned(kAlign, c.dst, c.dstStride);
}

uint32_t nbhdScratchBytes(const NbhdCall& c) {
    const uint64_t bytes = windowRows(c) * slotBytes(c.srcRowBytes) + slotBytes(c.dstRowBytes);
    return bytes * kMaxWorkers <= UINT32_MAX ? uint32_t(bytes) : 0;
}

void nbhdBand(const NbhdCall& c, uint32_t first, uint32_t count, uint8_t* ring) {
    const uint32_t k = windowRows(c);
    const bool stageSrc = ring && !allAligned(kAlign, c.src, c.srcStride);
    const size_t slot = size_t(slotBytes(c.srcRowBytes));
    uint8_t* const dstSlot = ring ? ring + k * slot : nullptr;
    int64_t held[kNbhdMaxRows];
    for (uint32_t i = 0; i < k; ++i) held[i] = -1;
    const uint8_t* rows[kNbhdMaxRows];

    // Steps of several rows read the rows in place and write them in place.
    const uint32_t step = c.rowsFn && !stageSrc && c.rowsPerStep > 1 && k + c.rowsPerStep - 1 <= kNbhdMaxRows
                              ? c.rowsPerStep
                              : 1;
    const uint32_t y0 = c.firstRow + first, yEnd = y0 + count;
    for (uint32_t y = y0; y < yEnd;) {
        if (step > 1 && yEnd - y >= step) {
            uint8_t* d[kNbhdMaxRows];
            bool inPlace = true;
            for (uint32_t i = 0; i < step; ++i) {
                d[i] = c.dst + size_t(y + i) * c.dstStride;
                inPlace = inPlace && (!ring || aligned(d[i], kAlign));
            }
            if (inPlace) {
                for (uint32_t i = 0; i < k + step - 1; ++i) {
                    const int64_t r = edgeIndex(int64_t(y) - c.above + i, c.height, c.rowEdge);
                    rows[i] = r < 0 ? nullptr : c.src + size_t(r) * c.srcStride;
                }
                c.rowsFn(c.ctx, rows, d, y);
                y += step;
                continue;
            }
        }
        for (uint32_t i = 0; i < k; ++i) {
            const int64_t r = edgeIndex(int64_t(y) - c.above + i, c.height, c.rowEdge);
            if (r < 0) {
                rows[i] = nullptr;
            } else if (stageSrc) {
                // A window holds consecutive rows, so row r's slot r mod k is
                // never one that another row of the window needs.
                const uint32_t s = uint32_t(r % k);
                if (held[s] != r) {
                    wmuCopyRowToAligned(c.src + size_t(r) * c.srcStride, c.srcRowBytes, c.srcStride, kAlign,
                                        ring + s * slot, uint32_t(slot));
                    held[s] = r;
                }
                rows[i] = ring + s * slot;
            } else {
                rows[i] = c.src + size_t(r) * c.srcStride;
            }
        }
        uint8_t* d = c.dst + size_t(y) * c.dstStride;
        const bool stageDst = ring && !aligned(d, kAlign);
        if (stageDst && c.updatesDst) wmuCopyRowToAligned(d, c.dstRowBytes, c.dstStride, kAlign, dstSlot, uint32_t(slot));
        c.row(c.ctx, rows, stageDst ? dstSlot : d, y);
        if (stageDst && c.dstRowBytes > c.dstFirstByte)
            wmuCopyRowFromAligned(dstSlot + c.dstFirstByte, c.dstRowBytes - c.dstFirstByte, c.dstRowBytes, kAlign,
                                  d + c.dstFirstByte, c.dstStride);
        ++y;
    }
}

void nbhdRunInline(const NbhdCall& c) {
    if (c.rows()) runBand(c, Band{0, c.rows(), 0, 0, nullptr});
}

namespace {

// The call on the plan, with the staging scratch it needs; `note` logged
// for every band without a context.
BandResult runPlan(const NbhdCall& c, BandPlan plan, const char* note) {
    const bool stages = plan.lock != Lock::None && c.stageRows && nbhdStages(c);
    plan.scratchPerWorker = stages ? nbhdScratchBytes(c) : 0;
    if (stages && !plan.scratchPerWorker) return BandResult{};
    return runBands(plan, [&](const Band& b) {
        if (note && b.vlen <= 0) ORV_LOG_RT_AT(plan.file, __LINE__, 2, "%s", note);
        runBand(c, b);
    });
}

}  // namespace

BandResult nbhdRunPlan(const NbhdCall& c, BandPlan plan) { return runPlan(c, plan, nullptr); }

void nbhdRunPool(const char* file, const NbhdCall& c, uint32_t chunk) {
    BandPlan plan = BandPlan::pool(file, c.rows(), chunk);
    plan.affinity = true;
    runPlan(c, plan, nullptr);
}

BandResult nbhdRunWmu(const char* file, const NbhdCall& c, const WmuReservation& res, uint32_t chunk) {
    BandPlan plan = c.skipWithoutLock ? BandPlan::wmuOrSkip(file, res, c.rows(), chunk)
                                      : BandPlan::wmu(file, res, c.rows(), chunk);
    plan.inlineOneJob = c.inlineOneJob;
    plan.coordinatorHelps = plan.helpsBesideLocks = c.coordinatorHelps;
    plan.affinity = true;
    return runPlan(c, plan, c.skipWithoutLock ? nullptr : c.withoutLockNote);
}

void nbhdRunWmuOrPool(const char* file, const NbhdCall& c, const WmuReservation& res, uint32_t chunk,
                      const char* oomMessage) {
    if (nbhdRunWmu(file, c, res, chunk).ran) return;
    // Without its scratch the call still completes, on the pool path.
    ORV_LOG_AT(file, __LINE__, 3, "%s", oomMessage);
    nbhdRunPool(file, c, chunk);
}

}  // namespace orv
