// Sums of 256-entry histograms with the host's vectors,
// dispatched per CPU.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/histogram/histogram_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/histogram/histogram.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void AddHistograms(const uint32_t* partials, uint32_t count, uint32_t* out) {
    const hn::ScalableTag<uint32_t> d;
    const size_t N = hn::Lanes(d);  // divides 256 on every target
    for (size_t b = 0; b < 256; b += N) {
        auto acc = hn::Zero(d);
        for (uint32_t k = 0; k < count; ++k) acc = hn::Add(acc, hn::LoadU(d, partials + size_t(k) * 256 + b));
        hn::StoreU(acc, d, out + b);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(AddHistograms);
void addHistograms(const uint32_t* partials, uint32_t count, uint32_t* out) {
    HWY_DYNAMIC_DISPATCH(AddHistograms)(partials, count, out);
}
}  // namespace orv
#endif
