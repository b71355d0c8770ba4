// Element-wise add and subtract, scalar add and multiply: the element
// formulas, the reference loops and the scalar-unit kernels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "orvik/arith/addsub.h"

namespace orv {

// The image-image operations. Within a type pair the order is add then
// subtract, wrap then saturate, so base + policy selects the policy.
enum class AddSub : uint8_t {
    AddWrapu8,
    AddSaturateu8,
    SubtractWrapu8,
    SubtractSaturateu8,
    AddWraps16,
    AddSaturates16,
    SubtractWraps16,
    SubtractSaturates16,
    AddWrapu16u8u16,
    AddSaturateu16u8u16,
    Subtractu8s16,
    Addu8u16,
    Addf32,
};
inline constexpr size_t kAddSubOps = 13;

// d = a + b or a - b with a from the first source (A), b from the second (B),
// d of type D: integers wrap to D's width or saturate to its range; floats
// are one IEEE single-precision operation.
template <class TA, class TB, class TD, bool Sub, bool Sat>
struct ElementOp {
    using A = TA;
    using B = TB;
    using D = TD;
    static constexpr bool subtract = Sub;
    static constexpr bool saturate = Sat;
    D operator()(A a, B b) const {
        if constexpr (std::is_floating_point_v<D>) {
            return Sub ? a - b : a + b;
        } else {
            const int32_t r = Sub ? int32_t(a) - int32_t(b) : int32_t(a) + int32_t(b);
            if constexpr (Sat)
                return D(std::clamp<int32_t>(r, std::numeric_limits<D>::min(), std::numeric_limits<D>::max()));
            else
                return D(r);  // the low bits of the two's-complement result
        }
    }
};

template <AddSub K>
struct Op;
// clang-format off
template <> struct Op<AddSub::AddWrapu8>           : ElementOp<uint8_t,  uint8_t, uint8_t,  false, false> {};
template <> struct Op<AddSub::AddSaturateu8>       : ElementOp<uint8_t,  uint8_t, uint8_t,  false, true>  {};
template <> struct Op<AddSub::SubtractWrapu8>      : ElementOp<uint8_t,  uint8_t, uint8_t,  true,  false> {};
template <> struct Op<AddSub::SubtractSaturateu8>  : ElementOp<uint8_t,  uint8_t, uint8_t,  true,  true>  {};
template <> struct Op<AddSub::AddWraps16>          : ElementOp<int16_t,  int16_t, int16_t,  false, false> {};
template <> struct Op<AddSub::AddSaturates16>      : ElementOp<int16_t,  int16_t, int16_t,  false, true>  {};
template <> struct Op<AddSub::SubtractWraps16>     : ElementOp<int16_t,  int16_t, int16_t,  true,  false> {};
template <> struct Op<AddSub::SubtractSaturates16> : ElementOp<int16_t,  int16_t, int16_t,  true,  true>  {};
template <> struct Op<AddSub::AddWrapu16u8u16>     : ElementOp<uint16_t, uint8_t, uint16_t, false, false> {};
template <> struct Op<AddSub::AddSaturateu16u8u16> : ElementOp<uint16_t, uint8_t, uint16_t, false, true>  {};
template <> struct Op<AddSub::Subtractu8s16>       : ElementOp<uint8_t,  uint8_t, int16_t,  true,  false> {};
template <> struct Op<AddSub::Addu8u16>            : ElementOp<uint8_t,  uint8_t, uint16_t, false, false> {};
template <> struct Op<AddSub::Addf32>              : ElementOp<float,    float,   float,    false, false> {};
// clang-format on

// Calls f(std::integral_constant<AddSub, k>{}) for a run-time operation k.
template <class F, size_t... I>
inline void visitAddSubImpl(AddSub k, F& f, std::index_sequence<I...>) {
    (void)((size_t(k) == I ? (f(std::integral_constant<AddSub, AddSub(I)>{}), true) : false) || ...);
}
template <class F>
inline void visitAddSub(AddSub k, F&& f) {
    visitAddSubImpl(k, f, std::make_index_sequence<kAddSubOps>{});
}

// Saturating s16 addition of a scalar.
inline int16_t addScalarSat(int16_t x, int16_t s) { return int16_t(std::clamp(int32_t(x) + s, -32768, 32767)); }

// x * s in 32 bits; k > 0: (p + 2^(k-1)) >> k (arithmetic, halves round up);
// k <= 0: p << -k in 32-bit two's complement; then clamped to s16. Shifts of
// 32 or more either way leave no bits of the product and give 0.
inline int16_t multiplyScalarShift(int16_t x, int32_t s, int32_t k) {
    if (k >= 32 || k <= -32) return 0;
    const uint32_t p = uint32_t(int32_t(x) * s);
    const int32_t r = k > 0 ? int32_t(p + (1u << (k - 1))) >> k : int32_t(p << -k);
    return int16_t(std::clamp(r, -32768, 32767));
}

// Rows per chunk of the float scalar functions on n workers: at most D
// chunks, D a multiple of n; from 60·n rows on every chunk but the last has
// at least 60 rows.
uint32_t scalarF32ChunkRows(uint32_t height, uint32_t n);

// ---- reference loops (any alignment; rows advance by their byte strides) ----

void addSubRowsC(AddSub op, const void* src1, const void* src2, uint32_t width, uint32_t rows, uint32_t src1Stride,
                 uint32_t src2Stride, void* dst, uint32_t dstStride);
void addScalars16RowsC(const int16_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, int16_t scalar,
                       int16_t* dst, uint32_t dstStride);
void addScalarf32RowsC(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float scalar, float* dst,
                       uint32_t dstStride);
void multiplyScalarf32RowsC(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float scalar,
                            float* dst, uint32_t dstStride);
void multiplyScalars16RowsC(const int16_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, int8_t scalar,
                            int8_t shift, int16_t* dst, uint32_t dstStride);

// ---- scalar-unit row kernels (pointers multiples of 8; exactly the row) ----

void RowAddu8Wrap(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, uint32_t width);
void RowAddu8Saturate(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, uint32_t width);
void RowSubtractu8Wrap(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, uint32_t width);
void RowSubtractu8Saturate(const uint8_t* src1, const uint8_t* src2, uint8_t* dst, uint32_t width);
void RowPolicyAdds16Wrap(const int16_t* src1, const int16_t* src2, int16_t* dst, uint32_t width);
void RowPolicyAdds16Saturate(const int16_t* src1, const int16_t* src2, int16_t* dst, uint32_t width);
void RowPolicySubtracts16Wrap(const int16_t* src1, const int16_t* src2, int16_t* dst, uint32_t width);
void RowPolicySubtracts16Saturate(const int16_t* src1, const int16_t* src2, int16_t* dst, uint32_t width);
void RowPolicyAddu16u8u16Wrap(const uint16_t* src1, const uint8_t* src2, uint16_t* dst, uint32_t width);
void RowPolicyAddu16u8u16Saturate(const uint16_t* src1, const uint8_t* src2, uint16_t* dst, uint32_t width);
void RowSubtractu8s16(const uint8_t* src1, const uint8_t* src2, int16_t* dst, uint32_t width);

// multiplyScalarShift over one row of n elements with the host's vectors, any
// alignment (addsub_hwy.cpp).
void multiplyScalars16Row(const int16_t* src, uint32_t n, int16_t scalar, int32_t shift, int16_t* dst);

}  // namespace orv
