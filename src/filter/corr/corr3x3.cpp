// 3x3 s8 correlation: the entries, the kernel table and the bands on the
// WMU or the scalar-unit kernel.
#include <algorithm>
#include <cstring>

#include "filter/corr/corr.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikFilterZ");

namespace orv {
namespace {

constexpr uint32_t k3x3Chunk = 40;  // output rows per chunk

// The checks, the kernel table and the bands of the 3x3 entry; the C form
// for narrow rows that are odd or not 4-byte aligned.
void corr3x3s8(const char* name, const int8_t* knl, const uint8_t* srcImg, uint32_t srcWidth, uint32_t srcHeight,
               uint32_t srcStride, uint8_t* dstImg, uint32_t dstStride) {
    if (!checkPlanes(name, srcWidth, srcHeight, {{srcImg, &srcStride, 1}, {dstImg, &dstStride, 1}})) return;
    ORV_CHECK(knl, name);
    ORV_CHECK(srcHeight >= 3, name);
    if (srcWidth < 128 && (srcWidth % 2 || !allAligned(4, srcImg, srcStride))) {
        orvFilterCorr3x3s8_v2C(knl, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride);
        return;
    }
    int8_t table[24];
    for (int r = 0; r < 3; ++r) {
        const int8_t* k = knl + 3 * r;
        const int8_t row[8] = {k[0], k[1], k[2], 0, 0, k[0], k[1], k[2]};
        std::memcpy(table + 8 * r, row, 8);
    }
    const WmuReservation res;
    const bool wmu = srcWidth >= 128 && res.hasUnits();
    const uint32_t rows = srcHeight - 2;
    // The WMU is locked and released per chunk; a chunk without it takes the
    // scalar-unit kernel.
    BandPlan plan = BandPlan::pool(kOrvLogFile, rows, k3x3Chunk);
    if (wmu) {
        plan = BandPlan::wmuPerChunk(
            kOrvLogFile, res, rows, k3x3Chunk,
            "Warning - This thread with thread-ID = %d, couldn't lock WMU context! Using Scalar Code.");
        plan.lockWarningIndex = true;
        if (rows <= k3x3Chunk) plan.jobs = 1;
    }
    runBands(plan, [&](const Band& b) {
        const uint32_t y0 = 1 + b.first;
        if (choosePath(b, false, true) == Path::Vector) {
            for (uint32_t k = 0; k < b.count; k += 2) {
                const uint32_t y = y0 + k, n = std::min(2u, b.count - k);
                corr3x3RowsVec(rowAt(srcImg, y, srcStride), srcStride, rowAt(dstImg, y, dstStride), dstStride, srcWidth,
                               table, n);
            }
            return;
        }
        const uint32_t count = ((srcWidth - 2) >> 1) - 1, last = 2 * (count + 1) + 1;
        for (uint32_t y = y0; y < y0 + b.count; ++y) {
            uint8_t* d = rowAt(dstImg, y, dstStride);
            corr_3x3(rowAt(srcImg, y - 1, srcStride), rowAt(srcImg, y, srcStride), rowAt(srcImg, y + 1, srcStride),
                     d + 1, table, count);
            // An odd width leaves its last interior column to the vector pass's tail.
            if (last < srcWidth - 1)
                corr3x3RowsVec(rowAt(srcImg, y, srcStride) + last - 1, srcStride, d + last - 1, dstStride,
                               srcWidth - last + 1, table, 1);
        }
    });
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvFilterCorr3x3s8(const int8_t* mask, const uint8_t* srcImg, uint32_t width, uint32_t height,
                                  uint8_t* dstImg) {
    static const char kName[] = "orvFilterCorr3x3s8";
    ORV_LOG_RT(1, "%s:mask=%p, srcImg=%p, width=%d, height=%d, dstImg=%p", kName, static_cast<const void*>(mask),
               static_cast<const void*>(srcImg), width, height, static_cast<void*>(dstImg));
    ORV_CHECK(height && width && mask && srcImg && dstImg, kName);
    orvFilterCorr3x3s8_v2(mask, srcImg, width, height, width, dstImg, width);
}

ORVIK_API void orvFilterCorr3x3s8_v2(const int8_t* knl, const uint8_t* srcImg, uint32_t srcWidth,
                                     uint32_t srcHeight, uint32_t srcStride, uint8_t* dstImg, uint32_t dstStride) {
    static const char kName[] = "orvFilterCorr3x3s8_v2";
    ORV_LOG_RT(1, "%s:knl=%p, srcImg=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstImg=%p, dstStride=%d", kName,
               static_cast<const void*>(knl), static_cast<const void*>(srcImg), srcWidth, srcHeight, srcStride,
               static_cast<void*>(dstImg), dstStride);
    corr3x3s8(kName, knl, srcImg, srcWidth, srcHeight, srcStride, dstImg, dstStride);
}

}  // extern "C"
