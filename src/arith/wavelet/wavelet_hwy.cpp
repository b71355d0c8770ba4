// Vector kernels of the wavelets, dispatched per CPU: the transforms along a
// row and the steps along y, in 32-bit lanes over int16 (or 8-bit) rows.
//
// Along a row, a forward transform reads its samples as pairs (two 8-bit or
// two int16 samples per element), so that element k holds x[2k] and
// x[2k + 1] and the low and the high part are two lane-wise passes over the
// same pairs; an inverse transform reads its low and high parts lane by lane
// and writes sample pairs. Along y, every step is lane-wise over the rows it
// combines. The shared row loop reads and writes exactly the elements of its
// rows.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/wavelet/wavelet_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "arith/wavelet/wavelet.h"
#include "orv_elementwise.h"
#include "orv_rowloop-inl.h"
#include "orv_saturate-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
namespace wv = ::orv::wavelet;

using D32 = hn::ScalableTag<int32_t>;
using V32 = hn::Vec<D32>;
using D16 = hn::Rebind<int16_t, D32>;
using D8 = hn::Rebind<uint8_t, D32>;

// ---- the formulas on lanes ----

HWY_INLINE V32 Round15(V32 v) { return hn::ShiftRight<15>(hn::Add(v, hn::Set(D32(), 16384))); }
HWY_INLINE V32 Round14(V32 v) { return hn::ShiftRight<14>(hn::Add(v, hn::Set(D32(), 8192))); }
HWY_INLINE V32 Times(V32 v, int32_t c) { return hn::Mul(v, hn::Set(D32(), c)); }

HWY_INLINE V32 HaarSum(V32 a, V32 b) { return Round15(Times(hn::Add(a, b), 23170)); }
HWY_INLINE V32 HaarDiff(V32 a, V32 b) { return Round15(Times(hn::Sub(a, b), 23170)); }
HWY_INLINE V32 HaarLone(V32 x) { return Round15(Times(x, 46340)); }
HWY_INLINE V32 InverseLone(V32 l) { return Round15(Times(l, 23170)); }
HWY_INLINE V32 Low53(V32 xm2, V32 xm1, V32 x0, V32 xp1, V32 xp2) {
    return Round14(hn::Sub(hn::Add(Times(x0, 17378), Times(hn::Add(xm1, xp1), 5793)), Times(hn::Add(xm2, xp2), 2896)));
}
HWY_INLINE V32 High53(V32 x0, V32 x1, V32 x2) {
    return Round15(hn::Sub(Times(x1, 23170), Times(hn::Add(x0, x2), 11585)));
}
HWY_INLINE V32 Even53(V32 dm1, V32 d0, V32 dp1) {
    return Round15(hn::Sub(Times(d0, 23170), Times(hn::Add(dm1, dp1), 11585)));
}
HWY_INLINE V32 Odd53(V32 dm1, V32 d0, V32 d1, V32 d2, V32 d3) {
    return Round14(hn::Sub(hn::Add(Times(d1, 17378), Times(hn::Add(d0, d2), 5793)), Times(hn::Add(dm1, d3), 2896)));
}

// ---- lanes from and to memory ----

HWY_INLINE V32 Load(const int16_t* p) { return hn::PromoteTo(D32(), hn::LoadU(D16(), p)); }
HWY_INLINE V32 Load(const uint8_t* p) { return hn::PromoteTo(D32(), hn::LoadU(D8(), p)); }
// Results saturated to the row's type; int16 results also as their low 16
// bits.
template <class T>
HWY_INLINE void StoreSat(V32 v, T* p) {
    const hn::Rebind<T, D32> dn;
    hn::StoreU(SatNarrow(dn, v), dn, p);
}
HWY_INLINE void StoreWrap(V32 v, int16_t* p) { StoreSat(hn::ShiftRight<16>(hn::ShiftLeft<16>(v)), p); }

// Sample pairs: (x[2k], x[2k + 1]) of an 8-bit row as one uint16 element, of
// an int16 row as one int32 element.
HWY_INLINE void Split(const uint16_t* p, V32& even, V32& odd) {
    const V32 v =
        hn::BitCast(D32(), hn::PromoteTo(hn::Rebind<uint32_t, D32>(), hn::LoadU(hn::Rebind<uint16_t, D32>(), p)));
    even = hn::And(v, hn::Set(D32(), 0xFF));
    odd = hn::ShiftRight<8>(v);
}
HWY_INLINE void Split(const int32_t* p, V32& even, V32& odd) {
    const V32 v = hn::LoadU(D32(), p);
    even = hn::ShiftRight<16>(hn::ShiftLeft<16>(v));
    odd = hn::ShiftRight<16>(v);
}
// The pair of the low 16 bits of each (a caller saturates first if it must).
HWY_INLINE void StorePair(V32 even, V32 odd, int32_t* p) {
    hn::StoreU(hn::Or(hn::And(even, hn::Set(D32(), 0xFFFF)), hn::ShiftLeft<16>(odd)), D32(), p);
}

// A row-loop operation of one or more streams of any element types that
// writes one stream: f(out, in...) on Lanes(D32) elements.
template <class F>
struct LaneOp {
    F f;
    size_t lanes() const { return hn::Lanes(D32()); }
    template <class TO, class... TI>
    HWY_INLINE void operator()(TO* out, const TI*... in) const {
        f(out, in...);
    }
};
template <class F, class TO, class... TI>
HWY_INLINE void Rows(size_t n, F f, TO* out, const TI*... in) {
    RowLoop(n, LaneOp<F>{f}, out, in...);
}

// ---- along a row ----

template <class Pair, class T>
void HaarForwardRow(const T* src, uint32_t n, int16_t* dst) {
    const auto* pairs = reinterpret_cast<const Pair*>(src);
    const uint32_t L = wv::lows(n);
    // The sums into [0, L), the differences into [L, n).
    auto part = [&](auto diff, int16_t* out) HWY_ATTR {
        Rows(
            n / 2,
            [](int16_t* o, const Pair* p) HWY_ATTR {
                V32 a, b;
                Split(p, a, b);
                StoreSat(decltype(diff)::value ? HaarDiff(a, b) : HaarSum(a, b), o);
            },
            out, pairs);
    };
    part(std::false_type{}, dst);
    part(std::true_type{}, dst + L);
    // (Rows may lie at any address: the lone elements go through bytes.)
    if (n & 1) storeAt<int16_t>(bytes(dst + (L - 1)), satS16(wv::haarLone(loadAt<T>(bytes(src + (n - 1))))));
}
void HaarRowForwardU8(const uint8_t* src, uint32_t n, int16_t* dst) { HaarForwardRow<uint16_t>(src, n, dst); }
void HaarRowForwardS16(const int16_t* src, uint32_t n, int16_t* dst) { HaarForwardRow<int32_t>(src, n, dst); }

void HaarRowInverse(const int16_t* coef, uint32_t n, int16_t* dst) {
    const uint32_t L = wv::lows(n);
    Rows(
        n / 2,
        [](int32_t* o, const int16_t* l, const int16_t* h) HWY_ATTR {
            const V32 vl = Load(l), vh = Load(h);
            StorePair(ClampS16(D32(), HaarSum(vl, vh)), ClampS16(D32(), HaarDiff(vl, vh)), o);
        },
        reinterpret_cast<int32_t*>(dst), coef, coef + L);
    if (n & 1)
        storeAt<int16_t>(bytes(dst + (n - 1)), wv::wrap16(wv::inverseLone(loadAt<int16_t>(bytes(coef + (L - 1))))));
}

void Row53Forward(const int16_t* ext, uint32_t n, int16_t* dst) {
    const auto* p = reinterpret_cast<const int32_t*>(ext + 2);  // pair k = (x[2k], x[2k + 1])
    Rows(
        wv::lows(n),
        [](int16_t* o, const int32_t* prev, const int32_t* cur, const int32_t* next) HWY_ATTR {
            V32 xm2, xm1, x0, x1, x2, x3;
            Split(prev, xm2, xm1);
            Split(cur, x0, x1);
            Split(next, x2, x3);
            StoreWrap(Low53(xm2, xm1, x0, x1, x2), o);
        },
        dst, p - 1, p, p + 1);
    Rows(
        n / 2,
        [](int16_t* o, const int32_t* cur, const int32_t* next) HWY_ATTR {
            V32 x0, x1, x2, x3;
            Split(cur, x0, x1);
            Split(next, x2, x3);
            StoreWrap(High53(x0, x1, x2), o);
        },
        dst + wv::lows(n), p, p + 1);
}

void Row53Inverse(const int16_t* lowExt, const int16_t* highExt, uint32_t n, int16_t* dst) {
    const int16_t* l = lowExt + 1;
    const int16_t* h = highExt + 1;
    if (n == 1) {
        storeAt<int16_t>(bytes(dst), wv::wrap16(wv::inverseLone(l[0])));
        return;
    }
    // Pair k: x[2k] from H[k-1], L[k], H[k]; x[2k+1] from those and L[k+1], H[k+1].
    Rows(
        n / 2,
        [](int32_t* o, const int16_t* hm1, const int16_t* l0, const int16_t* h0, const int16_t* l1, const int16_t* h1)
            HWY_ATTR {
                const V32 a = Load(hm1), b = Load(l0), c = Load(h0), d = Load(l1), e = Load(h1);
                StorePair(Even53(a, b, c), Odd53(a, b, c, d, e), o);
            },
        reinterpret_cast<int32_t*>(dst), h - 1, l, h, l + 1, h + 1);
    if (n & 1) {
        const uint32_t k = n / 2;
        storeAt<int16_t>(bytes(dst + (n - 1)), wv::wrap16(wv::even53(h[int64_t(k) - 1], l[k], h[k])));
    }
}

// ---- along y ----

template <size_t>
using RowPtr = const int16_t*;

// f(out, row lanes...) over the K rows of a step.
template <class TO, class F, size_t... I>
HWY_INLINE void StepRows(const int16_t* const* r, uint32_t n, TO* dst, F f, std::index_sequence<I...>) {
    Rows(
        n, [f](TO* o, RowPtr<I>... p) HWY_ATTR { f(o, Load(p)...); }, dst, r[I]...);
}
template <size_t K, class TO, class F>
HWY_INLINE void Step(const int16_t* const* r, uint32_t n, TO* dst, F f) {
    StepRows(r, n, dst, f, std::make_index_sequence<K>{});
}

// Every step into int16; the Haar steps and the lone value also into
// 8-bit pixels, clamped.
template <class TO>
void ColumnStepT(wv::Step s, const int16_t* const* r, uint32_t n, TO* dst) {
    using S = wv::Step;
    switch (s) {
        case S::HaarSum: return Step<2>(r, n, dst, [](TO* o, V32 a, V32 b) HWY_ATTR { StoreSat(HaarSum(a, b), o); });
        case S::HaarDiff: return Step<2>(r, n, dst, [](TO* o, V32 a, V32 b) HWY_ATTR { StoreSat(HaarDiff(a, b), o); });
        case S::HaarLone: return Step<1>(r, n, dst, [](TO* o, V32 a) HWY_ATTR { StoreSat(HaarLone(a), o); });
        case S::InverseLone: return Step<1>(r, n, dst, [](TO* o, V32 a) HWY_ATTR { StoreSat(InverseLone(a), o); });
        default: break;
    }
    if constexpr (sizeof(TO) == 2) {
        switch (s) {
            case S::Low53:
                return Step<5>(r, n, dst, [](TO* o, V32 a, V32 b, V32 c, V32 d, V32 e) HWY_ATTR {
                    StoreWrap(Low53(a, b, c, d, e), o);
                });
            case S::High53:
                return Step<3>(r, n, dst, [](TO* o, V32 a, V32 b, V32 c) HWY_ATTR { StoreWrap(High53(a, b, c), o); });
            case S::Even53:
                return Step<3>(r, n, dst, [](TO* o, V32 a, V32 b, V32 c) HWY_ATTR { StoreWrap(Even53(a, b, c), o); });
            case S::Odd53:
                return Step<5>(r, n, dst, [](TO* o, V32 a, V32 b, V32 c, V32 d, V32 e) HWY_ATTR {
                    StoreWrap(Odd53(a, b, c, d, e), o);
                });
            default: return;
        }
    }
}
void ColumnStepS16(wv::Step s, const int16_t* const* r, uint32_t n, int16_t* dst) { ColumnStepT(s, r, n, dst); }
void ColumnStepU8(wv::Step s, const int16_t* const* r, uint32_t n, uint8_t* dst) { ColumnStepT(s, r, n, dst); }

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
namespace wavelet {

HWY_EXPORT(HaarRowForwardU8);
HWY_EXPORT(HaarRowForwardS16);
HWY_EXPORT(HaarRowInverse);
HWY_EXPORT(Row53Forward);
HWY_EXPORT(Row53Inverse);
HWY_EXPORT(ColumnStepS16);
HWY_EXPORT(ColumnStepU8);

void haarRowForward(const uint8_t* src, uint32_t n, int16_t* dst) {
    HWY_DYNAMIC_DISPATCH(HaarRowForwardU8)(src, n, dst);
}
void haarRowForward(const int16_t* src, uint32_t n, int16_t* dst) {
    HWY_DYNAMIC_DISPATCH(HaarRowForwardS16)(src, n, dst);
}
void haarRowInverse(const int16_t* coef, uint32_t n, int16_t* dst) {
    HWY_DYNAMIC_DISPATCH(HaarRowInverse)(coef, n, dst);
}
void row53Forward(const int16_t* ext, uint32_t n, int16_t* dst) { HWY_DYNAMIC_DISPATCH(Row53Forward)(ext, n, dst); }
void row53Inverse(const int16_t* lowExt, const int16_t* highExt, uint32_t n, int16_t* dst) {
    HWY_DYNAMIC_DISPATCH(Row53Inverse)(lowExt, highExt, n, dst);
}

void columnStep(Step s, const int16_t* const* rows, uint32_t n, int16_t* dst) {
    HWY_DYNAMIC_DISPATCH(ColumnStepS16)(s, rows, n, dst);
}
void columnStepu8(Step s, const int16_t* const* rows, uint32_t n, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(ColumnStepU8)(s, rows, n, dst);
}

}  // namespace wavelet
}  // namespace orv
#endif  // HWY_ONCE
