// The 8x8 cosine transform: the entry points. Images whose pointer, size
// and stride are multiples of 8 (forward) or whose pointer and stride are
// multiples of 4 (inverse) run the kernels, the others the C forms. A single
// row of at most one block per pool worker is done on the caller's thread;
// larger images are shared among the pool workers in runs of blocks, each
// worker with a scratch slot of its own.
#include "arith/dct/dct.h"

#include <algorithm>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikIppTransformZ");

namespace orv {
namespace dct {
namespace {

constexpr uint32_t kBlocksPerChunk = 32;

// The W / 8 x H / 8 blocks through run(first, count, scratch), with
// `scratchBytes` of scratch per worker.
template <class Run>
void blocks(uint32_t w, uint32_t h, uint32_t scratchBytes, Run run) {
    const uint32_t perRow = w / 8, rows = h / 8;
    const uint32_t n = poolWorkers();
    if (h <= 8 && w <= 8 * uint64_t(n)) {
        alignas(64) uint8_t scratch[256];
        run(0, perRow, scratch);
        return;
    }
    // Block numbers are 32-bit: a taller image goes in strips of whole block rows.
    const uint32_t stripRows = uint32_t(std::min<uint64_t>(rows, UINT32_MAX / perRow));
    for (uint32_t r0 = 0; r0 < rows; r0 += stripRows) {
        const uint32_t count = std::min(stripRows, rows - r0) * perRow;
        BandPlan plan = poolPlan(kOrvLogFile, count, kBlocksPerChunk);
        plan.scratchPerWorker = 128 * ((scratchBytes + 127) / 128);
        const uint64_t base = uint64_t(r0) * perRow;
        if (!runBands(plan, [&](const Band& b) { run(uint32_t(base + b.first), b.count, b.scratch); }).ran) {
            ORV_LOG(4, "Malloc failure");
            return;
        }
    }
}

// One entry, forward (8-bit pixels in) or inverse: the trace, the checks,
// the C form for unaligned images, else the kernels over the blocks.
template <class TS, class TD>
void transform(const char* name, const TS* src, uint32_t W, uint32_t H, uint32_t srcStride, TD* dst,
               uint32_t dstStride) {
    constexpr bool forward = sizeof(TS) == 1;
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, (const void*)src,
               (int)W, (int)H, (int)srcStride, (const void*)dst, (int)dstStride);
    if (!checkPlanes(name, W, H, {{src, &srcStride, sizeof(TS)}, {dst, &dstStride, sizeof(TD)}})) return;
    if constexpr (forward) {
        if (!allAligned(8, src, W, H, srcStride)) return orvDCTu8C(src, W, H, srcStride, dst, dstStride);
        blocks(W, H, 128, [&](uint32_t first, uint32_t count, uint8_t* scratch) {
            fdctBlocks(src, srcStride, dst, dstStride, W / 8, first, count, reinterpret_cast<int16_t*>(scratch));
        });
    } else {
        ORV_CHECK(W % 8 == 0 && H % 8 == 0, name);
        if (!allAligned(4, src, srcStride)) return orvIDCTs16C(src, W, H, srcStride, dst, dstStride);
        blocks(W, H, 256, [&](uint32_t first, uint32_t count, uint8_t* scratch) {
            idctBlocks(src, srcStride, dst, dstStride, idct8x8BasisTab, W / 8, first, count,
                       reinterpret_cast<int32_t*>(scratch));
        });
    }
}

}  // namespace
}  // namespace dct
}  // namespace orv

using namespace orv::dct;

extern "C" {

ORVIK_API void orvDCTu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int16_t* dst,
                        uint32_t dstStride) {
    transform("orvDCTu8", src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvIDCTs16(const int16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                          uint32_t dstStride) {
    transform("orvIDCTs16", src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

}  // extern "C"
