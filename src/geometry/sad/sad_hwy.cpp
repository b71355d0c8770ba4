// Sums of absolute differences of an 8x8 patch with the host's vectors,
// dispatched per CPU: one window per 16-bit lane, each patch byte's absolute
// differences against the bytes under it in every window of a block.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/sad/sad_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/sad/sad.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// The windows x .. x + N - 1 of a row (N the u8 lanes).
template <class D8>
HWY_INLINE void SadBlock(D8 d8, const uint8_t* src, size_t srcStride, const uint8_t* patch, uint16_t* dst) {
    const hn::Half<D8> dh;
    const hn::Rebind<uint16_t, decltype(dh)> d16;
    auto lo = hn::Zero(d16), hi = hn::Zero(d16);
    for (size_t r = 0; r < 8; ++r, src += srcStride) {
        for (size_t c = 0; c < 8; ++c) {
            const auto v = hn::LoadU(d8, src + c);
            const auto p = hn::Set(d8, patch[8 * r + c]);
            const auto ad = hn::Or(hn::SaturatedSub(v, p), hn::SaturatedSub(p, v));
            lo = hn::Add(lo, hn::PromoteTo(d16, hn::LowerHalf(dh, ad)));
            hi = hn::Add(hi, hn::PromoteTo(d16, hn::UpperHalf(dh, ad)));
        }
    }
    hn::StoreU(lo, d16, dst);
    hn::StoreU(hi, d16, dst + hn::Lanes(d16));
}
#endif

void SadRow8x8(const uint8_t* src, size_t srcStride, const uint8_t* patch, uint16_t* dst, size_t n) {
#if HWY_TARGET == HWY_SCALAR
    sadRow8x8C(src, srcStride, patch, 8, dst, n);
#else
    const hn::ScalableTag<uint8_t> d8;
    const size_t N = hn::Lanes(d8);
    if (n < N) {
        sadRow8x8C(src, srcStride, patch, 8, dst, n);
        return;
    }
    for (size_t x = 0; x + N <= n; x += N) SadBlock(d8, src + x, srcStride, patch, dst + x);
    // The last windows as one block ending at the row's last window (some
    // windows computed twice, to the same value).
    if (n % N) SadBlock(d8, src + (n - N), srcStride, patch, dst + (n - N));
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(SadRow8x8);

void sadRow8x8(const uint8_t* src, size_t srcStride, const uint8_t* patch, uint16_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(SadRow8x8)(src, srcStride, patch, dst, n);
}
}  // namespace orv
#endif
