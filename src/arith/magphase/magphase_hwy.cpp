// Magnitude and phase of s16 vector planes: the row kernels, vector code
// dispatched per CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/magphase/magphase_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/magphase/magphase.h"
#include "orv_kit.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

struct Lanes32 {
    hn::ScalableTag<int32_t> d32;
    hn::Rebind<int16_t, decltype(d32)> d16;
    hn::RebindToUnsigned<decltype(d32)> du;
    hn::RebindToFloat<decltype(d32)> df;
    size_t lanes() const { return hn::Lanes(d32); }
};

// s = x^2 + y^2 saturated at 2^31 - 1; m = s * (inverse square root
// estimate: the 0x5f3759df seed and two Newton steps, every operation
// rounded to single precision, nothing fused), rounded to nearest even and
// limited to 32767; s = 0 gives 0.
struct MagnitudeOp : Lanes32 {
    HWY_INLINE void operator()(int16_t* dst, const int16_t* a, const int16_t* b) const {
        const auto x = hn::PromoteTo(d32, hn::LoadU(d16, a));
        const auto y = hn::PromoteTo(d32, hn::LoadU(d16, b));
        const auto s = hn::BitCast(d32, hn::Min(hn::Add(hn::BitCast(du, hn::Mul(x, x)), hn::BitCast(du, hn::Mul(y, y))),
                                                hn::Set(du, 0x7fffffffu)));
        const auto f = hn::ConvertTo(df, s);
        const auto half = hn::Mul(hn::Set(df, 0.5f), f);
        const auto threeHalves = hn::Set(df, 1.5f);
        auto r = hn::BitCast(df, hn::Sub(hn::Set(du, 0x5f3759dfu), hn::ShiftRight<1>(hn::BitCast(du, f))));
        r = hn::Mul(r, hn::Sub(threeHalves, hn::Mul(hn::Mul(r, r), half)));
        r = hn::Mul(r, hn::Sub(threeHalves, hn::Mul(hn::Mul(r, r), half)));
        // (For s = 0 the estimate overflows; the result is 0 there.)
        const auto m = hn::IfThenZeroElse(hn::Eq(s, hn::Zero(d32)),
                                          hn::Min(hn::NearestInt(hn::Mul(r, f)), hn::Set(d32, 32767)));
        hn::StoreU(hn::DemoteTo(d16, m), d16, dst);
    }
};

// The angle of (a, b) in 1/256 turns: c = (|ab| * 39074 + 2^15) >> 16,
// q = (c + b^2) / ((c + a^2) + (c + b^2)) approximates atan(|b|/|a|) / (pi/2)
// (the denominator, up to 3.4e9, is formed exactly; above 2^31 - 1 both
// terms are halved before the division, so that long vectors keep their
// angle);
// w = round(q * 2^22) carries 64 q in 16.16 fixed point, negated when
// exactly one of a, b is negative, plus the quadrant (128 for a < 0, 256 for
// a >= 0 > b); the byte stored is the low byte of (w + 2^15) >> 16. (0, 0)
// counts as (1, 0).
struct PhaseOp : Lanes32 {
    hn::Rebind<uint8_t, decltype(d32)> d8;
    HWY_INLINE void operator()(uint8_t* dst, const int16_t* pa, const int16_t* pb) const {
        const auto zero = hn::Zero(d32);
        const auto b = hn::PromoteTo(d32, hn::LoadU(d16, pb));
        auto a = hn::PromoteTo(d32, hn::LoadU(d16, pa));
        a = hn::IfThenElse(hn::And(hn::Eq(a, zero), hn::Eq(b, zero)), hn::Set(d32, 1), a);
        // |ab| <= 2^30: split at bit 16 so that every product fits 32 bits.
        const auto ab = hn::BitCast(du, hn::Abs(hn::Mul(a, b)));
        const auto k = hn::Set(du, 39074u);
        const auto c = hn::Add(hn::Mul(hn::ShiftRight<16>(ab), k),
                               hn::ShiftRight<16>(hn::Add(hn::Mul(hn::And(ab, hn::Set(du, 0xffffu)), k),
                                                          hn::Set(du, 0x8000u))));
        auto n = hn::Add(c, hn::BitCast(du, hn::Mul(b, b)));
        auto d = hn::Add(hn::Add(c, hn::BitCast(du, hn::Mul(a, a))), n);
        const auto big = hn::Gt(d, hn::Set(du, 0x7fffffffu));
        n = hn::IfThenElse(big, hn::ShiftRight<1>(n), n);
        d = hn::IfThenElse(big, hn::ShiftRight<1>(d), d);
        const auto q = hn::Div(hn::ConvertTo(df, hn::BitCast(d32, n)), hn::ConvertTo(df, hn::BitCast(d32, d)));
        auto w = hn::NearestInt(hn::Mul(q, hn::Set(df, 4194304.0f)));
        const auto aNeg = hn::Lt(a, zero), bNeg = hn::Lt(b, zero);
        w = hn::IfThenElse(hn::Xor(aNeg, bNeg), hn::Sub(zero, w), w);
        const auto quadrant =
            hn::IfThenElse(aNeg, hn::Set(d32, 128 << 16), hn::IfThenElseZero(bNeg, hn::Set(d32, 256 << 16)));
        const auto t = hn::ShiftRight<16>(hn::Add(hn::Add(w, quadrant), hn::Set(d32, 0x8000)));
        hn::StoreU(hn::DemoteTo(d8, hn::And(t, hn::Set(d32, 0xff))), d8, dst);
    }
};

// dst = op(src1, src2) over `height` rows of `width` elements.
template <class D, class Op>
HWY_INLINE void pairRows(ORV_MAGPHASE_PARAMS(D), const Op& op) {
    for (uint32_t y = 0; y < height; ++y)
        RowLoop(width, op, rowAt(dst, y, dstStride), rowAt(src1, y, src1Stride), rowAt(src2, y, src2Stride));
}

void MagnitudeRows(ORV_MAGPHASE_PARAMS(int16_t)) { pairRows(ORV_MAGPHASE_ARGS, MagnitudeOp{}); }
void PhaseRows(ORV_MAGPHASE_PARAMS(uint8_t)) { pairRows(ORV_MAGPHASE_ARGS, PhaseOp{}); }

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(MagnitudeRows);
HWY_EXPORT(PhaseRows);
}  // namespace orv

extern "C" {

ORVIK_API void Magnitudes16(ORV_MAGPHASE_PARAMS(int16_t)) {
    HWY_DYNAMIC_DISPATCH(orv::MagnitudeRows)(ORV_MAGPHASE_ARGS);
}
ORVIK_API void Phases16(ORV_MAGPHASE_PARAMS(uint8_t)) { HWY_DYNAMIC_DISPATCH(orv::PhaseRows)(ORV_MAGPHASE_ARGS); }

}  // extern "C"
#endif  // HWY_ONCE
