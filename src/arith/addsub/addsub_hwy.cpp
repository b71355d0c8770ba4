// Vector row kernels of the element-wise add and subtract and of the scalar
// add and multiply, dispatched per CPU.
//
// Every kernel is one loop over native vectors of the computing type W:
// sources narrower than W are widened on load, a destination narrower than W
// is narrowed with saturation on store. The tail of a row goes through stack
// vectors, so nothing outside the rows is read or written.
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/addsub/addsub_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "karvo.h"
#include "addsub.h"

// The image-image kernels: operation, exported kernel, element types of the
// first source, the second source and the destination.
#define ORV_ADDSUB_KERNELS(X)                                                                 \
    X(AddWrapu8, addWrapu8ZAligned_wmu_asm, uint8_t, uint8_t, uint8_t)                        \
    X(AddSaturateu8, addSaturateu8ZAligned_wmu_asm, uint8_t, uint8_t, uint8_t)                \
    X(SubtractWrapu8, subtractWrapu8ZAligned_wmu_asm, uint8_t, uint8_t, uint8_t)              \
    X(SubtractSaturateu8, subtractSaturateu8ZAligned_wmu_asm, uint8_t, uint8_t, uint8_t)      \
    X(AddWraps16, addWraps16ZAligned_wmu_asm, int16_t, int16_t, int16_t)                      \
    X(AddSaturates16, addSaturates16ZAligned_wmu_asm, int16_t, int16_t, int16_t)              \
    X(SubtractWraps16, subtractWraps16ZAligned_wmu_asm, int16_t, int16_t, int16_t)            \
    X(SubtractSaturates16, subtractSaturates16ZAligned_wmu_asm, int16_t, int16_t, int16_t)    \
    X(AddWrapu16u8u16, addWrapu16u8u16ZAligned_wmu_asm, uint16_t, uint8_t, uint16_t)          \
    X(AddSaturateu16u8u16, addSaturateu16u8u16ZAligned_wmu_asm, uint16_t, uint8_t, uint16_t)  \
    X(Subtractu8s16, subtractu8s16ZAligned_wmu_asm, uint8_t, uint8_t, int16_t)                \
    X(Addu8u16, Addu8u16ZAligned_wmu_asm, uint8_t, uint8_t, uint16_t)

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// A source row of T elements, `bytes` long.
template <class T>
struct RowSrc {
    const uint8_t* p;
    size_t bytes;
};
// One value for every element.
template <class T>
struct Splat {
    T v;
};

template <class T>
size_t wholeElements(const RowSrc<T>& s) {
    return s.bytes / sizeof(T);
}
template <class T>
size_t wholeElements(const Splat<T>&) {
    return SIZE_MAX;
}

template <class DW, class T>
HWY_INLINE hn::Vec<DW> load(DW dw, const RowSrc<T>& s, size_t x) {
    const T* p = reinterpret_cast<const T*>(s.p + x * sizeof(T));
    if constexpr (std::is_same_v<T, hn::TFromD<DW>>)
        return hn::LoadU(dw, p);
    else
        return hn::PromoteTo(dw, hn::LoadU(hn::Rebind<T, DW>(), p));
}
template <class DW, class T>
HWY_INLINE hn::Vec<DW> load(DW dw, const Splat<T>& s, size_t) {
    return hn::Set(dw, hn::TFromD<DW>(s.v));
}

// The bytes of a source from element x on (at most one vector's worth),
// zero-padded into buf.
template <class T>
RowSrc<T> tailOf(const RowSrc<T>& s, size_t x, uint8_t* buf, size_t cap) {
    const size_t off = x * sizeof(T);
    const size_t n = s.bytes > off ? std::min(s.bytes - off, cap) : 0;
    std::memset(buf, 0, cap);
    std::memcpy(buf, s.p + off, n);
    return RowSrc<T>{buf, cap};
}
template <class T>
Splat<T> tailOf(const Splat<T>& s, size_t, uint8_t*, size_t) {
    return s;
}

template <class D, class DW>
HWY_INLINE void store(DW dw, hn::Vec<DW> v, uint8_t* p) {
    if constexpr (std::is_same_v<D, hn::TFromD<DW>>)
        hn::StoreU(v, dw, reinterpret_cast<D*>(p));
    else
        hn::StoreU(hn::DemoteTo(hn::Rebind<D, DW>(), v), hn::Rebind<D, DW>(), reinterpret_cast<D*>(p));
}

// dst (dBytes bytes of D) = op(dw, a, b) computed in lanes of W.
template <class D, class W, class Fn, class SA, class SB>
HWY_INLINE void rowKernel(uint8_t* dst, size_t dBytes, const Fn& op, const SA& a, const SB& b) {
    const hn::ScalableTag<W> dw;
    const size_t N = hn::Lanes(dw);
    const size_t full = std::min({dBytes / sizeof(D), wholeElements(a), wholeElements(b)});
    size_t x = 0;
    for (; x + 2 * N <= full; x += 2 * N) {
        const auto r0 = op(dw, load(dw, a, x), load(dw, b, x));
        const auto r1 = op(dw, load(dw, a, x + N), load(dw, b, x + N));
        store<D>(dw, r0, dst + x * sizeof(D));
        store<D>(dw, r1, dst + (x + N) * sizeof(D));
    }
    for (; x + N <= full; x += N) store<D>(dw, op(dw, load(dw, a, x), load(dw, b, x)), dst + x * sizeof(D));
    // Every source type is at most as wide as W, so N of its elements fit in
    // one vector's bytes.
    for (; x * sizeof(D) < dBytes; x += N) {
        HWY_ALIGN uint8_t ta[HWY_MAX_BYTES], tb[HWY_MAX_BYTES], td[HWY_MAX_BYTES];
        const auto va = load(dw, tailOf(a, x, ta, HWY_MAX_BYTES), 0);
        const auto vb = load(dw, tailOf(b, x, tb, HWY_MAX_BYTES), 0);
        store<D>(dw, op(dw, va, vb), td);
        std::memcpy(dst + x * sizeof(D), td, std::min(N * sizeof(D), dBytes - x * sizeof(D)));
    }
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

template <AddSub K>
HWY_INLINE void AddSubRowT(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes, uint8_t* d,
                           size_t dBytes) {
    using E = Op<K>;
    rowKernel<typename E::D, typename E::D>(d, dBytes, AddSubFn<E>{}, RowSrc<typename E::A>{a, aBytes},
                                            RowSrc<typename E::B>{b, bBytes});
}
#define ORV_ROW_FN(op, ...)                                                                               \
    void op##Row(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes, uint8_t* d, size_t dBytes) { \
        AddSubRowT<AddSub::op>(a, aBytes, b, bBytes, d, dBytes);                                          \
    }
ORV_ADDSUB_KERNELS(ORV_ROW_FN)
#undef ORV_ROW_FN

void AddScalarS16Row(const uint8_t* s, size_t bytes, int16_t scalar, uint8_t* d) {
    rowKernel<int16_t, int16_t>(d, bytes, AddSubFn<Op<AddSub::AddSaturates16>>{}, RowSrc<int16_t>{s, bytes},
                                Splat<int16_t>{scalar});
}

// The formula of multiplyScalarShift in 32-bit lanes; the narrowing store
// saturates.
struct MultiplyShiftFn {
    int32_t k;
    template <class DW, class V>
    HWY_INLINE V operator()(DW dw, V x, V s) const {
        if (k >= 32 || k <= -32) return hn::Zero(dw);
        const V p = hn::Mul(x, s);
        if (k > 0) return hn::ShiftRightSame(hn::Add(p, hn::Set(dw, int32_t(1u << (k - 1)))), k);
        const hn::RebindToUnsigned<DW> du;
        return hn::BitCast(dw, hn::ShiftLeftSame(hn::BitCast(du, p), -k));
    }
};

void MultiplyScalarS16Row(const uint8_t* s, size_t bytes, int16_t scalar, int32_t shift, uint8_t* d) {
    rowKernel<int16_t, int32_t>(d, bytes, MultiplyShiftFn{shift}, RowSrc<int16_t>{s, bytes},
                                Splat<int32_t>{scalar});
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(AddScalarS16Row);
HWY_EXPORT(MultiplyScalarS16Row);

namespace {

// The row of operation K on this CPU's best target.
template <AddSub K>
void vectorRow(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes, uint8_t* d, size_t dBytes);
#define ORV_DISPATCH_ROW(op, ...)                                                                         \
    HWY_EXPORT(op##Row);                                                                                  \
    template <>                                                                                           \
    void vectorRow<AddSub::op>(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes, uint8_t* d, \
                               size_t dBytes) {                                                           \
        HWY_DYNAMIC_DISPATCH(op##Row)(a, aBytes, b, bBytes, d, dBytes);                                   \
    }
ORV_ADDSUB_KERNELS(ORV_DISPATCH_ROW)
#undef ORV_DISPATCH_ROW

template <class T>
inline const uint8_t* in(const T* p) {
    return reinterpret_cast<const uint8_t*>(p);
}
template <class T>
inline uint8_t* out(T* p) {
    return reinterpret_cast<uint8_t*>(p);
}

// Row bytes of the three images for a kernel's row length: same-width
// kernels take bytes of every row, u16 + u8 bytes of the u16 rows, the
// widening kernels u8 elements.
template <AddSub K>
inline void kernelRow(const void* a, const void* b, uint32_t len, void* d) {
    using E = Op<K>;
    size_t aBytes = len, bBytes = len, dBytes = len;
    if constexpr (sizeof(typename E::A) > sizeof(typename E::B))
        bBytes = len / 2;
    else if constexpr (sizeof(typename E::D) > sizeof(typename E::A))
        dBytes = 2 * size_t(len);
    vectorRow<K>(in(a), aBytes, in(b), bBytes, out(d), dBytes);
}

// The vector length of the context the calling thread holds.
uint32_t heldVectorLength() {
    const int v = karvo_wmu_lock(0, 0);
    if (v <= 0) return 128;
    karvo_wmu_unlock();
    return uint32_t(v);
}

}  // namespace
}  // namespace orv

using namespace orv;

#define ORV_ADDSUB_KERNEL(op, name, A, B, D)                                                             \
    extern "C" ORVIK_API void name(const A* src1, const B* src2, uint32_t rowLen, uint32_t, D* dst, uint32_t) { \
        kernelRow<AddSub::op>(src1, src2, rowLen, dst);                                                   \
    }
ORV_ADDSUB_KERNELS(ORV_ADDSUB_KERNEL)
#undef ORV_ADDSUB_KERNEL

extern "C" ORVIK_API void addScalars16ZAligned_wmu_asm(const int16_t* src, int32_t scalar, uint32_t rowLen, uint32_t,
                                                       int16_t* dst, uint32_t) {
    HWY_DYNAMIC_DISPATCH(AddScalarS16Row)(in(src), rowLen, int16_t(scalar), out(dst));
}

extern "C" ORVIK_API void multiplyscalars16_asm_wmu(const int16_t* src, uint32_t vectors, uint32_t remainingBytes,
                                                    int16_t* dst, int32_t scalar, int32_t shift) {
    const size_t bytes = size_t(vectors) * heldVectorLength() + remainingBytes;
    HWY_DYNAMIC_DISPATCH(MultiplyScalarS16Row)(in(src), bytes, int16_t(scalar), shift, out(dst));
}
#endif
