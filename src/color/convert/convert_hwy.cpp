// Vector rows of the colour conversions, dispatched per CPU: a row's whole
// vectors of pixels here, its last partial vector by the C row (the same
// arithmetic), so nothing outside the row is read or written.
//
// The matrices run in 16-bit lanes with the products split so that no sum
// leaves 16 bits: 359 v = 256 v + 103 v and the like, and a floored
// (x + 128) >> 8 taken as ((x >> 1) + 64) >> 7. Narrowing to bytes
// saturates, which is the clamp to 0..255 (values merged back into bytes
// from 16-bit lanes are first taken to at most 255).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "color/convert/convert_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <array>
#include <utility>

#include "color/convert/convert.h"
#include "orv_weight-inl.h"

#ifndef ORV_COLOR_CONVERT_IDS
#define ORV_COLOR_CONVERT_IDS
namespace orv::color {
// The packings by number, for the kernels' templates.
inline constexpr Packed kPackings[6] = {kRGB565, kBGR565, kRGB888, kBGR888, kRGBA8888, kBGRA8888};
inline constexpr bool samePacking(const Packed& a, const Packed& b) {
    return a.bytes == b.bytes && a.redHigh == b.redHigh && a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
inline int packingId(const Packed& p) {
    for (int i = 0; i < 6; ++i)
        if (samePacking(p, kPackings[i])) return i;
    return -1;
}
}  // namespace orv::color
#endif

HWY_BEFORE_NAMESPACE();
namespace orv::color {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using orv::HWY_NAMESPACE::Weight;

#if HWY_TARGET == HWY_SCALAR
// One lane: the C rows.
void RepackRow(int s, int t, const uint8_t* src, uint8_t* dst, uint32_t w) {
    repackRowC(kPackings[s], kPackings[t], src, dst, w);
}
void RgbToYccRow(int id, const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, uint32_t cStep, uint32_t w,
                 ChromaPick pick) {
    rgbToYccRowC(kPackings[id], src, y, cb, cr, cStep, w, pick);
}
void YccToRgbPair(int id, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint32_t cStep,
                  uint32_t shift, uint8_t* d0, uint8_t* d1, uint32_t w) {
    yccToRgbPairC(kPackings[id], y0, y1, cb, cr, cStep, shift, d0, d1, w);
}
void LabRow(const uint8_t* src, uint8_t* dst, uint32_t w) { labRow(src, dst, w); }
#else

using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;
using D8h = hn::Half<D8>;
using D16 = hn::Repartition<uint16_t, D8>;
using DI16 = hn::Repartition<int16_t, D8>;
using V16 = hn::Vec<D16>;
using VI16 = hn::Vec<DI16>;

template <int K>
HWY_INLINE V8 Channel(V8 c0, V8 c1, V8 c2, V8 c3) {
    if constexpr (K == 0) return c0;
    if constexpr (K == 1) return c1;
    if constexpr (K == 2) return c2;
    return c3;
}

HWY_INLINE V16 WidenLo(V8 v) { return hn::PromoteTo(D16(), hn::LowerHalf(D8h(), v)); }
HWY_INLINE V16 WidenHi(V8 v) { return hn::PromoteTo(D16(), hn::UpperHalf(D8h(), v)); }

// The 8-bit channels of Lanes(D8) pixels of packing I, and alpha (255
// where the packing has none).
template <int I>
HWY_INLINE void LoadPixels(const uint8_t* p, V8& r, V8& g, V8& b, V8& a) {
    constexpr Packed P = kPackings[I];
    const D8 d;
    if constexpr (P.bytes == 2) {
        // The low and high bytes of the words, then each channel in bytes
        // (shifts in 16-bit lanes, the bits from the neighbouring byte masked).
        V8 lo, hi;
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
        // Within each 16-byte block the low bytes, then the high ones; the
        // blocks of 8 pixels loaded so that their halves meet in order.
        const hn::Repartition<uint64_t, D8> d64;
        alignas(16) static constexpr uint8_t kSplit[16] = {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15};
#if HWY_TARGET == HWY_AVX2
        const D8h dh;
        const V8 b0 = hn::Combine(d, hn::LoadU(dh, p + 32), hn::LoadU(dh, p));
        const V8 b1 = hn::Combine(d, hn::LoadU(dh, p + 48), hn::LoadU(dh, p + 16));
#else
        const V8 b0 = hn::LoadU(d, p), b1 = hn::LoadU(d, p + 16);
#endif
        const auto s0 = hn::BitCast(d64, hn::TableLookupBytes(b0, hn::LoadDup128(d, kSplit)));
        const auto s1 = hn::BitCast(d64, hn::TableLookupBytes(b1, hn::LoadDup128(d, kSplit)));
        lo = hn::BitCast(d, hn::InterleaveLower(s0, s1));
        hi = hn::BitCast(d, hn::InterleaveUpper(d64, s0, s1));
#else
        const V8 b0 = hn::LoadU(d, p), b1 = hn::LoadU(d, p + hn::Lanes(d));
        lo = hn::ConcatEven(d, b1, b0);
        hi = hn::ConcatOdd(d, b1, b0);
#endif
        const D16 dw;
        const V8 m8 = hn::Set(d, 0xF8);
        const V8 high = hn::And(hi, m8);
        g = hn::Or(hn::And(hn::BitCast(d, hn::ShiftLeft<5>(hn::BitCast(dw, hi))), hn::Set(d, 0xE0)),
                   hn::And(hn::BitCast(d, hn::ShiftRight<3>(hn::BitCast(dw, lo))), hn::Set(d, 0x1C)));
        const V8 low = hn::And(hn::BitCast(d, hn::ShiftLeft<3>(hn::BitCast(dw, lo))), m8);
        r = P.redHigh ? high : low;
        b = P.redHigh ? low : high;
        a = hn::Set(d, 255);
    } else if constexpr (P.bytes == 3) {
        V8 c0, c1, c2;
        hn::LoadInterleaved3(d, p, c0, c1, c2);
        r = Channel<P.r>(c0, c1, c2, c2);
        g = Channel<P.g>(c0, c1, c2, c2);
        b = Channel<P.b>(c0, c1, c2, c2);
        a = hn::Set(d, 255);
    } else {
        V8 c0, c1, c2, c3;
        hn::LoadInterleaved4(d, p, c0, c1, c2, c3);
        r = Channel<P.r>(c0, c1, c2, c3);
        g = Channel<P.g>(c0, c1, c2, c3);
        b = Channel<P.b>(c0, c1, c2, c3);
        a = Channel<P.a>(c0, c1, c2, c3);
    }
}

template <int I>
HWY_INLINE void StorePixels(V8 r, V8 g, V8 b, V8 a, uint8_t* p) {
    constexpr Packed P = kPackings[I];
    const D8 d;
    if constexpr (P.bytes == 2) {
        const D16 dw;
        const V8 high = P.redHigh ? r : b, low = P.redHigh ? b : r;
        const V16 m8 = hn::Set(dw, 0xF8), m4 = hn::Set(dw, 0xFC);
        auto word = [&](V16 hi, V16 gr, V16 lo) {
            return hn::Or(hn::Or(hn::ShiftLeft<8>(hn::And(hi, m8)), hn::ShiftLeft<3>(hn::And(gr, m4))),
                          hn::ShiftRight<3>(lo));
        };
        auto* out = reinterpret_cast<uint16_t*>(p);
        hn::StoreU(word(WidenLo(high), WidenLo(g), WidenLo(low)), dw, out);
        hn::StoreU(word(WidenHi(high), WidenHi(g), WidenHi(low)), dw, out + hn::Lanes(dw));
    } else if constexpr (P.bytes == 3) {
        V8 c[3];
        c[P.r] = r;
        c[P.g] = g;
        c[P.b] = b;
        hn::StoreInterleaved3(c[0], c[1], c[2], d, p);
    } else {
        V8 c[4];
        c[P.r] = r;
        c[P.g] = g;
        c[P.b] = b;
        c[P.a] = a;
        hn::StoreInterleaved4(c[0], c[1], c[2], c[3], d, p);
    }
}

// ---- packed to packed ----

template <int S, int T>
void RepackRowT(const uint8_t* src, uint8_t* dst, uint32_t w) {
    const size_t n = hn::Lanes(D8());
    size_t x = 0;
    for (; x + n <= w; x += n) {
        V8 r, g, b, a;
        LoadPixels<S>(src + x * kPackings[S].bytes, r, g, b, a);
        StorePixels<T>(r, g, b, a, dst + x * kPackings[T].bytes);
    }
    if (x < w)
        repackRowC(kPackings[S], kPackings[T], src + x * kPackings[S].bytes, dst + x * kPackings[T].bytes,
                   uint32_t(w - x));
}

using RepackKernel = void (*)(const uint8_t*, uint8_t*, uint32_t);
template <int S, int... T>
constexpr auto RepackRowOf(std::integer_sequence<int, T...>) {
    return std::array<RepackKernel, 6>{RepackRowT<S, T>...};
}
template <int... S>
constexpr auto RepackTable(std::integer_sequence<int, S...>) {
    return std::array<std::array<RepackKernel, 6>, 6>{RepackRowOf<S>(std::make_integer_sequence<int, 6>())...};
}

void RepackRow(int s, int t, const uint8_t* src, uint8_t* dst, uint32_t w) {
    static constexpr auto kTable = RepackTable(std::make_integer_sequence<int, 6>());
    kTable[s][t](src, dst, w);
}

// ---- packed RGB to YCbCr ----

// The matrices of one half of the pixels, in 16-bit lanes: luma (below
// 2^16 before the shift, so unsigned), and a chroma row of weights whose
// blue or red weight is 128.
HWY_INLINE VI16 LumaOf(VI16 r, VI16 g, VI16 b) {
    const DI16 d;
    const VI16 y = hn::Add(hn::Add(hn::Mul(r, Weight(d, 77)), hn::Mul(g, Weight(d, 150))),
                           hn::Add(hn::Mul(b, Weight(d, 29)), hn::Set(d, 128)));
    return hn::BitCast(d, hn::ShiftRight<8>(hn::BitCast(D16(), y)));
}
template <int K1, int K2>
HWY_INLINE VI16 ChromaOf(VI16 c128, VI16 c1, VI16 c2) {
    const DI16 d;
    const VI16 x = hn::Sub(hn::Sub(hn::ShiftLeft<7>(c128), hn::Mul(c1, Weight(d, K1))), hn::Mul(c2, Weight(d, K2)));
    return hn::Add(hn::ShiftRight<7>(hn::Add(hn::ShiftRight<1>(x), hn::Set(d, 64))), hn::Set(d, 128));
}
HWY_INLINE VI16 CbOf(VI16 r, VI16 g, VI16 b) { return ChromaOf<43, 85>(b, r, g); }
HWY_INLINE VI16 CrOf(VI16 r, VI16 g, VI16 b) { return ChromaOf<107, 21>(r, g, b); }

// The channels of the even and the odd pixels of a byte vector, in the
// 16-bit lanes it holds them in, and the bytes of two such halves (each
// below 256) back in pixel order.
HWY_INLINE VI16 EvenPixels(V8 v) { return hn::And(hn::BitCast(DI16(), v), hn::Set(DI16(), 0xFF)); }
HWY_INLINE VI16 OddPixels(V8 v) { return hn::BitCast(DI16(), hn::ShiftRight<8>(hn::BitCast(D16(), v))); }
HWY_INLINE V8 Merge(VI16 even, VI16 odd) { return hn::BitCast(D8(), hn::Or(even, hn::ShiftLeft<8>(odd))); }

template <int I, ChromaPick Pick>
void RgbToYccRowT(const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, uint32_t cStep, uint32_t w) {
    const D8 d;
    const D8h dh;
    const DI16 di;
    const VI16 k255 = hn::Set(di, 255);
    const size_t n = hn::Lanes(d);
    size_t x = 0;
    for (; x + n <= w; x += n) {
        V8 r, g, b, a;
        LoadPixels<I>(src + x * kPackings[I].bytes, r, g, b, a);
        const VI16 re = EvenPixels(r), ge = EvenPixels(g), be = EvenPixels(b);
        const VI16 ro = OddPixels(r), go = OddPixels(g), bo = OddPixels(b);
        hn::StoreU(Merge(LumaOf(re, ge, be), LumaOf(ro, go, bo)), d, y + x);
        if constexpr (Pick == ChromaPick::All) {  // chroma reaches 256: clamped
            const V8 vb = Merge(hn::Min(CbOf(re, ge, be), k255), hn::Min(CbOf(ro, go, bo), k255));
            const V8 vr = Merge(hn::Min(CrOf(re, ge, be), k255), hn::Min(CrOf(ro, go, bo), k255));
            if (cStep == 2) {
                hn::StoreInterleaved2(vb, vr, d, cb + 2 * x);
            } else {
                hn::StoreU(vb, d, cb + x);
                hn::StoreU(vr, d, cr + x);
            }
        } else if constexpr (Pick == ChromaPick::Even) {
            const auto vb = hn::DemoteTo(dh, CbOf(re, ge, be)), vr = hn::DemoteTo(dh, CrOf(re, ge, be));
            if (cStep == 2) {
                hn::StoreInterleaved2(vb, vr, dh, cb + x);
            } else {
                hn::StoreU(vb, dh, cb + x / 2);
                hn::StoreU(vr, dh, cr + x / 2);
            }
        }
    }
    if (x < w) {
        const size_t k = (Pick == ChromaPick::All ? x : x / 2) * cStep;
        rgbToYccRowC(kPackings[I], src + x * kPackings[I].bytes, y + x, cb ? cb + k : nullptr, cr ? cr + k : nullptr,
                     cStep, uint32_t(w - x), Pick);
    }
}

void RgbToYccRow(int id, const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, uint32_t cStep, uint32_t w,
                 ChromaPick pick) {
    using K = void (*)(const uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t);
#define ORV_ROWS_OF(P) \
    { RgbToYccRowT<0, P>, RgbToYccRowT<1, P>, RgbToYccRowT<2, P>, RgbToYccRowT<3, P>, RgbToYccRowT<4, P>, RgbToYccRowT<5, P> }
    static constexpr K kRows[3][6] = {ORV_ROWS_OF(ChromaPick::All), ORV_ROWS_OF(ChromaPick::Even),
                                      ORV_ROWS_OF(ChromaPick::None)};
#undef ORV_ROWS_OF
    if (pick == ChromaPick::Even && (w & 1)) return;
    kRows[int(pick)][id](src, y, cb, cr, cStep, w);
}

// ---- YCbCr to packed RGB ----

// A channel is luma plus an offset of the chroma alone: 256 y + 128 + k v
// shifted by 8 is y + ((128 + k v) >> 8). Each offset (|o| <= 227) is kept
// as two bytes, its positive and its negative part, so a pixel's channel is
// two saturating byte operations on its luma: min(y + o, 255) for o >= 0,
// max(y + o, 0) for o < 0, the clamp of the sum either way.
struct Offsets {
    V8 pos[3], neg[3];  // red, green, blue
};

// The offsets of chroma less 128, in 16-bit lanes (products split as above).
HWY_INLINE void ChromaOffsets(VI16 u, VI16 v, VI16 o[3]) {
    const DI16 d;
    const VI16 k128 = hn::Set(d, 128);
    o[0] = hn::Add(v, hn::ShiftRight<8>(hn::Add(k128, hn::Mul(v, Weight(d, 103)))));
    o[1] = hn::Sub(hn::ShiftRight<8>(hn::Add(k128, hn::Sub(hn::Mul(v, Weight(d, 73)), hn::Mul(u, Weight(d, 88))))), v);
    o[2] = hn::Add(hn::ShiftLeft<1>(u), hn::ShiftRight<8>(hn::Sub(k128, hn::Mul(u, Weight(d, 58)))));
}

// The offsets of Lanes(D8) pixels starting at pixel x: Lanes(D8) / 2
// samples each serving two pixels (Shift 1), or one sample a pixel.
template <int Shift>
HWY_INLINE Offsets LoadOffsets(const uint8_t* cb, const uint8_t* cr, uint32_t cStep, size_t x) {
    const D8 d;
    const D8h dh;
    const DI16 di;
    const VI16 k128 = hn::Set(di, 128), zero = hn::Zero(di);
    Offsets o;
    if constexpr (Shift) {
        hn::Vec<D8h> hb, hr;
        if (cStep == 2) {
            hn::LoadInterleaved2(dh, cb + x, hb, hr);
        } else {
            hb = hn::LoadU(dh, cb + x / 2);
            hr = hn::LoadU(dh, cr + x / 2);
        }
        VI16 off[3];
        ChromaOffsets(hn::Sub(hn::BitCast(di, hn::PromoteTo(D16(), hb)), k128),
                      hn::Sub(hn::BitCast(di, hn::PromoteTo(D16(), hr)), k128), off);
        for (int c = 0; c < 3; ++c) {
            // A byte in a 16-bit lane twice over: the sample's two pixels.
            const VI16 p = hn::Max(off[c], zero), n = hn::Sub(p, off[c]);
            o.pos[c] = hn::BitCast(d, hn::Or(p, hn::ShiftLeft<8>(p)));
            o.neg[c] = hn::BitCast(d, hn::Or(n, hn::ShiftLeft<8>(n)));
        }
    } else {
        V8 vb, vr;
        if (cStep == 2) {
            hn::LoadInterleaved2(d, cb + 2 * x, vb, vr);
        } else {
            vb = hn::LoadU(d, cb + x);
            vr = hn::LoadU(d, cr + x);
        }
        VI16 e[3], od[3];
        ChromaOffsets(hn::Sub(EvenPixels(vb), k128), hn::Sub(EvenPixels(vr), k128), e);
        ChromaOffsets(hn::Sub(OddPixels(vb), k128), hn::Sub(OddPixels(vr), k128), od);
        for (int c = 0; c < 3; ++c) {
            const VI16 pe = hn::Max(e[c], zero), po = hn::Max(od[c], zero);
            o.pos[c] = Merge(pe, po);
            o.neg[c] = Merge(hn::Sub(pe, e[c]), hn::Sub(po, od[c]));
        }
    }
    return o;
}

template <int I>
HWY_INLINE void StoreRgb(V8 vy, const Offsets& o, uint8_t* dst) {
    V8 c[3];
    for (int k = 0; k < 3; ++k) c[k] = hn::SaturatedSub(hn::SaturatedAdd(vy, o.pos[k]), o.neg[k]);
    StorePixels<I>(c[0], c[1], c[2], hn::Set(D8(), 255), dst);
}

template <int I, int Shift>
void YccToRgbPairT(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint32_t cStep,
                   uint8_t* d0, uint8_t* d1, uint32_t w) {
    const D8 d;
    const size_t n = hn::Lanes(d);
    constexpr size_t kBytes = kPackings[I].bytes;
    size_t x = 0;
    for (; x + n <= w; x += n) {
        const Offsets o = LoadOffsets<Shift>(cb, cr, cStep, x);
        StoreRgb<I>(hn::LoadU(d, y0 + x), o, d0 + x * kBytes);
        if (y1) StoreRgb<I>(hn::LoadU(d, y1 + x), o, d1 + x * kBytes);
    }
    if (x < w) {
        const size_t k = (x >> Shift) * cStep;
        yccToRgbPairC(kPackings[I], y0 + x, y1 ? y1 + x : nullptr, cb + k, cStep == 2 ? cb + k + 1 : cr + k, cStep,
                      Shift, d0 + x * kBytes, d1 ? d1 + x * kBytes : nullptr, uint32_t(w - x));
    }
}

void YccToRgbPair(int id, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint32_t cStep,
                  uint32_t shift, uint8_t* d0, uint8_t* d1, uint32_t w) {
    using K = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint8_t*, uint8_t*,
                       uint32_t);
#define ORV_ROWS_OF(S) \
    { YccToRgbPairT<0, S>, YccToRgbPairT<1, S>, YccToRgbPairT<2, S>, YccToRgbPairT<3, S>, YccToRgbPairT<4, S>, YccToRgbPairT<5, S> }
    static constexpr K kRows[2][6] = {ORV_ROWS_OF(0), ORV_ROWS_OF(1)};
#undef ORV_ROWS_OF
    kRows[shift ? 1 : 0][id](y0, y1, cb, cr, cStep, d0, d1, w);
}
// ---- LAB ----

// One pixel a 32-bit lane: the decoding as 32-bit entries for the gathers,
// its linear branch folded in, and the companding function read whole from
// its table of 16-bit values (a 4-byte read at 2 t, the high half dropped).
const int32_t* labLinearTable() {
    static const struct Table {
        int32_t v[256];
        Table() {
            for (int i = 0; i < 256; ++i) v[i] = i <= 10 ? (i * 20369 + 2048) >> 12 : kLabGamma[i];
        }
    } t;
    return t.v;
}

void LabRow(const uint8_t* src, uint8_t* dst, uint32_t w) {
    using D32 = hn::ScalableTag<int32_t>;
    const D32 d;
    const hn::RebindToUnsigned<D32> du;
    const int32_t* linear = labLinearTable();
    const int32_t* compandBytes = reinterpret_cast<const int32_t*>(labCompandTable());
    const size_t n = hn::Lanes(d);
    const auto k255 = hn::Set(d, 255);
    auto mac3 = [&](auto a, int ka, auto b, int kb, auto c, int kc, int round) {
        return hn::Add(hn::Add(hn::Mul(a, Weight(d, ka)), hn::Mul(b, Weight(d, kb))),
                       hn::Add(hn::Mul(c, Weight(d, kc)), hn::Set(d, round)));
    };
    auto compand = [&](auto v) {
        return hn::And(hn::GatherOffset(d, compandBytes, hn::ShiftLeft<1>(v)), hn::Set(d, 0xFFFF));
    };
    size_t x = 0;
    for (; x + n <= w; x += n) {
        const auto px = hn::BitCast(d, hn::LoadU(du, reinterpret_cast<const uint32_t*>(src + 4 * x)));
        const auto bl = hn::GatherIndex(d, linear, hn::And(px, k255));
        const auto gl = hn::GatherIndex(d, linear, hn::And(hn::ShiftRight<8>(px), k255));
        const auto rl = hn::GatherIndex(d, linear, hn::And(hn::ShiftRight<16>(px), k255));
        const auto m16 = hn::Set(d, 0xFFFF);
        const auto x0 = hn::And(hn::ShiftRight<15>(mac3(rl, 13515, gl, 11717, bl, 5913, 16384)), m16);
        const auto xn = hn::And(hn::ShiftRight<13>(hn::Add(hn::Mul(x0, Weight(d, 17238)), hn::Set(d, 4096))), m16);
        const auto yn = hn::And(hn::ShiftRight<14>(mac3(rl, 6969, gl, 23434, bl, 2365, 16384)), hn::Set(d, 0xFFFE));
        const auto z0 = hn::And(hn::ShiftRight<15>(mac3(rl, 634, gl, 3906, bl, 31140, 16384)), m16);
        const auto zn = hn::And(hn::ShiftRight<13>(hn::Add(hn::Mul(z0, Weight(d, 15047)), hn::Set(d, 4096))), m16);
        const auto fx = compand(xn), fy = compand(yn), fz = compand(zn);
        const auto k8192 = hn::Set(d, 8192);
        const auto L = hn::And(hn::Add(hn::ShiftRight<14>(hn::Add(hn::Mul(fy, Weight(d, 116)), k8192)), hn::Set(d, 240)),
                               k255);
        const auto A = hn::And(hn::ShiftRight<14>(hn::Add(hn::Mul(hn::Sub(fx, fy), Weight(d, 500)), k8192)), k255);
        const auto B = hn::And(hn::ShiftRight<14>(hn::Add(hn::Mul(hn::Sub(fy, fz), Weight(d, 200)), k8192)), k255);
        const auto out = hn::Or(L, hn::Or(hn::ShiftLeft<8>(A), hn::ShiftLeft<16>(B)));
        hn::StoreU(hn::BitCast(du, out), du, reinterpret_cast<uint32_t*>(dst + 4 * x));
    }
    if (x < w) labRow(src + 4 * x, dst + 4 * x, uint32_t(w - x));
}
#endif  // HWY_TARGET == HWY_SCALAR

}  // namespace HWY_NAMESPACE
}  // namespace orv::color
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv::color {

HWY_EXPORT(RepackRow);
HWY_EXPORT(RgbToYccRow);
HWY_EXPORT(YccToRgbPair);
HWY_EXPORT(LabRow);

void labRowFast(const uint8_t* src, uint8_t* dst, uint32_t w) { HWY_DYNAMIC_DISPATCH(LabRow)(src, dst, w); }

void repackRowFast(const Packed& s, const Packed& d, const uint8_t* src, uint8_t* dst, uint32_t w) {
    const int si = packingId(s), di = packingId(d);
    if (si < 0 || di < 0) return repackRowC(s, d, src, dst, w);
    HWY_DYNAMIC_DISPATCH(RepackRow)(si, di, src, dst, w);
}

void rgbToYccRowFast(const Packed& p, const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, uint32_t cStep,
                     uint32_t w, ChromaPick pick) {
    const int id = packingId(p);
    if (id < 0) return rgbToYccRowC(p, src, y, cb, cr, cStep, w, pick);
    HWY_DYNAMIC_DISPATCH(RgbToYccRow)(id, src, y, cb, cr, cStep, w, pick);
}

void yccToRgbPairFast(const Packed& p, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr,
                      uint32_t cStep, uint32_t shift, uint8_t* d0, uint8_t* d1, uint32_t w) {
    const int id = packingId(p);
    if (id < 0) return yccToRgbPairC(p, y0, y1, cb, cr, cStep, shift, d0, d1, w);
    HWY_DYNAMIC_DISPATCH(YccToRgbPair)(id, y0, y1, cb, cr, cStep, shift, d0, d1, w);
}

void yccToRgbRowFast(const Packed& p, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t cStep,
                     uint32_t shift, uint8_t* dst, uint32_t w) {
    yccToRgbPairFast(p, y, nullptr, cb, cr, cStep, shift, dst, nullptr, w);
}

}  // namespace orv::color
#endif  // HWY_ONCE
