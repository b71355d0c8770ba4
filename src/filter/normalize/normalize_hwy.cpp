// Local box normalisation: the float integral rows, dispatched per CPU so
// that the squares accumulate with the target's fused multiply-add, and the
// middle-row kernels. A kernel computes whole vectors with the arithmetic of
// the per-pixel forms in normalize.h, lane for lane, and returns how many
// pixels it did; the entry finishes the row with the per-pixel form. A
// vector whose sums do not convert to float exactly through 32-bit lanes,
// and targets without a fused multiply-add where the form fuses, are left to
// the per-pixel form as well.
#include <cmath>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/normalize/normalize_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/normalize/normalize.h"
#include "orv_elementwise.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// q + v * v rounded once.
HWY_INLINE float SquareAdd(float v, float q) {
#if HWY_NATIVE_FMA
    const hn::CappedTag<float, 1> d1;
    const auto x = hn::Set(d1, v);
    return hn::GetLane(hn::MulAdd(x, x, hn::Set(d1, q)));
#else
    return std::fma(v, v, q);
#endif
}

// Running sums of a row and of its squares, added to the rows above when
// there are some.
void IntegralRow(const float* src, const float* prevI, const float* prevJ, float* I, float* J, uint32_t count) {
    float s = 0.0f, q = 0.0f;
    for (uint32_t x = 0; x < count; ++x) {
        s = s + src[x];
        q = SquareAdd(src[x], q);
        I[x] = prevI ? prevI[x] + s : s;
        J[x] = prevJ ? prevJ[x] + q : q;
    }
}


// Box sums of `count` windows `k` wide, lane for lane as boxSum:
// bottom[k] - top[k] + top[0] - bottom[0].
template <class D, class T>
HWY_INLINE hn::Vec<D> BoxSums(D d, const T* top, const T* bottom, uint32_t k, size_t x) {
    return hn::Sub(hn::Add(hn::Sub(hn::LoadU(d, bottom + x + k), hn::LoadU(d, top + x + k)), hn::LoadU(d, top + x)),
                   hn::LoadU(d, bottom + x));
}

#if HWY_TARGET != HWY_SCALAR
// fastInvSqrtf32 lane for lane (its steps fuse).
template <class D>
HWY_INLINE hn::Vec<D> InvSqrt(D d, hn::Vec<D> x) {
    const hn::RebindToUnsigned<D> du;
    const auto h = hn::Mul(hn::Set(d, 0.5f), x);
    auto y = hn::BitCast(d, hn::Sub(hn::Set(du, 0x5F3759DFu), hn::ShiftRight<1>(hn::BitCast(du, x))));
    for (int step = 0; step < 2; ++step) y = hn::Mul(hn::MulAdd(hn::Neg(hn::Mul(h, y)), y, hn::Set(d, 1.5f)), y);
    return y;
}

// Float lanes to bytes as sat8f after rounding (no number: 0).
template <class D>
HWY_INLINE void StoreSat8(D d, hn::Vec<D> v, int8_t* dst) {
    const hn::RebindToSigned<D> di;
    const hn::Rebind<int8_t, D> d8;
    v = hn::IfThenElseZero(hn::Eq(v, v), hn::Min(hn::Max(v, hn::Set(d, -128.0f)), hn::Set(d, 127.0f)));
    hn::StoreU(hn::DemoteTo(d8, hn::ConvertTo(di, v)), d8, dst);
}
#endif

// meanFixed over whole vectors: p - ((S * inv + 2^31) >> 32), saturated.
size_t MeanRowU8(const uint32_t* top, const uint32_t* bottom, const uint8_t* src, int8_t* dst, size_t count,
                 uint32_t k, uint32_t inv) {
#if HWY_TARGET == HWY_SCALAR
    (void)top, (void)bottom, (void)src, (void)dst, (void)count, (void)k, (void)inv;
    return 0;
#else
    const hn::ScalableTag<uint32_t> du;
    const hn::RepartitionToWide<decltype(du)> d64;
    const hn::RebindToSigned<decltype(du)> di;
    const hn::Rebind<uint8_t, decltype(du)> d8;
    const hn::Rebind<int8_t, decltype(du)> ds8;
    const size_t n = hn::Lanes(du);
    const auto recip = hn::Set(du, inv);
    const auto half = hn::Set(d64, uint64_t(1) << 31);
    const auto cap = hn::Set(du, 383u);
    size_t x = 0;
    for (; x + n <= count; x += n) {
        const auto s = BoxSums(du, top, bottom, k, x);
        const auto even = hn::Add(hn::MulEven(s, recip), half);
        const auto odd = hn::Add(hn::MulEven(hn::BitCast(du, hn::ShiftRight<32>(hn::BitCast(d64, s))), recip), half);
        // Means above 383 saturate like 383 (p <= 255): the difference stays
        // a small signed lane whatever the sum and reciprocal.
        const auto mean = hn::Min(hn::OddEven(hn::BitCast(du, odd), hn::BitCast(du, hn::ShiftRight<32>(even))), cap);
        const auto v = hn::BitCast(di, hn::Sub(hn::PromoteTo(du, hn::LoadU(d8, src + x)), mean));
        hn::StoreU(hn::DemoteTo(ds8, v), ds8, dst + x);
    }
    return x;
#endif
}

// devKernel over whole vectors: the sums converted through 32-bit lanes
// while both are below 2^31.
size_t DevRowU8(const uint32_t* top, const uint32_t* bottom, const uint64_t* topSq, const uint64_t* bottomSq,
                const uint8_t* src, int8_t* dst, size_t count, uint32_t k, float invN, float invN1) {
#if HWY_TARGET == HWY_SCALAR || !HWY_NATIVE_FMA
    (void)top, (void)bottom, (void)topSq, (void)bottomSq, (void)src, (void)dst, (void)count, (void)k, (void)invN,
        (void)invN1;
    return 0;
#else
    const hn::ScalableTag<uint32_t> du;
    const hn::RepartitionToWide<decltype(du)> d64;
    const hn::RebindToSigned<decltype(du)> di;
    const hn::RebindToFloat<decltype(du)> df;
    const hn::Rebind<uint8_t, decltype(du)> d8;
    const size_t n = hn::Lanes(du), half = hn::Lanes(d64);
    const auto inN = hn::Set(df, invN), inN1 = hn::Set(df, invN1);
    const auto high = hn::Set(du, 0x80000000u);
    if (!std::isfinite(invN1)) return 0;
    size_t x = 0;
    for (; x + n <= count; x += n) {
        const auto s = BoxSums(du, top, bottom, k, x);
        const auto qLo = hn::BitCast(du, BoxSums(d64, topSq, bottomSq, k, x));
        const auto qHi = hn::BitCast(du, BoxSums(d64, topSq, bottomSq, k, x + half));
        // Lane pairs (low, high) of the squared sums: every high half 0 and
        // every low half below 2^31.
        const auto lowHalves = hn::ConcatEven(du, qHi, qLo), highHalves = hn::ConcatOdd(du, qHi, qLo);
        if (!hn::AllTrue(du, hn::Eq(hn::Or(highHalves, hn::And(hn::Or(lowHalves, s), high)), hn::Zero(du)))) break;
        const auto fs = hn::ConvertTo(df, hn::BitCast(di, s)), fs2 = hn::ConvertTo(df, hn::BitCast(di, lowHalves));
        const auto mean = hn::Mul(fs, inN);
        const auto var = hn::Mul(hn::Sub(fs2, hn::Mul(fs, mean)), inN1);
        const auto p = hn::ConvertTo(df, hn::BitCast(di, hn::PromoteTo(du, hn::LoadU(d8, src + x))));
        const auto q = hn::Round(hn::Mul(hn::Sub(p, mean), InvSqrt(df, var)));
        StoreSat8(df, hn::IfThenElseZero(hn::Gt(var, hn::Zero(df)), q), dst + x);
    }
    return x;
#endif
}

// meanKernelF over whole vectors: p - S * inv.
size_t MeanRowF32(const float* top, const float* bottom, const uint8_t* src, uint8_t* dst, size_t count, uint32_t k,
                  float inv) {
#if HWY_TARGET == HWY_SCALAR
    (void)top, (void)bottom, (void)src, (void)dst, (void)count, (void)k, (void)inv;
    return 0;
#else
    const hn::ScalableTag<float> df;
    const hn::Repartition<uint8_t, decltype(df)> d8;
    const size_t n = hn::Lanes(df);
    const auto in = hn::Set(df, inv);
    size_t x = 0;
    for (; x + n <= count; x += n) {
        const auto p = hn::BitCast(df, hn::LoadU(d8, src + x * 4));
        const auto v = hn::Sub(p, hn::Mul(BoxSums(df, top, bottom, k, x), in));
        hn::StoreU(hn::BitCast(d8, v), d8, dst + x * 4);
    }
    return x;
#endif
}

// devKernelF over whole vectors, n > 1: (p - m) (fastInvSqrt(e (n - 1)) (n - 1)).
size_t DevRowF32(const float* top, const float* bottom, const float* topSq, const float* bottomSq, const uint8_t* src,
                 uint8_t* dst, size_t count, uint32_t k, float invN, float nm1) {
#if HWY_TARGET == HWY_SCALAR || !HWY_NATIVE_FMA
    (void)top, (void)bottom, (void)topSq, (void)bottomSq, (void)src, (void)dst, (void)count, (void)k, (void)invN,
        (void)nm1;
    return 0;
#else
    const hn::ScalableTag<float> df;
    const hn::Repartition<uint8_t, decltype(df)> d8;
    const size_t n = hn::Lanes(df);
    const auto inN = hn::Set(df, invN), k1 = hn::Set(df, nm1);
    size_t x = 0;
    for (; x + n <= count; x += n) {
        const auto s = BoxSums(df, top, bottom, k, x), s2 = BoxSums(df, topSq, bottomSq, k, x);
        const auto m = hn::Mul(s, inN), e = hn::Sub(s2, hn::Mul(s, m));
        const auto p = hn::BitCast(df, hn::LoadU(d8, src + x * 4));
        const auto v = hn::Mul(hn::Sub(p, m), hn::Mul(InvSqrt(df, hn::Mul(e, k1)), k1));
        hn::StoreU(hn::BitCast(d8, hn::IfThenElseZero(hn::Gt(e, hn::Zero(df)), v)), d8, dst + x * 4);
    }
    return x;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(IntegralRow);
HWY_EXPORT(MeanRowU8);
HWY_EXPORT(DevRowU8);
HWY_EXPORT(MeanRowF32);
HWY_EXPORT(DevRowF32);
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvIntegratePatchf32_firstrow_asm(const float* src, float* intgrlRow, float* intgrlSqRow,
                                                 uint32_t count) {
    HWY_DYNAMIC_DISPATCH(IntegralRow)(src, nullptr, nullptr, intgrlRow, intgrlSqRow, count);
}

ORVIK_API void orvIntegratePatchf32_row_asm(const float* src, const float* prevIntgrlRow, const float* prevIntgrlSqRow,
                                            float* intgrlRow, float* intgrlSqRow, uint32_t count) {
    HWY_DYNAMIC_DISPATCH(IntegralRow)(src, prevIntgrlRow, prevIntgrlSqRow, intgrlRow, intgrlSqRow, count);
}

ORVIK_API void NormalizeLocalBoxu8_middle_row_asm(const uint32_t* top, const uint32_t* bottom, const uint8_t* src,
                                                  int8_t* dst, uint32_t count, uint32_t patchWidth, uint32_t inv) {
    for (size_t x = HWY_DYNAMIC_DISPATCH(MeanRowU8)(top, bottom, src, dst, count, patchWidth, inv); x < count; ++x)
        dst[x] = meanFixed(boxSum(top + x, bottom + x, patchWidth), inv, src[x]);
}

ORVIK_API void NormalizeLocalBoxu8_middle_row_useStdDev_asm(const uint32_t* top, const uint32_t* bottom,
                                                            const uint64_t* topSq, const uint64_t* bottomSq,
                                                            const uint8_t* src, int8_t* dst, uint32_t count,
                                                            uint32_t patchWidth, float invN, float invNm1) {
    for (size_t x = HWY_DYNAMIC_DISPATCH(DevRowU8)(top, bottom, topSq, bottomSq, src, dst, count, patchWidth, invN,
                                                   invNm1);
         x < count; ++x)
        dst[x] = devKernel(boxSum(top + x, bottom + x, patchWidth), boxSum(topSq + x, bottomSq + x, patchWidth), invN,
                           invNm1, src[x]);
}

}  // extern "C"

namespace orv {

// The float middle rows of pixels at any byte.
void normalizeMeanRowF32(const float* top, const float* bottom, const uint8_t* src, uint8_t* dst, uint32_t count,
                         uint32_t patchWidth, float inv) {
    for (size_t x = HWY_DYNAMIC_DISPATCH(MeanRowF32)(top, bottom, src, dst, count, patchWidth, inv); x < count; ++x)
        storeAt<float>(dst + x * 4, meanKernelF(boxSum(top + x, bottom + x, patchWidth), inv, loadAt<float>(src + x * 4)));
}

void normalizeDevRowF32(const float* top, const float* bottom, const float* topSq, const float* bottomSq,
                        const uint8_t* src, uint8_t* dst, uint32_t count, uint32_t patchWidth, float invN, float n) {
    const float nm1 = n - 1.0f;
    size_t x = n > 1.0f ? HWY_DYNAMIC_DISPATCH(DevRowF32)(top, bottom, topSq, bottomSq, src, dst, count, patchWidth,
                                                          invN, nm1)
                        : 0;
    for (; x < count; ++x)
        storeAt<float>(dst + x * 4, devKernelF(boxSum(top + x, bottom + x, patchWidth),
                                               boxSum(topSq + x, bottomSq + x, patchWidth), invN, n,
                                               loadAt<float>(src + x * 4)));
}

}  // namespace orv

extern "C" {

ORVIK_API void NormalizeLocalBoxf32_middle_row_asm(const float* top, const float* bottom, const float* src, float* dst,
                                                   uint32_t count, uint32_t patchWidth, float inv) {
    normalizeMeanRowF32(top, bottom, reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), count,
                        patchWidth, inv);
}

ORVIK_API void NormalizeLocalBoxf32_useStdDev_middle_row_asm(const float* top, const float* bottom, const float* topSq,
                                                             const float* bottomSq, const float* src, float* dst,
                                                             uint32_t count, uint32_t patchWidth, float invN, float n) {
    normalizeDevRowF32(top, bottom, topSq, bottomSq, reinterpret_cast<const uint8_t*>(src),
                       reinterpret_cast<uint8_t*>(dst), count, patchWidth, invN, n);
}

}  // extern "C"
#endif  // HWY_ONCE
