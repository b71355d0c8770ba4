// The threshold row kernel, dispatched per CPU: a pixel is inside the
// rule's range when clamping it to the range leaves it unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
// Applies a ThresholdRule to rows of pixels with vector code built for several CPU targets.
// Highway includes this path again for each target, so Row is compiled once per target in its own
// namespace, while the parts under HWY_ONCE are compiled a single time. Callers enter through
// thresholdRow, which picks the Row for the running CPU; thresholdRows and the exported row
// kernels all go through it.
#define HWY_TARGET_INCLUDE "filter/threshold/threshold_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/threshold/threshold.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

void Row(const ThresholdRule& r, const uint8_t* src, size_t n, uint8_t* dst) {
    // Has to precede the narrowing to 8 bits, where a lower bound of 300 would turn into 44. The
    // clamp test also needs lo <= hi: with 10..5, the value 5 clamps to 5 and would pass as
    // inside.
    if (r.empty()) {
        std::memset(dst, r.fv, n);
        return;
    }
    const uint8_t lo = uint8_t(r.lo), hi = uint8_t(r.hi), tv = r.tv, fv = r.fv;
    // One bound of the range at an end of the 8-bit values: one comparison.
    if (hi == 255) {
        LanewiseRow<uint8_t>(
            n,
            [lo, tv, fv](auto d, auto s) HWY_ATTR {
                // max(s, lo) equals s exactly when s >= lo. With lo = 100, 120 stays 120 and gets
                // tv, while 80 becomes 100 and gets fv. HWY_ATTR gives the lambda the target's
                // instruction set, which it does not inherit from the enclosing function.
                return hn::IfThenElse(hn::Eq(hn::Max(s, hn::Set(d, lo)), s), hn::Set(d, tv), hn::Set(d, fv));
            },
            dst, src);
        return;
    }
    LanewiseRow<uint8_t>(
        n,
        [lo, hi, tv, fv](auto d, auto s) HWY_ATTR {
            // With 50..100, the pixel 120 clamps to 100 and 30 to 50, so both differ from s and
            // get fv; 70 is unchanged and gets tv.
            const auto inside = hn::Eq(hn::Min(hn::Max(s, hn::Set(d, lo)), hn::Set(d, hi)), s);
            return hn::IfThenElse(inside, hn::Set(d, tv), hn::Set(d, fv));
        },
        dst, src);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
// Builds the table of per-target Row functions that HWY_DYNAMIC_DISPATCH indexes, so it must come
// before thresholdRow.
HWY_EXPORT(Row);

void thresholdRow(const ThresholdRule& r, const uint8_t* src, size_t n, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(Row)(r, src, n, dst);
}

void thresholdRows(const ThresholdRule& r, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                   uint8_t* dst, uint32_t dstStride) {
    for (uint32_t y = 0; y < height; ++y)
        thresholdRow(r, src + size_t(y) * srcStride, width, dst + size_t(y) * dstStride);
}

}  // namespace orv
#endif  // HWY_ONCE

#if HWY_ONCE
using namespace orv;

extern "C" {

// Handles a single row, so the caller advances the pointers; the unnamed last parameter is
// ignored.
ORVIK_API void FilterThresholdu8Z_v2_wmuAlgn(const uint8_t* src, uint32_t width, uint8_t* dst, uint32_t threshold,
                                             uint32_t) {
    thresholdRow(ThresholdRule::atLeast(threshold), src, width, dst);
}

ORVIK_API void FilterThresholdinvu8Z_v2_wmuAlgn(const uint8_t* src, uint32_t width, uint8_t* dst,
                                                uint32_t threshold, uint32_t) {
    thresholdRow(ThresholdRule::below(threshold), src, width, dst);
}

ORVIK_API void FilterThresholdu8Z_v3_wmuAlgn(const uint8_t* src, uint32_t width, uint8_t* dst, uint32_t threshold,
                                             uint32_t, uint32_t, uint32_t, uint32_t trueValue, uint32_t falseValue) {
    thresholdRow(ThresholdRule::above(threshold, uint8_t(trueValue), uint8_t(falseValue)), src, width, dst);
}

// The range comes from lowThresh and highThresh alone; the unnamed parameters have no effect.
ORVIK_API void FilterThresholdRangeu8Z_v2_wmuAlgn(const uint8_t* src, uint32_t width, uint8_t* dst, uint32_t,
                                                  uint32_t lowThresh, uint32_t highThresh, uint32_t, uint32_t,
                                                  uint32_t trueValue, uint32_t falseValue) {
    thresholdRow(ThresholdRule::range(lowThresh, highThresh, uint8_t(trueValue), uint8_t(falseValue)), src, width,
                 dst);
}

}  // extern "C"
#endif  // HWY_ONCE
