// Dot products of 8-bit vectors, one target's form: included by the
// families' Highway files inside their per-target namespace.
#if defined(ORV_GEOMETRY_DOT_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_GEOMETRY_DOT_INL_H_
#undef ORV_GEOMETRY_DOT_INL_H_
#else
#define ORV_GEOMETRY_DOT_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D16 = hn::ScalableTag<int16_t>;
using D32 = hn::Repartition<int32_t, D16>;

template <class T>
HWY_INLINE hn::Vec<D16> Widened(const T* p) {
    const D16 d16;
    const hn::Rebind<T, D16> d8;
    return hn::PromoteTo(d16, hn::LoadU(d8, p));
}

template <class T>
HWY_INLINE uint32_t TailDot(const T* a, const T* b, size_t i, size_t n, uint32_t sum) {
    for (; i < n; ++i) sum += uint32_t(int32_t(a[i]) * int32_t(b[i]));
    return sum;
}

// a · b[k] for K second operands: whole vectors, then the rest in 8-lane
// steps, the last one ending at the vectors' end with the lanes already
// counted zeroed in a (nothing is read outside the vectors); vectors shorter
// than 8 elements element by element.
template <class T, size_t K>
void DotK(const T* a, const T* const* b, size_t n, uint32_t* out) {
    const D16 d16;
    const D32 d32;
    const size_t N = hn::Lanes(d16);
    hn::Vec<D32> s[K], t[K];
    for (size_t k = 0; k < K; ++k) s[k] = t[k] = hn::Zero(d32);
    size_t i = 0;
    for (; i + N <= n; i += N) {
        const auto va = Widened(a + i);
        for (size_t k = 0; k < K; ++k) s[k] = hn::ReorderWidenMulAccumulate(d32, va, Widened(b[k] + i), s[k], t[k]);
    }
    uint32_t sum[K];
    for (size_t k = 0; k < K; ++k) sum[k] = uint32_t(hn::GetLane(hn::SumOfLanes(d32, hn::Add(s[k], t[k]))));
#if HWY_TARGET != HWY_SCALAR
    if (i < n && n >= 8 && N >= 8) {
        const hn::CappedTag<int16_t, 8> c16;
        const hn::Repartition<int32_t, decltype(c16)> c32;
        const hn::Rebind<T, decltype(c16)> c8;
        hn::Vec<decltype(c32)> u[K], v[K];
        for (size_t k = 0; k < K; ++k) u[k] = v[k] = hn::Zero(c32);
        for (;;) {
            const size_t at = i + 8 <= n ? i : n - 8;
            auto va = hn::PromoteTo(c16, hn::LoadU(c8, a + at));
            if (at < i) va = hn::IfThenElseZero(hn::Not(hn::FirstN(c16, i - at)), va);
            for (size_t k = 0; k < K; ++k)
                u[k] = hn::ReorderWidenMulAccumulate(c32, va, hn::PromoteTo(c16, hn::LoadU(c8, b[k] + at)), u[k], v[k]);
            i = at + 8;
            if (i >= n) break;
        }
        for (size_t k = 0; k < K; ++k) sum[k] += uint32_t(hn::GetLane(hn::SumOfLanes(c32, hn::Add(u[k], v[k]))));
    }
#endif
    for (size_t k = 0; k < K; ++k) out[k] = TailDot(a, b[k], i, n, sum[k]);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif
