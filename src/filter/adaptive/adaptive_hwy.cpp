// The adaptive threshold's comparison row, dispatched per CPU: a saturating
// difference and an unsigned compare per pixel, on the frame's row loop.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
// Computes one row of the adaptive threshold, writing maxValue or 0 for each pixel from the
// saturated difference of a and b. Highway includes this source again for each CPU target, so Row
// is built per target, while the HWY_ONCE part holds the one dispatcher and the exported kernel.
#define HWY_TARGET_INCLUDE "filter/adaptive/adaptive_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/adaptive/adaptive.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

// Reads thr, maxValue and mode but not blurFirst: a and b must arrive in the order that
// adaptiveCompare chose.
void Row(const AdaptiveCompare& c, const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* dst) {
    const hn::ScalableTag<uint8_t> d;
    const auto thr = hn::Set(d, c.thr), maxValue = hn::Set(d, c.maxValue);
    // The mode is tested once per row, outside the pixel loop; equality yields 0 in both branches.
    if (c.mode)
        LanewiseRow<uint8_t>(
            width,
            [thr, maxValue](auto, auto va, auto vb) { return hn::IfThenElseZero(hn::Gt(thr, hn::SaturatedSub(va, vb)), maxValue); },
            dst, a, b);
    else
        LanewiseRow<uint8_t>(
            width,
            [thr, maxValue](auto, auto va, auto vb) { return hn::IfThenElseZero(hn::Gt(hn::SaturatedSub(va, vb), thr), maxValue); },
            dst, a, b);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Row);

void adaptiveRow(const AdaptiveCompare& c, const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(Row)(c, a, b, width, dst);
}

}  // namespace orv

// The unnamed fourth argument is ignored.
extern "C" ORVIK_API void AdaptiveThresholdu8_wmu_asm(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t,
                                                      uint8_t* dst, uint32_t thr, uint32_t maxValue, uint32_t mode) {
    const orv::AdaptiveCompare c{false, uint8_t(thr), uint8_t(maxValue), uint8_t(mode != 0)};
    orv::adaptiveRow(c, a, b, width, dst);
}
#endif  // HWY_ONCE
