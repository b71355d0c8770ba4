// Reference loops and scalar-unit kernels of the element-wise add and
// subtract and of the scalar add and multiply.
#include "addsub.h"
#include "orv_elementwise.h"

namespace orv {
namespace {

// d = op(a, b) over `rows` rows of `n` elements; a, b and d of their own
// element types, each image at its own byte stride.
template <class E>
void mixedRows(const void* a, const void* b, uint32_t n, uint32_t rows, uint32_t aStride, uint32_t bStride, void* d,
               uint32_t dStride, E op) {
    using A = typename E::A;
    using B = typename E::B;
    using D = typename E::D;
    // Strides count bytes, not elements, so all three images are walked through byte pointers and
    // each may have its own row padding.
    const uint8_t* pa = bytes(a);
    const uint8_t* pb = bytes(b);
    uint8_t* pd = bytes(d);
    // Columns scale by each type's own size. With u16 + u8 to u16, x = 3 reads a at byte 6, b at
    // byte 3 and writes d at byte 6. Zero rows or elements touch no memory.
    for (uint32_t y = 0; y < rows; ++y, pa += aStride, pb += bStride, pd += dStride)
        for (uint32_t x = 0; x < n; ++x)
            storeAt<D>(pd + x * sizeof(D), op(loadAt<A>(pa + x * sizeof(A)), loadAt<B>(pb + x * sizeof(B))));
}

// One row of a scalar-unit kernel: 8-aligned rows, so the elements are
// read and written in place.
template <AddSub K>
inline void unitRow(const typename Op<K>::A* a, const typename Op<K>::B* b, typename Op<K>::D* d, uint32_t width) {
    const Op<K> op;
    // Both inputs of an element are read before its result is written, so d may be the same row as
    // a source of the same element type.
    for (uint32_t x = 0; x < width; ++x) d[x] = op(a[x], b[x]);
}

// groups x G elements, then remainder single elements.
template <uint32_t G, class T, class F>
inline void groupedRow(const T* src, uint32_t groups, uint32_t remainder, T* dst, F op) {
    // The split only has to add up to the row: with G = 8 a width of 19 arrives as groups = 2,
    // remainder = 3 and gives n = 19. G must be the divisor the caller used; with G = 4 the same
    // arguments would stop at element 11.
    const uint32_t n = groups * G + remainder;  // the caller's row: width / G groups, width % G left
    for (uint32_t x = 0; x < n; ++x) dst[x] = op(src[x]);
}

}  // namespace

// ---- reference loops ----

void addSubRowsC(AddSub k, const void* src1, const void* src2, uint32_t width, uint32_t rows, uint32_t src1Stride,
                 uint32_t src2Stride, void* dst, uint32_t dstStride) {
    // Turns the runtime k into a compile-time constant carried by the type of the lambda's
    // argument, so the operation and its element types are chosen once per call and not per
    // element.
    visitAddSub(k, [&](auto op) {
        mixedRows(src1, src2, width, rows, src1Stride, src2Stride, dst, dstStride, Op<decltype(op)::value>{});
    });
}

void addScalars16RowsC(const int16_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, int16_t scalar,
                       int16_t* dst, uint32_t dstStride) {
    // The scalar is passed by the address of this function's own parameter, which is valid only
    // until the call returns. addscalars16_asm applies the same addScalarSat, which keeps both
    // forms equal per element.
    valueRows<int16_t>(src, &scalar, 1, width, rows, srcStride, dst, dstStride, addScalarSat);
}

void addScalarf32RowsC(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float scalar, float* dst,
                       uint32_t dstStride) {
    // Plain float addition with no clamping: a sum beyond the float range becomes infinity, and a
    // NaN in either operand gives NaN.
    valueRows<float>(src, &scalar, 1, width, rows, srcStride, dst, dstStride, [](float x, float s) { return x + s; });
}

void multiplyScalarf32RowsC(const float* src, uint32_t width, uint32_t rows, uint32_t srcStride, float scalar,
                            float* dst, uint32_t dstStride) {
    valueRows<float>(src, &scalar, 1, width, rows, srcStride, dst, dstStride, [](float x, float s) { return x * s; });
}

void multiplyScalars16RowsC(const int16_t* src, uint32_t width, uint32_t rows, uint32_t srcStride, int8_t scalar,
                            int8_t shift, int16_t* dst, uint32_t dstStride) {
    // valueRows reads its value as int16_t, so the 8-bit scalar needs a 16-bit copy whose address
    // can be passed. The sign is kept: -3 stays -3.
    const int16_t s = scalar;
    // The row operation receives just the element and the scalar, so the shift travels in the
    // capture. A positive shift divides with rounding and a negative one multiplies: x = 100,
    // scalar = 3 gives (300 + 2) >> 2 = 75 for shift 2, and 300 << 2 = 1200 for shift -2.
    valueRows<int16_t>(src, &s, 1, width, rows, srcStride, dst, dstStride,
                       [shift](int16_t x, int16_t f) { return multiplyScalarShift(x, f, shift); });
}

// ---- scalar-unit kernels ----

#define ORV_UNIT_KERNEL(name, op, A, B, D) \
    void name(const A* a, const B* b, D* d, uint32_t w) { unitRow<AddSub::op>(a, b, d, w); }
// The pointer types listed must equal those of the operation; unitRow does not deduce them, so a
// mismatch fails to compile. These kernels take the width last, while the exported row functions
// below take it second.
ORV_UNIT_KERNEL(RowAddu8Wrap, AddWrapu8, uint8_t, uint8_t, uint8_t)
ORV_UNIT_KERNEL(RowAddu8Saturate, AddSaturateu8, uint8_t, uint8_t, uint8_t)
ORV_UNIT_KERNEL(RowSubtractu8Wrap, SubtractWrapu8, uint8_t, uint8_t, uint8_t)
ORV_UNIT_KERNEL(RowSubtractu8Saturate, SubtractSaturateu8, uint8_t, uint8_t, uint8_t)
ORV_UNIT_KERNEL(RowPolicyAdds16Wrap, AddWraps16, int16_t, int16_t, int16_t)
ORV_UNIT_KERNEL(RowPolicyAdds16Saturate, AddSaturates16, int16_t, int16_t, int16_t)
ORV_UNIT_KERNEL(RowPolicySubtracts16Wrap, SubtractWraps16, int16_t, int16_t, int16_t)
ORV_UNIT_KERNEL(RowPolicySubtracts16Saturate, SubtractSaturates16, int16_t, int16_t, int16_t)
ORV_UNIT_KERNEL(RowPolicyAddu16u8u16Wrap, AddWrapu16u8u16, uint16_t, uint8_t, uint16_t)
ORV_UNIT_KERNEL(RowPolicyAddu16u8u16Saturate, AddSaturateu16u8u16, uint16_t, uint8_t, uint16_t)
ORV_UNIT_KERNEL(RowSubtractu8s16, Subtractu8s16, uint8_t, uint8_t, int16_t)
#undef ORV_UNIT_KERNEL

}  // namespace orv

using namespace orv;

extern "C" {

// The u16 destination holds the largest sum, 255 + 255 = 510, so no result wraps or clamps.
ORVIK_API void RowAddu8u16_asm(const uint8_t* src1, uint32_t width, const uint8_t* src2, uint16_t* dst) {
    unitRow<AddSub::Addu8u16>(src1, src2, dst, width);
}

ORVIK_API void RowAddf32_asm(const float* src1, uint32_t width, const float* src2, float* dst) {
    unitRow<AddSub::Addf32>(src1, src2, dst, width);
}

// Uses the saturating operation although the name does not say so: 30000 + 10000 is stored as
// 32767.
ORVIK_API void RowAdds16_asm(const int16_t* src1, uint32_t width, const int16_t* src2, int16_t* dst) {
    unitRow<AddSub::AddSaturates16>(src1, src2, dst, width);
}

ORVIK_API void addscalars16_asm(const int16_t* src, uint32_t groups, uint32_t remainder, int16_t* dst,
                                int32_t scalar) {
    // Only the low 16 bits of the scalar count: 70000 becomes 4464.
    const int16_t s = int16_t(scalar);
    // Groups are 8 elements here but 4 in the other three grouped kernels, so group counts cannot
    // be shared between them.
    groupedRow<8>(src, groups, remainder, dst, [s](int16_t x) { return addScalarSat(x, s); });
}

ORVIK_API void addscalarf32_asm(const float* src, uint32_t groups, uint32_t remainder, float* dst, float scalar) {
    groupedRow<4>(src, groups, remainder, dst, [scalar](float x) { return x + scalar; });
}

ORVIK_API void multiplyscalarf32_asm(const float* src, uint32_t groups, uint32_t remainder, float* dst,
                                     float scalar) {
    groupedRow<4>(src, groups, remainder, dst, [scalar](float x) { return x * scalar; });
}

ORVIK_API void multiplyscalars16_asm(const int16_t* src, uint32_t groups, uint32_t remainder, int16_t* dst,
                                     int32_t scalar, int32_t shift) {
    const int16_t s = int16_t(scalar);
    // The shift stays 32 bits wide, unlike the int8_t of multiplyScalars16RowsC; both hand it to
    // multiplyScalarShift.
    groupedRow<4>(src, groups, remainder, dst, [s, shift](int16_t x) { return multiplyScalarShift(x, s, shift); });
}

}  // extern "C"
