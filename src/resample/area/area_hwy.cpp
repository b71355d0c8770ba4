// Cells two pixels wide, dispatched per CPU.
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

void PairCells(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t dstWidth, uint8_t* out) {
    const int shift = 1 + __builtin_ctz(rows);
    size_t j = 0;
#if HWY_TARGET != HWY_SCALAR
    // Whole vectors of bytes seen as 16-bit lanes: the two pixels of a pair
    // are the low and the high byte of a lane; two vectors of sums give a
    // vector of outputs (at most 255 after the shift, the low bytes in order).
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint16_t, decltype(d8)> d16;
    const size_t n = hn::Lanes(d8);
    const auto low = hn::Set(d16, 0xFF), half = hn::Set(d16, uint16_t(rows));
    auto pairs = [&](const uint8_t* p) {
        const auto v = hn::BitCast(d16, hn::LoadU(d8, p));
        return hn::Add(hn::And(v, low), hn::ShiftRight<8>(v));
    };
    auto cells = [&](uint32_t height) {
        for (; j + n <= dstWidth; j += n) {
            auto a = half, b = half;
            for (uint32_t y = 0; y < height; ++y) {
                const uint8_t* r = src + size_t(y) * stride + 2 * j;
                a = hn::Add(a, pairs(r));
                b = hn::Add(b, pairs(r + n));
            }
            hn::StoreU(hn::ConcatEven(d8, hn::BitCast(d8, hn::ShiftRightSame(b, shift)),
                                      hn::BitCast(d8, hn::ShiftRightSame(a, shift))),
                       d8, out + j);
        }
    };
    if (rows == 2)  // the common half size, its row loop unrolled
        cells(2);
    else
        cells(rows);
#endif
    for (; j < dstWidth; ++j) {
        uint32_t s = rows;
        for (uint32_t y = 0; y < rows; ++y) s += src[size_t(y) * stride + 2 * j] + src[size_t(y) * stride + 2 * j + 1];
        out[j] = uint8_t(s >> shift);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(PairCells);
void area::pairCells(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t dstWidth, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(PairCells)(src, stride, rows, dstWidth, out);
}
}  // namespace orv
#endif  // HWY_ONCE
