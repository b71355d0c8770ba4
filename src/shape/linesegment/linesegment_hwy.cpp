// The 2x2 gradient row, dispatched per CPU: eight (or four, sixteen) pixels
// a vector in 32-bit lanes, the table angle gathered as the 32-bit pair that
// holds it, and the angle of a step of four stored where one of its pixels
// reaches the threshold (a step is one 128-bit block of lanes).
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "shape/linesegment/linesegment_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "shape/linesegment/linesegment.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void GradientRow(const uint8_t* A, const uint8_t* B, int16_t* angle, int32_t* mag, uint8_t* map, uint32_t n,
                 int32_t thr2) {
    uint32_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<int32_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const hn::Rebind<int16_t, decltype(d)> d16;
    const size_t L = hn::Lanes(d);
    const int32_t* pairs = reinterpret_cast<const int32_t*>(atanTab128Q12);
    const auto thr = hn::Set(d, thr2), two = hn::Set(d, 2), one = hn::Set(d, 1), sixteen = hn::Set(d, 16);
    const auto half = hn::Set(d, kHalfTurn), zero = hn::Zero(d);
    for (; L >= 4 && x + L <= n; x += uint32_t(L)) {
        const auto a0 = hn::PromoteTo(d, hn::LoadU(d8, A + x)), a1 = hn::PromoteTo(d, hn::LoadU(d8, A + x + 1));
        const auto b0 = hn::PromoteTo(d, hn::LoadU(d8, B + x)), b1 = hn::PromoteTo(d, hn::LoadU(d8, B + x + 1));
        const auto gx = hn::ShiftRight<1>(hn::Sub(hn::Add(hn::Sub(a1, a0), b1), b0));
        const auto gy = hn::ShiftRight<1>(hn::Sub(hn::Sub(hn::Add(b0, b1), a0), a1));
        const auto m = hn::Add(hn::Mul(gx, gx), hn::Mul(gy, gy));
        hn::StoreU(m, d, mag + x);
        const auto reach = hn::Not(hn::Gt(thr, m));
        const auto oldMap = hn::PromoteTo(d, hn::LoadU(d8, map + x));
        hn::StoreU(hn::DemoteTo(d8, hn::IfThenElse(reach, two, oldMap)), d8, map + x);
        // Any pixel of the step of four reaching the threshold.
        auto any = hn::VecFromMask(d, reach);
        any = hn::Or(any, hn::Shuffle2301(any));
        any = hn::Or(any, hn::Shuffle1032(any));
        if (hn::AllTrue(d, hn::Eq(any, zero))) continue;
        const auto idx = hn::Add(hn::ShiftLeft<7>(hn::ShiftRight<1>(hn::Abs(gx))), hn::ShiftRight<1>(hn::Abs(gy)));
        const auto pair = hn::GatherIndex(d, pairs, hn::ShiftRight<1>(idx));
        const auto shift = hn::Sub(sixteen, hn::ShiftLeft<4>(hn::And(idx, one)));
        auto a = hn::ShiftRight<16>(pair << shift);
        a = hn::Sub(a, hn::IfThenElseZero(hn::Lt(gx, zero), half));
        a = hn::IfThenElse(hn::Lt(hn::Xor(gx, gy), zero), hn::Neg(a), a);
        const auto oldAngle = hn::PromoteTo(d, hn::LoadU(d16, angle + x));
        hn::StoreU(hn::DemoteTo(d16, hn::IfThenElse(hn::MaskFromVec(any), a, oldAngle)), d16, angle + x);
    }
#endif
    if (x < n) gradientRowC(A, B, angle, mag, map, x, n, thr2);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(GradientRow);

void gradientRowVec(const uint8_t* A, const uint8_t* B, int16_t* angle, int32_t* mag, uint8_t* map, uint32_t n,
                    int32_t thr2) {
    HWY_DYNAMIC_DISPATCH(GradientRow)(A, B, angle, mag, map, n, thr2);
}

}  // namespace orv
#endif  // HWY_ONCE
