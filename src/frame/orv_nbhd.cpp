// Neighbourhood filters on the band kit: the band driver with its window of
// rows, the border rows, the staging ring and the paths.
#include "orv_nbhd.h"

#include <cstddef>
#include <cstring>

#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orv_rowdrv.h"

namespace orv {
namespace {

constexpr uint32_t kAlign = 128;
constexpr uint64_t kMaxWorkers = 16;  // slices of one run at the most

inline uint64_t slotBytes(uint32_t rowBytes) { return nbhdSlotBytes(rowBytes); }

inline uint32_t windowRows(const NbhdCall& c) { return c.above + c.below + 1; }

// The band of a call with a row stage: every source row its windows use
// staged once into slot r mod k of the ring (and slot r mod k + k).
void stagedBand(const NbhdCall& c, uint32_t first, uint32_t count, uint8_t* ring) {
    const uint32_t k = windowRows(c);
    const size_t slot = size_t(slotBytes(c.stageBytes));
    int64_t held[kNbhdMaxStagedRows];
    for (uint32_t i = 0; i < k; ++i) held[i] = -1;
    const uint8_t* rows[kNbhdMaxStagedRows];
    const uint32_t y0 = c.firstRow + first, yEnd = y0 + count;
    for (uint32_t y = y0; y < yEnd; ++y) {
        const int64_t top = int64_t(y) - c.above;
        // The window's first slot: its rows inside the image follow it.
        const uint32_t s0 = uint32_t((top % k + k) % k);
        for (uint32_t i = 0; i < k; ++i) {
            const int64_t r = edgeIndex(top + i, c.height, c.rowEdge);
            if (r < 0) {
                rows[i] = nullptr;
                continue;
            }
            const uint32_t s = uint32_t(r % k);
            uint8_t* at = ring + s * slot;
            if (held[s] != r) {
                c.stage(c.ctx, c.src + size_t(r) * c.srcStride, uint32_t(r), at);
                if (c.stageContiguous) std::memcpy(at + k * slot, at, c.stageBytes);
                held[s] = r;
            }
            rows[i] = c.stageContiguous && r == top + i ? ring + (s0 + i) * slot : at;
        }
        c.row(c.ctx, rows, c.dst + size_t(y) * c.dstStride, y);
    }
}

// A thread's slice of the call's work, or 0 when there is none or the
// slices of a whole run could not be described in 32 bits.
inline uint64_t workSlice(const NbhdCall& c) {
    const uint64_t bytes = c.workRow ? scratchSlice(c.workBytes) : 0;
    return bytes * kMaxWorkers <= UINT32_MAX ? bytes : 0;
}

// One band of a run: the band stage, or the row functions (with the
// thread's work).
inline void runBand(const NbhdCall& c, const Band& b, uint8_t* ring, uint8_t* work) {
    if (c.band)
        c.band(c.ctx, c, c.firstRow + b.first, b.count, b.vlen, ring);
    else
        nbhdBand(c, b.first, b.count, ring, work, b.worker);
}

}  // namespace

bool nbhdStages(const NbhdCall& c) {
    return !allAligned(kAlign, c.src, c.srcStride) || !allAligned(kAlign, c.dst, c.dstStride);
}

uint32_t nbhdScratchBytes(const NbhdCall& c) {
    const uint64_t bytes = c.stage ? (c.stageContiguous ? 2 : 1) * windowRows(c) * slotBytes(c.stageBytes)
                                   : windowRows(c) * slotBytes(c.srcRowBytes) + slotBytes(c.dstRowBytes);
    return bytes * kMaxWorkers <= UINT32_MAX ? uint32_t(bytes) : 0;
}

void nbhdBand(const NbhdCall& c, uint32_t first, uint32_t count, uint8_t* ring, uint8_t* work, uint32_t worker) {
    if (c.stage) return stagedBand(c, first, count, ring);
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
        // A window inside the image, in place: its rows one stride apart.
        const bool inside = !stageSrc && y >= c.above && uint64_t(y) + c.below < c.height;
        if (inside)
            for (uint32_t i = 0; i < k; ++i) rows[i] = c.src + (size_t(y - c.above) + i) * c.srcStride;
        for (uint32_t i = 0; !inside && i < k; ++i) {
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
        uint8_t* const out = stageDst ? dstSlot : d;
        if (stageDst && c.updatesDst) wmuCopyRowToAligned(d, c.dstRowBytes, c.dstStride, kAlign, dstSlot, uint32_t(slot));
        if (c.workRow)
            c.workRow(c.ctx, rows, out, y, NbhdRowStep{work, worker, y == y0});
        else
            c.row(c.ctx, rows, out, y);
        if (stageDst && c.dstRowBytes > c.dstFirstByte)
            wmuCopyRowFromAligned(dstSlot + c.dstFirstByte, c.dstRowBytes - c.dstFirstByte, c.dstRowBytes, kAlign,
                                  d + c.dstFirstByte, c.dstStride);
        ++y;
    }
}

void nbhdRunInline(const NbhdCall& c) {
    if (!c.rows()) return;
    const uint64_t slice = workSlice(c);
    ScopedBlock work;
    if (slice) work = ScopedBlock(uint32_t(slice), 128);
    runBand(c, Band{0, c.rows(), 0, 0, nullptr}, nullptr, work.get());
}

namespace {

// The call on the plan, with the staging scratch it needs and, after it in
// each thread's slice, the thread's work (withWork); `note` logged for every
// band without a context. ran is false when that scratch cannot be had.
BandResult runPlan(const NbhdCall& c, BandPlan plan, const char* note, bool withWork = true) {
    // A row stage always has its ring.
    const bool stages = c.stage || (plan.lock != Lock::None && c.stageRows && nbhdStages(c));
    const uint64_t ring = stages ? nbhdScratchBytes(c) : 0;
    const uint64_t work = withWork ? workSlice(c) : 0;
    if ((stages && !ring) || (withWork && c.workRow && c.workBytes && !work) ||
        ring + work > UINT32_MAX / kMaxWorkers)
        return BandResult{};
    plan.scratchPerWorker = uint32_t(ring + work);
    return runBands(plan, [&](const Band& b) {
        if (note && b.vlen <= 0) ORV_LOG_RT_AT(plan.file, __LINE__, 2, "%s", note);
        runBand(c, b, stages && (c.stage || b.vlen > 0) ? b.scratch : nullptr,
                b.scratch && work ? b.scratch + ring : nullptr);
    });
}

}  // namespace

BandResult nbhdRunPlan(const NbhdCall& c, BandPlan plan) { return runPlan(c, plan, nullptr); }

void nbhdRunPool(const char* file, const NbhdCall& c, uint32_t chunk) {
    BandPlan plan = BandPlan::pool(file, c.rows(), chunk);
    if (c.poolJobs) plan.jobs = c.poolJobs;
    plan.affinity = true;
    // Without the scratch of the work the kernels work without it.
    if (!runPlan(c, plan, nullptr).ran) runPlan(c, plan, nullptr, false);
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
