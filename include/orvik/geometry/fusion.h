#ifndef ORVIK_GEOMETRY_FUSION_H
#define ORVIK_GEOMETRY_FUSION_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* One block of 8 x 8 x 8 voxels to fuse: where its voxels lie in the camera
 * frame of the depth image (voxel (i, j, k) at origin + i stepI + j stepJ +
 * k stepK), the truncation distance and the index of its voxel slot. */
typedef struct orvDepthFusionBlock {
    uint32_t flags; /* bit 0: voxels may project outside the image */
    float truncation;
    float originX, originY, originZ;
    float stepIX, stepIY, stepIZ;
    float stepJX, stepJY, stepJZ;
    float stepKX, stepKY, stepKZ;
    uint32_t slot;
} orvDepthFusionBlock;

/* Fuses one f32 depth image (0: no measurement; depthStride in bytes, 0
 * meaning 4 depthWidth) into numBlocks voxel blocks on the worker pool.
 * Block b's slot starts at element slot floor(slotBytes / 2) of voxels and
 * holds 9 x 9 x 9 voxels of two s16 values (distance, weight), voxel (i, j, k)
 * at index 81 k + 9 j + i; only i, j, k = 0 .. 7 are written. Every voxel is
 * projected with the inverse depth interpolated from a 3 x 3 x 3 grid of
 * exact reciprocals; a voxel whose pixel lies in the image, holds a depth and
 * gives sdf > -1 has its distance averaged with min(sdf, 1) 32766 through a
 * table of reciprocals of (weight + 1) and its weight raised while below
 * maxWeight. intrinsics: fx, fy, cx, cy. Always returns 0.
 *
 * Every voxel's pixel is tested against the image bounds, whatever flags
 * bit 0 says (a voxel outside is skipped, never read). Stored weights are
 * taken as clamped to 0 .. 99 and maxWeight as at most 99, the reach of the
 * reciprocal table. Fewer blocks than workers are shared one a chunk. Slots
 * of one call must be distinct. Null pointers (with blocks to fuse) do
 * nothing. */
ORVIK_API int orvDepthFusion8x8x8xNs16(const orvDepthFusionBlock *blocks, int16_t *voxels, uint32_t numBlocks,
                                       uint32_t slotBytes, const float *depth, uint32_t depthWidth,
                                       uint32_t depthHeight, uint32_t depthStride, const float *intrinsics,
                                       int16_t maxWeight);

ORVIK_EXTERN_C_END

#endif
