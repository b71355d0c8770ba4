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
#if HWY_TARGET <= HWY_AVX2
    // Four distances in the lanes of one vector: the fused multiply-subtract
    // of the formula is one instruction on these targets.
    const hn::Full128<float> df;
    const hn::Full128<int32_t> di;
    const auto two = hn::Set(df, 2.f), vs = hn::Set(df, s);
    const auto magnitude = hn::BitCast(df, hn::Set(di, 0x7FFFFFFF));
    for (; j + 4 <= n; j += 4) {
        const auto D = hn::ConvertTo(df, Dot4Sums(a, b + j, 36));
        const auto p = hn::Mul(vs, hn::LoadU(df, invB + j));
        hn::StoreU(hn::And(hn::NegMulAdd(p, D, two), magnitude), df, distances + j);
    }
#else
    for (; j + 4 <= n; j += 4) {
        uint32_t d[4];
        DotK<int8_t, 4>(a, b + j, 36, d);
        for (size_t k = 0; k < 4; ++k) distances[j + k] = Distance(int32_t(d[k]), s, invB[j + k]);
    }
#endif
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
