// Vector sums of the s32 image average, dispatched per CPU (the 8-bit sums
// are the frame's).
//
// Sums are exact (64-bit) and need no alignment.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/average/average_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/average/average.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
int64_t SumRowsS32(const int32_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    int64_t sum = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        const int32_t* row = reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(src) + y * rowStep);
        for (uint32_t x = 0; x < width; ++x) sum += row[x];
    }
    return sum;
}
#else
// Exact sum of `rows` rows of `width` s32 elements, rows rowStep bytes apart.
int64_t SumRowsS32(const int32_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    const hn::ScalableTag<int32_t> d32;
    const hn::Repartition<int64_t, decltype(d32)> d64;
    const hn::Half<decltype(d32)> dh;
    const size_t N = hn::Lanes(d32);
    auto acc0 = hn::Zero(d64), acc1 = hn::Zero(d64);
    int64_t rest = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        const int32_t* row = reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(src) + y * rowStep);
        size_t x = 0;
        for (; x + N <= width; x += N) {
            const auto v = hn::LoadU(d32, row + x);
            acc0 = hn::Add(acc0, hn::PromoteTo(d64, hn::LowerHalf(dh, v)));
            acc1 = hn::Add(acc1, hn::PromoteTo(d64, hn::UpperHalf(dh, v)));
        }
        for (; x < width; ++x) rest += row[x];
    }
    return hn::GetLane(hn::SumOfLanes(d64, hn::Add(acc0, acc1))) + rest;
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(SumRowsS32);

int64_t sumRowss32(const int32_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    return HWY_DYNAMIC_DISPATCH(SumRowsS32)(src, width, rows, rowStep);
}

}  // namespace orv
#endif  // HWY_ONCE
