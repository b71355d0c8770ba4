// The motion-history row by vectors: stamps where the silhouette is set,
// zeros where the history is older than its window, the rest kept.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/motion/motion_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "features/motion/motion.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void MotionRow(const uint8_t* src, int32_t* dst, uint32_t n, const motion::Rule& r) {
    const hn::ScalableTag<int32_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t lanes = hn::Lanes(d);
    const auto stamp = hn::Set(d, r.stamp), floor = hn::Set(d, r.clearAll ? INT32_MAX : r.floor);
    const auto all = hn::Set(d, r.clearAll ? -1 : 0);
    uint32_t x = 0;
    for (; x + lanes <= n; x += lanes) {
        const auto m = hn::PromoteTo(d, hn::LoadU(d8, src + x));
        const auto h = hn::LoadU(d, dst + x);
        const auto cleared = hn::IfThenZeroElse(hn::Or(hn::Lt(h, floor), hn::MaskFromVec(all)), h);
        hn::StoreU(hn::IfThenElse(hn::Eq(m, hn::Zero(d)), cleared, stamp), d, dst + x);
    }
    for (; x < n; ++x) dst[x] = motion::update(r, src[x], dst[x]);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(MotionRow);
namespace motion {
void rowVector(const uint8_t* src, int32_t* dst, uint32_t n, const Rule& r) {
    HWY_DYNAMIC_DISPATCH(MotionRow)(src, dst, n, r);
}
}  // namespace motion
}  // namespace orv
#endif  // HWY_ONCE
