// Separable u8-to-s16 convolution: the exact path's interior by the vector
// passes, everything else by the separable engine.
#include <algorithm>
#include <vector>

#include "filter/corr/corr.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "filter/separable/separable.h"

ORV_LOG_FILE("orvikFilterZ");

namespace orv {
namespace {

// The interior of the exact 16-bit path (every intermediate and every row
// sum within 16 bits): per pair of output rows, the column pass into two
// intermediate rows of the worker's scratch, then the row pass into the
// interior columns, on the reservation's jobs under WMU locks. False when
// the scratch cannot be had (nothing computed then).
bool convSepInterior(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, const int16_t* rowKernel,
                     const int16_t* colKernel, uint32_t n, int16_t* dst, uint32_t dstStride) {
    const uint32_t r = n / 2;
    if (h < n || w < n) return true;
    // The kernels flipped into tap tables: the column taps' low byte in all
    // four bytes, the row taps in both halves.
    std::vector<int32_t> colTable(n), rowTable(n);
    for (uint32_t t = 0; t < n; ++t) {
        colTable[t] = int32_t(uint32_t(uint8_t(colKernel[n - 1 - t])) * 0x01010101u);
        const uint32_t tap = uint16_t(rowKernel[n - 1 - t]);
        rowTable[t] = int32_t(tap << 16 | tap);
    }
    const WmuReservation res;
    BandPlan plan = BandPlan::wmuOrSkip(
        kOrvLogFile, res, h - 2 * r, 20,
        "Warning - WMU could not be locked. Worker bailing! lockresult=%d dptr->wmuInfo->numUnits=%d");
    plan.scratchPerWorker = scratchSlice(4ull * w);
    if (!plan.scratchPerWorker) return false;
    const BandResult br = runBands(plan, [&](const Band& b) {
        auto* v = reinterpret_cast<int16_t*>(b.scratch);
        const uint32_t vStride = 2 * w;
        for (uint32_t k = 0; k < b.count; k += 2) {
            const uint32_t y = r + b.first + k, rows = std::min(2u, b.count - k);
            convByRow16Vec(rowAt(src, y - r, srcStride), w, srcStride, n, colTable.data(), v, vStride, rows);
            convByCol16Vec(v, rowTable.data(), rowAt(dst, y, dstStride), n, vStride, w, dstStride, rows);
        }
    });
    return br.ran;
}

// The checks, the path choice (16-bit or 32-bit intermediate, exact or
// saturating) and the run of the separable u8-to-s16 convolution.
orvStatus convSepMxNs16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                        const int16_t* rowKernel, uint32_t rowKernelSize, uint32_t rowMode, const int16_t* colKernel,
                        uint32_t colKernelSize, uint32_t colMode, int16_t* dst, uint32_t dstStride,
                        orvBorderType borderType, int32_t borderValue, uint32_t region) {
    static const char kName[] = "orvFilterConvSepMxNs16";
    ORV_CHECK(src, kName, 3);
    ORV_CHECK(srcWidth != 0, kName, 3);
    ORV_CHECK(srcHeight != 0, kName, 3);
    ORV_CHECK(colKernelSize == rowKernelSize, kName, 3);
    ORV_CHECK(rowKernelSize % 2 == 1, kName, 3);
    ORV_CHECK(srcWidth <= srcStride, kName, 3);
    ORV_CHECK(dst, kName, 3);
    dstStride -= dstStride % 2;  // whole elements; a zero stride has no default here
    ORV_CHECK(2ull * srcWidth <= dstStride, kName, 3);
    ORV_CHECK(rowKernel && colKernel, kName, 3);
    if (borderType == ORV_BORDER_UNDEFINED && region == ORV_SEP_REGION_FRAME) return 0;
    if (region > ORV_SEP_REGION_INTERIOR) return 0;
    const SepGains g = sepGains(rowKernel, rowKernelSize, colKernel, colKernelSize);
    // A column tap outside -128..127 cannot take the 16-bit column pass's
    // 8-bit taps: the 32-bit path.
    bool byteTaps = true;
    for (uint32_t i = 0; i < colKernelSize; ++i) byteTaps = byteTaps && colKernel[i] >= -128 && colKernel[i] <= 127;
    const bool wide = !sepIntermediate16(g) || !byteTaps, saturate = wide || !sepRowExact16(g);
    // What each path reads of the modes and when it looks at the border
    // type, checked before anything is written.
    const bool badBorder = borderType != ORV_BORDER_UNDEFINED && borderType != ORV_BORDER_CONSTANT &&
                           borderType != ORV_BORDER_REPLICATE;
    uint32_t rowType = rowMode, colType = colMode;
    if (!wide) {
        colType = ORV_SEP_GENERAL;
        if (!saturate) rowType = ORV_SEP_GENERAL;
        if (saturate && badBorder) return 3;
    }
    if (sepCheckShapes(borderType, rowType, colType, region)) return 3;
    // The exact path's interior by the vector passes on the pool, then its
    // frame; the other paths (and the exact one without scratch) whole. The
    // engine's memory for the frame is had before the interior is written.
    SepScratch reserved;
    const bool frameAfter = region == ORV_SEP_REGION_ALL && borderType != ORV_BORDER_UNDEFINED;
    if (!saturate && region != ORV_SEP_REGION_FRAME) {
        if (frameAfter && !reserved.reserve(srcWidth, srcHeight, colKernelSize, wide)) return 5;
        if (convSepInterior(src, srcWidth, srcHeight, srcStride, rowKernel, colKernel, colKernelSize, dst, dstStride)) {
            if (region == ORV_SEP_REGION_INTERIOR) return 0;
            region = ORV_SEP_REGION_FRAME;
        }
    }
    return orvStatus(sepFilterRun(src, srcWidth, srcHeight, srcStride, rowKernel, rowKernelSize, rowType, colKernel,
                                  colKernelSize, colType, dst, dstStride, borderType, uint32_t(borderValue), region,
                                  wide, saturate, reserved.tmp ? &reserved : nullptr));
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvFilterConvSepMxNs16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, const int16_t* rowKernel, uint32_t rowKernelSize,
                                           uint32_t rowMode, const int16_t* colKernel, uint32_t colKernelSize,
                                           uint32_t colMode, int16_t* dst, uint32_t dstStride,
                                           orvBorderType borderType, int32_t borderValue, uint32_t region) {
    return convSepMxNs16(src, srcWidth, srcHeight, srcStride, rowKernel, rowKernelSize, rowMode, colKernel,
                         colKernelSize, colMode, dst, dstStride, borderType, borderValue, region);
}

}  // extern "C"
