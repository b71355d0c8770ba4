// Flip: entries, the shared u8 / u16 body on the pool and its WMU routines,
// and the RGB888 flip on the pool.
#include <algorithm>
#include <cstring>

#include "arith/flip/flip.h"
#include "orv_buffer.h"
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orvik/frame/copy.h"

ORV_LOG_FILE("orvikArithmZ");

#define ORV_FLIP_TRACE(name, src, w, h, ss, dst, ds, dir)                                                   \
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, dir=%d", name, \
               (const void*)(src), (int)(w), (int)(h), (int)(ss), (const void*)(dst), (int)(ds), (int)(dir))

namespace orv {
namespace {

constexpr uint32_t kMaxRowsInlineRGB = 39;  // RGB888: up to this many rows on the caller's thread
constexpr uint32_t kChunkUnitsRGB = 40;     // RGB888: rows or row pairs per chunk

// ---- the WMU routines' row steps ----

// A row into or out of the aligned scratch row.
void flipRowToAligned(const uint8_t* row, uint32_t widthBytes, uint8_t* scratch, uint32_t vlen) {
    WMU_2Dmemcpy_to_aligned_no_prefetch(row, widthBytes, 1, widthBytes, vlen, scratch, widthBytes);
}
void flipRowFromAligned(const uint8_t* scratch, uint32_t widthBytes, uint8_t* row, uint32_t vlen) {
    WMU_2Dmemcpy_from_aligned_no_prefetch(scratch, widthBytes, 1, widthBytes, vlen, row, widthBytes);
}

// src mirrored into dst (distinct rows): the aligned kernel when both rows
// and the width are multiples of vlen.
void mirrorRow(const uint8_t* src, uint32_t widthBytes, uint8_t* dst, uint32_t vlen, uint32_t elementBits) {
    const bool al = allAligned(vlen, src, dst, widthBytes);
    if (elementBits == 16)
        (al ? flipHorizu16_wmuAlign : flipHorizu16_wmuUnalign)(src, widthBytes, dst, vlen);
    else
        (al ? flipHorizu8_wmuAlign : flipHorizu8_wmuUnalign)(src, widthBytes, dst, vlen);
}

// A row mirrored in place through the scratch row.
void mirrorInPlace(uint8_t* row, uint32_t widthBytes, uint8_t* scratch, uint32_t vlen, uint32_t elementBits) {
    flipRowToAligned(row, widthBytes, scratch, vlen);
    mirrorRow(scratch, widthBytes, row, vlen, elementBits);
}

// Destination row of source row k for the vertical and both-ways routines.
inline uint8_t* rowAbove(uint8_t* dstStart, uint32_t k, uint32_t dstStride) {
    return dstStart - size_t(k + 1) * dstStride;
}

}  // namespace
}  // namespace orv

using namespace orv;

// ---- WMU routines ----

extern "C" ORVIK_API void flipHoriz_wmu(const uint8_t* src, uint32_t widthBytes, uint32_t rows, uint32_t srcStride,
                                        uint8_t* dstStart, uint32_t dstStride, uint32_t vlen, uint32_t inPlace,
                                        uint8_t* scratchRow, uint32_t elementBits) {
    for (uint32_t k = 0; k < rows; ++k) {
        uint8_t* d = dstStart + size_t(k) * dstStride;
        if (inPlace)
            mirrorInPlace(d, widthBytes, scratchRow, vlen, elementBits);
        else
            mirrorRow(src + size_t(k) * srcStride, widthBytes, d, vlen, elementBits);
    }
}

extern "C" ORVIK_API void flipVert_wmu(const uint8_t* src, uint32_t widthBytes, uint32_t rows, uint32_t srcStride,
                                       uint8_t* dstStart, uint32_t dstStride, uint32_t vlen, uint32_t inPlace,
                                       uint8_t* scratchRow, uint32_t elementBits) {
    if (!inPlace) {
        for (uint32_t k = 0; k < rows; ++k) {
            const uint8_t* s = src + size_t(k) * srcStride;
            uint8_t* d = rowAbove(dstStart, k, dstStride);
            if (allAligned(vlen, s, srcStride, dstStride, d))
                flipRowFromAligned(s, widthBytes, d, vlen);
            else
                memcpy2D_ST(s, d, widthBytes, 1, srcStride, dstStride);
        }
        return;
    }
    const bool whole = allAligned(vlen, src, srcStride, dstStart, dstStride, widthBytes);
    for (uint32_t k = 0; k < rows / 2; ++k) {
        uint8_t* a = const_cast<uint8_t*>(src) + size_t(k) * srcStride;
        uint8_t* b = rowAbove(dstStart, k, dstStride);
        if (whole) {
            switchLine_wmuAlign(a, widthBytes, b, vlen);
        } else {
            flipRowToAligned(a, widthBytes, scratchRow, vlen);
            memcpy2D_ST(b, a, widthBytes, 1, dstStride, srcStride);
            flipRowFromAligned(scratchRow, widthBytes, b, vlen);
        }
    }
}

extern "C" ORVIK_API void flipBoth_wmu(const uint8_t* src, uint32_t widthBytes, uint32_t rows, uint32_t srcStride,
                                       uint8_t* dstStart, uint32_t dstStride, uint32_t vlen, uint32_t inPlace,
                                       uint8_t* scratchRow, uint32_t elementBits) {
    if (!inPlace) {
        for (uint32_t k = 0; k < rows; ++k)
            mirrorRow(src + size_t(k) * srcStride, widthBytes, rowAbove(dstStart, k, dstStride), vlen, elementBits);
        return;
    }
    for (uint32_t k = 0; k < rows / 2; ++k) {
        uint8_t* a = const_cast<uint8_t*>(src) + size_t(k) * srcStride;
        uint8_t* b = rowAbove(dstStart, k, dstStride);
        mirrorRow(a, widthBytes, scratchRow, vlen, elementBits);
        mirrorRow(b, widthBytes, a, vlen, elementBits);
        flipRowFromAligned(scratchRow, widthBytes, b, vlen);
    }
    if (rows % 2)
        mirrorInPlace(const_cast<uint8_t*>(src) + size_t(rows / 2) * srcStride, widthBytes, scratchRow, vlen,
                      elementBits);
}

// ---- the shared body ----

namespace orv {
namespace {

// The scalar-unit kernels by element size and direction.
constexpr FlipKernel kScalarFlips[2][4] = {{nullptr, flipHorizu8, flipVertu8, flipBothu8},
                                           {nullptr, flipHorizu16, flipVertu8, flipBothu16}};

}  // namespace

bool orvFlipGeneric(const uint8_t* src, uint32_t widthBytes, uint32_t height, uint32_t srcStride, uint8_t* dst,
                    uint32_t dstStride, uint8_t dir, uint32_t elementBits) {
    if (!checkPlanes("orvFlipGeneric", widthBytes, height, {{src, &srcStride, 1}, {dst, &dstStride, 1}}))
        return false;
    ORV_CHECK(allAligned(8, src, srcStride, dst, dstStride), "orvFlipGeneric", false);
    ORV_CHECK(uint8_t(dir - 1) < 3, "orvFlipGeneric", false);

    static constexpr decltype(&flipHoriz_wmu) kVector[4] = {nullptr, flipHoriz_wmu, flipVert_wmu, flipBoth_wmu};
    const FlipKernel scalar = kScalarFlips[elementBits == 16][dir];
    const auto vector = kVector[dir];

    WmuReservation res;
    const uint32_t n = res.jobs();
    const bool inPlace = src == dst;
    const uint32_t pairs = height - height / 2;
    // The unit of the shared counter: mirror pairs (chunks of P pairs) on the
    // scalar path and for the in-place exchanges of directions 2 and 3, else
    // rows (bands of B rows). A worker of the other path maps the same unit:
    // a scalar worker flips a band of rows as the pairs of that band.
    const bool pairUnits = !res.hasUnits() || (inPlace && dir != 1);
    BandPlan plan = BandPlan::wmu(kOrvLogFile, res, pairUnits ? pairs : height,
                                  pairUnits ? (pairs + n - 1) / n : uint32_t((uint64_t(height) + n - 1) / n), nullptr);
    bool scratchFits = true;
    if (inPlace && res.hasUnits()) {
        const uint32_t row = scratchSlice(dstStride);
        scratchFits = row && uint64_t(row) * n <= 0xffffffffull;
        plan.scratchPerWorker = scratchFits ? row : 0;
    }

    auto band = [&](const Band& b) {
        const bool useVector = choosePath(b, inPlace) == Path::Vector && uint32_t(b.vlen) <= widthBytes;
        if (pairUnits) {
            const uint32_t p0 = b.first, span = height - 2 * p0;
            const uint32_t pairRows = uint32_t(std::min<uint64_t>(2ull * b.count, span));
            if (useVector)
                vector(src + size_t(p0) * srcStride, widthBytes, pairRows, srcStride,
                       dst + size_t(height - p0) * dstStride, dstStride, uint32_t(b.vlen), 1, b.scratch, elementBits);
            else
                scalar(src + size_t(p0) * srcStride, widthBytes, span, srcStride, dst + size_t(p0) * dstStride,
                       dstStride, b.count);
            return;
        }
        const uint32_t s = b.first, m = b.count;
        if (useVector)
            vector(src + size_t(s) * srcStride, widthBytes, m, srcStride,
                   dst + size_t(dir == 1 ? s : height - s) * dstStride, dstStride, uint32_t(b.vlen), inPlace, b.scratch,
                   elementBits);
        else
            scalar(src + size_t(s) * srcStride, widthBytes, m, srcStride,
                   dst + size_t(dir == 1 ? s : height - s - m) * dstStride, dstStride, m - m / 2);
    };
    if (scratchFits && runBands(plan, band).ran) return true;
    // Without scratch rows the in-place flip runs on the scalar kernels,
    // which need none.
    plan.scratchPerWorker = 0;
    plan.lock = Lock::None;
    plan.rows = pairs;
    plan.chunk = (pairs + n - 1) / n;
    runBands(plan, [&](const Band& b) {
        const uint32_t p0 = b.first;
        scalar(src + size_t(p0) * srcStride, widthBytes, height - 2 * p0, srcStride, dst + size_t(p0) * dstStride,
               dstStride, b.count);
    });
    return true;
}

// ---- RGB888 ----

namespace {

// Unit u of the RGB888 flip: row u (direction 1) or the row pair (u, h-1-u)
// (direction 3).
void flipRGBUnit(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                 uint32_t dstStride, uint32_t dir, uint32_t u) {
    const uint32_t v = dir == 1 ? u : height - 1 - u;
    FlipRGB888_mirrorRows(src + size_t(u) * srcStride, src + size_t(v) * srcStride, dst + size_t(u) * dstStride,
                          dst + size_t(v) * dstStride, width);
}

inline uint32_t rgbUnits(uint32_t height, uint32_t dir) { return dir == 1 ? height : height / 2; }

}  // namespace

void FlipRGB888_ST(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                   uint32_t dstStride, uint32_t dir) {
    for (uint32_t u = 0; u < rgbUnits(height, dir); ++u)
        flipRGBUnit(src, width, height, srcStride, dst, dstStride, dir, u);
    if (dir == 3 && height % 2) flipRGBUnit(src, width, height, srcStride, dst, dstStride, 1, height / 2);
}

namespace {

// The u8 and u16 entries: misaligned rows staged to 8-byte alignment, then
// the shared body; a rejected call leaves the caller's destination alone.
// When the staging block cannot be had, the refusal is reported and the
// scalar kernels, which take rows at any alignment, flip the caller's rows
// on the caller's thread.
void flipStaged(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                uint8_t* dst, uint32_t dstStride, orvFlipDir dir, uint32_t elemBytes) {
    ORV_FLIP_TRACE(name, src, srcWidth, srcHeight, srcStride, dst, dstStride, dir);
    if (!checkPlanes(name, srcWidth, srcHeight, {{src, &srcStride, elemBytes}, {dst, &dstStride, elemBytes}})) return;
    // A bad direction is refused before any row is staged.
    ORV_CHECK(uint8_t(dir - 1) < 3, "orvFlipGeneric");
    orvAlignedBuffer buf;
    if (!alignedBuffer_acquire(&buf, src, elemBytes, srcWidth, srcHeight, srcStride, dst, elemBytes, dstStride, 8, 1)) {
        orv_err_printf(name, __LINE__);
        kScalarFlips[elemBytes == 2][uint8_t(dir)](src, elemBytes * srcWidth, srcHeight, srcStride, dst, dstStride,
                                                   srcHeight - srcHeight / 2);
        return;
    }
    if (!orvFlipGeneric(static_cast<const uint8_t*>(buf.src), elemBytes * srcWidth, srcHeight, buf.srcStride,
                        static_cast<uint8_t*>(buf.dst), buf.dstStride, uint8_t(dir), 8 * elemBytes))
        buf.dstStaged = 0;  // nothing to copy back
    alignedBuffer_release(&buf, srcWidth, srcHeight, dst, elemBytes, dstStride);
}

}  // namespace
}  // namespace orv

extern "C" {

ORVIK_API void orvFlipu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                         uint32_t dstStride, orvFlipDir dir) {
    flipStaged("orvFlipu8", src, srcWidth, srcHeight, srcStride, dst, dstStride, dir, 1);
}

ORVIK_API void orvFlipu16(const uint16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint16_t* dst,
                          uint32_t dstStride, orvFlipDir dir) {
    flipStaged("orvFlipu16", reinterpret_cast<const uint8_t*>(src), srcWidth, srcHeight, srcStride,
               reinterpret_cast<uint8_t*>(dst), dstStride, dir, 2);
}

ORVIK_API orvStatus orvFlipRGB888u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t* dst, uint32_t dstStride, orvFlipDir dir) {
    ORV_FLIP_TRACE("orvFlipRGB888u8", src, srcWidth, srcHeight, srcStride, dst, dstStride, dir);
    if (!flipRGBPlanes("orvFlipRGB888u8", src, srcWidth, srcHeight, srcStride, dst, dstStride, dir))
        return ORV_BAD_ARGUMENT;
    if (src == dst && srcStride != dstStride) {
        ORV_LOG(4, "orvFlipRGB888u8 - Tried to do in place but srcStride != dstStride");
        return ORV_BAD_ARGUMENT;
    }
    if (dir == ORV_FLIP_VERT) {
        orvFlipu8(src, 3 * srcWidth, srcHeight, srcStride, dst, dstStride, ORV_FLIP_VERT);
        return ORV_SUCCESS;
    }
    // The 4-pixel kernel moves 32-bit words.
    if (!allAligned(4, src, dst, srcWidth, srcStride, dstStride))
        return orvFlipRGB888u8C(src, srcWidth, srcHeight, srcStride, dst, dstStride, dir);
    if (srcHeight <= kMaxRowsInlineRGB) {
        FlipRGB888_ST(src, srcWidth, srcHeight, srcStride, dst, dstStride, uint32_t(dir));
        return ORV_SUCCESS;
    }
    BandPlan plan = poolPlan(kOrvLogFile, rgbUnits(srcHeight, uint32_t(dir)), kChunkUnitsRGB);
    plan.coordinatorHelps = true;
    runBands(plan, [&](const Band& b) {
        for (uint32_t u = b.first; u < b.first + b.count; ++u)
            flipRGBUnit(src, srcWidth, srcHeight, srcStride, dst, dstStride, uint32_t(dir), u);
    });
    if (dir == ORV_FLIP_BOTH && srcHeight % 2)
        flipRGBUnit(src, srcWidth, srcHeight, srcStride, dst, dstStride, 1, srcHeight / 2);
    return ORV_SUCCESS;
}

}  // extern "C"
