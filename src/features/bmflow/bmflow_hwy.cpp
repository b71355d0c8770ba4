// Block-matching optical flow: the 16 x 16 block kernels on 16-byte rows
// (packed absolute differences summed in 64-bit lanes) and the search over
// them, dispatched per CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/bmflow/bmflow_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "features/bmflow/bmflow.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#include "features/bmflow/bmflow_search-inl.h"

#if HWY_TARGET == HWY_SCALAR
// No 16-byte vectors: the C forms.
struct VecKernels {
    static uint32_t sum(const uint8_t* p, uint32_t s) { return bmBlockSumC(p, s); }
    static uint32_t zeroMeanSad(const uint8_t* a, const uint8_t* b, uint32_t s, int32_t m) {
        return bmZeroMeanSadC(a, b, s, m);
    }
    static uint32_t sad(const uint8_t* a, const uint8_t* b, uint32_t sa, uint32_t sb) { return bmSadC(a, b, sa, sb); }
};
#else
struct VecKernels {
    using D8 = hn::FixedTag<uint8_t, 16>;
    using D64 = hn::Repartition<uint64_t, D8>;

    static HWY_INLINE uint32_t total(hn::Vec<D64> acc) { return uint32_t(hn::GetLane(hn::SumOfLanes(D64(), acc))); }

    static HWY_INLINE uint32_t sum(const uint8_t* p, uint32_t stride) {
        const D8 d;
        auto acc = hn::Zero(D64());
        for (int r = 0; r < 16; ++r) acc = hn::Add(acc, hn::SumsOf8(hn::LoadU(d, p + size_t(r) * stride)));
        return total(acc);
    }
    static HWY_INLINE uint32_t sad(const uint8_t* a, const uint8_t* b, uint32_t sa, uint32_t sb) {
        const D8 d;
        auto acc0 = hn::Zero(D64()), acc1 = hn::Zero(D64());
        for (int r = 0; r < 16; r += 2) {
            const auto a0 = hn::LoadU(d, a + size_t(r) * sa), b0 = hn::LoadU(d, b + size_t(r) * sb);
            const auto a1 = hn::LoadU(d, a + size_t(r + 1) * sa), b1 = hn::LoadU(d, b + size_t(r + 1) * sb);
            acc0 = hn::Add(acc0, hn::SumsOf8(hn::Or(hn::SaturatedSub(a0, b0), hn::SaturatedSub(b0, a0))));
            acc1 = hn::Add(acc1, hn::SumsOf8(hn::Or(hn::SaturatedSub(a1, b1), hn::SaturatedSub(b1, a1))));
        }
        return total(hn::Add(acc0, acc1));
    }
    // |(a - b) - m| in 16-bit lanes; a lane sums at most 16 rows of 510.
    static HWY_INLINE uint32_t zeroMeanSad(const uint8_t* a, const uint8_t* b, uint32_t stride, int32_t m) {
        const D8 d;
        const hn::Rebind<int16_t, hn::Half<D8>> d16;
        const auto vm = hn::Set(d16, int16_t(m));
        auto acc = hn::Zero(d16);
        for (int r = 0; r < 16; ++r) {
            const auto va = hn::LoadU(d, a + size_t(r) * stride), vb = hn::LoadU(d, b + size_t(r) * stride);
            const auto lo = hn::Sub(hn::Sub(hn::PromoteTo(d16, hn::LowerHalf(va)), hn::PromoteTo(d16, hn::LowerHalf(vb))), vm);
            const auto hi = hn::Sub(hn::Sub(hn::PromoteTo(d16, hn::UpperHalf(hn::Half<D8>(), va)),
                                            hn::PromoteTo(d16, hn::UpperHalf(hn::Half<D8>(), vb))),
                                    vm);
            acc = hn::Add(acc, hn::Add(hn::Abs(lo), hn::Abs(hi)));
        }
        const auto wide = hn::Add(hn::PromoteTo(hn::Rebind<int32_t, hn::Half<decltype(d16)>>(), hn::LowerHalf(acc)),
                                  hn::PromoteTo(hn::Rebind<int32_t, hn::Half<decltype(d16)>>(),
                                                hn::UpperHalf(hn::Half<decltype(d16)>(), acc)));
        return uint32_t(hn::GetLane(hn::SumOfLanes(hn::Rebind<int32_t, hn::Half<decltype(d16)>>(), wide)));
    }
};
#endif

void BmBlocks(const BmArgs& a, uint32_t first, uint32_t rows, BmOut& out) { bmBlocks<VecKernels>(a, first, rows, out); }
uint32_t BmBlockSum(const uint8_t* p, uint32_t s) { return VecKernels::sum(p, s); }
uint32_t BmZeroMeanSad(const uint8_t* a, const uint8_t* b, uint32_t s, int32_t m) {
    return VecKernels::zeroMeanSad(a, b, s, m);
}
uint32_t BmSad(const uint8_t* a, const uint8_t* b, uint32_t sa, uint32_t sb) { return VecKernels::sad(a, b, sa, sb); }

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(BmBlocks);
HWY_EXPORT(BmBlockSum);
HWY_EXPORT(BmZeroMeanSad);
HWY_EXPORT(BmSad);

void bmBlocksVector(const BmArgs& a, uint32_t first, uint32_t rows, BmOut& out) {
    HWY_DYNAMIC_DISPATCH(BmBlocks)(a, first, rows, out);
}
uint32_t bmBlockSumVector(const uint8_t* p, uint32_t s) { return HWY_DYNAMIC_DISPATCH(BmBlockSum)(p, s); }
uint32_t bmZeroMeanSadVector(const uint8_t* a, const uint8_t* b, uint32_t s, int32_t m) {
    return HWY_DYNAMIC_DISPATCH(BmZeroMeanSad)(a, b, s, m);
}
uint32_t bmSadVector(const uint8_t* a, const uint8_t* b, uint32_t sa, uint32_t sb) {
    return HWY_DYNAMIC_DISPATCH(BmSad)(a, b, sa, sb);
}
}  // namespace orv
#endif
