// Dot products: the C forms, element by element.
#include <cmath>

#include "geometry/dot/dot.h"

namespace orv {
namespace {

// Plain loops that fix the results. The integer forms wrap modulo 2^32, both dot products through
// one template; the float forms fix an order of rounding, which other code must repeat to get the
// same bits.
template <class T>
uint32_t dotC(const T* a, const T* b, size_t n) {
    uint32_t s = 0;
    // A negative product wraps on conversion and still sums correctly: -1 adds 0xFFFFFFFF, which
    // takes 1 to 0.
    for (size_t i = 0; i < n; ++i) s += uint32_t(int32_t(a[i]) * int32_t(b[i]));
    return s;
}

}  // namespace

uint32_t dotS8C(const int8_t* a, const int8_t* b, size_t n) { return dotC(a, b, n); }
uint32_t dotU8C(const uint8_t* a, const uint8_t* b, size_t n) { return dotC(a, b, n); }

void windowDots8x8C(const uint8_t* patch, const uint8_t* img, ptrdiff_t stride, size_t n, uint32_t* out) {
    for (size_t k = 0; k < n; ++k) {
        uint32_t s = 0;
        for (ptrdiff_t r = 0; r < 8; ++r)
            for (size_t c = 0; c < 8; ++c) s += uint32_t(patch[8 * r + c]) * img[r * stride + ptrdiff_t(k + c)];
        out[k] = s;
    }
}

float dotF32Chain(const float* a, const float* b, size_t n) {
    float s = 0.f;
    for (size_t i = 0; i < n; ++i) s = std::fma(a[i], b[i], s);
    return s;
}

float dotF32Pairs(const float* a, const float* b, size_t n) {
    float s0 = 0.f, s1 = 0.f;
    // For n = 5, s0 takes elements 0 and 2, s1 takes 1 and 3, and t takes 4.
    for (size_t j = 0; j < n / 2; ++j) {
        s0 = std::fma(a[2 * j], b[2 * j], s0);
        s1 = std::fma(a[2 * j + 1], b[2 * j + 1], s1);
    }
    const float t = n & 1 ? a[n - 1] * b[n - 1] : 0.f;
    return (s0 + s1) + t;
}

}  // namespace orv
