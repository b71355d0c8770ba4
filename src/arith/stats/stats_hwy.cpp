// Sums and sums of squares of 8-bit rows with the host's vectors: byte sums
// by SumsOf8, squares by 16-bit multiplies added pairwise into 32-bit lanes,
// which are emptied into 64-bit totals before they can overflow.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/stats/stats_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/stats/stats.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void SumRows(const uint8_t* src, size_t stride, uint32_t width, uint32_t rows, uint64_t* sum, uint64_t* sumSq) {
    uint64_t s = 0, q = 0;
#if HWY_TARGET == HWY_SCALAR
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = src[size_t(y) * stride + x];
            s += p;
            q += p * p;
        }
#else
    const hn::ScalableTag<uint8_t> d8;
    const hn::Half<decltype(d8)> dh8;
    const hn::Repartition<int16_t, decltype(d8)> d16;
    const hn::Repartition<int32_t, decltype(d8)> d32;
    const hn::Half<decltype(d32)> dh32;
    const hn::Repartition<int64_t, decltype(d8)> d64;
    const hn::Repartition<uint64_t, decltype(d8)> du64;
    const size_t N = hn::Lanes(d8);
    // Each 32-bit lane gains at most 4 * 65025 per vector: empty them every
    // 4096 vectors, far below 2^31.
    constexpr uint32_t kFlush = 4096;
    auto sums = hn::Zero(du64);
    auto sq64 = hn::Zero(d64);
    auto acc0 = hn::Zero(d32), acc1 = hn::Zero(d32);
    uint32_t pending = 0;
    auto flush = [&] {
        const auto a = hn::Add(acc0, acc1);
        sq64 = hn::Add(sq64, hn::Add(hn::PromoteTo(d64, hn::LowerHalf(dh32, a)), hn::PromoteTo(d64, hn::UpperHalf(dh32, a))));
        acc0 = hn::Zero(d32);
        acc1 = hn::Zero(d32);
        pending = 0;
    };
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = src + size_t(y) * stride;
        size_t x = 0;
        for (; x + N <= width; x += N) {
            const auto v = hn::LoadU(d8, row + x);
            sums = hn::Add(sums, hn::SumsOf8(v));
            const auto lo = hn::BitCast(d16, hn::PromoteTo(hn::Repartition<uint16_t, decltype(d8)>(), hn::LowerHalf(dh8, v)));
            const auto hi = hn::BitCast(d16, hn::PromoteTo(hn::Repartition<uint16_t, decltype(d8)>(), hn::UpperHalf(dh8, v)));
            acc0 = hn::ReorderWidenMulAccumulate(d32, lo, lo, acc0, acc1);
            acc0 = hn::ReorderWidenMulAccumulate(d32, hi, hi, acc0, acc1);
            if (++pending == kFlush) flush();
        }
        for (; x < width; ++x) {
            const uint32_t p = row[x];
            s += p;
            q += p * p;
        }
    }
    flush();
    s += hn::GetLane(hn::SumOfLanes(du64, sums));
    q += uint64_t(hn::GetLane(hn::SumOfLanes(d64, sq64)));
#endif
    *sum = s;
    *sumSq = q;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(SumRows);
void sumRows(const uint8_t* src, size_t stride, uint32_t width, uint32_t rows, uint64_t* sum, uint64_t* sumSq) {
    HWY_DYNAMIC_DISPATCH(SumRows)(src, stride, width, rows, sum, sumSq);
}
}  // namespace orv
#endif
