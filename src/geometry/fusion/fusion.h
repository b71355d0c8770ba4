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
// (1 - t) lo[e] + t hi[e] for an index n of 0 .. 7 between grid lines n / 4
// and n / 4 + 1, t = (n mod 4) / 4; the grid line itself at n = 0 and 4.
inline float lerpQuarter(const float* lo, const float* hi, uint32_t n, int e) {
    if ((n & 3) == 0) return lo[e];
    const float t = 0.25f * float(n & 3);
    return (1.0f - t) * lo[e] + t * hi[e];
}
// Inverse-depth plane k: p[j'][i'] at j, i = 0, 4, 8.
inline void fusionPlane(const float g[3][3][3], uint32_t k, float p[3][3]) {
    for (int jj = 0; jj < 3; ++jj)
        for (int ii = 0; ii < 3; ++ii) p[jj][ii] = lerpQuarter(&g[k / 4][jj][0], &g[k / 4 + 1][jj][0], k, ii);
}
// Inverse-depth row j of a plane: r[0 .. 2] at i = 0, 4, 8.
inline void fusionRow(const float p[3][3], uint32_t j, float r[3]) {
    for (int ii = 0; ii < 3; ++ii) r[ii] = lerpQuarter(p[j / 4], p[j / 4 + 1], j, ii);
}

// Blocks per chunk for W jobs: about one chunk a job below 160 blocks a job,
// else a whole multiple of W chunks of 160 to about 320 blocks. Never 0:
// fewer blocks than jobs are one a chunk.
uint32_t fusionChunk(uint32_t numBlocks, uint32_t W);

void fuseBlocksC(const FusionArgs& a, const orvDepthFusionBlock* blocks, uint32_t count);
void fuseBlocks(const FusionArgs& a, const orvDepthFusionBlock* blocks, uint32_t count);

}  // namespace orv
