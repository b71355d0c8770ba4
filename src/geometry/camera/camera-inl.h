// Point access of the camera model's arrays.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {
namespace camera {

// Point i of an array whose points lie `stride` bytes apart.
inline const float* at(const float* base, size_t stride, size_t i) {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(base) + i * stride);
}
inline float* at(float* base, size_t stride, size_t i) {
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(base) + i * stride);
}

inline float same(float v) { return v; }

}  // namespace camera
}  // namespace orv
