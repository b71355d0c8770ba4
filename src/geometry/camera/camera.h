// The camera model's point kernels, dispatched per CPU target: every target
// gives the bits of the float form of camera-inl.h (the vector lanes and the
// tail run the same operations).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// Points lie `stride` bytes apart (a multiple of 4; 0 puts every point in
// one place); cal is the eight-value calibration record, pose the 3x4 [R|t].
void distortPoints(const float* cal, uint32_t n, const float* src, size_t srcStride, float* dst, size_t dstStride);
void undistortPoints(const float* cal, uint32_t n, const float* src, size_t srcStride, float* dst, size_t dstStride);
// Camera points (X/Z, Y/Z by one reciprocal; (0, 0) when Z = 0) and front
// flags (Z > 0) of n world points; with a non-null xyDevice also the
// device points (the distortion of the camera points), at dstStride like the
// camera points.
void projectPoints(const float* pose, const float* cal, const float* xyz, size_t srcStride, uint32_t n,
                   float* xyCamera, float* xyDevice, size_t dstStride, uint32_t* inFront);

}  // namespace orv
