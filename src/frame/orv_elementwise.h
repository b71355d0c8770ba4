// Element-wise row loops shared by the reference forms and the scalar-unit
// kernels: rows advance by byte strides, elements are read and written
// through memcpy so any alignment is valid.
#pragma once

#include <cstdint>
#include <cstring>

#include "orv_unaligned.h"

namespace orv {

inline const uint8_t* bytes(const void* p) { return static_cast<const uint8_t*>(p); }
inline uint8_t* bytes(void* p) { return static_cast<uint8_t*>(p); }

// d = op(a, b) over `rows` rows of `n` elements.
template <class T, class D = T, class Op>
inline void binaryRows(const void* a, const void* b, uint32_t n, uint32_t rows, uint32_t aStride, uint32_t bStride,
                       void* d, uint32_t dStride, Op op) {
    const uint8_t* pa = bytes(a);
    const uint8_t* pb = bytes(b);
    uint8_t* pd = bytes(d);
    for (uint32_t y = 0; y < rows; ++y, pa += aStride, pb += bStride, pd += dStride)
        for (uint32_t x = 0; x < n; ++x)
            storeAt<D>(pd + x * sizeof(D), op(loadAt<T>(pa + x * sizeof(T)), loadAt<T>(pb + x * sizeof(T))));
}

// d = op(a, value of the element's channel) over `rows` rows of `pixels`
// pixels of `channels` interleaved elements.
template <class T, class Op>
inline void valueRows(const void* a, const T* values, uint32_t channels, uint32_t pixels, uint32_t rows,
                      uint32_t aStride, void* d, uint32_t dStride, Op op) {
    const uint8_t* pa = bytes(a);
    uint8_t* pd = bytes(d);
    const uint32_t n = pixels * channels;
    for (uint32_t y = 0; y < rows; ++y, pa += aStride, pd += dStride)
        for (uint32_t x = 0, c = 0; x < n; ++x, c = c + 1 == channels ? 0 : c + 1)
            storeAt<T>(pd + x * sizeof(T), op(loadAt<T>(pa + x * sizeof(T)), values[c]));
}

}  // namespace orv
