// Sums (and sums of squares) of 8-bit rows with the host's vectors: byte
// sums by SumsOf8 into 64-bit lanes, squares by 16-bit multiplies added
// pairwise into 32-bit lanes, which are emptied into 64-bit totals before
// they can overflow. Two vectors per step while they fit, then one, then the
// row's last bytes one by one.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
// Adds up the bytes of a strided block of rows and, on request, their squares. Highway includes
// this path again for each CPU target, and the two public functions at the end call the build that
// suits the running CPU. One template serves both: whole vectors feed 64-bit byte sums and 32-bit
// square sums, leftover bytes feed the scalars s and q, and the two parts are joined once, after
// the last row.
#define HWY_TARGET_INCLUDE "frame/orv_rowsum_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "orv_rowsum.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// With kSquares false the square code is compiled out and sumSq is not touched, so it may be null.
// Zero rows or zero width give zero sums.
template <bool kSquares>
void SumRows(const uint8_t* src, size_t stride, uint32_t width, uint32_t rows, uint64_t* sum, uint64_t* sumSq) {
    uint64_t s = 0, q = 0;
#if HWY_TARGET == HWY_SCALAR
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = src[size_t(y) * stride + x];
            s += p;
            if constexpr (kSquares) q += p * p;
        }
#else
    const hn::ScalableTag<uint8_t> d8;
    const hn::Half<decltype(d8)> dh8;
    const hn::Repartition<uint16_t, decltype(d8)> du16;
    const hn::Repartition<int16_t, decltype(d8)> d16;
    const hn::Repartition<int32_t, decltype(d8)> d32;
    const hn::Half<decltype(d32)> dh32;
    const hn::Repartition<int64_t, decltype(d8)> d64;
    const hn::Repartition<uint64_t, decltype(d8)> du64;
    const size_t N = hn::Lanes(d8);
    // Each 32-bit lane gains at most 4 * 65025 per vector: empty them every
    // 4096 vectors, far below 2^31.
    constexpr uint32_t kFlush = 4096;
    // A 64-bit lane gains at most 8 * 255 = 2040 per vector, so unlike the squares these sums need
    // no regular emptying.
    auto sums0 = hn::Zero(du64), sums1 = hn::Zero(du64);
    auto sq64 = hn::Zero(d64);
    auto acc0 = hn::Zero(d32), acc1 = hn::Zero(d32);
    uint32_t pending = 0;
    // acc0 and acc1 are added while still 32 bits wide, so the bound must hold for their sum: 4096
    // * 260100 = 1065369600 fits in int32.
    auto flush = [&] {
        const auto a = hn::Add(acc0, acc1);
        sq64 = hn::Add(sq64, hn::Add(hn::PromoteTo(d64, hn::LowerHalf(dh32, a)), hn::PromoteTo(d64, hn::UpperHalf(dh32, a))));
        acc0 = hn::Zero(d32);
        acc1 = hn::Zero(d32);
        pending = 0;
    };
    // Widened bytes are at most 255, so viewing them as signed changes nothing. Which products
    // land in acc0 and which in acc1 depends on the target; only their total has a meaning, so
    // flush must take both.
    auto squares = [&](hn::Vec<decltype(d8)> v) {
        const auto lo = hn::BitCast(d16, hn::PromoteTo(du16, hn::LowerHalf(dh8, v)));
        const auto hi = hn::BitCast(d16, hn::PromoteTo(du16, hn::UpperHalf(dh8, v)));
        acc0 = hn::ReorderWidenMulAccumulate(d32, lo, lo, acc0, acc1);
        acc0 = hn::ReorderWidenMulAccumulate(d32, hi, hi, acc0, acc1);
    };
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = src + size_t(y) * stride;
        size_t x = 0;
        for (; x + 2 * N <= width; x += 2 * N) {
            const auto v0 = hn::LoadU(d8, row + x), v1 = hn::LoadU(d8, row + x + N);
            sums0 = hn::Add(sums0, hn::SumsOf8(v0));
            sums1 = hn::Add(sums1, hn::SumsOf8(v1));
            if constexpr (kSquares) {
                squares(v0);
                squares(v1);
                // After an odd count a step of two can jump over the limit, 4095 + 2 = 4097, hence
                // >= and not ==; one extra vector still fits.
                if ((pending += 2) >= kFlush) flush();
            }
        }
        for (; x + N <= width; x += N) {
            const auto v = hn::LoadU(d8, row + x);
            sums0 = hn::Add(sums0, hn::SumsOf8(v));
            if constexpr (kSquares) {
                squares(v);
                if (++pending >= kFlush) flush();
            }
        }
        for (; x < width; ++x) {
            const uint32_t p = row[x];
            s += p;
            if constexpr (kSquares) q += p * p;
        }
    }
    s += hn::GetLane(hn::SumOfLanes(du64, hn::Add(sums0, sums1)));
    if constexpr (kSquares) {
        // pending carries over from row to row, so squares of up to 4095 vectors may still sit in
        // the 32-bit lanes here and would otherwise be lost.
        flush();
        q += uint64_t(hn::GetLane(hn::SumOfLanes(d64, sq64)));
    }
#endif
    *sum = s;
    if constexpr (kSquares) *sumSq = q;
}

uint64_t SumRowsU8(const uint8_t* src, size_t stride, uint32_t width, uint32_t rows) {
    uint64_t s;
    SumRows<false>(src, stride, width, rows, &s, nullptr);
    return s;
}
void SumSqRowsU8(const uint8_t* src, size_t stride, uint32_t width, uint32_t rows, uint64_t* sum, uint64_t* sumSq) {
    SumRows<true>(src, stride, width, rows, sum, sumSq);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(SumRowsU8);
HWY_EXPORT(SumSqRowsU8);
uint64_t sumRowsu8(const uint8_t* src, size_t stride, uint32_t width, uint32_t rows) {
    return HWY_DYNAMIC_DISPATCH(SumRowsU8)(src, stride, width, rows);
}
void sumSqRowsu8(const uint8_t* src, size_t stride, uint32_t width, uint32_t rows, uint64_t* sum, uint64_t* sumSq) {
    HWY_DYNAMIC_DISPATCH(SumSqRowsU8)(src, stride, width, rows, sum, sumSq);
}
}  // namespace orv
#endif
