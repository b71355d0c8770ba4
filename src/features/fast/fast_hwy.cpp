// FAST row kernels, dispatched per CPU: the 16 circle pixels of a vector of
// centres compared as whole vectors, the runs of 9 (10) formed from the
// runs of 8 (9) that start at even circle positions and one flag beside
// them, the result OR-ed into the row's mask bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "features/fast/fast_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "features/fast/fast.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <int N, class D, class M = hn::Mask<D>>
HWY_INLINE M RunOf(const M* f) {
    M pair[8], quad[8], res;
    for (int k = 0; k < 8; ++k) pair[k] = hn::And(f[2 * k], f[2 * k + 1]);
    for (int k = 0; k < 8; ++k) quad[k] = hn::And(pair[k], pair[(k + 1) & 7]);
    for (int k = 0; k < 8; ++k) {
        M run = hn::And(quad[k], quad[(k + 2) & 7]);  // circle pixels 2k .. 2k + 7
        if (N == 10) run = hn::And(run, f[(2 * k + 8) & 15]);
        const M side = hn::Or(f[(2 * k + 15) & 15], f[(2 * k + N - 1) & 15]);
        const M hit = hn::And(run, side);
        res = k == 0 ? hit : hn::Or(res, hit);
    }
    return res;
}

template <int N>
void DetectRowN(const uint8_t* rowPtr, uint32_t width, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                uint32_t b) {
    const hn::ScalableTag<int8_t> d;
    const size_t L = hn::Lanes(d);
    const uint32_t colStart = fastVectorColStart(b), span = width - b - 3 - colStart;
    const uint32_t groups = (span + 1023) / 1024;
    std::memset(maskOut, 0, size_t(groups) * 128);
    const int t = barrier & 0xFF;
    const uint8_t* c0 = rowPtr + 3;
    ptrdiff_t off[16];
    for (int k = 0; k < 16; ++k) off[k] = ptrdiff_t(kFastCircle[k][1]) * ptrdiff_t(stride) + kFastCircle[k][0];
    const hn::RebindToUnsigned<decltype(d)> du;
    const auto bias = hn::Set(du, 0x80);
    const auto tv = hn::Set(du, uint8_t(t));
    const uint32_t iStart = (b - 3) - colStart;
    for (uint32_t i = iStart / uint32_t(L) * uint32_t(L); i < span; i += uint32_t(L)) {
        const uint8_t bit = uint8_t(1u << (i / 128 % 8));
        uint8_t* m = maskOut + (i / 1024) * 128 + i % 128;
        if (i < iStart || i + L > span) {
            // A vector at an end of the tested columns: lane by lane, so no
            // pixel beyond the circles of the tested centres is read.
            for (uint32_t q = 0; q < L; ++q)
                if (i + q >= iStart && i + q < span && fastIsCorner(c0 + i + q, stride, t, N)) m[q] |= bit;
            continue;
        }
        const uint8_t* p = c0 + i;
        const auto c = hn::LoadU(du, p);
        const auto hi = hn::BitCast(d, hn::Xor(hn::SaturatedAdd(c, tv), bias));
        const auto lo = hn::BitCast(d, hn::Xor(hn::SaturatedSub(c, tv), bias));
        hn::Mask<decltype(d)> bright[16], dark[16];
        for (int k = 0; k < 16; ++k) {
            const auto v = hn::BitCast(d, hn::Xor(hn::LoadU(du, p + off[k]), bias));
            bright[k] = hn::Gt(v, hi);
            dark[k] = hn::Lt(v, lo);
        }
        const auto corner = hn::Or(RunOf<N, decltype(d)>(bright), RunOf<N, decltype(d)>(dark));
        const auto cur = hn::LoadU(du, m);
        hn::StoreU(hn::Or(cur, hn::IfThenElseZero(hn::RebindMask(du, corner), hn::Set(du, bit))), du, m);
    }
}

void DetectRow9(const uint8_t* r, uint32_t w, uint32_t s, uint32_t t, uint8_t* m, uint32_t b) {
    DetectRowN<9>(r, w, s, t, m, b);
}
void DetectRow10(const uint8_t* r, uint32_t w, uint32_t s, uint32_t t, uint8_t* m, uint32_t b) {
    DetectRowN<10>(r, w, s, t, m, b);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(DetectRow9);
HWY_EXPORT(DetectRow10);

void fastDetectRow(const uint8_t* rowPtr, uint32_t width, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                   uint32_t b, int n) {
    if (n == 10)
        HWY_DYNAMIC_DISPATCH(DetectRow10)(rowPtr, width, stride, barrier, maskOut, b);
    else
        HWY_DYNAMIC_DISPATCH(DetectRow9)(rowPtr, width, stride, barrier, maskOut, b);
}

}  // namespace orv

extern "C" {

ORVIK_API void fast9_detect(const uint8_t* rowPtr, uint32_t width, uint32_t stride, uint32_t barrier,
                            uint8_t* maskOut, uint32_t b) {
    orv::fastDetectRow(rowPtr, width, stride, barrier, maskOut, b, 9);
}

ORVIK_API void fast10_detect(const uint8_t* rowPtr, uint32_t width, uint32_t stride, uint32_t barrier,
                             uint8_t* maskOut, uint32_t b) {
    orv::fastDetectRow(rowPtr, width, stride, barrier, maskOut, b, 10);
}

}  // extern "C"
#endif  // HWY_ONCE
