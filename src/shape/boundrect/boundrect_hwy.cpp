// The bounding-rectangle kernel, dispatched per CPU: running unsigned
// minima and maxima over interleaved (x, y) words, reduced per lane parity.
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "shape/boundrect/boundrect_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "shape/boundrect/boundrect.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

PointBounds Bounds(const uint32_t* xy, uint32_t n) {
    const hn::ScalableTag<uint32_t> d;
    const size_t L = hn::Lanes(d);  // whole points per vector where L is even
    const size_t words = size_t(n) * 2;
    PointBounds r;
    size_t i = 0;
    if (L % 2 == 0 && words >= L) {
        auto lo0 = hn::LoadU(d, xy), hi0 = lo0, lo1 = lo0, hi1 = lo0;
        i = L;
        for (; i + 2 * L <= words; i += 2 * L) {
            const auto a = hn::LoadU(d, xy + i), b = hn::LoadU(d, xy + i + L);
            lo0 = hn::Min(lo0, a);
            hi0 = hn::Max(hi0, a);
            lo1 = hn::Min(lo1, b);
            hi1 = hn::Max(hi1, b);
        }
        lo0 = hn::Min(lo0, lo1);
        hi0 = hn::Max(hi0, hi1);
        HWY_ALIGN uint32_t lo[HWY_MAX_BYTES / 4] = {}, hi[HWY_MAX_BYTES / 4] = {};
        hn::Store(lo0, d, lo);
        hn::Store(hi0, d, hi);
        for (size_t k = 0; k < L; k += 2) {
            PointBounds p{lo[k], lo[k + 1], hi[k], hi[k + 1]};
            r.add(p);
        }
    }
    for (; i < words; i += 2) {
        const PointBounds p{xy[i], xy[i + 1], xy[i], xy[i + 1]};
        r.add(p);
    }
    return r;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Bounds);

PointBounds pointBounds(const uint32_t* xy, uint32_t n) { return HWY_DYNAMIC_DISPATCH(Bounds)(xy, n); }

}  // namespace orv
#endif  // HWY_ONCE
