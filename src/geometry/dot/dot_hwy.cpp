// Dot products of 8-bit vectors with the host's vectors, dispatched per CPU:
// the elements widened to 16-bit lanes and multiplied pairwise into 32-bit
// lanes (exact for every product and pair), the lanes summed modulo 2^32.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/dot/dot_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/dot/dot.h"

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

template <class T>
HWY_INLINE uint32_t LaneSum(hn::Vec<D32> v) {
    const D32 d32;
    return uint32_t(hn::GetLane(hn::SumOfLanes(d32, v)));
}

template <class T>
uint32_t DotT(const T* a, const T* b, size_t n) {
    const D16 d16;
    const D32 d32;
    const size_t N = hn::Lanes(d16);
    auto s0 = hn::Zero(d32), s1 = hn::Zero(d32), s2 = hn::Zero(d32), s3 = hn::Zero(d32);
    size_t i = 0;
    for (; i + 2 * N <= n; i += 2 * N) {
        s0 = hn::ReorderWidenMulAccumulate(d32, Widened(a + i), Widened(b + i), s0, s1);
        s2 = hn::ReorderWidenMulAccumulate(d32, Widened(a + i + N), Widened(b + i + N), s2, s3);
    }
    if (i + N <= n) {
        s0 = hn::ReorderWidenMulAccumulate(d32, Widened(a + i), Widened(b + i), s0, s1);
        i += N;
    }
    const auto s = hn::Add(hn::Add(s0, s1), hn::Add(s2, s3));
    return TailDot(a, b, i, n, LaneSum<T>(s));
}

template <class T>
void DotX4T(const T* a, const T* const* b, size_t n, uint32_t* out) {
    const D16 d16;
    const D32 d32;
    const size_t N = hn::Lanes(d16);
    const T *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3];
    auto s0 = hn::Zero(d32), s1 = hn::Zero(d32), s2 = hn::Zero(d32), s3 = hn::Zero(d32);
    auto t0 = hn::Zero(d32), t1 = hn::Zero(d32), t2 = hn::Zero(d32), t3 = hn::Zero(d32);
    size_t i = 0;
    for (; i + N <= n; i += N) {
        const auto va = Widened(a + i);
        s0 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b0 + i), s0, t0);
        s1 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b1 + i), s1, t1);
        s2 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b2 + i), s2, t2);
        s3 = hn::ReorderWidenMulAccumulate(d32, va, Widened(b3 + i), s3, t3);
    }
    out[0] = TailDot(a, b0, i, n, LaneSum<T>(hn::Add(s0, t0)));
    out[1] = TailDot(a, b1, i, n, LaneSum<T>(hn::Add(s1, t1)));
    out[2] = TailDot(a, b2, i, n, LaneSum<T>(hn::Add(s2, t2)));
    out[3] = TailDot(a, b3, i, n, LaneSum<T>(hn::Add(s3, t3)));
}

uint32_t DotS8(const int8_t* a, const int8_t* b, size_t n) { return DotT(a, b, n); }
uint32_t DotU8(const uint8_t* a, const uint8_t* b, size_t n) { return DotT(a, b, n); }
void DotS8x4(const int8_t* a, const int8_t* const* b, size_t n, uint32_t* out) { DotX4T(a, b, n, out); }
void DotU8x4(const uint8_t* a, const uint8_t* const* b, size_t n, uint32_t* out) { DotX4T(a, b, n, out); }

// Windows side by side, one per 32-bit lane: for each patch row and each
// pair of patch columns (c, c + 1), the image bytes under column c of every
// window and those under column c + 1 widened and interleaved into 16-bit
// pairs, multiplied with the pair (patch[c], patch[c + 1]) into the window's
// lane. The interleave orders the windows by block; the lanes are put back
// in window order through the same interleave of the window numbers.
void WindowDots8x8(const uint8_t* patch, const uint8_t* img, ptrdiff_t stride, size_t n, uint32_t* out) {
#if HWY_TARGET == HWY_SCALAR
    windowDots8x8C(patch, img, stride, n, out);
#else
    const D16 d16;
    const D32 d32;
    const hn::Repartition<uint32_t, D16> du32;
    const size_t N = hn::Lanes(d16);
    HWY_ALIGN int32_t lanes[2 * HWY_MAX_BYTES / 4];
    HWY_ALIGN int32_t order[2 * HWY_MAX_BYTES / 4];
    {
        const auto k = hn::Iota(d16, 0);
        const auto one = hn::BitCast(d16, hn::Set(du32, 1u));  // pairs (1, 0)
        auto z0 = hn::Zero(d32), z1 = hn::Zero(d32);
        const auto lo = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveLower(d16, k, k), one, hn::Zero(d32), z0);
        const auto hi = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveUpper(d16, k, k), one, hn::Zero(d32), z1);
        hn::Store(hn::RearrangeToOddPlusEven(lo, z0), d32, order);
        hn::Store(hn::RearrangeToOddPlusEven(hi, z1), d32, order + N / 2);
    }
    hn::Vec<D16> pairs[32];
    for (size_t r = 0; r < 8; ++r)
        for (size_t c = 0; c < 8; c += 2)
            pairs[r * 4 + c / 2] = hn::BitCast(
                d16, hn::Set(du32, uint32_t(patch[8 * r + c]) | uint32_t(patch[8 * r + c + 1]) << 16));
    size_t k = 0;
    for (; k + N <= n; k += N) {
        auto lo = hn::Zero(d32), hi = hn::Zero(d32), z0 = hn::Zero(d32), z1 = hn::Zero(d32);
        const uint8_t* row = img + k;
        for (size_t r = 0; r < 8; ++r, row += stride) {
            auto x = Widened(row);
            for (size_t c = 0; c < 8; c += 2) {
                const auto y = Widened(row + c + 1);
                lo = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveLower(d16, x, y), pairs[r * 4 + c / 2], lo, z0);
                hi = hn::ReorderWidenMulAccumulate(d32, hn::InterleaveUpper(d16, x, y), pairs[r * 4 + c / 2], hi, z1);
                if (c + 2 < 8) x = Widened(row + c + 2);
            }
        }
        hn::Store(hn::RearrangeToOddPlusEven(lo, z0), d32, lanes);
        hn::Store(hn::RearrangeToOddPlusEven(hi, z1), d32, lanes + N / 2);
        for (size_t j = 0; j < N; ++j) out[k + size_t(order[j])] = uint32_t(lanes[j]);
    }
    if (k < n) windowDots8x8C(patch, img + k, stride, n - k, out + k);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(DotS8);
HWY_EXPORT(DotU8);
HWY_EXPORT(DotS8x4);
HWY_EXPORT(DotU8x4);
HWY_EXPORT(WindowDots8x8);

uint32_t dotS8(const int8_t* a, const int8_t* b, size_t n) { return HWY_DYNAMIC_DISPATCH(DotS8)(a, b, n); }
uint32_t dotU8(const uint8_t* a, const uint8_t* b, size_t n) { return HWY_DYNAMIC_DISPATCH(DotU8)(a, b, n); }
void dotS8x4(const int8_t* a, const int8_t* const* b, size_t n, uint32_t* out) {
    HWY_DYNAMIC_DISPATCH(DotS8x4)(a, b, n, out);
}
void dotU8x4(const uint8_t* a, const uint8_t* const* b, size_t n, uint32_t* out) {
    HWY_DYNAMIC_DISPATCH(DotU8x4)(a, b, n, out);
}
void windowDots8x8(const uint8_t* patch, const uint8_t* img, ptrdiff_t stride, size_t n, uint32_t* out) {
    HWY_DYNAMIC_DISPATCH(WindowDots8x8)(patch, img, stride, n, out);
}
}  // namespace orv
#endif
