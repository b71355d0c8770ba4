// The batched transform engine of the image functions, dispatched per CPU.
//
// One vector lane per transform: a work buffer holds element i of every
// transform as one vector of real parts and one of imaginary parts, and the
// shared stages run on those vectors with double lanes that hold the
// integers of the scalar kernels exactly (saturation is a clamp, a Q15
// product a multiply by w / 32768 and a floor of x + 1/2), so each lane gives
// the scalar kernel's bits. Rows are transformed a vector's worth of rows at
// a time, columns a vector's worth of adjacent columns at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/fft/fft_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/fft/fft.h"
#include "arith/fft/fft_stages-inl.h"
#include "arith/fft/fft_tables.h"
#include "orv_elementwise.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<double>;
using VF = hn::Vec<DF>;
using DI = hn::Rebind<int32_t, DF>;
using DS = hn::Rebind<float, DF>;
using D8 = hn::Rebind<uint8_t, DF>;
using C = fftk::Cx<VF>;

// kSaturate false: the sums are not clamped. That gives the same bits
// whenever no sum leaves the int32 range. Every value of the stages is a
// partial sum of the transform's input weighted by factors within 2^-15 of
// the unit circle, plus a unit of rounding a product: it stays within the
// sum of the input's magnitudes and a small margin. The forward image
// transform's input keeps that sum below 255 W H 2^s <= 255 * 2^23, 2^23
// short of 2^31; the inverse passes check it per batch (below 2^30) and
// clamp when it is larger.
template <bool kSaturate>
struct LaneOps {
    using R = VF;
    DF d;
    VF lo, hi, half;
    // (Defined here, so that it is compiled for the target.)
    HWY_INLINE LaneOps() : lo(hn::Set(d, -2147483648.0)), hi(hn::Set(d, 2147483647.0)), half(hn::Set(d, 0.5)) {}
    HWY_INLINE VF sat(VF v) const { return kSaturate ? hn::Min(hn::Max(v, lo), hi) : v; }
    HWY_INLINE VF add(VF a, VF b) const { return sat(hn::Add(a, b)); }
    HWY_INLINE VF sub(VF a, VF b) const { return sat(hn::Sub(a, b)); }
    HWY_INLINE VF plus(VF a, VF b) const { return hn::Add(a, b); }
    HWY_INLINE VF minus(VF a, VF b) const { return hn::Sub(a, b); }
    HWY_INLINE VF factor(int16_t w) const { return hn::Set(d, w * (1.0 / 32768)); }
    HWY_INLINE VF twiddle(uint32_t i) const { return hn::Set(d, fft::kTwiddleFactors.v[i]); }
    HWY_INLINE VF qmul(VF x, VF f) const { return hn::Floor(hn::Add(hn::Mul(x, f), half)); }
    HWY_INLINE VF halfUp(VF s) const { return hn::Floor(hn::Mul(hn::Add(s, hn::Set(d, 1.0)), half)); }
    HWY_INLINE VF halfEven(VF s) const { return hn::Round(hn::Mul(s, half)); }
    HWY_INLINE VF zero() const { return hn::Zero(d); }
};
using ForwardOps = LaneOps<false>;

// Runs f(ops) with the unclamped operations when `bound`, the largest sum of
// magnitudes of a batch's inputs, is below 2^30; else with the clamped ones.
template <class F>
HWY_INLINE void WithOps(double bound, F f) {
    if (bound < 1073741824.0)
        f(LaneOps<false>());
    else
        f(LaneOps<true>());
}

// Element i of every transform: K real parts, then K imaginary parts.
struct Lanes {
    double* p;
    size_t K;
    HWY_INLINE C load(uint32_t i) const { return {hn::Load(DF(), p + 2 * K * i), hn::Load(DF(), p + 2 * K * i + K)}; }
    HWY_INLINE void store(uint32_t i, const C& c) const {
        hn::Store(c.re, DF(), p + 2 * K * i);
        hn::Store(c.im, DF(), p + 2 * K * i + K);
    }
    double& re(uint32_t i, size_t lane) const { return p[2 * K * i + lane]; }
    double& im(uint32_t i, size_t lane) const { return p[2 * K * i + K + lane]; }
};

// The largest, over the lanes, sum of the magnitudes of elements [0, n).
HWY_INLINE double MagnitudeSum(const Lanes& a, uint32_t n) {
    VF sum = hn::Zero(DF());
    for (uint32_t i = 0; i < n; ++i) {
        const C v = a.load(i);
        sum = hn::Add(sum, hn::Add(hn::Abs(v.re), hn::Abs(v.im)));
    }
    return hn::GetLane(hn::MaxOfLanes(DF(), sum));
}

// floor(v / 2^s + 1/2) of integer lanes.
HWY_INLINE VF Down(VF v, int32_t s) {
    return hn::Floor(hn::Add(hn::Mul(v, hn::Set(DF(), 1.0 / double(1ull << s))), hn::Set(DF(), 0.5)));
}

// `count` (<= K) complex words of a row into lanes; the others 0.
HWY_INLINE void LoadWords(const int32_t* row, size_t count, VF& re, VF& im) {
    const size_t K = hn::Lanes(DF());
    HWY_ALIGN int32_t tmp[2 * HWY_MAX_BYTES / sizeof(double)] = {};
    const int32_t* src = row;
    if (count < K) {
        std::memcpy(tmp, row, count * 8);
        src = tmp;
    }
    hn::Vec<DI> r, i;
    hn::LoadInterleaved2(DI(), src, r, i);
    re = hn::PromoteTo(DF(), r);
    im = hn::PromoteTo(DF(), i);
}

// Complex floats of `count` (<= K) lanes, in lane order or reversed, to `at`
// (reversed: the last lane at `at`).
HWY_INLINE void StoreFloats(VF re, VF im, size_t count, bool reversed, uint8_t* at) {
    const size_t K = hn::Lanes(DF());
    auto r = hn::DemoteTo(DS(), re), i = hn::DemoteTo(DS(), im);
    if (reversed) {
        r = hn::Reverse(DS(), r);
        i = hn::Reverse(DS(), i);
    }
    if (count == K) return hn::StoreInterleaved2(r, i, DS(), reinterpret_cast<float*>(at));
    HWY_ALIGN float tmp[2 * HWY_MAX_BYTES / sizeof(double)];
    hn::StoreInterleaved2(r, i, DS(), tmp);
    std::memcpy(at, tmp + (reversed ? 2 * (K - count) : 0), count * 8);
}

// One transform's lane of elements [k0, k0 + K) of the work buffer, to and
// from vectors that hold those K elements in order: rows go in and out of
// the lanes this way, a vector's worth of a row at a time.
HWY_INLINE void PutLane(const Lanes& a, uint32_t k0, size_t l, VF re, VF im) {
    HWY_ALIGN double r[HWY_MAX_BYTES / sizeof(double)], i[HWY_MAX_BYTES / sizeof(double)];
    hn::Store(re, DF(), r);
    hn::Store(im, DF(), i);
    for (size_t j = 0; j < a.K; ++j) {
        a.re(k0 + uint32_t(j), l) = r[j];
        a.im(k0 + uint32_t(j), l) = i[j];
    }
}
HWY_INLINE void GetLane(const Lanes& b, uint32_t k0, size_t l, VF& re, VF& im) {
    const hn::RebindToSigned<DF> di64;
    const auto idx = hn::Mul(hn::Iota(di64, 0), hn::Set(di64, int64_t(2 * b.K)));
    re = hn::GatherIndex(DF(), &b.re(k0, l), idx);
    im = hn::GatherIndex(DF(), &b.im(k0, l), idx);
}

// Elements [0, n) of lanes l < count as rows of complex words.
template <class RowAt>
HWY_INLINE void WordsOut(const Lanes& b, uint32_t n, size_t count, RowAt rowAt) {
    for (size_t l = 0; l < count; ++l) {
        int32_t* row = rowAt(l);
        uint32_t k = 0;
        for (; k + b.K <= n; k += uint32_t(b.K)) {
            VF re, im;
            GetLane(b, k, l, re, im);
            hn::StoreInterleaved2(hn::DemoteTo(DI(), re), hn::DemoteTo(DI(), im), DI(), row + 2 * size_t(k));
        }
        for (; k < n; ++k) {
            row[2 * size_t(k)] = int32_t(b.re(k, l));
            row[2 * size_t(k) + 1] = int32_t(b.im(k, l));
        }
    }
}

// A spectrum part as the inverse row pass takes it (fft::wordOf), lane-wise.
HWY_INLINE VF Word(VF v, int32_t shift) {
    const DF d;
    const VF r = shift >= 0 ? hn::Round(v) : hn::Trunc(hn::Mul(v, hn::Set(d, 1.0 / double(1ull << -shift))));
    const VF c =
        hn::Min(hn::Max(hn::IfThenZeroElse(hn::IsNaN(v), r), hn::Set(d, -2147483648.0)), hn::Set(d, 2147483647.0));
    if (shift < 0) return c;
    return hn::PromoteTo(d, hn::ShiftLeftSame(hn::DemoteTo(DI(), c), shift));
}

void RowsForward(const uint8_t* src, uint32_t srcStride, uint32_t w, uint32_t r0, uint32_t count, int32_t shift,
                 uint8_t* out, uint32_t outStride, double* work) {
    const ForwardOps o;
    const size_t K = hn::Lanes(DF());
    const uint32_t n = w / 2;
    const Lanes a{work, K}, b{work + 2 * K * (n + 1), K};
    const VF scale = hn::Set(DF(), double(1u << shift));
    if (count < K) std::fill(work, work + 2 * K * n, 0.0);
    for (size_t l = 0; l < count; ++l) {
        const uint8_t* row = src + size_t(r0 + l) * srcStride;
        uint32_t k = 0;
        for (; k + K <= n; k += uint32_t(K)) {
            hn::Vec<D8> e, od;
            hn::LoadInterleaved2(D8(), row + 2 * size_t(k), e, od);
            PutLane(a, k, l, hn::Mul(hn::PromoteTo(DF(), hn::PromoteTo(DI(), e)), scale),
                    hn::Mul(hn::PromoteTo(DF(), hn::PromoteTo(DI(), od)), scale));
        }
        for (; k < n; ++k) {
            a.re(k, l) = double(row[2 * k] << shift);
            a.im(k, l) = double(row[2 * k + 1] << shift);
        }
    }
    fftk::Stages(o, a, b, n);
    fftk::RealSpectrum(o, b, n, 1);
    WordsOut(b, n + 1, count,
             [&](size_t l) HWY_ATTR { return reinterpret_cast<int32_t*>(out + size_t(r0 + l) * outStride); });
}

void ColumnsForward(uint8_t* bins, uint32_t stride, uint32_t w, uint32_t h, uint32_t c0, uint32_t count, int32_t shift,
                    double* work) {
    const ForwardOps o;
    const size_t K = hn::Lanes(DF());
    const Lanes a{work, K}, b{work + 2 * K * (h + 1), K};
    const uint32_t lh = fft::log2of(h);
    for (uint32_t i = 0; i < h; ++i) {
        C v;
        LoadWords(reinterpret_cast<const int32_t*>(bins + size_t(i) * stride) + 2 * c0, count, v.re, v.im);
        if (shift < 0) v = C{Down(v.re, lh), Down(v.im, lh)};
        a.store(i, v);
    }
    fftk::Stages(o, a, b, h);
    // Mirror columns W - c for the lanes whose column c lies strictly between
    // 0 and W/2 (column 0 and column W/2 are their own partners).
    const uint32_t half = w / 2;
    const bool allMirrored = c0 >= 1 && c0 + count - 1 < half;
    const VF up = hn::Set(DF(), shift < 0 ? double(1u << -shift) : 1.0);
    for (uint32_t i = 0; i < h; ++i) {
        C v = b.load(i);
        v = shift < 0 ? C{hn::Mul(v.re, up), hn::Mul(v.im, up)} : C{Down(v.re, shift), Down(v.im, shift)};
        StoreFloats(v.re, v.im, count, false, bins + size_t(i) * stride + 8 * size_t(c0));
        uint8_t* mrow = bins + size_t((h - i) & (h - 1)) * stride;
        const VF conjIm = hn::Neg(v.im);
        if (allMirrored) {
            StoreFloats(v.re, conjIm, count, true, mrow + 8 * size_t(w - (c0 + count - 1)));
            continue;
        }
        HWY_ALIGN double re[HWY_MAX_BYTES / sizeof(double)], im[HWY_MAX_BYTES / sizeof(double)];
        hn::Store(v.re, DF(), re);
        hn::Store(conjIm, DF(), im);
        for (uint32_t l = 0; l < count; ++l) {
            const uint32_t c = c0 + l;
            if (c == 0 || c >= half) continue;
            storeAt<float>(mrow + 8 * size_t(w - c), float(re[l]));
            storeAt<float>(mrow + 8 * size_t(w - c) + 4, float(im[l]));
        }
    }
}

void RowsInverse(const uint8_t* src, uint32_t srcStride, uint32_t w, uint32_t r0, uint32_t count, int32_t shift,
                 int32_t* out, double* work) {
    const size_t K = hn::Lanes(DF());
    const Lanes a{work, K}, b{work + 2 * K * (w + 1), K};
    if (count < K) std::fill(work, work + 2 * K * w, 0.0);
    for (size_t l = 0; l < count; ++l) {
        // W >= 8 complex floats: whole vectors; the imaginary part first.
        const float* row = reinterpret_cast<const float*>(src + size_t(r0 + l) * srcStride);
        for (uint32_t k = 0; k < w; k += uint32_t(K)) {
            hn::Vec<DS> re, im;
            hn::LoadInterleaved2(DS(), row + 2 * size_t(k), re, im);
            PutLane(a, k, l, Word(hn::PromoteTo(DF(), im), shift), Word(hn::PromoteTo(DF(), re), shift));
        }
    }
    WithOps(MagnitudeSum(a, w), [&](const auto& o) HWY_ATTR { fftk::Stages(o, a, b, w); });
    WordsOut(b, w, count, [&](size_t l) HWY_ATTR { return out + 2 * size_t(r0 + l) * w; });
}

void ColumnsInverse(const int32_t* in, uint32_t w, uint32_t h, uint32_t c0, uint32_t count, uint8_t* dst,
                    uint32_t dstStride, double* work) {
    const size_t K = hn::Lanes(DF());
    const uint32_t n = h / 2;
    const Lanes a{work, K}, b{work + 2 * K * (n + 1), K};
    for (uint32_t i = 0; i <= n; ++i) {
        C v;
        LoadWords(in + 2 * (size_t(i) * w + c0), count, v.re, v.im);
        a.store(i, v);
    }
    fftk::InverseFirstButterfly(LaneOps<true>(), a, h);
    WithOps(MagnitudeSum(a, n), [&](const auto& o) HWY_ATTR { fftk::Stages(o, a, b, n); });
    // Word j gives rows 2j (its imaginary part) and 2j + 1 (its real part).
    const VF lo = hn::Zero(DF()), top = hn::Set(DF(), 255.0);
    auto pixels = [&](VF v, uint32_t y) HWY_ATTR {
        const VF p = hn::Min(hn::Max(Down(v, 21), lo), top);
        const auto px = hn::DemoteTo(D8(), hn::DemoteTo(DI(), p));
        uint8_t* at = dst + size_t(y) * dstStride + c0;
        if (count == K) return hn::StoreU(px, D8(), at);
        HWY_ALIGN uint8_t tmp[HWY_MAX_BYTES / sizeof(double)];
        hn::Store(px, D8(), tmp);
        std::memcpy(at, tmp, count);
    };
    for (uint32_t j = 0; j < n; ++j) {
        const C v = b.load(j);
        pixels(v.im, 2 * j);
        pixels(v.re, 2 * j + 1);
    }
}

size_t LaneCount() { return hn::Lanes(DF()); }

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
namespace fft {

HWY_EXPORT(LaneCount);
HWY_EXPORT(RowsForward);
HWY_EXPORT(ColumnsForward);
HWY_EXPORT(RowsInverse);
HWY_EXPORT(ColumnsInverse);

uint32_t lanes() { return uint32_t(HWY_DYNAMIC_DISPATCH(LaneCount)()); }

uint64_t workBytes(uint32_t maxLength) { return 2 * (uint64_t(maxLength) + 1) * 2 * lanes() * sizeof(double); }

void rowsForward(const uint8_t* src, uint32_t srcStride, uint32_t w, uint32_t r0, uint32_t count, int32_t shift,
                 uint8_t* out, uint32_t outStride, double* work) {
    HWY_DYNAMIC_DISPATCH(RowsForward)(src, srcStride, w, r0, count, shift, out, outStride, work);
}
void columnsForward(uint8_t* bins, uint32_t stride, uint32_t w, uint32_t h, uint32_t c0, uint32_t count, int32_t shift,
                    double* work) {
    HWY_DYNAMIC_DISPATCH(ColumnsForward)(bins, stride, w, h, c0, count, shift, work);
}
void rowsInverse(const uint8_t* src, uint32_t srcStride, uint32_t w, uint32_t r0, uint32_t count, int32_t shift,
                 int32_t* out, double* work) {
    HWY_DYNAMIC_DISPATCH(RowsInverse)(src, srcStride, w, r0, count, shift, out, work);
}
void columnsInverse(const int32_t* in, uint32_t w, uint32_t h, uint32_t c0, uint32_t count, uint8_t* dst,
                    uint32_t dstStride, double* work) {
    HWY_DYNAMIC_DISPATCH(ColumnsInverse)(in, w, h, c0, count, dst, dstStride, work);
}

}  // namespace fft
}  // namespace orv
#endif  // HWY_ONCE
