// The affine kernels' loops, dispatched per CPU target.
#pragma once

#include <cstdint>

namespace orv {

void affinePopulate(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                    const uint16_t* indices, uint32_t numIndices, float* N, float* g);
int affineEvaluate(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* a,
                   const uint16_t* indices, uint32_t numIndices, float maxsqerr, uint16_t* inliers,
                   uint32_t* numinliers);

}  // namespace orv
