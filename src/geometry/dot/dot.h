// Dot products: the vector kernels and the C forms every other path equals.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// Σ a[i]·b[i] over n elements, exact and delivered as its low 32 bits
// (signed products for s8, unsigned for u8). Vector kernels, any alignment.
uint32_t dotS8(const int8_t* a, const int8_t* b, size_t n);
uint32_t dotU8(const uint8_t* a, const uint8_t* b, size_t n);
// The same for four second operands at once: out[k] = a·b[k].
void dotS8x4(const int8_t* a, const int8_t* const* b, size_t n, uint32_t* out);
void dotU8x4(const uint8_t* a, const uint8_t* const* b, size_t n, uint32_t* out);
// Eight-by-eight windows of a u8 image against a packed 8x8 patch:
// out[k] = Σ patch[8r + c] · img[r·stride + k + c], k < n (img points at the
// top-left of window 0, each window one column further).
void windowDots8x8(const uint8_t* patch, const uint8_t* img, ptrdiff_t stride, size_t n, uint32_t* out);

// The C forms.
uint32_t dotS8C(const int8_t* a, const int8_t* b, size_t n);
uint32_t dotU8C(const uint8_t* a, const uint8_t* b, size_t n);
void windowDots8x8C(const uint8_t* patch, const uint8_t* img, ptrdiff_t stride, size_t n, uint32_t* out);
// One fused chain: s = fma(a[i], b[i], s) for i in order, from +0.
float dotF32Chain(const float* a, const float* b, size_t n);
// Two fused chains over the even and the odd elements, (s0 + s1) + t with
// t the rounded product of an odd last element (n >= 2).
float dotF32Pairs(const float* a, const float* b, size_t n);
// The same order, compiled for the CPU.
float dotF32PairsVec(const float* a, const float* b, size_t n);

}  // namespace orv
