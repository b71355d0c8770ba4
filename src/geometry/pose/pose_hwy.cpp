// The pose kernels' loops, compiled once per CPU target: the same scalar
// operations everywhere (every fused step is std::fma, so each target gives
// the same bits); on targets with fused multiply-add the compiler issues the
// instruction in place of a library call.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/pose/pose_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/pose/pose.h"
#include "geometry/pose/pose_core.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

int PoseEvalRows(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
                 const uint16_t* indices, uint32_t numIndices, float maxSquErr, uint16_t* inliers,
                 uint32_t* numInliers) {
    return pose::evalLoop<true>(from, to, fromStride, toStride, pose, indices, numIndices, maxSquErr, inliers,
                                numInliers);
}

float PoseEvalErrorRows(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                        const float* pose, const uint16_t* indices, uint32_t n, float* projected, float* err,
                        float* invz, float* var) {
    return pose::evalErrorLoop<true>(from, to, fromStride, toStride, pose, indices, n, projected, err, invz, var);
}

void PoseJacobianRows(const float* projected, const float* err, const float* invz, const float* var, uint32_t n,
                      float c2, float invC2, float* H, float* g) {
    pose::jacobianLoop(projected, err, invz, var, n, c2, invC2, H, g);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(PoseEvalRows);
HWY_EXPORT(PoseEvalErrorRows);
HWY_EXPORT(PoseJacobianRows);

int poseEvalZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
              const uint16_t* indices, uint32_t numIndices, float maxSquErr, uint16_t* inliers,
              uint32_t* numInliers) {
    return HWY_DYNAMIC_DISPATCH(PoseEvalRows)(from, to, fromStride, toStride, pose, indices, numIndices, maxSquErr,
                                              inliers, numInliers);
}
float poseEvalErrorZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
                     const uint16_t* indices, uint32_t n, float* projected, float* err, float* invz, float* var) {
    return HWY_DYNAMIC_DISPATCH(PoseEvalErrorRows)(from, to, fromStride, toStride, pose, indices, n, projected, err,
                                                   invz, var);
}
void poseJacobian(const float* projected, const float* err, const float* invz, const float* var, uint32_t n,
                  float c2, float invC2, float* H, float* g) {
    HWY_DYNAMIC_DISPATCH(PoseJacobianRows)(projected, err, invz, var, n, c2, invC2, H, g);
}

}  // namespace orv
#endif
