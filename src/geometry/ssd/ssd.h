// Sums of squared differences of unit-scaled descriptors: the kernels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// |2 − p·D| (one fused multiply-subtract, the sign bit cleared) with
// p = fl(fl(2·invA) × invB): the distance of two unit-scaled descriptors of
// dot product D.
float ssdDistance(float D, float invA, float invB);

// distances[j] for the n 36-element descriptors b[j]: groups of four, then
// one by one. Vector kernel.
void ssd36(const int8_t* a, float invA, const int8_t* const* b, const float* invB, size_t n, float* distances);

// The sort network over eight values compared as 32-bit integers.
void sort8(const float* in, float* out);

}  // namespace orv
