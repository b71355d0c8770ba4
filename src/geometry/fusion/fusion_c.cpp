// Depth fusion's blocks in C: per block 27 reciprocals, the inverse depth of
// every voxel interpolated from them, positions accumulated plane by plane,
// row by row and voxel by voxel.
#include <cstdint>

#include "geometry/fusion/fusion.h"

namespace orv {

const uint32_t kFusionRecip[100] = {
#define R(w) 65536u / (w + 1u)
#define R10(w) R(w), R(w + 1), R(w + 2), R(w + 3), R(w + 4), R(w + 5), R(w + 6), R(w + 7), R(w + 8), R(w + 9)
    R10(0u), R10(10u), R10(20u), R10(30u), R10(40u), R10(50u), R10(60u), R10(70u), R10(80u), R10(90u),
#undef R10
#undef R
};

void fusionGrid(const orvDepthFusionBlock& b, float g[3][3][3]) {
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const float z = b.originZ + float(4 * i) * b.stepIZ + float(4 * j) * b.stepJZ + float(4 * k) * b.stepKZ;
                g[k][j][i] = 1.0f / z;
            }
}

void fuseBlocksC(const FusionArgs& a, const orvDepthFusionBlock* blocks, uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) {
        const orvDepthFusionBlock& b = blocks[n];
        float g[3][3][3];
        fusionGrid(b, g);
        const float invMu = 1.0f / b.truncation;
        int16_t* slot = a.voxels + size_t(b.slot) * a.slotElems;
        float px = b.originX, py = b.originY, pz = b.originZ;
        for (uint32_t k = 0; k < 8; ++k, px += b.stepKX, py += b.stepKY, pz += b.stepKZ) {
            float plane[3][3];
            fusionPlane(g, k, plane);
            float rx = px, ry = py, rz = pz;
            for (uint32_t j = 0; j < 8; ++j, rx += b.stepJX, ry += b.stepJY, rz += b.stepJZ) {
                float r[3];
                fusionRow(plane, j, r);
                const float q[2] = {(r[1] - r[0]) * 0.25f, (r[2] - r[1]) * 0.25f};
                float x = rx, y = ry, z = rz, w = r[0];
                for (uint32_t i = 0; i < 8; ++i, x += b.stepIX, y += b.stepIY, z += b.stepIZ) {
                    // A quarter step of the row's half per voxel; the second
                    // half starts again from its middle value.
                    if (i == 4)
                        w = r[1];
                    else if (i)
                        w += q[(i - 1) >> 2];
                    const float xp = w * x, yp = w * y;
                    const float u = a.fx * xp + a.cx, v = a.fy * yp + a.cy;
                    // Truncated toward zero; NaN and values beyond 32 bits lie outside.
                    if (!(u > -1.0f && u < 2147483648.0f && v > -1.0f && v < 2147483648.0f)) continue;
                    const uint32_t iu = uint32_t(int32_t(u)), iv = uint32_t(int32_t(v));
                    if (iu >= a.width || iv >= a.height) continue;
                    const float D = a.depth[size_t(iv) * a.strideElems + iu];
                    if (D == 0.0f) continue;
                    const float sdf = invMu * ((D - z) * (1.002838f + 0.4494898f * (xp * xp + yp * yp)));
                    if (!(sdf > -1.0f)) continue;
                    fuseVoxel(slot + 2 * (81 * k + 9 * j + i), fusionValue(sdf), a.maxWeight);
                }
            }
        }
    }
}

}  // namespace orv
