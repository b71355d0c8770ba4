// Depth fusion's blocks: the C form and the vector form dispatched per CPU
// target (lanes across the rows of a plane; the same bits as the C form).
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/geometry/fusion.h"

namespace orv {

// Reciprocals of weight + 1: floor(65536 / (w + 1)), w = 0 .. 99.
extern const uint32_t kFusionRecip[100];
inline constexpr int32_t kFusionMaxWeight = 99;

// The arguments every block of a call shares, defaults applied.
struct FusionArgs {
    int16_t* voxels;
    size_t slotElems;      // 16-bit elements between slots
    const float* depth;
    uint32_t width, height;
    size_t strideElems;    // f32 elements between depth rows
    float fx, fy, cx, cy;
    int32_t maxWeight;     // at most kFusionMaxWeight
};

// Folds min(sdf, 1) into the voxel (t, w) at v; the stored weight is taken
// as clamped to the table.
inline void fuseVoxel(int16_t* v, int32_t m, int32_t maxWeight) {
    const int32_t t = v[0];
    int32_t w = v[1];
    w = w < 0 ? 0 : w > kFusionMaxWeight ? kFusionMaxWeight : w;
    // |m + w t| < 32768 (w + 1), so the product stays below 2^31.
    const int32_t p = (m + w * t) * int32_t(kFusionRecip[w]);
    v[0] = int16_t(p >> 16);
    v[1] = int16_t(maxWeight > w ? w + 1 : w);
}

// m of a distance sdf > -1: trunc(min(sdf, 1) 32766).
inline int32_t fusionValue(float sdf) { return int32_t((sdf < 1.0f ? sdf : 1.0f) * 32766.0f); }

// The 3 x 3 x 3 grid of inverse depths at voxels {0, 4, 8}^3, [k][j][i].
void fusionGrid(const orvDepthFusionBlock& b, float g[3][3][3]);
// Inverse-depth row j of plane k: r[0 .. 2] at i = 0, 4, 8.
void fusionRow(const float g[3][3][3], uint32_t k, uint32_t j, float r[3]);

void fuseBlocksC(const FusionArgs& a, const orvDepthFusionBlock* blocks, uint32_t count);
void fuseBlocks(const FusionArgs& a, const orvDepthFusionBlock* blocks, uint32_t count);

}  // namespace orv
