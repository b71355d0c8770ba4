// Bitwise logic: the element formulas shared by every path.
#pragma once

#include <cstdint>

#include "orv_elementwise.h"
#include "orvik/arith/bitwise.h"

namespace orv {

struct BitAndOp {
    uint8_t operator()(uint8_t a, uint8_t b) const { return a & b; }
};
struct BitXorOp {
    uint8_t operator()(uint8_t a, uint8_t b) const { return a ^ b; }
};
struct BitNotOp {  // of the first operand
    uint8_t operator()(uint8_t a, uint8_t) const { return uint8_t(~a); }
};
template <class T>
struct BitOrOp {
    T operator()(T a, T b) const { return a | b; }
};

// d = a | b where the element's mask byte is non-zero, else 0, over `rows`
// rows of `n` elements of T; both sources share one stride; a null mask
// selects every element. Strides in bytes.
template <class T>
inline void orMaskedRows(const void* a, const void* b, const uint8_t* mask, uint32_t n, uint32_t rows,
                         uint32_t srcStride, uint32_t maskStride, void* d, uint32_t dstStride) {
    if (!mask) {
        binaryRows<T>(a, b, n, rows, srcStride, srcStride, d, dstStride, BitOrOp<T>{});
        return;
    }
    const uint8_t* pa = bytes(a);
    const uint8_t* pb = bytes(b);
    uint8_t* pd = bytes(d);
    for (uint32_t y = 0; y < rows; ++y, pa += srcStride, pb += srcStride, pd += dstStride, mask += maskStride)
        for (uint32_t x = 0; x < n; ++x) {
            const T v = T(loadAt<T>(pa + x * sizeof(T)) | loadAt<T>(pb + x * sizeof(T)));
            storeAt<T>(pd + x * sizeof(T), T(v & T(0 - T(mask[x] != 0))));  // both loads unconditional
        }
}

}  // namespace orv
