// Block-matching optical flow: the entry, its checks, the grid and its
// bands on the pool, and the exported block kernels.
#include <algorithm>
#include <cstring>
#include <vector>

#include "features/bmflow/bmflow.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikTrackZ");

using namespace orv;

extern "C" {

ORVIK_API int orvTrackBMOpticalFlow16x16u8(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth,
                                           uint32_t srcHeight, uint32_t srcStride, uint32_t roiLeft, uint32_t roiTop,
                                           uint32_t roiRight, uint32_t roiBottom, uint32_t shiftSize,
                                           uint32_t searchWidth, uint32_t searchHeight, uint32_t searchStep,
                                           int32_t usePrevious, uint32_t* numMv, uint32_t* locX, uint32_t* locY,
                                           uint32_t* mvX, uint32_t* mvY) {
    static constexpr const char kName[] = "orvTrackBMOpticalFlow16x16u8";
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, roiLeft=%d, roiTop=%d, roiRight=%d",
               kName, (const void*)src1, (const void*)src2, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (int)roiLeft, (int)roiTop, (int)roiRight);
    ORV_LOG_RT(1,
               "%s:roiBottom=%d, shiftSize=%d, searchWidth=%d, searchHeight=%d, searchStep=%d, usePrevious=%d, "
               "numMv=%p, locX=%p",
               kName, (int)roiBottom, (int)shiftSize, (int)searchWidth, (int)searchHeight, (int)searchStep,
               (int)usePrevious, (void*)numMv, (void*)locX);
    ORV_LOG_RT(1, "%s:locY=%p, mvX=%p, mvY=%p", kName, (void*)locY, (void*)mvX, (void*)mvY);
    if (!src1 || !src2 || !numMv || !locX || !locY || !mvX || !mvY) return 1;
    // An inverted region and a search step of 0 are refused as well: the
    // first would size the grid from a wrapped difference, the second never
    // ends its search.
    if (roiRight < roiLeft || roiRight - roiLeft < 16 || srcWidth < 16 || srcHeight < 16 || srcWidth > srcStride ||
        roiRight > srcWidth || roiBottom > srcHeight || roiBottom < roiTop || roiBottom - roiTop < 16 ||
        shiftSize == 0 || searchStep == 0)
        return 2;
    const uint32_t s = shiftSize;
    auto roundUp = [s](uint32_t v) { return (uint64_t(v) + s - 1) / s * s; };
    BmArgs a{};
    a.src1 = src1;
    a.src2 = src2;
    a.stride = srcStride;
    a.width = srcWidth;
    a.height = srcHeight;
    a.xStart = roiLeft / s * s;
    a.xEnd = uint32_t(std::min<uint64_t>(roundUp(roiRight) - 16, srcWidth - 16));
    a.yStart = roiTop / s * s;
    const uint32_t yEnd = uint32_t(std::min<uint64_t>(roundUp(roiBottom) - 16, srcHeight - 16));
    a.shift = s;
    a.searchWidth = searchWidth;
    a.searchHeight = searchHeight;
    a.searchStep = searchStep;
    const uint32_t nRows = (yEnd - a.yStart) / s + 1;
    const uint32_t nCols = (a.xEnd - a.xStart) / s + 1;
    *numMv = 0;

    BmOut mine{mvX, mvY, locX, locY, 0};
    const uint32_t n = poolWorkers();
    // Static bands of grid rows, one per worker (the last one takes the
    // remainder); band 0 writes the caller's arrays, the others arrays of
    // their own, sized for their rows.
    const uint32_t q = nRows / n;
    const uint64_t privEntries = uint64_t(nRows - q) * nCols;
    ScopedBlock priv;
    if (nRows > 5 && n > 1 && privEntries * 16 <= UINT32_MAX) priv = ScopedBlock(uint32_t(privEntries * 16), 8);
    if (!priv) {
        // Few grid rows, or no memory for the bands' arrays: one band here.
        bmBlocksVector(a, 0, nRows, mine);
        *numMv = mine.count;
        return 0;
    }
    std::vector<BmOut> outs(n);
    outs[0] = mine;
    uint32_t* p = reinterpret_cast<uint32_t*>(priv.get());
    for (uint32_t k = 1; k < n; ++k) {
        const size_t entries = size_t(k + 1 == n ? nRows - k * q : q) * nCols;
        outs[k] = {p, p + entries, p + 2 * entries, p + 3 * entries, 0};
        p += 4 * entries;
    }
    BandPlan plan = BandPlan::pool(kOrvLogFile, nRows, 0);
    plan.jobs = n;
    runBands(plan, [&](const Band& b) {
        const uint32_t k = q ? std::min(b.first / q, n - 1) : n - 1;
        bmBlocksVector(a, b.first, b.count, outs[k]);
    });
    uint32_t total = outs[0].count;
    for (uint32_t k = 1; k < n; ++k) {
        const size_t c = outs[k].count;
        std::memcpy(mvX + total, outs[k].mvX, 4 * c);
        std::memcpy(mvY + total, outs[k].mvY, 4 * c);
        std::memcpy(locX + total, outs[k].locX, 4 * c);
        std::memcpy(locY + total, outs[k].locY, 4 * c);
        total += uint32_t(c);
    }
    *numMv = total;
    return 0;
}

ORVIK_API uint32_t track_bm_blksum_16x16_asm(const uint8_t* block, uint32_t stride) {
    return bmBlockSumVector(block, stride);
}
ORVIK_API uint32_t track_bm_blksum_16x16_aligned_asm(const uint8_t* block, uint32_t stride) {
    return bmBlockSumVector(block, stride);
}
ORVIK_API uint32_t track_bm_blksum_16x16_unaligned_asm(const uint8_t* block, uint32_t stride) {
    return bmBlockSumVector(block, stride);
}
ORVIK_API uint32_t track_bm_sad_zero_mean_16x16_asm(const uint8_t* a, const uint8_t* b, uint32_t stride, int32_t m) {
    return bmZeroMeanSadVector(a, b, stride, m);
}
ORVIK_API uint32_t track_bm_sad_zero_mean_16x16_aligned_asm(const uint8_t* a, const uint8_t* b, uint32_t stride,
                                                            int32_t m) {
    return bmZeroMeanSadVector(a, b, stride, m);
}
ORVIK_API uint32_t track_bm_sad_zero_mean_16x16_unaligned_asm(const uint8_t* a, const uint8_t* b, uint32_t stride,
                                                              int32_t m) {
    return bmZeroMeanSadVector(a, b, stride, m);
}
ORVIK_API uint32_t sad_16x16(const uint8_t* a, const uint8_t* b, uint32_t strideA, uint32_t strideB) {
    return bmSadVector(a, b, strideA, strideB);
}
ORVIK_API uint32_t sad_16x16_aligned_asm(const uint8_t* a, const uint8_t* b, uint32_t strideA, uint32_t strideB) {
    return bmSadVector(a, b, strideA, strideB);
}
ORVIK_API uint32_t sad_16x16_unaligned_asm(const uint8_t* a, const uint8_t* b, uint32_t strideA, uint32_t strideB) {
    return bmSadVector(a, b, strideA, strideB);
}

}  // extern "C"
