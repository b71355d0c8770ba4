// Dot products of 8-bit vectors with the host's vectors, dispatched per CPU:
// the elements widened to 16-bit lanes and multiplied pairwise into 32-bit
// lanes (exact for every product and pair), the lanes summed modulo 2^32.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/dot/dot_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>

#include "geometry/dot/dot-inl.h"
#include "geometry/dot/dot.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

uint32_t DotS8(const int8_t* a, const int8_t* b, size_t n) {
    uint32_t r;
    DotK<int8_t, 1>(a, &b, n, &r);
    return r;
}
uint32_t DotU8(const uint8_t* a, const uint8_t* b, size_t n) {
    uint32_t r;
    DotK<uint8_t, 1>(a, &b, n, &r);
    return r;
}
void DotS8x4(const int8_t* a, const int8_t* const* b, size_t n, uint32_t* out) { DotK<int8_t, 4>(a, b, n, out); }
void DotU8x4(const uint8_t* a, const uint8_t* const* b, size_t n, uint32_t* out) { DotK<uint8_t, 4>(a, b, n, out); }

// The two fused chains of the f32 kernel, compiled per target so that the
// fused multiply-add is one instruction where the CPU has it.
float DotF32Pairs(const float* a, const float* b, size_t n) {
    float s0 = 0.f, s1 = 0.f;
    for (size_t j = 0; j < n / 2; ++j) {
        s0 = std::fma(a[2 * j], b[2 * j], s0);
        s1 = std::fma(a[2 * j + 1], b[2 * j + 1], s1);
    }
    const float t = n & 1 ? a[n - 1] * b[n - 1] : 0.f;
    return (s0 + s1) + t;
}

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
HWY_EXPORT(DotF32Pairs);

float dotF32PairsVec(const float* a, const float* b, size_t n) { return HWY_DYNAMIC_DISPATCH(DotF32Pairs)(a, b, n); }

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
