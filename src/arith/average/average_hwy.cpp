// Vector sums of the image average, dispatched per CPU.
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
template <class T>
int64_t SumRows(const T* src, uint32_t width, uint32_t rows, size_t rowStep) {
    int64_t sum = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        const T* row = reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(src) + y * rowStep);
        for (uint32_t x = 0; x < width; ++x) sum += row[x];
    }
    return sum;
}
int64_t SumRowsU8(const uint8_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    return SumRows(src, width, rows, rowStep);
}
int64_t SumRowsS32(const int32_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    return SumRows(src, width, rows, rowStep);
}
#else
// Exact sum of `rows` rows of `width` bytes, rows rowStep bytes apart.
int64_t SumRowsU8(const uint8_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint64_t, decltype(d8)> d64;
    const size_t N = hn::Lanes(d8);
    auto acc0 = hn::Zero(d64), acc1 = hn::Zero(d64);
    uint64_t rest = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* row = src + y * rowStep;
        size_t x = 0;
        for (; x + 2 * N <= width; x += 2 * N) {
            acc0 = hn::Add(acc0, hn::SumsOf8(hn::LoadU(d8, row + x)));
            acc1 = hn::Add(acc1, hn::SumsOf8(hn::LoadU(d8, row + x + N)));
        }
        for (; x < width; ++x) rest += row[x];
    }
    return int64_t(hn::GetLane(hn::SumOfLanes(d64, hn::Add(acc0, acc1))) + rest);
}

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

HWY_EXPORT(SumRowsU8);
HWY_EXPORT(SumRowsS32);

int64_t sumRowsu8(const uint8_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    return HWY_DYNAMIC_DISPATCH(SumRowsU8)(src, width, rows, rowStep);
}
int64_t sumRowss32(const int32_t* src, uint32_t width, uint32_t rows, size_t rowStep) {
    return HWY_DYNAMIC_DISPATCH(SumRowsS32)(src, width, rows, rowStep);
}

}  // namespace orv
#endif  // HWY_ONCE
