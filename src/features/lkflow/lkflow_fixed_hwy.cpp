// The fixed-point tracker's Q16 patch sampling inside the level, dispatched
// per CPU: the horizontal pass of each row once in 32-bit lanes, the
// vertical blend's Q16 rounding split at bit 16 so that no lane needs more
// than 32 bits (the same integers as the 64-bit definition).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/lkflow/lkflow_fixed_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "features/lkflow/lkflow.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Whether this target samples rows of n outputs (two overlapping vectors
// at most).
bool SampleQ16Fits(int32_t n) {
    const hn::ScalableTag<uint32_t> d;
    return HWY_TARGET != HWY_SCALAR && int32_t(hn::Lanes(d)) <= n && n <= 2 * int32_t(hn::Lanes(d));
}

// n x n Q16 samples from p (the block's top-left pixel, all n + 1 rows and
// columns inside the level), fx != 0, rows n + 1 apart in dst:
// h = 2 (wx1 p(x) + wx2 p(x + 1)) (below 2^25), and for fy != 0
// out = ((2 wy1 h0 + 2^15) >> 16) + ((2 wy2 h1 + 2^15) >> 16), each product
// formed as hHi W + ((hLo W + 2^15) >> 16) with h = hHi 2^16 + hLo.
void SampleQ16(const uint8_t* p, uint32_t stride, int32_t* dst, int32_t n, uint32_t fx, uint32_t fy) {
    const hn::ScalableTag<uint32_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const hn::RebindToSigned<decltype(d)> di;
    const int32_t L = int32_t(hn::Lanes(d));
    const auto wx1 = hn::Set(d, (65536 - fx) >> 1), wx2 = hn::Set(d, fx >> 1);
    const auto W1 = hn::Set(d, 2 * ((65536 - fy) >> 1)), W2 = hn::Set(d, 2 * (fy >> 1));
    const auto half = hn::Set(d, 32768), lo16 = hn::Set(d, 0xFFFF);
    const int32_t c1 = n - L;  // the second vector ends at n
    const auto horizontal = [&](const uint8_t* row, int32_t c) HWY_ATTR {
        const auto a = hn::PromoteTo(d, hn::LoadU(d8, row + c)), b = hn::PromoteTo(d, hn::LoadU(d8, row + c + 1));
        return hn::ShiftLeft<1>(hn::Add(hn::Mul(wx1, a), hn::Mul(wx2, b)));
    };
    const auto scaled = [&](decltype(wx1) h, decltype(wx1) w) HWY_ATTR {
        const auto hi = hn::Mul(hn::ShiftRight<16>(h), w);
        return hn::Add(hi, hn::ShiftRight<16>(hn::Add(hn::Mul(hn::And(h, lo16), w), half)));
    };
    auto h0a = horizontal(p, 0), h0b = horizontal(p, c1);
    for (int32_t r = 0; r < n; ++r) {
        int32_t* out = dst + size_t(r) * (n + 1);
        if (fy == 0) {
            hn::StoreU(hn::BitCast(di, h0a), di, out);
            hn::StoreU(hn::BitCast(di, h0b), di, out + c1);
            if (r + 1 < n) {
                const uint8_t* next = p + size_t(r + 1) * stride;
                h0a = horizontal(next, 0);
                h0b = horizontal(next, c1);
            }
            continue;
        }
        const uint8_t* next = p + size_t(r + 1) * stride;
        const auto h1a = horizontal(next, 0), h1b = horizontal(next, c1);
        hn::StoreU(hn::BitCast(di, hn::Add(scaled(h0a, W1), scaled(h1a, W2))), di, out);
        hn::StoreU(hn::BitCast(di, hn::Add(scaled(h0b, W1), scaled(h1b, W2))), di, out + c1);
        h0a = h1a;
        h0b = h1b;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(SampleQ16Fits);
HWY_EXPORT(SampleQ16);

bool lkSampleQ16Vector(const uint8_t* p, uint32_t stride, int32_t* dst, int32_t n, uint32_t fx, uint32_t fy) {
    if (fx == 0 || !HWY_DYNAMIC_DISPATCH(SampleQ16Fits)(n)) return false;
    HWY_DYNAMIC_DISPATCH(SampleQ16)(p, stride, dst, n, fx, fy);
    return true;
}
}  // namespace orv
#endif
