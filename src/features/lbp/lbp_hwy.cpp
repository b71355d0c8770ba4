// The pattern row by vectors: the four taps of a neighbour weighted in
// 32-bit lanes, compared with the centre scaled by 2^24, bit k added where
// the sample is at least the centre.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/lbp/lbp_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "features/lbp/lbp.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void LbpRow(const uint8_t* c, const uint8_t* r0, const uint8_t* r1, const lbp::Taps& t, uint32_t width, uint32_t k,
            uint8_t* dst) {
    const hn::ScalableTag<uint32_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t n = hn::Lanes(d);
    const auto w00 = hn::Set(d, t.w00), w01 = hn::Set(d, t.w01), w10 = hn::Set(d, t.w10), w11 = hn::Set(d, t.w11);
    const auto bias = hn::Set(d, 1020u);
    const hn::RebindToSigned<decltype(d)> di;
    const auto bit = hn::Set(d, 1u << k);
    uint32_t x = 0;
    // The second column of taps reads one pixel further: the vectors stop
    // where that pixel would pass the row's last tap.
    for (; x + n <= width; x += n) {
        const auto p00 = hn::PromoteTo(d, hn::LoadU(d8, r0 + x)), p01 = hn::PromoteTo(d, hn::LoadU(d8, r0 + x + t.dx1));
        const auto p10 = hn::PromoteTo(d, hn::LoadU(d8, r1 + x)), p11 = hn::PromoteTo(d, hn::LoadU(d8, r1 + x + t.dx1));
        auto v = hn::Add(hn::Mul(w00, p00), hn::Mul(w01, p01));
        v = hn::Add(v, hn::Add(hn::Mul(w10, p10), hn::Mul(w11, p11)));
        v = hn::Add(v, bias);
        const auto cv = hn::ShiftLeft<24>(hn::PromoteTo(d, hn::LoadU(d8, c + x)));
        // Unsigned c 2^24 <= v: both below 2^32.
        const auto bits = hn::BitCast(di, hn::IfThenZeroElse(hn::Lt(v, cv), bit));
        hn::StoreU(hn::Add(hn::LoadU(d8, dst + x), hn::DemoteTo(d8, bits)), d8, dst + x);
    }
    for (; x < width; ++x)
        if (lbp::rule(t, c[x], r0[x], r0[x + t.dx1], r1[x], r1[x + t.dx1])) dst[x] = uint8_t(dst[x] + (1u << k));
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(LbpRow);
namespace lbp {
void rowVector(const uint8_t* c, const uint8_t* r0, const uint8_t* r1, const Taps& t, uint32_t width, uint32_t k,
               uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(LbpRow)(c, r0, r1, t, width, k, dst);
}
}  // namespace lbp
}  // namespace orv
#endif  // HWY_ONCE
