// Vector rows of the absolute differences, dispatched per CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/absdiff/absdiff_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/absdiff/absdiff.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// u8: the larger saturated difference (the other one is 0).
struct AbsDiffU8Lanes {
    template <class D, class V>
    HWY_INLINE V operator()(D, V a, V b) const {
        return hn::Or(hn::SaturatedSub(a, b), hn::SaturatedSub(b, a));
    }
};

// s32 on u32 lanes: the difference modulo 2^32, negated when negative.
struct AbsDiffS32Lanes {
    template <class D, class V>
    HWY_INLINE V operator()(D d, V a, V b) const {
        const hn::RebindToSigned<D> di;
        const V diff = hn::Sub(a, b);
        const V sign = hn::BitCast(d, hn::ShiftRight<31>(hn::BitCast(di, diff)));
        return hn::Sub(hn::Xor(diff, sign), sign);
    }
};

// f32: the difference with its sign bit cleared.
struct AbsDiffF32Lanes {
    template <class D, class V>
    HWY_INLINE V operator()(D d, V a, V b) const {
        const hn::RebindToUnsigned<D> du;
        return hn::BitCast(d, hn::And(hn::BitCast(du, hn::Sub(a, b)), hn::Set(du, 0x7fffffffu)));
    }
};

// One lane op against a value in every lane: op(x, value), the source first.
template <class T, class Lanes>
struct AgainstValue {
    T v;
    template <class D, class V>
    HWY_INLINE V operator()(D d, V x) const {
        return Lanes{}(d, x, hn::Set(d, v));
    }
};

void AbsDiffValueRowU8(const uint8_t* a, uint8_t v, uint32_t n, uint8_t* d) {
    LanewiseRow<uint8_t>(n, AgainstValue<uint8_t, AbsDiffU8Lanes>{v}, d, a);
}
void AbsDiffValueRowS32(const uint32_t* a, uint32_t v, uint32_t n, uint32_t* d) {
    LanewiseRow<uint32_t>(n, AgainstValue<uint32_t, AbsDiffS32Lanes>{v}, d, a);
}
void AbsDiffValueRowF32(const float* a, float v, uint32_t n, float* d) {
    LanewiseRow<float>(n, AgainstValue<float, AbsDiffF32Lanes>{v}, d, a);
}

void AbsDiffRowU8(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d) {
    LanewiseRow<uint8_t>(n, AbsDiffU8Lanes{}, d, a, b);
}
void AbsDiffRowS32(const uint32_t* a, const uint32_t* b, uint32_t n, uint32_t* d) {
    LanewiseRow<uint32_t>(n, AbsDiffS32Lanes{}, d, a, b);
}
void AbsDiffRowF32(const float* a, const float* b, uint32_t n, float* d) {
    LanewiseRow<float>(n, AbsDiffF32Lanes{}, d, a, b);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(AbsDiffRowU8);
HWY_EXPORT(AbsDiffRowS32);
HWY_EXPORT(AbsDiffRowF32);
HWY_EXPORT(AbsDiffValueRowU8);
HWY_EXPORT(AbsDiffValueRowS32);
HWY_EXPORT(AbsDiffValueRowF32);

void absDiffRowS32(const int32_t* a, const int32_t* b, uint32_t n, int32_t* d) {
    HWY_DYNAMIC_DISPATCH(AbsDiffRowS32)(reinterpret_cast<const uint32_t*>(a), reinterpret_cast<const uint32_t*>(b), n,
                                        reinterpret_cast<uint32_t*>(d));
}
void absDiffRowF32(const float* a, const float* b, uint32_t n, float* d) {
    HWY_DYNAMIC_DISPATCH(AbsDiffRowF32)(a, b, n, d);
}
void absDiffValueRow(const uint8_t* a, uint8_t v, uint32_t n, uint8_t* d) {
    HWY_DYNAMIC_DISPATCH(AbsDiffValueRowU8)(a, v, n, d);
}
void absDiffValueRow(const int32_t* a, int32_t v, uint32_t n, int32_t* d) {
    HWY_DYNAMIC_DISPATCH(AbsDiffValueRowS32)(reinterpret_cast<const uint32_t*>(a), uint32_t(v), n,
                                             reinterpret_cast<uint32_t*>(d));
}
void absDiffValueRow(const float* a, float v, uint32_t n, float* d) {
    HWY_DYNAMIC_DISPATCH(AbsDiffValueRowF32)(a, v, n, d);
}
}  // namespace orv

// The row bytes only are read and written, so the vector length and the
// alignment of the rows choose nothing here.
extern "C" ORVIK_API void AbsDiffu8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                                    uint32_t stride, uint8_t* dst, uint32_t vlen) {
    HWY_DYNAMIC_DISPATCH(orv::AbsDiffRowU8)(src1, src2, width, dst);
}
#endif
