// Two-times up-sampling: the vector form of the row kernels, dispatched per
// CPU. One kernel serves the horizontal rows (a row with itself) and the
// two-direction rows (a row and its neighbour): a 3:1 blend down the
// columns, then 3:1 and 1:3 blends along the row.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/upsample/upsample_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "resample/upsample/upsample.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D16 = hn::ScalableTag<uint16_t>;
using D8 = hn::Rebind<uint8_t, D16>;

// Samples 2i + 1 and 2i + 2 of one channel for the pixels i of a block:
// v = 3 a + b down the columns, then (3 v(i) + v(i + 1) + 8) >> 4 and
// (v(i) + 3 v(i + 1) + 8) >> 4.
struct Blend {
    hn::VFromD<D8> first, second;
};
HWY_INLINE Blend blend(hn::VFromD<D8> a0, hn::VFromD<D8> a1, hn::VFromD<D8> b0, hn::VFromD<D8> b1) {
    const D16 d16;
    const D8 d8;
    const auto three = hn::Set(d16, 3), eight = hn::Set(d16, 8);
    const auto v0 = hn::Add(hn::Mul(three, hn::PromoteTo(d16, a0)), hn::PromoteTo(d16, b0));
    const auto v1 = hn::Add(hn::Mul(three, hn::PromoteTo(d16, a1)), hn::PromoteTo(d16, b1));
    auto fin = [&](hn::VFromD<D16> s) {
        return hn::DemoteTo(d8, hn::BitCast(hn::RebindToSigned<D16>(), hn::ShiftRight<4>(hn::Add(s, eight))));
    };
    return {fin(hn::Add(hn::Mul(three, v0), v1)), fin(hn::Add(v0, hn::Mul(three, v1)))};
}

// Output pixels 1 .. 2w - 2 of a row of w pixels of C bytes between rows a
// (the nearer) and b, in blocks of whole vectors (the last one overlapping);
// returns the first source pixel i whose samples 2i + 1 and 2i + 2 are left.
template <uint32_t C>
uint32_t InnerBlends(const uint8_t* a, const uint8_t* b, uint8_t* d, uint32_t w) {
    const D8 d8;
    const uint32_t n = uint32_t(hn::Lanes(d8));
    if (w < n + 1) return 0;
    auto block = [&](uint32_t i) {
        const size_t at = C * size_t(i);
        uint8_t* out = d + C * (2 * size_t(i) + 1);
        if constexpr (C == 1) {
            const Blend x = blend(hn::LoadU(d8, a + at), hn::LoadU(d8, a + at + 1), hn::LoadU(d8, b + at),
                                  hn::LoadU(d8, b + at + 1));
            hn::StoreInterleaved2(x.first, x.second, d8, out);
        } else {
            hn::VFromD<D8> a0l, a0h, a1l, a1h, b0l, b0h, b1l, b1h;
            hn::LoadInterleaved2(d8, a + at, a0l, a0h);
            hn::LoadInterleaved2(d8, a + at + 2, a1l, a1h);
            hn::LoadInterleaved2(d8, b + at, b0l, b0h);
            hn::LoadInterleaved2(d8, b + at + 2, b1l, b1h);
            const Blend l = blend(a0l, a1l, b0l, b1l), h = blend(a0h, a1h, b0h, b1h);
            hn::StoreInterleaved4(l.first, h.first, l.second, h.second, d8, out);
        }
    };
    uint32_t i = 0;
    for (; i + n <= w - 1; i += n) block(i);
    if (i < w - 1) block(w - 1 - n);
    return w - 1;
}

uint32_t InnerBlends1(const uint8_t* a, const uint8_t* b, uint8_t* d, uint32_t w) { return InnerBlends<1>(a, b, d, w); }
uint32_t InnerBlends2(const uint8_t* a, const uint8_t* b, uint8_t* d, uint32_t w) { return InnerBlends<2>(a, b, d, w); }

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(InnerBlends1);
HWY_EXPORT(InnerBlends2);

uint32_t upsampleInnerBlends(uint32_t channels, const uint8_t* a, const uint8_t* b, uint8_t* d, uint32_t w) {
    return channels == 1 ? HWY_DYNAMIC_DISPATCH(InnerBlends1)(a, b, d, w)
                         : HWY_DYNAMIC_DISPATCH(InnerBlends2)(a, b, d, w);
}
}  // namespace orv
#endif  // HWY_ONCE
