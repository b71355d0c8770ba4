// The preprocessing row of contour finding, dispatched per CPU.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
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

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(BinariseRow);

void contourBinariseRow(uint8_t* row, size_t n) { HWY_DYNAMIC_DISPATCH(BinariseRow)(row, n); }

}  // namespace orv
#endif  // HWY_ONCE
