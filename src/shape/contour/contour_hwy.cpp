// The preprocessing row of contour finding and the change bits of the
// raster scan, dispatched per CPU.
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
// Holds the two row kernels of contour finding, built once per CPU target by including this source
// again for each, with the plain wrappers at the end picking a target at run time.
#define HWY_TARGET_INCLUDE "shape/contour/contour_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "shape/contour/contour.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

void BinariseRow(uint8_t* row, size_t n) {
    LanewiseRow<uint8_t>(
        n, [](auto d, auto s) HWY_ATTR { return hn::Min(s, hn::Set(d, 1)); }, row, row);
}

void ChangeBits(const uint8_t* row, uint32_t first, uint32_t end, uint8_t* bits) {
    const hn::ScalableTag<uint8_t> d;
    // The vector loop needs at least 8 lanes: i then moves in whole bytes, so i / 8 is exact and
    // each stored mask fills bytes of its own.
    const uint32_t L = uint32_t(hn::Lanes(d));
    const uint32_t n = end - first;
    // Cleared first because the tail loop only ORs bits in; n = 10 clears 2 bytes.
    std::memset(bits, 0, (size_t(n) + 7) / 8);
    uint32_t i = 0;
    if (L >= 8)
        for (; i + L <= n; i += L)
            hn::StoreMaskBits(d, hn::Ne(hn::LoadU(d, row + first + i - 1), hn::LoadU(d, row + first + i)), bits + i / 8);
    for (; i < n; ++i)
        if (row[first + i - 1] != row[first + i]) bits[i / 8] |= uint8_t(1u << (i % 8));
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(BinariseRow);
HWY_EXPORT(ChangeBits);

void contourBinariseRow(uint8_t* row, size_t n) { HWY_DYNAMIC_DISPATCH(BinariseRow)(row, n); }
void contourChangeBits(const uint8_t* row, uint32_t first, uint32_t end, uint8_t* bits) {
    HWY_DYNAMIC_DISPATCH(ChangeBits)(row, first, end, bits);
}

}  // namespace orv
#endif  // HWY_ONCE
