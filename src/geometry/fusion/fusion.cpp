// Depth fusion: the blocks shared among the pool's workers in chunks from a
// shared counter.
#include <cstdint>

#include "geometry/fusion/fusion.h"
#include "orv_job.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikCalib3DZ");

namespace orv {

uint32_t fusionChunk(uint32_t numBlocks, uint32_t W) {
    const uint64_t per = 160ull * W;
    uint64_t chunk = numBlocks < per ? numBlocks / W : numBlocks / (uint64_t(W) * (numBlocks / per));
    return chunk ? uint32_t(chunk) : 1u;
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API int orvDepthFusion8x8x8xNs16(const orvDepthFusionBlock* blocks, int16_t* voxels, uint32_t numBlocks,
                                       uint32_t slotBytes, const float* depth, uint32_t depthWidth,
                                       uint32_t depthHeight, uint32_t depthStride, const float* intrinsics,
                                       int16_t maxWeight) {
    if (numBlocks && (!blocks || !voxels || !depth || !intrinsics)) return 0;
    FusionArgs a;
    a.voxels = voxels;
    a.slotElems = slotBytes / 2;
    a.depth = depth;
    a.width = depthWidth;
    a.height = depthHeight;
    a.strideElems = (depthStride ? depthStride : uint64_t(depthWidth) * 4) / 4;
    a.fx = numBlocks ? intrinsics[0] : 0.0f;
    a.fy = numBlocks ? intrinsics[1] : 0.0f;
    a.cx = numBlocks ? intrinsics[2] : 0.0f;
    a.cy = numBlocks ? intrinsics[3] : 0.0f;
    a.maxWeight = maxWeight < kFusionMaxWeight ? maxWeight : kFusionMaxWeight;

    // Always on the pool, even for one worker: W jobs take chunks of blocks.
    BandPlan plan = BandPlan::pool(kOrvLogFile, numBlocks, 1);
    plan.chunk = fusionChunk(numBlocks, plan.jobs);
    plan.inlineOneJob = false;
    runBands(plan, [&](const Band& band) { fuseBlocks(a, blocks + band.first, band.count); });
    return 0;
}

}  // extern "C"
