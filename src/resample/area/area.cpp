// M x N area down-scaling: entries, checks, the cell tables and the three
// ways rows are shared: the reservation's workers under a WMU lock one row
// at a time, lock-free pool workers in 32-row groups, or the caller's
// thread. All of them run the same row routine.
#include <algorithm>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "resample/area/area.h"

ORV_LOG_FILE("orvikIppScaleZ");

namespace orv {
namespace {

constexpr uint32_t kGroupRows = 32;      // band path: destination rows per group
constexpr uint32_t kMaxAreaVector = 256; // vector path: area ratio at most this
constexpr uint32_t kMaxRatioBand = 16;   // band path: ratio at most this in each direction

enum class Rows : uint8_t { Vector, Band, Inline };

void scaleDownMN(const char* name, const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t ss, uint8_t* dst,
                 uint32_t dw, uint32_t dh, uint32_t ds, uint32_t channels, Rows how, const WmuReservation& res) {
    // Tables: column counts, row counts, row starts.
    const uint64_t tableBytes = 4ull * dw + 4ull * dh + 8ull * dh + 64;
    ScopedBlock tables(tableBytes > UINT32_MAX ? 0 : uint32_t(tableBytes), 8);
    const char* allocName = how == Rows::Vector ? "orvScaleDownMNu8_wmu" : name;
    ORV_CHECK(tableBytes <= UINT32_MAX && tables, allocName);
    area::Call c;
    c.src = src;
    c.srcStride = ss;
    c.dst = dst;
    c.dstStride = ds;
    c.channels = channels;
    c.srcRowBytes = sw * channels;
    c.dstWidth = dw;
    c.dstHeight = dh;
    c.rowStart = reinterpret_cast<uint64_t*>(tables.get());
    c.colCount = reinterpret_cast<uint32_t*>(c.rowStart + dh);
    c.rowCount = c.colCount + dw;
    area::cellCounts(sw, dw, c.colCount);
    area::cellCounts(sh, dh, c.rowCount);
    uint64_t y = 0;
    uint32_t tallest = 0;
    for (uint32_t r = 0; r < dh; ++r) {
        c.rowStart[r] = y;
        y += c.rowCount[r];
        tallest = std::max(tallest, c.rowCount[r]);
    }
    c.wideSums = uint64_t(tallest) * 255 > UINT32_MAX;
    const uint32_t fy = sh / dh;
    c.pairCells = channels == 1 && sw == 2ull * dw && sh % dh == 0 && fy <= 128 && (fy & (fy - 1)) == 0;
    const uint64_t sumBytes = area::sumBytes(c);
    const uint32_t sums = scratchSlice(sumBytes);
    ORV_CHECK(sums || !sumBytes, allocName);

    if (how == Rows::Inline) {
        ScopedBlock scratch(uint32_t(sums), 128);
        ORV_CHECK(scratch, name);
        for (uint32_t r = 0; r < dh; ++r) area::areaRow(c, r, scratch.get(), false);
        return;
    }
    // Vector rows: about three bands of rows per worker; a worker without a
    // context takes none, and the rows left are the caller's after the wait.
    BandPlan plan = how == Rows::Vector
                        ? BandPlan::wmuOrSkip(kOrvLogFile, res, dh, std::max(1u, dh / (3 * std::max(1u, res.jobs()))))
                        : poolPlan(kOrvLogFile, dh, kGroupRows);
    plan.jobs = std::min(plan.jobs, (dh + plan.chunk - 1) / plan.chunk);  // no scratch for workers without rows
    plan.scratchPerWorker = c.pairCells ? 0 : uint32_t(sums);  // pair cells need no column sums
    const BandResult done = runBands(plan, [&](const Band& b) {
        const bool vector = choosePath(b) == Path::Vector;
        for (uint32_t r = b.first; r < b.first + b.count; ++r) area::areaRow(c, r, b.scratch, vector);
    });
    ORV_CHECK(done.ran, allocName);
}

#define ORV_MN_TRACE(name)                                                                                      \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstWidth=%d, dstHeight=%d, "      \
                  "dstStride=%d",                                                                               \
               name, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst,          \
               (int)dstWidth, (int)dstHeight, (int)dstStride)

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvScaleDownMNu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride) {
    static constexpr const char* kName = "orvScaleDownMNu8";
    ORV_MN_TRACE(kName);
    ORV_CHECK(dstHeight <= srcHeight, kName);
    if (!dstStride) dstStride = dstWidth;
    ORV_CHECK(dstWidth <= dstStride, kName);
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcWidth <= srcStride, kName);
    ORV_CHECK(dstHeight && dstWidth && srcHeight && srcWidth, kName);
    ORV_CHECK(src && dst, kName);
    ORV_CHECK(dstWidth <= srcWidth, kName);
    WmuReservation res;
    const uint64_t area = uint64_t(srcWidth) * srcHeight, cells = uint64_t(dstWidth) * dstHeight;
    Rows how = Rows::Inline;
    if (res.hasUnits() && area <= kMaxAreaVector * cells)
        how = Rows::Vector;
    else if (allAligned(8, src, dst) && allAligned(8, srcStride, dstStride) && dstWidth % 4 == 0 &&
             srcWidth <= uint64_t(kMaxRatioBand) * dstWidth && srcHeight <= uint64_t(kMaxRatioBand) * dstHeight)
        how = Rows::Band;
    scaleDownMN(kName, src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, 1, how, res);
}

ORVIK_API void orvScaleDownMNInterleaveu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight,
                                          uint32_t dstStride) {
    static constexpr const char* kName = "orvScaleDownMNInterleaveu8";
    ORV_MN_TRACE(kName);
    if (!dstStride) dstStride = rowBytes(dstWidth, 2);
    ORV_CHECK(dstStride && 2ull * dstWidth <= dstStride, kName);
    if (!srcStride) srcStride = rowBytes(srcWidth, 2);
    ORV_CHECK(srcStride && 2ull * srcWidth <= srcStride, kName);
    ORV_CHECK(dstHeight && dstWidth && srcHeight && srcWidth, kName);
    ORV_CHECK(src && dst, kName);
    ORV_CHECK(srcWidth <= 20ull * dstWidth && srcHeight <= 20ull * dstHeight, kName);
    ORV_CHECK(dstWidth <= srcWidth && dstHeight <= srcHeight, kName);
    WmuReservation res;
    const uint64_t area = uint64_t(srcWidth) * srcHeight, cells = uint64_t(dstWidth) * dstHeight;
    Rows how = Rows::Inline;
    if (res.hasUnits() && area <= kMaxAreaVector * cells)
        how = Rows::Vector;
    else if (allAligned(8, src, dst) && allAligned(8, srcStride, dstStride))
        how = Rows::Band;
    scaleDownMN(kName, src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, 2, how, res);
}

}  // extern "C"
