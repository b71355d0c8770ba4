// Transpose: entries, pool drivers and the band routines.
#include <algorithm>
#include <cstring>

#include "arith/transpose/transpose.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orvik/frame/copy.h"

ORV_LOG_FILE("orvikArithmZ");

namespace orv {
namespace {

constexpr uint32_t kWmuLine = 128;           // destination line of the strips; band starts are multiples of it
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

// Rows per band of the u8 vector path: ceil(height / 3n) rounded down to a
// multiple of the destination line, at least one line.
uint32_t vectorBandRows(uint32_t height, uint32_t n) {
    const uint64_t per = (height + 3ull * n - 1) / (3ull * n) / kWmuLine * kWmuLine;
    return per ? uint32_t(per) : kWmuLine;
}

// The u8 band routines: 32-row strips of the columns that fill whole
// vectors by the strip kernel of `vlen` (parts of vlen-byte destination
// lines), the other columns and rows by the scalar edge routines. Without a
// slice the buffers are aligned; with one (vlen 128), source strips that are
// not aligned are staged into it and destination strips the kernel cannot
// write in place go through its destination lines.
void transposeStrips(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                     uint32_t dstStride, uint32_t vlen, uint8_t* slice) {
    const auto kernel = vlen == kWmuLine ? transposeu8_wmuAlgn128 : transposeu8_wmuAlgn;
    const uint32_t vecW = srcWidth / vlen * vlen;
    const uint32_t full = rows / kTransposeStrip * kTransposeStrip;
    const uint32_t parts = vlen / kTransposeStrip;
    const uint32_t stagedStride = roundUp(srcWidth, kWmuLine);
    uint8_t* const stagedDst = slice ? slice + size_t(kTransposeStrip) * stagedStride : nullptr;
    for (uint32_t r0 = 0; vecW && r0 < full; r0 += kTransposeStrip) {
        const uint32_t part = (r0 / kTransposeStrip) % parts;
        const uint8_t* s = src + size_t(r0) * srcStride;
        uint32_t sStride = srcStride;
        if (slice && !allAligned(kWmuLine, s, srcStride)) {
            WMU_2Dmemcpy_to_aligned_no_prefetch(s, vecW, kTransposeStrip, srcStride, kWmuLine, slice, stagedStride);
            s = slice;
            sStride = stagedStride;
        }
        uint8_t* d = dst + r0;
        // The kernel writes part p of the line at or below each destination
        // row start: directly only where that is the row.
        const bool direct = !slice || (aligned(dstStride, kWmuLine) &&
                                       (reinterpret_cast<uintptr_t>(d) & (kWmuLine - 1)) == part * kTransposeStrip);
        if (direct) {
            kernel(s, vecW, sStride, d, dstStride, part);
            continue;
        }
        kernel(s, vecW, sStride, stagedDst, kWmuLine, part);
        // The strip's quarters back into the destination rows, a fixed 32
        // bytes each (a copy call per 32-byte row would cost more than the
        // transpose).
        const uint8_t* from = stagedDst + part * kTransposeStrip;
        for (uint32_t c = 0; c < vecW; ++c)
            std::memcpy(d + size_t(c) * dstStride, from + size_t(c) * kWmuLine, kTransposeStrip);
    }
    Transposeu8_tailColumns(src, srcWidth, vecW, full, srcStride, dst, dstStride);
    Transposeu8_tailRows(src, srcWidth, rows, full, srcStride, dst, dstStride);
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
    runBands(poolPlan(kOrvLogFile, srcHeight, scalarBandRows(srcHeight, poolWorkers())), [&](const Band& b) {
        kernel(rowAt(src, b.first, srcStride), srcWidth, b.count, srcStride, dst + b.first, dstStride);
    });
}

}  // namespace

// ---- band routines of the u8 form ----

void Transposeu8_tailColumns(const uint8_t* src, uint32_t srcWidth, uint32_t vecW, uint32_t full, uint32_t srcStride,
                             uint8_t* dst, uint32_t dstStride) {
    if (vecW >= srcWidth || !full) return;
    transposeu8Scalar(src + vecW, srcWidth - vecW, full, srcStride, dst + size_t(vecW) * dstStride, dstStride);
}

void Transposeu8_tailRows(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t full, uint32_t srcStride,
                          uint8_t* dst, uint32_t dstStride) {
    if (full >= rows) return;
    transposeu8Scalar(src + size_t(full) * srcStride, srcWidth, rows - full, srcStride, dst + full, dstStride);
}

uint64_t transposeu8ScratchBytes(uint32_t srcWidth) {
    const uint64_t sourceRows = (uint64_t(kTransposeStrip) * srcWidth + 4095) / 4096 * 4096;
    return sourceRows + uint64_t(kWmuLine) * srcWidth;
}

void Transposeu8_tile(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstStride, uint32_t mode) {
    transposeStrips(src, srcWidth, rows, srcStride, dst, dstStride, mode == 1 ? 128 : 64, nullptr);
}

void Transposeu8_tileWorker128(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride, uint8_t* slice) {
    transposeStrips(src, srcWidth, rows, srcStride, dst, dstStride, kWmuLine, slice);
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
        runBands(poolPlan(kOrvLogFile, srcHeight, scalarBandRows(srcHeight, poolWorkers())), scalarBand);
        return;
    }

    ORV_LOG_RT(2, "orvTransposeu8 using WMU implementation: width = %d", (int)srcWidth);
    const uint32_t n = res.jobs();
    const bool staging = !allAligned(kWmuLine, src, dst, srcStride, dstStride);
    BandPlan plan = poolPlan(kOrvLogFile, srcHeight, vectorBandRows(srcHeight, n));
    plan.jobs = n;
    plan.info = &res.info;
    plan.lock = Lock::Mode128;
    plan.lockWarning = "Warning - WMU could not be locked. Using scalar ref code!";
    plan.lockWarningLevel = 2;
    bool scratchFits = true;
    if (staging) {
        const uint64_t slice = transposeu8ScratchBytes(srcWidth);
        scratchFits = slice * n <= 0xffffffffull;
        plan.scratchPerWorker = scratchFits ? uint32_t(slice) : 0;
    }
    auto band = [&](const Band& b) {
        const uint8_t* s = rowAt(src, b.first, srcStride);
        uint8_t* d = dst + b.first;
        if (b.vlen != int32_t(kWmuLine))
            orvTransposeu8C(s, srcWidth, b.count, srcStride, d, dstStride);
        else if (staging)
            Transposeu8_tileWorker128(s, srcWidth, b.count, srcStride, d, dstStride, b.scratch);
        else
            Transposeu8_tileWorker(s, srcWidth, b.count, srcStride, d, dstStride);
    };
    if (scratchFits && runBands(plan, band).ran) return;
    // Without scratch the transpose still completes, on the scalar path.
    orv_err_printf("orvTransposeu8", __LINE__);
    plan.scratchPerWorker = 0;
    plan.lock = Lock::None;
    runBands(plan, scalarBand);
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
    runBands(poolPlan(kOrvLogFile, srcHeight, rows), [&](const Band& b) {
        TransposeRGB888_band(rowAt(src, b.first, srcStride), srcWidth, b.count, srcStride, dst + 3 * size_t(b.first),
                             dstStride, aligned4);
    });
    return ORV_SUCCESS;
}

}  // extern "C"
