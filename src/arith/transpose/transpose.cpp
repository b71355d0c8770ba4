// Transpose: entries, pool drivers, band routines and scalar-unit kernels.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_job.h"
#include "orv_log.h"
#include "arith/transpose/transpose.h"
#include "orvik/frame/copy.h"

ORV_LOG_FILE("orvikArithmZ");

namespace orv {
namespace {

constexpr uint32_t kWmuLine = 128;           // destination line of the strips; band starts are multiples of it
constexpr uint32_t kMaxRowsInlineWide = 31;  // u16 / f32: up to this many rows on the caller's thread
constexpr uint32_t kMaxRowsInlineRGB = 30;   // RGB888

template <uint32_t Bytes>
using Word = std::conditional_t<Bytes == 4, uint32_t, uint64_t>;

// Lanes of `bits` bits; keeps the groups of `group` lanes at even group
// positions.
template <class W>
constexpr W evenGroups(uint32_t bits, uint32_t group) {
    W m = 0;
    for (uint32_t l = 0; l < sizeof(W) * 8 / bits; ++l)
        if ((l / group) % 2 == 0) m |= ((W(1) << bits) - 1) << (l * bits);
    return m;
}

// kN x kN elements of T held as kN words (word r = row r); transposed in
// place so that word k becomes column k.
template <class T, uint32_t kN>
inline void transposeWords(Word<kN * sizeof(T)>* v) {
    using W = Word<kN * sizeof(T)>;
    constexpr uint32_t kBits = sizeof(T) * 8;
    for (uint32_t g = 1; g < kN; g *= 2) {
        const W keep = evenGroups<W>(kBits, g);
        const uint32_t shift = kBits * g;
        for (uint32_t i = 0; i < kN; ++i) {
            if (i & g) continue;
            const W x = v[i], y = v[i + g];
            v[i] = (x & keep) | ((y << shift) & ~keep);
            v[i + g] = ((x >> shift) & keep) | (y & ~keep);
        }
    }
}

// Word blocks of the scalar-path kernels: kN x kN blocks moved as words, the
// last width mod kN columns and height mod kN rows element by element. The
// blocks are taken down groups of source rows that fill a 64-byte line of
// each destination row, so every destination line is written whole while it
// is in the cache.
template <class T, uint32_t kN>
void transposeBlocks(const T* src, uint32_t width, uint32_t rows, uint32_t srcStride, T* dst, uint32_t dstStride) {
    using W = Word<kN * sizeof(T)>;
    constexpr size_t E = sizeof(T);
    constexpr uint32_t kGroup = 64 / E;
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    const uint32_t rowsN = rows / kN * kN, colsN = width / kN * kN;
    auto element = [&](uint32_t x, uint32_t y) {
        std::memcpy(d + size_t(x) * dstStride + y * E, s + size_t(y) * srcStride + x * E, E);
    };
    for (uint32_t y0 = 0; y0 < rowsN; y0 += kGroup) {
        const uint32_t y1 = std::min(rowsN, y0 + kGroup);
        for (uint32_t x = 0; x < colsN; x += kN) {
            for (uint32_t y = y0; y < y1; y += kN) {
                W v[kN];
                for (uint32_t r = 0; r < kN; ++r) v[r] = loadAt<W>(s + size_t(y + r) * srcStride + x * E);
                transposeWords<T, kN>(v);
                for (uint32_t k = 0; k < kN; ++k) storeAt<W>(d + size_t(x + k) * dstStride + y * E, v[k]);
            }
        }
        for (uint32_t x = colsN; x < width; ++x)
            for (uint32_t y = y0; y < y1; ++y) element(x, y);
    }
    for (uint32_t y = rowsN; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x) element(x, y);
}

// The kernels of the scalar paths: whole groups of 32 bytes' worth of rows
// by the vector blocks, the remaining columns and rows by the word blocks.
template <class T, uint32_t kN>
void transposeKernel(const T* src, uint32_t width, uint32_t rows, uint32_t srcStride, T* dst, uint32_t dstStride) {
    constexpr uint32_t E = sizeof(T), kGroupRows = 32 / E;
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    const uint32_t full = rows / kGroupRows * kGroupRows;
    const uint32_t cols = full ? transposeGroups(E, s, width, full / kGroupRows, srcStride, d, dstStride) : 0;
    if (cols < width)
        transposeBlocks<T, kN>(reinterpret_cast<const T*>(s + size_t(cols) * E), width - cols, full, srcStride,
                               reinterpret_cast<T*>(d + size_t(cols) * dstStride), dstStride);
    transposeBlocks<T, kN>(reinterpret_cast<const T*>(s + size_t(full) * srcStride), width, rows - full, srcStride,
                           reinterpret_cast<T*>(d + size_t(full) * E), dstStride);
}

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

// Default strides and checks shared by the entries; false after a failed
// check (reported under `name`).
bool transposeArgs(const char* name, const void* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t& srcStride,
                   const void* dst, uint32_t& dstStride, uint32_t elemBytes) {
    const uint64_t srcRow = uint64_t(elemBytes) * srcWidth, dstRow = uint64_t(elemBytes) * srcHeight;
    if (!srcStride) srcStride = uint32_t(srcRow);
    if (!dstStride) dstStride = uint32_t(dstRow);
    ORV_CHECK(dstStride >= dstRow, name, false);
    ORV_CHECK(srcStride >= srcRow, name, false);
    ORV_CHECK(srcHeight != 0, name, false);
    ORV_CHECK(srcWidth != 0, name, false);
    ORV_CHECK(src != nullptr, name, false);
    ORV_CHECK(dst != nullptr, name, false);
    return true;
}

#define ORV_TRANSPOSE_TRACE(name, src, w, h, ss, dst, ds)                                           \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, \
               (const void*)(src), (int)(w), (int)(h), (int)(ss), (const void*)(dst), (int)(ds))

BandPlan transposePlan(uint32_t rows, uint32_t chunk, uint32_t jobs) {
    BandPlan p;
    p.file = kOrvLogFile;
    p.rows = rows;
    p.chunk = chunk;
    p.jobs = jobs;
    return p;
}

// The u16 and f32 forms: the C body for narrow images, one kernel call up to
// 31 rows, else bands on every pool worker; any alignment.
template <class T>
void transposeWide(const char* name, const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, T* dst,
                   uint32_t dstStride, uint32_t minWidth,
                   void (*kernel)(const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t),
                   void (*cform)(const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t)) {
    ORV_TRANSPOSE_TRACE(name, src, srcWidth, srcHeight, srcStride, dst, dstStride);
    if (!transposeArgs(name, src, srcWidth, srcHeight, srcStride, dst, dstStride, sizeof(T))) return;
    if (srcWidth < minWidth) {
        cform(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    if (srcHeight <= kMaxRowsInlineWide) {
        kernel(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    const uint32_t n = poolWorkers();
    runBands(transposePlan(srcHeight, scalarBandRows(srcHeight, n), n), [&](const Band& b) {
        kernel(reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(src) + size_t(b.first) * srcStride),
               srcWidth, b.count, srcStride, dst + b.first, dstStride);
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

void Transposeu8_tile(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstStride, uint32_t mode) {
    const uint32_t vlen = mode == 1 ? 128 : 64;
    const uint32_t vecW = srcWidth / vlen * vlen;
    const uint32_t full = rows / kTransposeStrip * kTransposeStrip;
    const uint32_t parts = vlen / kTransposeStrip;
    if (vecW) {
        for (uint32_t r0 = 0; r0 < full; r0 += kTransposeStrip) {
            const uint32_t part = (r0 / kTransposeStrip) % parts;
            if (mode == 1)
                transposeu8_wmuAlgn128(src + size_t(r0) * srcStride, vecW, srcStride, dst + r0, dstStride, part);
            else
                transposeu8_wmuAlgn(src + size_t(r0) * srcStride, vecW, srcStride, dst + r0, dstStride, part);
        }
    }
    Transposeu8_tailColumns(src, srcWidth, vecW, full, srcStride, dst, dstStride);
    Transposeu8_tailRows(src, srcWidth, rows, full, srcStride, dst, dstStride);
}

uint64_t transposeu8ScratchBytes(uint32_t srcWidth) {
    const uint64_t sourceRows = (uint64_t(kTransposeStrip) * srcWidth + 4095) / 4096 * 4096;
    return sourceRows + uint64_t(kWmuLine) * srcWidth;
}

void Transposeu8_tileWorker128(const uint8_t* src, uint32_t srcWidth, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride, uint8_t* slice) {
    const uint32_t vecW = srcWidth / kWmuLine * kWmuLine;
    const uint32_t full = rows / kTransposeStrip * kTransposeStrip;
    const uint32_t stagedStride = roundUp(srcWidth, kWmuLine);
    uint8_t* const stagedSrc = slice;
    uint8_t* const stagedDst = slice + size_t(kTransposeStrip) * stagedStride;
    if (vecW) {
        for (uint32_t r0 = 0; r0 < full; r0 += kTransposeStrip) {
            const uint32_t quarter = (r0 / kTransposeStrip) % (kWmuLine / kTransposeStrip);
            const uint8_t* s = src + size_t(r0) * srcStride;
            uint32_t sStride = srcStride;
            if (!allAligned(kWmuLine, s, srcStride)) {
                WMU_2Dmemcpy_to_aligned_no_prefetch(s, vecW, kTransposeStrip, srcStride, kWmuLine, stagedSrc,
                                                    stagedStride);
                s = stagedSrc;
                sStride = stagedStride;
            }
            uint8_t* d = dst + r0;
            // The kernel writes quarter q of the line at or below each
            // destination row start: directly only where that is the row.
            const bool direct = aligned(dstStride, kWmuLine) &&
                                (reinterpret_cast<uintptr_t>(d) & (kWmuLine - 1)) == quarter * kTransposeStrip;
            if (direct) {
                transposeu8_wmuAlgn128(s, vecW, sStride, d, dstStride, quarter);
                continue;
            }
            transposeu8_wmuAlgn128(s, vecW, sStride, stagedDst, kWmuLine, quarter);
            // The strip's quarters back into the destination rows, a fixed
            // 32 bytes each (a copy call per 32-byte row would cost more than
            // the transpose).
            const uint8_t* from = stagedDst + quarter * kTransposeStrip;
            for (uint32_t c = 0; c < vecW; ++c)
                std::memcpy(d + size_t(c) * dstStride, from + size_t(c) * kWmuLine, kTransposeStrip);
        }
    }
    Transposeu8_tailColumns(src, srcWidth, vecW, full, srcStride, dst, dstStride);
    Transposeu8_tailRows(src, srcWidth, rows, full, srcStride, dst, dstStride);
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

// ---- scalar-unit kernels ----

ORVIK_API void transposeu8_asm(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride) {
    transposeKernel<uint8_t, 4>(src, width, rows, srcStride, dst, dstStride);
}

ORVIK_API void transposeu16_asm(const uint16_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, uint16_t* dst,
                                uint32_t dstStride) {
    transposeKernel<uint16_t, 4>(src, width, rows, srcStride, dst, dstStride);
}

ORVIK_API void transposef32_asm(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float* dst,
                                uint32_t dstStride) {
    transposeKernel<uint32_t, 2>(reinterpret_cast<const uint32_t*>(src), width, rows, srcStride,
                                 reinterpret_cast<uint32_t*>(dst), dstStride);
}

ORVIK_API void transposeRGB888u8_asm(uint32_t srcStride, uint32_t dstStride, const uint8_t* src, uint32_t width,
                                     uint8_t* dst) {
    for (uint32_t x = 0; x + 4 <= width; x += 4) {
        uint8_t block[4][12];
        for (uint32_t r = 0; r < 4; ++r) std::memcpy(block[r], src + size_t(r) * srcStride + 3 * x, 12);
        for (uint32_t k = 0; k < 4; ++k) {
            uint8_t line[12];
            for (uint32_t r = 0; r < 4; ++r) std::memcpy(line + 3 * r, block[r] + 3 * k, 3);
            std::memcpy(dst + size_t(x + k) * dstStride, line, 12);
        }
    }
}

// ---- entries ----

ORVIK_API void orvTransposeu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              uint8_t* dst, uint32_t dstStride) {
    ORV_TRANSPOSE_TRACE("orvTransposeu8", src, srcWidth, srcHeight, srcStride, dst, dstStride);
    if (!transposeArgs("orvTransposeu8", src, srcWidth, srcHeight, srcStride, dst, dstStride, 1)) return;

    WmuReservation res;
    auto scalarBand = [&](const Band& b) {
        transposeu8Scalar(src + size_t(b.first) * srcStride, srcWidth, b.count, srcStride, dst + b.first, dstStride);
    };
    if (!res.hasUnits()) {
        const uint32_t n = poolWorkers();
        runBands(transposePlan(srcHeight, scalarBandRows(srcHeight, n), n), scalarBand);
        return;
    }

    ORV_LOG_RT(2, "orvTransposeu8 using WMU implementation: width = %d", (int)srcWidth);
    const uint32_t n = res.jobs();
    const bool staging = !allAligned(kWmuLine, src, dst, srcStride, dstStride);
    BandPlan plan = transposePlan(srcHeight, vectorBandRows(srcHeight, n), n);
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
        const uint8_t* s = src + size_t(b.first) * srcStride;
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
    if (!transposeArgs("orvTransposeRGB888u8", src, srcWidth, srcHeight, srcStride, dst, dstStride, 3))
        return ORV_BAD_ARGUMENT;
    const bool aligned4 = allAligned(4, src, dst, srcStride, dstStride);
    if (srcHeight <= kMaxRowsInlineRGB) {
        TransposeRGB888_band(src, srcWidth, srcHeight, srcStride, dst, dstStride, aligned4);
        return ORV_SUCCESS;
    }
    const uint32_t n = poolWorkers();
    const uint64_t k = std::max<uint64_t>(1, srcHeight / (60ull * n));
    const uint32_t rows = roundUp(uint32_t((srcHeight + n * k - 1) / (n * k)), 4);
    runBands(transposePlan(srcHeight, rows, n), [&](const Band& b) {
        TransposeRGB888_band(src + size_t(b.first) * srcStride, srcWidth, b.count, srcStride, dst + 3 * size_t(b.first),
                             dstStride, aligned4);
    });
    return ORV_SUCCESS;
}

}  // extern "C"
