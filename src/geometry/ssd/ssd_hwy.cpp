// Distances of 36-element s8 descriptors with the host's vectors, dispatched
// per CPU: the dot products four at a time, the distance formula with the
// CPU's fused multiply-add.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/ssd/ssd_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>
#include <cstring>

#include "geometry/dot/dot-inl.h"
#include "geometry/ssd/ssd.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

HWY_INLINE float Distance(int32_t D, float s, float invB) {
    const float p = s * invB;
    float d = std::fma(-p, float(D), 2.f);
    uint32_t bits;
    std::memcpy(&bits, &d, 4);
    bits &= 0x7FFFFFFFu;
    std::memcpy(&d, &bits, 4);
    return d;
}

void Ssd36(const int8_t* a, float invA, const int8_t* const* b, const float* invB, size_t n, float* distances) {
    const float s = 2.f * invA;
    size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        uint32_t d[4];
        DotK<int8_t, 4>(a, b + j, 36, d);
        for (size_t k = 0; k < 4; ++k) distances[j + k] = Distance(int32_t(d[k]), s, invB[j + k]);
    }
    for (; j < n; ++j) {
        uint32_t d;
        DotK<int8_t, 1>(a, b + j, 36, &d);
        distances[j] = Distance(int32_t(d), s, invB[j]);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Ssd36);

void ssd36(const int8_t* a, float invA, const int8_t* const* b, const float* invB, size_t n, float* distances) {
    HWY_DYNAMIC_DISPATCH(Ssd36)(a, invA, b, invB, n, distances);
}
}  // namespace orv
#endif
