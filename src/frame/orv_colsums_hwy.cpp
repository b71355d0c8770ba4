// Column sums of a block of rows, dispatched per CPU.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this file again under this name for each further CPU target, so the
// name must match the file's.
#define HWY_TARGET_INCLUDE "orv_colsums_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "orv_colsums.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Whole vectors, then the tail byte by byte (no read past a row).
template <class Sum>
HWY_INLINE void ColumnSumsOf(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t bytes, Sum* sums) {
    const hn::ScalableTag<Sum> d;
    // As many byte lanes as d has sum lanes, so one load widens to exactly one vector of sums.
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t n = hn::Lanes(d);
    size_t x = 0;
    // With n = 4 and bytes = 10, vectors start at 0 and 4, and columns 8 and 9 go to the tail.
    for (; x + n <= bytes; x += n) {
        // Row 0 seeds the sum before the row loop, so rows must be at least 1.
        auto acc = hn::PromoteTo(d, hn::LoadU(d8, src + x));
        for (uint32_t y = 1; y < rows; ++y)
            acc = hn::Add(acc, hn::PromoteTo(d, hn::LoadU(d8, src + size_t(y) * stride + x)));
        hn::StoreU(acc, d, sums + x);
    }
    for (; x < bytes; ++x) {
        uint32_t s = 0;
        for (uint32_t y = 0; y < rows; ++y) s += src[size_t(y) * stride + x];
        // Narrowing to 16 bits wraps as the vector lanes do; 257 * 255 = 65535 still fits.
        sums[x] = Sum(s);
    }
}

// HWY_EXPORT takes a plain function name, hence one named wrapper per sum type.
void ColumnSums32(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t bytes, uint32_t* sums) {
    ColumnSumsOf(src, stride, rows, bytes, sums);
}
void ColumnSums16(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t bytes, uint16_t* sums) {
    ColumnSumsOf(src, stride, rows, bytes, sums);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(ColumnSums32);
HWY_EXPORT(ColumnSums16);
void columnSums(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t bytes, uint32_t* sums) {
    HWY_DYNAMIC_DISPATCH(ColumnSums32)(src, stride, rows, bytes, sums);
}
void columnSums(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t bytes, uint16_t* sums) {
    HWY_DYNAMIC_DISPATCH(ColumnSums16)(src, stride, rows, bytes, sums);
}
}  // namespace orv
#endif  // HWY_ONCE
