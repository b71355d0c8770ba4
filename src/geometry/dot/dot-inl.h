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

#if HWY_TARGET != HWY_SCALAR
// The lane sums of four vectors as the four lanes of one 128-bit vector.
template <class D>
HWY_INLINE hn::Vec<hn::Full128<int32_t>> Reduce4(D d, hn::Vec<D> s0, hn::Vec<D> s1, hn::Vec<D> s2, hn::Vec<D> s3) {
    const hn::Repartition<uint64_t, D> d64;
    const auto p = hn::BitCast(d64, hn::Add(hn::InterleaveLower(d, s0, s1), hn::InterleaveUpper(d, s0, s1)));
    const auto q = hn::BitCast(d64, hn::Add(hn::InterleaveLower(d, s2, s3), hn::InterleaveUpper(d, s2, s3)));
    auto r = hn::Add(hn::BitCast(d, hn::InterleaveLower(d64, p, q)), hn::BitCast(d, hn::InterleaveUpper(d64, p, q)));
    if constexpr (hn::MaxLanes(d) * 4 > 16) {
        const hn::Half<D> dh;
        auto h = hn::Add(hn::LowerHalf(dh, r), hn::UpperHalf(dh, r));
        if constexpr (hn::MaxLanes(dh) * 4 > 16) {
            const hn::Half<decltype(dh)> dq;
            return hn::Add(hn::LowerHalf(dq, h), hn::UpperHalf(dq, h));
        } else {
            return h;
        }
    } else {
        return r;
    }
}
#endif

// a · b[k] for K (1 or 4) second operands: whole vectors, then the rest in
// 8-lane steps, the last one ending at the vectors' end with the lanes
// already counted zeroed in a (nothing is read outside the vectors); vectors
// shorter than 8 elements element by element. The accumulators are named
// variables (kept in registers).
template <class T, size_t K>
HWY_INLINE void DotK(const T* a, const T* const* b, size_t n, uint32_t* out) {
    static_assert(K == 1 || K == 4, "one or four second operands");
    const D16 d16;
    const D32 d32;
    const size_t N = hn::Lanes(d16);
    const T* b0 = b[0];
    const T* b1 = K == 4 ? b[1] : b0;
    const T* b2 = K == 4 ? b[2] : b0;
    const T* b3 = K == 4 ? b[3] : b0;
    auto s0 = hn::Zero(d32), s1 = s0, s2 = s0, s3 = s0, t0 = s0, t1 = s0, t2 = s0, t3 = s0;
    size_t i = 0;
    for (; i + N <= n; i += N) {
        const auto va = Widened(a + i);
        s0 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b0 + i), s0, t0);
        if constexpr (K == 4) {
            s1 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b1 + i), s1, t1);
            s2 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b2 + i), s2, t2);
            s3 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b3 + i), s3, t3);
        }
    }
    uint32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::Full128<int32_t> q32;
    auto sums = hn::Zero(q32);  // K = 4: the four sums in four lanes
    if constexpr (K == 4)
        sums = Reduce4(d32, hn::Add(s0, t0), hn::Add(s1, t1), hn::Add(s2, t2), hn::Add(s3, t3));
    else
        r0 = uint32_t(hn::GetLane(hn::SumOfLanes(d32, hn::Add(s0, t0))));
#else
    r0 = uint32_t(hn::GetLane(hn::SumOfLanes(d32, hn::Add(s0, t0))));
    if constexpr (K == 4) {
        r1 = uint32_t(hn::GetLane(hn::SumOfLanes(d32, hn::Add(s1, t1))));
        r2 = uint32_t(hn::GetLane(hn::SumOfLanes(d32, hn::Add(s2, t2))));
        r3 = uint32_t(hn::GetLane(hn::SumOfLanes(d32, hn::Add(s3, t3))));
    }
#endif
#if HWY_TARGET != HWY_SCALAR
    if (i < n && n >= 8 && N >= 8) {
        const hn::CappedTag<int16_t, 8> c16;
        const hn::Repartition<int32_t, decltype(c16)> c32;
        const hn::Rebind<T, decltype(c16)> c8;
        auto u0 = hn::Zero(c32), u1 = u0, u2 = u0, u3 = u0, v0 = u0, v1 = u0, v2 = u0, v3 = u0;
        for (;;) {
            const size_t at = i + 8 <= n ? i : n - 8;
            auto va = hn::PromoteTo(c16, hn::LoadU(c8, a + at));
            // Lanes already counted: zero (an and with a window of a table).
            alignas(16) static constexpr int16_t kKeep[16] = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};
            if (at < i) va = hn::And(va, hn::LoadU(c16, kKeep + 8 - (i - at)));
            u0 = hn::ReorderWidenMulAccumulate(c32, va, hn::PromoteTo(c16, hn::LoadU(c8, b0 + at)), u0, v0);
            if constexpr (K == 4) {
                u1 = hn::ReorderWidenMulAccumulate(c32, va, hn::PromoteTo(c16, hn::LoadU(c8, b1 + at)), u1, v1);
                u2 = hn::ReorderWidenMulAccumulate(c32, va, hn::PromoteTo(c16, hn::LoadU(c8, b2 + at)), u2, v2);
                u3 = hn::ReorderWidenMulAccumulate(c32, va, hn::PromoteTo(c16, hn::LoadU(c8, b3 + at)), u3, v3);
            }
            i = at + 8;
            if (i >= n) break;
        }
        if constexpr (K == 4)
            sums = hn::Add(sums, Reduce4(c32, hn::Add(u0, v0), hn::Add(u1, v1), hn::Add(u2, v2), hn::Add(u3, v3)));
        else
            r0 += uint32_t(hn::GetLane(hn::SumOfLanes(c32, hn::Add(u0, v0))));
    }
    if constexpr (K == 4) {
        HWY_ALIGN int32_t lanes[4];
        hn::Store(sums, q32, lanes);
        r0 = uint32_t(lanes[0]);
        r1 = uint32_t(lanes[1]);
        r2 = uint32_t(lanes[2]);
        r3 = uint32_t(lanes[3]);
    }
#endif
    out[0] = TailDot(a, b0, i, n, r0);
    if constexpr (K == 4) {
        out[1] = TailDot(a, b1, i, n, r1);
        out[2] = TailDot(a, b2, i, n, r2);
        out[3] = TailDot(a, b3, i, n, r3);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif
