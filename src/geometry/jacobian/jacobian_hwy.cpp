// The SE(2) Jacobian's pixel rows with 32-bit lanes, dispatched per CPU:
// e, the wrapped 16-bit gradients and jt in 32 bits (exact for images of at
// most 65536 columns and rows), the products that fit 32 bits summed into
// 64-bit lanes, the others formed as 64-bit products of the even and odd
// lanes. Integer sums: equal to the C form.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/jacobian/jacobian_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/jacobian/jacobian.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void SE2Pixels(const uint8_t* w, const uint8_t* wu, const uint8_t* wd, const uint8_t* t, const int16_t* dx,
               const int16_t* dy, int64_t xs, int64_t xe, int64_t half, int64_t yc, int64_t* a) {
#if HWY_TARGET == HWY_SCALAR
    se2PixelsC(w, wu, wd, t, dx, dy, xs, xe, half, yc, a);
#else
    const hn::ScalableTag<int32_t> di;
    const hn::Rebind<uint8_t, decltype(di)> d8;
    const hn::Rebind<int16_t, decltype(di)> d16;
    const hn::Repartition<int64_t, decltype(di)> d64;
    using V = hn::Vec<decltype(di)>;
    using V64 = hn::Vec<decltype(d64)>;
    const int64_t N = int64_t(hn::Lanes(di));
    // A product that fits 32 bits, its lanes added as 64-bit values.
    auto add32 = [&](V64 acc, V p) HWY_ATTR {
        const V64 q = hn::BitCast(d64, p);
        return hn::Add(acc, hn::Add(hn::ShiftRight<32>(hn::ShiftLeft<32>(q)), hn::ShiftRight<32>(q)));
    };
    // The 64-bit products of the lanes of a and b, added.
    auto add64 = [&](V64 acc, V x, V y) HWY_ATTR {
        const V xo = hn::BitCast(di, hn::ShiftRight<32>(hn::BitCast(d64, x)));
        const V yo = hn::BitCast(di, hn::ShiftRight<32>(hn::BitCast(d64, y)));
        return hn::Add(acc, hn::Add(hn::MulEven(x, y), hn::MulEven(xo, yo)));
    };
    auto wrap16 = [](V v) HWY_ATTR { return hn::ShiftRight<16>(hn::ShiftLeft<16>(v)); };
    V64 s[10];
    for (V64& v : s) v = hn::Zero(d64);
    const V vyc = hn::Set(di, int32_t(yc));
    const V iota = hn::Iota(di, 0);
    int64_t x = xs;
    for (; x + N <= xe; x += N) {
        const V W0 = hn::PromoteTo(di, hn::LoadU(d8, w + x));
        const V Wp = hn::PromoteTo(di, hn::LoadU(d8, w + x + 1));
        const V Wm = hn::PromoteTo(di, hn::LoadU(d8, w + x - 1));
        const V Wu = hn::PromoteTo(di, hn::LoadU(d8, wu + x));
        const V Wd = hn::PromoteTo(di, hn::LoadU(d8, wd + x));
        const V T0 = hn::PromoteTo(di, hn::LoadU(d8, t + x));
        const V gx = wrap16(hn::Add(hn::PromoteTo(di, hn::LoadU(d16, dx + x)), hn::Sub(Wp, Wm)));
        const V gy = wrap16(hn::Add(hn::PromoteTo(di, hn::LoadU(d16, dy + x)), hn::Sub(Wd, Wu)));
        const V e = hn::Sub(W0, T0);
        const V xc = hn::Add(iota, hn::Set(di, int32_t(x - half)));
        const V jt = hn::Sub(hn::Mul(xc, gy), hn::Mul(vyc, gx));
        s[0] = add32(s[0], hn::Mul(gx, gx));
        s[1] = add32(s[1], hn::Mul(gx, gy));
        s[2] = add64(s[2], gx, jt);
        s[3] = add32(s[3], hn::Mul(gy, gy));
        s[4] = add64(s[4], gy, jt);
        s[5] = add64(s[5], jt, jt);
        s[6] = add32(s[6], hn::Mul(e, gx));
        s[7] = add32(s[7], hn::Mul(e, gy));
        s[8] = add64(s[8], e, jt);
        s[9] = add32(s[9], hn::Abs(e));
    }
    for (int i = 0; i < 10; ++i) a[i] += hn::GetLane(hn::SumOfLanes(d64, s[i]));
    if (x < xe) se2PixelsC(w, wu, wd, t, dx, dy, x, xe, half, yc, a);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(SE2Pixels);

void se2Pixels(const uint8_t* w, const uint8_t* wu, const uint8_t* wd, const uint8_t* t, const int16_t* dx,
               const int16_t* dy, int64_t xs, int64_t xe, int64_t half, int64_t yc, int64_t* a) {
    HWY_DYNAMIC_DISPATCH(SE2Pixels)(w, wu, wd, t, dx, dy, xs, xe, half, yc, a);
}

}  // namespace orv
#endif
