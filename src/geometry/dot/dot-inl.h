// Dot products of 8-bit vectors, one target's form: included by the
// families' Highway files inside their per-target namespace.
#if defined(ORV_GEOMETRY_DOT_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_GEOMETRY_DOT_INL_H_
#undef ORV_GEOMETRY_DOT_INL_H_
#else
#define ORV_GEOMETRY_DOT_INL_H_
#endif

#include <hwy/highway.h>

// Multiplies 8-bit vectors after widening them to 16 bits and adds the products in 32-bit lanes,
// with sums returned modulo 2^32. DotK is the way in: four operands of at least 8 elements go
// through Dot4Sums, which loads a once for all four and packs the results with Reduce4. Other
// cases run Dot1 per operand, which leaves to TailDot what its vector steps did not cover. The
// scalar target has just the Dot1 path.
HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D16 = hn::ScalableTag<int16_t>;
using D32 = hn::Repartition<int32_t, D16>;

// Sign- or zero-extends according to T; 255 still fits a signed 16-bit lane, so both types share
// the same multiply. Reads one byte per 16-bit lane from p, with no alignment needed.
template <class T>
HWY_INLINE hn::Vec<D16> Widened(const T* p) {
    const D16 d16;
    const hn::Rebind<T, D16> d8;
    return hn::PromoteTo(d16, hn::LoadU(d8, p));
}

// Continues from i with the sum so far and returns it unchanged when i == n. Adding as unsigned
// makes wraparound well defined, and a negative product adds its two's complement bits.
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
    // Within a 128-bit block, s0 = (a0, a1, a2, a3) and s1 = (b0, b1, b2, b3) give (a0+a2, b0+b2,
    // a1+a3, b1+b3). Pairing these as 64-bit units with the same from s2 and s3, then adding,
    // leaves one full sum per input, in input order.
    const auto p = hn::BitCast(d64, hn::Add(hn::InterleaveLower(d, s0, s1), hn::InterleaveUpper(d, s0, s1)));
    const auto q = hn::BitCast(d64, hn::Add(hn::InterleaveLower(d, s2, s3), hn::InterleaveUpper(d, s2, s3)));
    auto r = hn::Add(hn::BitCast(d, hn::InterleaveLower(d64, p, q)), hn::BitCast(d, hn::InterleaveUpper(d64, p, q)));
    // The interleaves work inside each 128-bit block, so a wider vector still holds partial sums
    // per block. Halves are added until one block is left: 512 to 256 to 128 bits.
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

#if HWY_TARGET != HWY_SCALAR
// a · b[k], k < 4, as the lanes of one 128-bit vector (n >= 8).
template <class T>
HWY_INLINE hn::Vec<hn::Full128<int32_t>> Dot4Sums(const T* a, const T* const* b, size_t n) {
    const D16 d16;
    const D32 d32;
    const size_t N = hn::Lanes(d16);
    const T *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3];
    // The widening multiply may spread its products over s and t in a target-dependent order. Only
    // s + t is meaningful, so both start at zero and are added before reducing.
    auto s0 = hn::Zero(d32), s1 = s0, s2 = s0, s3 = s0, t0 = s0, t1 = s0, t2 = s0, t3 = s0;
    size_t i = 0;
    for (; i + N <= n; i += N) {
        const auto va = Widened(a + i);
        s0 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b0 + i), s0, t0);
        s1 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b1 + i), s1, t1);
        s2 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b2 + i), s2, t2);
        s3 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b3 + i), s3, t3);
    }
    auto sums = Reduce4(d32, hn::Add(s0, t0), hn::Add(s1, t1), hn::Add(s2, t2), hn::Add(s3, t3));
    if (i < n) {
        const hn::CappedTag<int16_t, 8> c16;
        const hn::Repartition<int32_t, decltype(c16)> c32;
        const hn::Rebind<T, decltype(c16)> c8;
        alignas(16) static constexpr int16_t kKeep[16] = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};
        auto u0 = hn::Zero(c32), u1 = u0, u2 = u0, u3 = u0, v0 = u0, v1 = u0, v2 = u0, v3 = u0;
        for (;;) {
            // For n = 36 with 16 lanes, the main loop stops at i = 32. Since 40 > 36, at becomes
            // 28 and elements 28 to 35 are loaded. With n below 8 the subtraction would wrap,
            // hence the precondition.
            const size_t at = i + 8 <= n ? i : n - 8;
            auto va = hn::PromoteTo(c16, hn::LoadU(c8, a + at));
            // Starting 8 - (i - at) entries into kKeep puts one zero on each element already
            // counted: i - at = 4 gives four zeros, then four all-ones lanes. Masking a alone is
            // enough, as a zero factor cancels the product.
            if (at < i) va = hn::And(va, hn::LoadU(c16, kKeep + 8 - (i - at)));
            u0 = hn::ReorderWidenMulAccumulate(c32, va, hn::PromoteTo(c16, hn::LoadU(c8, b0 + at)), u0, v0);
            u1 = hn::ReorderWidenMulAccumulate(c32, va, hn::PromoteTo(c16, hn::LoadU(c8, b1 + at)), u1, v1);
            u2 = hn::ReorderWidenMulAccumulate(c32, va, hn::PromoteTo(c16, hn::LoadU(c8, b2 + at)), u2, v2);
            u3 = hn::ReorderWidenMulAccumulate(c32, va, hn::PromoteTo(c16, hn::LoadU(c8, b3 + at)), u3, v3);
            i = at + 8;
            if (i >= n) break;
        }
        sums = hn::Add(sums, Reduce4(c32, hn::Add(u0, v0), hn::Add(u1, v1), hn::Add(u2, v2), hn::Add(u3, v3)));
    }
    return sums;
}
#endif

// a · b over n elements: whole vectors, then the rest in 8-lane steps, the
// last one ending at the vectors' end with the lanes already counted zeroed
// in a (nothing is read outside the vectors); vectors shorter than 8
// elements element by element.
template <class T>
HWY_INLINE uint32_t Dot1(const T* a, const T* b, size_t n) {
    const D16 d16;
    const D32 d32;
    const size_t N = hn::Lanes(d16);
    auto s0 = hn::Zero(d32), t0 = s0;
    size_t i = 0;
    for (; i + N <= n; i += N) s0 = hn::ReorderWidenMulAccumulate(d32, Widened(a + i), Widened(b + i), s0, t0);
    uint32_t r = uint32_t(hn::GetLane(hn::SumOfLanes(d32, hn::Add(s0, t0))));
#if HWY_TARGET != HWY_SCALAR
    // Shorter vectors skip this block, since an 8-element load ending at n would begin before the
    // array.
    if (i < n && n >= 8) {
        const hn::CappedTag<int16_t, 8> c16;
        const hn::Repartition<int32_t, decltype(c16)> c32;
        const hn::Rebind<T, decltype(c16)> c8;
        alignas(16) static constexpr int16_t kKeep[16] = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};
        auto u0 = hn::Zero(c32), v0 = u0;
        for (;;) {
            const size_t at = i + 8 <= n ? i : n - 8;
            auto va = hn::PromoteTo(c16, hn::LoadU(c8, a + at));
            if (at < i) va = hn::And(va, hn::LoadU(c16, kKeep + 8 - (i - at)));
            u0 = hn::ReorderWidenMulAccumulate(c32, va, hn::PromoteTo(c16, hn::LoadU(c8, b + at)), u0, v0);
            i = at + 8;
            if (i >= n) break;
        }
        r += uint32_t(hn::GetLane(hn::SumOfLanes(c32, hn::Add(u0, v0))));
    }
#endif
    // Adds nothing after the 8-lane steps, which leave i == n.
    return TailDot(a, b, i, n, r);
}

// a · b[k] for K (1 or 4) second operands.
template <class T, size_t K>
HWY_INLINE void DotK(const T* a, const T* const* b, size_t n, uint32_t* out) {
    static_assert(K == 1 || K == 4, "one or four second operands");
#if HWY_TARGET != HWY_SCALAR
    if (K == 4 && n >= 8) {
        HWY_ALIGN int32_t lanes[4];
        // Lane k belongs to b[k], so the stored order is the output order. Store needs an aligned
        // address, which HWY_ALIGN gives the array.
        hn::Store(Dot4Sums(a, b, n), hn::Full128<int32_t>(), lanes);
        for (size_t k = 0; k < 4; ++k) out[k] = uint32_t(lanes[k]);
        return;
    }
#endif
    for (size_t k = 0; k < K; ++k) out[k] = Dot1(a, b[k], n);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif
