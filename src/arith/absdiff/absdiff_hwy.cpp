// Vector kernel of the 8-bit absolute difference, dispatched per CPU.
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/absdiff/absdiff_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/absdiff/absdiff.h"
#include "arith/orv_wmu_rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Rows through the shared two-source row loop: whole native vectors, then
// the tail through a stack vector, so nothing outside the row is touched.
struct AbsDiffU8Lanes {
    template <class D, class V>
    V operator()(D, V a, V b) const {
        return hn::Or(hn::SaturatedSub(a, b), hn::SaturatedSub(b, a));
    }
};

// s32: the difference modulo 2^32, negated when negative.
struct AbsDiffS32Lanes {
    template <class D, class V>
    V operator()(D d, V a, V b) const {
        const hn::RebindToSigned<D> di;
        const auto diff = hn::Sub(a, b);
        const auto sign = hn::BitCast(d, hn::ShiftRight<31>(hn::BitCast(di, diff)));
        return hn::Sub(hn::Xor(diff, sign), sign);
    }
};

// f32: the difference with its sign bit cleared.
struct AbsDiffF32Lanes {
    template <class D, class V>
    V operator()(D d, V a, V b) const {
        const hn::RebindToUnsigned<D> du;
        return hn::BitCast(d, hn::And(hn::BitCast(du, hn::Sub(a, b)), hn::Set(du, 0x7fffffffu)));
    }
};

void AbsDiffRowU8(const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* d) {
    TwoSrcRow<uint8_t>(a, b, width, d, AbsDiffU8Lanes{});
}
void AbsDiffRowS32(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* out) {
    TwoSrcRow<uint32_t>(a, b, size_t(n) * 4, out, AbsDiffS32Lanes{});
}
void AbsDiffRowF32(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* out) {
    TwoSrcRow<float>(a, b, size_t(n) * 4, out, AbsDiffF32Lanes{});
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(AbsDiffRowU8);
HWY_EXPORT(AbsDiffRowS32);
HWY_EXPORT(AbsDiffRowF32);

void absDiffRowS32(const int32_t* a, const int32_t* b, uint32_t n, int32_t* d) {
    HWY_DYNAMIC_DISPATCH(AbsDiffRowS32)(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), n,
                                        reinterpret_cast<uint8_t*>(d));
}
void absDiffRowF32(const float* a, const float* b, uint32_t n, float* d) {
    HWY_DYNAMIC_DISPATCH(AbsDiffRowF32)(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), n,
                                        reinterpret_cast<uint8_t*>(d));
}
}  // namespace orv

extern "C" ORVIK_API void AbsDiffu8ZAligned_wmu_asm(const uint8_t* src1, const uint8_t* src2, uint32_t width,
                                                    uint32_t stride, uint8_t* dst, uint32_t vlen) {
    (void)stride;
    (void)vlen;
    HWY_DYNAMIC_DISPATCH(orv::AbsDiffRowU8)(src1, src2, width, dst);
}
#endif
