// Sum of absolute differences of an 8x8 patch at every position of a u8
// image, each score at its window's centre: entries. Images of 80 rows and
// more are shared among the pool's workers in bands of 80 source rows.
#include <cstring>

#include "geometry/sad/sad.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orvik/geometry/sad.h"

ORV_LOG_FILE("orvikSADZ");

namespace orv {
namespace {

constexpr uint32_t kBandRows = 80;

// Window rows first .. last (inclusive), in pairs and a last single row.
void windowRows(const uint8_t* src, size_t srcStride, const uint8_t* patch, uint16_t* dst, size_t dstStride,
                uint32_t srcWidth, uint32_t first, uint32_t last) {
    uint32_t y = first;
    for (; y + 1 <= last; y += 2)
        blk_sad8x8(src + y * srcStride, patch, dst + (y * dstStride) / 2, uint32_t(dstStride), uint32_t(srcStride),
                   srcWidth);
    if (y == last)
        blk_sad8x8_oneDstRow(src + y * srcStride, patch, dst + (y * dstStride) / 2, uint32_t(dstStride),
                             uint32_t(srcStride), srcWidth);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void blk_sad8x8(const uint8_t* src, const uint8_t* patch, uint16_t* dst, uint32_t dstStride,
                          uint32_t srcStride, uint32_t srcWidth) {
    sadRow8x8(src, srcStride, patch, dst, srcWidth - 7);
    sadRow8x8(src + srcStride, srcStride, patch, dst + dstStride / 2, srcWidth - 7);
}

ORVIK_API void blk_sad8x8_oneDstRow(const uint8_t* src, const uint8_t* patch, uint16_t* dst, uint32_t /*dstStride*/,
                                    uint32_t srcStride, uint32_t srcWidth) {
    sadRow8x8(src, srcStride, patch, dst, srcWidth - 7);
}

ORVIK_API void orvSumOfAbsoluteDiffs8x8u8_v2(const uint8_t* patch, uint32_t patchStride, const uint8_t* src,
                                             uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint16_t* dst,
                                             uint32_t dstStride) {
    const char* name = "orvSumOfAbsoluteDiffs8x8u8_v2";
    ORV_LOG_RT(1, "%s:patch=%p, patchStride=%d, src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d",
               name, (const void*)patch, (int)patchStride, (const void*)src, (int)srcWidth, (int)srcHeight,
               (int)srcStride, (void*)dst, (int)dstStride);
    // Defaults; a result row of 2·srcWidth bytes is formed in 64 bits (a
    // default that does not fit a stride argument fails its check).
    const uint64_t resultRow = 2 * uint64_t(srcWidth);
    if (srcStride == 0) srcStride = srcWidth;
    if (patchStride == 0) patchStride = 8;
    if (dstStride == 0 && resultRow <= UINT32_MAX) dstStride = uint32_t(resultRow);
    ORV_CHECK(srcStride >= srcWidth, name);
    ORV_CHECK(srcHeight != 0, name);
    ORV_CHECK(srcWidth != 0, name);
    ORV_CHECK(patch && src && dst, name);
    ORV_CHECK(patchStride >= 8, name);
    ORV_CHECK(dstStride >= resultRow, name);
    if (!allAligned(8, src, srcStride, dst, dstStride)) {
        orvSumOfAbsoluteDiffs8x8u8_v2C(patch, patchStride, src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    alignas(8) uint8_t packed[64];
    const uint8_t* p = patch;
    if (!allAligned(8, patch) || patchStride != 8) {
        for (size_t r = 0; r < 8; ++r) std::memcpy(packed + 8 * r, patch + r * patchStride, 8);
        p = packed;
    }
    if (srcWidth < 8 || srcHeight < 8) return;
    uint16_t* first = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(dst) + 4 * size_t(dstStride) + 8);
    if (srcHeight < kBandRows) {
        windowRows(src, srcStride, p, first, dstStride, srcWidth, 0, srcHeight - 8);
        return;
    }
    // Bands of 80 source rows: band b's window rows are those whose last
    // source row lies in it.
    runBands(BandPlan::pool(kOrvLogFile, srcHeight, kBandRows), [&](const Band& b) {
        const uint32_t lo = b.first == 0 ? 0 : b.first - 7;
        if (b.first + b.count < 8) return;
        const uint32_t hi = b.first + b.count - 8;
        if (hi >= lo) windowRows(src, srcStride, p, first, dstStride, srcWidth, lo, hi);
    });
}

ORVIK_API void orvSumOfAbsoluteDiffs8x8u8(const uint8_t* patch, const uint8_t* refImg, uint32_t width, uint32_t height,
                                          uint32_t pitch, uint16_t* dst) {
    ORV_LOG_RT(1, "%s:patch=%p, refImg=%p, width=%d, height=%d, pitch=%d, dst=%p", "orvSumOfAbsoluteDiffs8x8u8",
               (const void*)patch, (const void*)refImg, (int)width, (int)height, (int)pitch, (void*)dst);
    // 2·width wraps past 2^32 - 1: such a width has no result row a stride
    // argument can describe, and the wrapped stride fails the check.
    orvSumOfAbsoluteDiffs8x8u8_v2(patch, 8, refImg, width, height, pitch, dst, uint32_t(2 * uint64_t(width)));
}

}  // extern "C"
