// M x N area down-scaling: the column sums of a cell row, dispatched per CPU.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/area/area_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "resample/area/area.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// sums[x] = the sum of the rows' bytes x, in 32-bit lanes; whole vectors,
// then the tail byte by byte (no read past a row).
void ColumnSums(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t bytes, uint32_t* sums) {
    const hn::ScalableTag<uint32_t> d32;
    const hn::Rebind<uint8_t, decltype(d32)> d8;
    const size_t n = hn::Lanes(d32);
    size_t x = 0;
    for (; x + n <= bytes; x += n) {
        auto acc = hn::PromoteTo(d32, hn::LoadU(d8, src + x));
        for (uint32_t y = 1; y < rows; ++y) acc = hn::Add(acc, hn::PromoteTo(d32, hn::LoadU(d8, src + size_t(y) * stride + x)));
        hn::StoreU(acc, d32, sums + x);
    }
    for (; x < bytes; ++x) {
        uint32_t s = 0;
        for (uint32_t y = 0; y < rows; ++y) s += src[size_t(y) * stride + x];
        sums[x] = s;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(ColumnSums);
void area::columnSumsVector(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t bytes, uint32_t* sums) {
    HWY_DYNAMIC_DISPATCH(ColumnSums)(src, stride, rows, bytes, sums);
}
}  // namespace orv
#endif  // HWY_ONCE
