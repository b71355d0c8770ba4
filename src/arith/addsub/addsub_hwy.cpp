// Vector row kernels of the element-wise add and subtract and of the scalar
// add and multiply, dispatched per CPU.
//
// Every kernel computes in lanes of one type W: sources narrower than W are
// widened on load, a destination narrower than W is narrowed with saturation
// on store. Rows go through the frame's row loop, so nothing outside them is
// read or written.
#include <cstring>
#include <tuple>
#include <type_traits>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/addsub/addsub_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "addsub.h"
#include "karvo.h"
#include "orv_elementwise.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <class DW, class T>
HWY_INLINE hn::Vec<DW> loadAs(DW dw, const T* p) {
    if constexpr (std::is_same_v<T, hn::TFromD<DW>>)
        return hn::LoadU(dw, p);
    else
        return hn::PromoteTo(dw, hn::LoadU(hn::Rebind<T, DW>(), p));
}

template <class DW, class T>
HWY_INLINE void storeAs(DW dw, hn::Vec<DW> v, T* p) {
    if constexpr (std::is_same_v<T, hn::TFromD<DW>>)
        hn::StoreU(v, dw, p);
    else
        hn::StoreU(hn::DemoteTo(hn::Rebind<T, DW>(), v), hn::Rebind<T, DW>(), p);
}

// The row loop's op: out = f(dw, in...) computed in lanes of W.
template <class W, class F>
struct WideOp {
    F f;
    hn::ScalableTag<W> dw;
    size_t lanes() const { return hn::Lanes(dw); }
    template <class TD, class... TS>
    HWY_INLINE void operator()(TD* out, const TS*... in) const {
        storeAs(dw, f(dw, loadAs(dw, in)...), out);
    }
};
template <class W, class F>
WideOp<W, F> wideOp(F f) {
    return WideOp<W, F>{f, {}};
}

// A row given in bytes of TD: its whole elements, then a last partial
// element (a byte length that is not a multiple of the element size) from
// zero-padded copies of the bytes the rows hold, of which only the row's
// bytes are stored. A source narrower than TD holds whole elements only.
template <class>
using BytesOf = const uint8_t*;

template <class TD, class... TS, class Op>
HWY_INLINE void ByteRow(size_t bytes, const Op& op, uint8_t* out, BytesOf<TS>... in) {
    const size_t n = bytes / sizeof(TD), rem = bytes % sizeof(TD);
    RowLoop(n, op, reinterpret_cast<TD*>(out), reinterpret_cast<const TS*>(in)...);
    if (!rem) return;
    const auto partial = [&](auto t, const uint8_t* p) {
        decltype(t) v{};
        if constexpr (sizeof(v) == sizeof(TD)) std::memcpy(&v, p + n * sizeof(TD), rem);
        return v;
    };
    std::tuple<TS...> last{partial(TS{}, in)...};
    TD d;
    std::apply([&](const auto&... v) { RowLoop(1, op, &d, &v...); }, last);
    std::memcpy(out + n * sizeof(TD), &d, rem);
}

template <class E>
struct AddSubFn {
    template <class DW, class V>
    HWY_INLINE V operator()(DW, V a, V b) const {
        if constexpr (E::subtract && E::saturate)
            return hn::SaturatedSub(a, b);
        else if constexpr (E::subtract)
            return hn::Sub(a, b);
        else if constexpr (E::saturate)
            return hn::SaturatedAdd(a, b);
        else
            return hn::Add(a, b);
    }
};

// One row of operation K: rowLen elements for the widening kernels, else
// bytes of the first source's row.
template <AddSub K>
HWY_INLINE void AddSubRowT(const uint8_t* a, const uint8_t* b, uint32_t rowLen, uint8_t* d) {
    using E = Op<K>;
    using A = typename E::A;
    using B = typename E::B;
    using D = typename E::D;
    const auto op = wideOp<D>(AddSubFn<E>{});
    if constexpr (sizeof(D) > sizeof(A))
        RowLoop(rowLen, op, reinterpret_cast<D*>(d), reinterpret_cast<const A*>(a), reinterpret_cast<const B*>(b));
    else
        ByteRow<D, A, B>(rowLen, op, d, a, b);
}

void AddSubRow(AddSub k, const uint8_t* a, const uint8_t* b, uint32_t rowLen, uint8_t* d) {
    visitAddSub(k, [&](auto op) { AddSubRowT<decltype(op)::value>(a, b, rowLen, d); });
}

struct AddScalarFn {
    int16_t s;
    template <class DW, class V>
    HWY_INLINE V operator()(DW dw, V x) const {
        return hn::SaturatedAdd(x, hn::Set(dw, s));
    }
};

void AddScalarS16Row(const uint8_t* s, uint32_t bytes, int16_t scalar, uint8_t* d) {
    ByteRow<int16_t, int16_t>(bytes, wideOp<int16_t>(AddScalarFn{scalar}), d, s);
}

// The formula of multiplyScalarShift in 32-bit lanes; the narrowing store
// saturates.
struct MultiplyShiftFn {
    int32_t s, k;
    template <class DW, class V>
    HWY_INLINE V operator()(DW dw, V x) const {
        if (k >= 32 || k <= -32) return hn::Zero(dw);
        const V p = hn::Mul(x, hn::Set(dw, s));
        if (k > 0) return hn::ShiftRightSame(hn::Add(p, hn::Set(dw, int32_t(1u << (k - 1)))), k);
        const hn::RebindToUnsigned<DW> du;
        return hn::BitCast(dw, hn::ShiftLeftSame(hn::BitCast(du, p), -k));
    }
};

void MultiplyScalarS16Row(const uint8_t* s, size_t bytes, int16_t scalar, int32_t shift, uint8_t* d) {
    ByteRow<int16_t, int16_t>(bytes, wideOp<int32_t>(MultiplyShiftFn{scalar, shift}), d, s);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(AddSubRow);
HWY_EXPORT(AddScalarS16Row);
HWY_EXPORT(MultiplyScalarS16Row);

namespace {

// One row of an image-image operation on this CPU's best target: rowLen
// bytes of the first source for the u8 and s16 kernels and u16 + u8,
// elements for the widening ones.
inline void vectorRow(AddSub k, const void* src1, const void* src2, uint32_t rowLen, void* dst) {
    HWY_DYNAMIC_DISPATCH(AddSubRow)(k, bytes(src1), bytes(src2), rowLen, bytes(dst));
}

// The vector length of the context the calling thread holds.
uint32_t heldVectorLength() {
    const int v = karvo_wmu_lock(0, 0);
    if (v <= 0) return 128;
    karvo_wmu_unlock();
    return uint32_t(v);
}

}  // namespace

void multiplyScalars16Row(const int16_t* src, uint32_t n, int16_t scalar, int32_t shift, int16_t* dst) {
    HWY_DYNAMIC_DISPATCH(MultiplyScalarS16Row)(bytes(src), size_t(n) * sizeof(int16_t), scalar, shift, bytes(dst));
}

}  // namespace orv

using namespace orv;

extern "C" {

// The image-image kernels (exported name, operation, element types of the
// first source, the second source and the destination): the row's stride
// and the vector length are not read.
#define ORV_ADDSUB_KERNEL(name, op, A, B, D)                                                            \
    ORVIK_API void name(const A* src1, const B* src2, uint32_t rowLen, uint32_t, D* dst, uint32_t) { \
        vectorRow(AddSub::op, src1, src2, rowLen, dst);                                              \
    }
ORV_ADDSUB_KERNEL(addWrapu8ZAligned_wmu_asm, AddWrapu8, uint8_t, uint8_t, uint8_t)
ORV_ADDSUB_KERNEL(addSaturateu8ZAligned_wmu_asm, AddSaturateu8, uint8_t, uint8_t, uint8_t)
ORV_ADDSUB_KERNEL(subtractWrapu8ZAligned_wmu_asm, SubtractWrapu8, uint8_t, uint8_t, uint8_t)
ORV_ADDSUB_KERNEL(subtractSaturateu8ZAligned_wmu_asm, SubtractSaturateu8, uint8_t, uint8_t, uint8_t)
ORV_ADDSUB_KERNEL(addWraps16ZAligned_wmu_asm, AddWraps16, int16_t, int16_t, int16_t)
ORV_ADDSUB_KERNEL(addSaturates16ZAligned_wmu_asm, AddSaturates16, int16_t, int16_t, int16_t)
ORV_ADDSUB_KERNEL(subtractWraps16ZAligned_wmu_asm, SubtractWraps16, int16_t, int16_t, int16_t)
ORV_ADDSUB_KERNEL(subtractSaturates16ZAligned_wmu_asm, SubtractSaturates16, int16_t, int16_t, int16_t)
ORV_ADDSUB_KERNEL(addWrapu16u8u16ZAligned_wmu_asm, AddWrapu16u8u16, uint16_t, uint8_t, uint16_t)
ORV_ADDSUB_KERNEL(addSaturateu16u8u16ZAligned_wmu_asm, AddSaturateu16u8u16, uint16_t, uint8_t, uint16_t)
ORV_ADDSUB_KERNEL(subtractu8s16ZAligned_wmu_asm, Subtractu8s16, uint8_t, uint8_t, int16_t)
ORV_ADDSUB_KERNEL(Addu8u16ZAligned_wmu_asm, Addu8u16, uint8_t, uint8_t, uint16_t)
#undef ORV_ADDSUB_KERNEL

ORVIK_API void addScalars16ZAligned_wmu_asm(const int16_t* src, int32_t scalar, uint32_t rowLen, uint32_t,
                                            int16_t* dst, uint32_t) {
    HWY_DYNAMIC_DISPATCH(AddScalarS16Row)(bytes(src), rowLen, int16_t(scalar), bytes(dst));
}

ORVIK_API void multiplyscalars16_asm_wmu(const int16_t* src, uint32_t vectors, uint32_t remainingBytes, int16_t* dst,
                                         int32_t scalar, int32_t shift) {
    const size_t rowBytes = size_t(vectors) * heldVectorLength() + remainingBytes;
    HWY_DYNAMIC_DISPATCH(MultiplyScalarS16Row)(bytes(src), rowBytes, int16_t(scalar), shift, bytes(dst));
}

}  // extern "C"
#endif
