// Transpose: entries, pool drivers and the band routines.
#include <algorithm>

#include "arith/transpose/transpose.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikArithmZ");

namespace orv {
namespace {

constexpr uint32_t kWmuLine = 128;           // the u8 workers' context; buffers aligned to it need no slice
constexpr uint32_t kMaxRowsInlineWide = 31;  // u16 / f32: up to this many rows on the caller's thread
constexpr uint32_t kMaxRowsInlineRGB = 30;   // RGB888

// The scalar band routine of the u8 form: the kernel from 4 columns on, else
// the reference form. (The kernels take any alignment on this host, so
// unaligned images are not sent to the far slower reference form.)
void transposeu8Scalar(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                       uint32_t dstStride) {
    if (width >= 4)
        transposeu8_asm(src, width, rows, srcStride, dst, dstStride);
    else
        orvTransposeu8C(src, width, rows, srcStride, dst, dstStride);
}

// Rows per band of the scalar pool paths: bands of about 80 rows, heights
// multiples of 8, their count a multiple of n.
uint32_t scalarBandRows(uint32_t height, uint32_t n) {
    const uint64_t n8 = 8ull * n;
    const uint64_t k = height / (80ull * n);
    const uint64_t rows = k == 0 ? 8 * ((height + n8 - 1) / n8) : 8 * ((height + n8 - 1) / (n8 * k));
    return uint32_t(std::min<uint64_t>(rows, 0xffffffffu));
}

// The u8 vector path shares units of source columns among its jobs: ranges
// of 256 columns (four tiles wide, so that each source row is read in runs of
// 256 bytes), cut into ranges of whole 64-row tile strips as well when the
// image has fewer than eight column ranges a job. Neighbouring units are
// neighbouring column ranges of one row range, so jobs working at the same
// time write different destination rows. Each thread first takes the units
// it transposed the last time (their destination lines are still in its
// cache, not in another core's: a transpose writes every line it touches).
struct TileUnits {
    uint32_t colParts;  // column ranges
    uint64_t rowRange;  // rows per row range, a multiple of kTransposeTileRows
    uint32_t count;     // units in all
};

constexpr uint32_t kUnitCols = 256;

TileUnits tileUnits(uint32_t width, uint32_t height, uint32_t jobs) {
    const uint64_t colParts = (uint64_t(width) + kUnitCols - 1) / kUnitCols;
    const uint64_t strips = (uint64_t(height) + kTransposeTileRows - 1) / kTransposeTileRows;
    const uint64_t wanted = 8ull * jobs;
    const uint64_t rowParts = colParts >= wanted ? 1 : std::min(strips, (wanted + colParts - 1) / colParts);
    const uint64_t stripsPerRange = (strips + rowParts - 1) / rowParts;
    const uint64_t ranges = (strips + stripsPerRange - 1) / stripsPerRange;
    return {uint32_t(colParts), stripsPerRange * kTransposeTileRows, uint32_t(colParts * ranges)};
}

// Rows in chunks on every pool worker and the caller's thread; a pool of one
// worker leaves them to the caller's thread.
BandPlan rowBands(uint32_t rows, uint32_t chunk) {
    BandPlan p = poolPlan(kOrvLogFile, rows, chunk);
    p.coordinatorHelps = true;
    return p;
}

#define ORV_TRANSPOSE_TRACE(name, src, w, h, ss, dst, ds)                                           \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, \
               (const void*)(src), (int)(w), (int)(h), (int)(ss), (const void*)(dst), (int)(ds))

// The u16 and f32 forms: the C body for narrow images, one kernel call up to
// 31 rows, else bands on every pool worker; any alignment.
template <class T>
void transposeWide(const char* name, const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, T* dst,
                   uint32_t dstStride, uint32_t minWidth,
                   void (*kernel)(const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t),
                   void (*cform)(const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t)) {
    ORV_TRANSPOSE_TRACE(name, src, srcWidth, srcHeight, srcStride, dst, dstStride);
    if (!transposePlanes(name, src, srcWidth, srcHeight, srcStride, dst, dstStride, sizeof(T))) return;
    if (srcWidth < minWidth) {
        cform(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    if (srcHeight <= kMaxRowsInlineWide) {
        kernel(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    runBands(rowBands(srcHeight, scalarBandRows(srcHeight, poolWorkers())), [&](const Band& b) {
        kernel(rowAt(src, b.first, srcStride), srcWidth, b.count, srcStride, dst + b.first, dstStride);
    });
}

}  // namespace

// ---- band routines of the u8 form ----

void Transposeu8_tile(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstStride, uint32_t /*mode*/) {
    alignas(128) uint8_t blocks[kTransposeBlocksBytes];
    transposeTilesu8(src, srcWidth, rows, srcStride, dst, dstStride, blocks);
}

void Transposeu8_tileWorker128(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride, uint8_t* slice) {
    transposeTilesu8(src, srcWidth, rows, srcStride, dst, dstStride, slice);
}

void TransposeRGB888_band(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                          uint32_t dstStride, bool aligned4) {
    if (!aligned4) {
        orvTransposeRGB888u8C(src, srcWidth, rows, srcStride, dst, dstStride);
        return;
    }
    const uint32_t rows4 = rows / 4 * 4, vecCols = srcWidth / 4 * 4;
    for (uint32_t y = 0; y < rows4; y += 4) {
        const uint8_t* s = src + size_t(y) * srcStride;
        uint8_t* d = dst + 3 * size_t(y);
        if (vecCols) transposeRGB888u8_asm(srcStride, dstStride, s, vecCols, d);
        if (vecCols < srcWidth)
            orvTransposeRGB888u8C(s + 3 * size_t(vecCols), srcWidth - vecCols, 4, srcStride,
                                  d + size_t(vecCols) * dstStride, dstStride);
    }
    if (rows4 < rows)
        orvTransposeRGB888u8C(src + size_t(rows4) * srcStride, srcWidth, rows - rows4, srcStride,
                              dst + 3 * size_t(rows4), dstStride);
}

}  // namespace orv

using namespace orv;

extern "C" {

// ---- entries ----

ORVIK_API void orvTransposeu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              uint8_t* dst, uint32_t dstStride) {
    ORV_TRANSPOSE_TRACE("orvTransposeu8", src, srcWidth, srcHeight, srcStride, dst, dstStride);
    if (!transposePlanes("orvTransposeu8", src, srcWidth, srcHeight, srcStride, dst, dstStride, 1)) return;

    WmuReservation res;
    auto scalarBand = [&](const Band& b) {
        transposeu8Scalar(rowAt(src, b.first, srcStride), srcWidth, b.count, srcStride, dst + b.first, dstStride);
    };
    if (!res.hasUnits()) {
        runBands(rowBands(srcHeight, scalarBandRows(srcHeight, poolWorkers())), scalarBand);
        return;
    }

    ORV_LOG_RT(2, "orvTransposeu8 using WMU implementation: width = %d", (int)srcWidth);
    const uint32_t n = res.jobs();
    const bool staging = !allAligned(kWmuLine, src, dst, srcStride, dstStride);
    const TileUnits units = tileUnits(srcWidth, srcHeight, n);
    BandPlan plan =
        BandPlan::wmu(kOrvLogFile, res, units.count, 1, "Warning - WMU could not be locked. Using scalar ref code!", 2);
    plan.lock = Lock::Mode128;
    plan.affinity = true;
    if (staging) plan.scratchPerWorker = uint32_t(transposeu8ScratchBytes(srcWidth));
    auto band = [&](const Band& b) {
        for (uint32_t u = b.first; u < b.first + b.count; ++u) {
            const uint32_t c0 = u % units.colParts * kUnitCols;
            const uint32_t r0 = uint32_t(u / units.colParts * units.rowRange);
            const uint32_t cols = std::min(kUnitCols, srcWidth - c0);
            const uint32_t rows = uint32_t(std::min<uint64_t>(units.rowRange, srcHeight - r0));
            const uint8_t* s = rowAt(src, r0, srcStride) + c0;
            uint8_t* d = rowAt(dst, c0, dstStride) + r0;
            if (b.vlen != int32_t(kWmuLine))
                orvTransposeu8C(s, cols, rows, srcStride, d, dstStride);
            else if (staging)
                Transposeu8_tileWorker128(s, cols, rows, srcStride, d, dstStride, b.scratch);
            else
                Transposeu8_tileWorker(s, cols, rows, srcStride, d, dstStride);
        }
    };
    if (runBands(plan, band).ran) return;
    // Without scratch the transpose still completes, on the scalar path.
    orv_err_printf("orvTransposeu8", __LINE__);
    BandPlan rowPlan = poolPlan(kOrvLogFile, srcHeight, scalarBandRows(srcHeight, n));
    rowPlan.jobs = n;
    runBands(rowPlan, scalarBand);
}

ORVIK_API void orvTransposeu16(const uint16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint16_t* dst, uint32_t dstStride) {
    transposeWide<uint16_t>("orvTransposeu16", src, srcWidth, srcHeight, srcStride, dst, dstStride, 16,
                            transposeu16_asm, orvTransposeu16C);
}

ORVIK_API void orvTransposef32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, float* dst,
                               uint32_t dstStride) {
    transposeWide<float>("orvTransposef32", src, srcWidth, srcHeight, srcStride, dst, dstStride, 8, transposef32_asm,
                         orvTransposef32C);
}

ORVIK_API orvStatus orvTransposeRGB888u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                         uint8_t* dst, uint32_t dstStride) {
    ORV_TRANSPOSE_TRACE("orvTransposeRGB888u8", src, srcWidth, srcHeight, srcStride, dst, dstStride);
    if (!transposePlanes("orvTransposeRGB888u8", src, srcWidth, srcHeight, srcStride, dst, dstStride, 3))
        return ORV_BAD_ARGUMENT;
    const bool aligned4 = allAligned(4, src, dst, srcStride, dstStride);
    if (srcHeight <= kMaxRowsInlineRGB) {
        TransposeRGB888_band(src, srcWidth, srcHeight, srcStride, dst, dstStride, aligned4);
        return ORV_SUCCESS;
    }
    const uint32_t n = poolWorkers();
    const uint64_t k = std::max<uint64_t>(1, srcHeight / (60ull * n));
    const uint32_t rows = roundUp(uint32_t((srcHeight + n * k - 1) / (n * k)), 4);
    runBands(rowBands(srcHeight, rows), [&](const Band& b) {
        TransposeRGB888_band(rowAt(src, b.first, srcStride), srcWidth, b.count, srcStride, dst + 3 * size_t(b.first),
                             dstStride, aligned4);
    });
    return ORV_SUCCESS;
}

}  // extern "C"
