// The pose family's internal pieces, shared by its files and tests.
#pragma once

#include <cstdint>

#include "orvik/geometry/pose.h"

namespace orv {

// The kernel forms' loops, dispatched per CPU target.
int poseEvalZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
              const uint16_t* indices, uint32_t numIndices, float maxSquErr, uint16_t* inliers,
              uint32_t* numInliers);
float poseEvalErrorZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
                     const uint16_t* indices, uint32_t n, float* projected, float* err, float* invz, float* var);
void poseJacobian(const float* projected, const float* err, const float* invz, const float* var, uint32_t n,
                  float c2, float invC2, float* H, float* g);

// The plain forms of the two evaluations (the path of a pose that is not
// 8-byte aligned).
int poseEvalC(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
              const uint16_t* indices, uint32_t numIndices, float maxSquErr, uint16_t* inliers,
              uint32_t* numInliers);
float poseEvalErrorC(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* pose,
                     const uint16_t* indices, uint32_t n, float* projected, float* err, float* invz, float* var);

// The increment exp(omega, nu) of the solved motion x = (omega, nu).
void poseExp(const float x[6], float D[12]);

}  // namespace orv
