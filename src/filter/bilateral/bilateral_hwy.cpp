// Bilateral filters' vector kernels, dispatched per CPU: the interior of
// the windowed filters (combined weights looked up by the grey-level
// difference) and the column steps of the recursive filter. Each equals its
// C form bit for bit.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#undef HWY_TARGET_INCLUDE
// Compiles the kernels once per CPU target through foreach_target, then exports entry points that
// pick the best target at run time. The windowed kernels take combined weights from tables indexed
// by the grey-level difference, sum weight times pixel and weight over the taps, and divide. Rows
// evaluates the full disc at each pixel; SymRow computes half the weights and reads the rest from
// a ring, so the rows of a band must go through it in order. The recursive kernels run along rows
// first, forward then backward, and next down and up the columns. Pixels that do not fill a vector
// go through scalar code with the same arithmetic.
#define HWY_TARGET_INCLUDE "filter/bilateral/bilateral_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/bilateral/bilateral.h"
#include "orv_bytelut-inl.h"

// Code from here to HWY_AFTER_NAMESPACE is built with the current target's instruction set, in a
// namespace of its own per target.
HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DI = hn::ScalableTag<int32_t>;
using VI = hn::Vec<DI>;

#if HWY_TARGET != HWY_SCALAR
// (num + den / 2) / den by the five-step fixed-point reciprocal of den.
HWY_INLINE VI FixedDivide(DI di, VI num, VI den) {
    const hn::RebindToUnsigned<DI> du;
    const hn::Rebind<float, DI> df;
    const hn::Repartition<uint64_t, decltype(du)> d64;
    // den / 2 is added first so that the truncating shift at the end rounds to nearest. Unsigned
    // lanes are needed for the widening multiply below.
    const auto n = hn::BitCast(du, hn::Add(num, hn::ShiftRight<1>(den)));
    // The shift bringing den's highest bit to bit 30, from its float exponent
    // (den < 2^24 is exact as a float).
    const auto e = hn::Sub(hn::ShiftRight<23>(hn::BitCast(di, hn::ConvertTo(df, den))), hn::Set(di, 127));
    // Equals countl_zero(den) - 1 of the C form: den = 4 has exponent 2, so s is 28. A lane with
    // den 0 gets a meaningless shift, and the last line sets its result to 0.
    const auto s = hn::Sub(hn::Set(di, 30), e);
    const auto h = hn::BitCast(di, hn::ShiftRight<16>(hn::Shl(hn::BitCast(du, den), hn::BitCast(du, s))));
    auto x = hn::Set(di, 0x5555);
    for (int i = 0; i < 5; ++i) {
        // The same constants, step count and rounding as bilateralFixedDivide; changing one side
        // alone would break the equality between vector and tail pixels.
        const auto t = hn::Sub(hn::Set(di, (int32_t(1) << 30) + (int32_t(1) << 15)), hn::Mul(x, h));
        const auto u = hn::Mul(x, hn::ShiftRight<16>(t));
        x = hn::ShiftRight<1>(hn::Add(hn::ShiftRight<12>(u), hn::Set(di, 1)));
    }
    // (x * n) >> (45 - s) in 64 bits, even and odd lanes apart.
    const auto xu = hn::BitCast(du, x);
    // Viewed as 64-bit lanes, this holds the even lane's shift in the low half and the odd lane's
    // in the high half. Hence the mask for qe and the shift by 32 for qo.
    const auto sh = hn::BitCast(d64, hn::BitCast(du, hn::Sub(hn::Set(di, 45), s)));
    const auto lo = hn::Set(d64, 0xFFFFFFFFull);
    const auto qe = hn::Shr(hn::MulEven(xu, n), hn::And(sh, lo));
    // MulEven multiplies just the even 32-bit lanes, so the odd ones are moved down into even
    // places first.
    const auto odd = [&](hn::Vec<decltype(du)> v) {
        return hn::BitCast(du, hn::ShiftRight<32>(hn::BitCast(d64, v)));
    };
    const auto qo = hn::Shr(hn::MulEven(odd(xu), odd(n)), hn::ShiftRight<32>(sh));
    // Puts the two halves back in lane order. The quotients of weighted averages fit in 32 bits,
    // so masking qe and shifting qo lose nothing.
    const auto q = hn::BitCast(di, hn::Or(hn::And(qe, lo), hn::ShiftLeft<32>(qo)));
    const auto r = hn::Min(hn::Max(q, hn::Zero(di)), hn::Set(di, 255));
    return hn::IfThenZeroElse(hn::Eq(den, hn::Zero(di)), r);
}

// (float)num * (1.0f / (float)den), rounded to nearest.
HWY_INLINE VI FloatDivide(DI di, VI num, VI den) {
    const hn::Rebind<float, DI> df;
    // Two separate roundings, as in bilateralFloatDivide. No clamp is needed because a weighted
    // average of bytes stays within 0 .. 255 once rounded.
    const auto q = hn::Mul(hn::ConvertTo(df, num), hn::Div(hn::Set(df, 1.0f), hn::ConvertTo(df, den)));
    return hn::IfThenZeroElse(hn::Eq(den, hn::Zero(di)), hn::NearestInt(q));
}

#endif  // HWY_TARGET != HWY_SCALAR

// Works on L neighbouring pixels at once: per tap it loads their L neighbours at the tap's offset
// and gathers L weights. The caller must leave a margin of the disc's radius around the area, as
// no offset is checked.
void Rows(const DiscTaps& t, const uint8_t* centre, ptrdiff_t srcStride, uint32_t rows, uint32_t count, uint8_t* dst,
          ptrdiff_t dstStride) {
    const DI di;
    const hn::Rebind<uint8_t, DI> d8;
    const hn::RebindToUnsigned<DI> du;
    const size_t L = hn::Lanes(di);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* c0 = centre + ptrdiff_t(y) * srcStride;
        uint8_t* d = dst + ptrdiff_t(y) * dstStride;
        size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
        // A full vector is required to fit in count, so the loads touch no byte that the scalar
        // form would not read for the same pixels.
        for (; x + L <= count; x += L) {
            const auto c = hn::PromoteTo(di, hn::LoadU(d8, c0 + x));
            // With a fixed centre the sums start from its weight and t holds no tap for it;
            // otherwise the centre is one of the taps and the sums start at 0.
            auto num = t.centreFixed ? hn::Mul(c, hn::Set(di, 65534)) : hn::Zero(di);
            auto den = t.centreFixed ? hn::Set(di, 65534) : hn::Zero(di);
            for (uint32_t k = 0; k < t.count; ++k) {
                const auto p = hn::PromoteTo(di, hn::LoadU(d8, c0 + x + t.offset[k]));
                // The tables hold 32-bit entries so that they can be gathered directly. The
                // absolute difference is within 0 .. 255, the size of a table.
                const auto w = hn::GatherIndex(di, reinterpret_cast<const int32_t*>(t.table[t.cls[k]]),
                                               hn::Abs(hn::Sub(p, c)));
                num = hn::Add(num, hn::Mul(w, p));
                den = hn::Add(den, w);
            }
            const auto r = t.floatDivide ? FloatDivide(di, num, den) : FixedDivide(di, num, den);
            // The division results are already within 0 .. 255, so keeping the low byte is exact.
            hn::StoreU(hn::TruncateTo(d8, hn::BitCast(du, r)), d8, d + x);
        }
#else
        (void)L;
        (void)du;
        (void)d8;
#endif
        // Handles the last pixels of a row, and whole rows on the scalar target or when count is
        // below one vector.
        for (; x < count; ++x) d[x] = bilateralInteriorPixel(t, c0 + x);
    }
}

// A forward tap of pixel X and the mirror tap of the pixel it points at compare the same two
// pixels, so one lookup serves both. With tap (1, -1), pixel (10, 20) has its mirror at row 9,
// column 21, whose stored weight already points at (10, 20). s and t must come from the same
// tables. Unless fresh is set, the previous call must have been for row y - 1 with the same ring.
void SymRow(const SymTaps& s, const DiscTaps& t, const uint8_t* const* rows, uint32_t w, uint32_t y, bool fresh,
            uint8_t* d, uint16_t* ring) {
    const uint32_t r = s.r;
    // Row yy of the window (y - r <= yy <= y + r), from column x.
    auto px = [&](int64_t yy, int64_t x) { return rows[yy - int64_t(y) + r] + x; };
#if HWY_TARGET == HWY_SCALAR
    (void)ring;
    (void)fresh;
    for (uint32_t x = r; x + r < w; ++x) d[x] = bilateralInteriorPixel(t, px(y, x));
#else
    const DI di;
    const hn::Rebind<uint8_t, DI> d8;
    const hn::Rebind<uint16_t, DI> d16;
    const hn::RebindToUnsigned<DI> du;
    const size_t L = hn::Lanes(di);
    // Per tap the ring keeps r + 1 rows, enough for y - r to y. With r = 2 and y = 7, rows 5, 6
    // and 7 sit in slots 2, 0 and 1, and row 7 replaces row 4.
    auto slot = [&](uint32_t f, int64_t yy) { return ring + (size_t(f) * (r + 1) + size_t(yy % (r + 1))) * w; };
    // The forward weights of row yy: tap f of pixel X, for the X whose tap
    // lies inside the row.
    auto weights = [&](int64_t yy) {
        // Forward taps have fy >= 0, so even for the oldest row, y - r, no row above the window is
        // needed.
        for (uint32_t f = 0; f < s.forward; ++f) {
            const int fx = s.fx[f];
            const uint32_t* table = t.table[s.cls[f]];
            uint16_t* out = slot(f, yy);
            // Columns whose tap would fall outside the row are left unwritten. The outputs never
            // read them: for fx = -2 the mirror weight is read at x + 2, which is at least 2.
            const size_t a = fx < 0 ? size_t(-fx) : 0, e = fx > 0 ? w - size_t(fx) : w;
            const uint8_t* c = px(yy, 0);
            // The pointer is already moved by fx, so c[x] and q[x] are the two pixels whose
            // difference gives out[x].
            const uint8_t* q = px(yy + s.fy[f], fx);
            size_t x = a;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
            {
                // 32 weights at a time from the 256-entry table held in eight
                // registers: four two-register word permutes, chosen by the
                // index's two top bits.
                const hn::ScalableTag<uint16_t> dw;
                const hn::Rebind<uint8_t, decltype(dw)> db;
                const uint16_t* t16 = s.table16[s.cls[f]];
                __m512i tab[8];
                // Eight registers of 32 words hold the 256 entries in order.
                for (int i = 0; i < 8; ++i) tab[i] = _mm512_loadu_si512(t16 + 32 * i);
                for (; x + 32 <= e; x += 32) {
                    const auto cv = hn::PromoteTo(dw, hn::LoadU(db, c + x));
                    const auto qv = hn::PromoteTo(dw, hn::LoadU(db, q + x));
                    // One of the two saturated differences is 0, so their OR is the absolute
                    // difference without widening to signed.
                    const __m512i idx = hn::Or(hn::SaturatedSub(qv, cv), hn::SaturatedSub(cv, qv)).raw;
                    // The permute uses the low six bits of an index, so l0 to l3 answer for
                    // entries 0-63, 64-127, 128-191 and 192-255.
                    const __m512i l0 = _mm512_permutex2var_epi16(tab[0], idx, tab[1]);
                    const __m512i l1 = _mm512_permutex2var_epi16(tab[2], idx, tab[3]);
                    const __m512i l2 = _mm512_permutex2var_epi16(tab[4], idx, tab[5]);
                    const __m512i l3 = _mm512_permutex2var_epi16(tab[6], idx, tab[7]);
                    // Bits 6 and 7 then choose among the four answers. A difference of 200 is 128
                    // + 64 + 8, which takes l3, entry 8 of its 64.
                    const __mmask32 b6 = _mm512_test_epi16_mask(idx, _mm512_set1_epi16(64));
                    const __mmask32 b7 = _mm512_test_epi16_mask(idx, _mm512_set1_epi16(128));
                    const __m512i lo = _mm512_mask_mov_epi16(l0, b6, l1), hi = _mm512_mask_mov_epi16(l2, b6, l3);
                    _mm512_storeu_si512(out + x, _mm512_mask_mov_epi16(lo, b7, hi));
                }
            }
#elif HWY_TARGET == HWY_AVX2
            {
                // A vector of byte differences at a time: the 16-bit table
                // looked up as its low and its high bytes, 32 weights in 64
                // shuffles and blends (twice as fast as the gathers here; on
                // the 16-byte targets the gathers stay faster).
                HWY_ALIGN uint8_t planes[2][256];
                const hn::ScalableTag<uint8_t> db;
                const size_t NB = hn::Lanes(db);
                const uint8_t* t8 = reinterpret_cast<const uint8_t*>(s.table16[s.cls[f]]);
                for (size_t i = 0; i < 256; i += NB) {
                    hn::Vec<decltype(db)> lo, hi;
                    // Splits the 16-bit entries into a plane of low bytes and a plane of high
                    // bytes, because the lookup works on bytes. The planes are aligned for the
                    // Store calls.
                    hn::LoadInterleaved2(db, t8 + 2 * i, lo, hi);
                    hn::Store(lo, db, planes[0] + i);
                    hn::Store(hi, db, planes[1] + i);
                }
                const uint8_t* luts[2] = {planes[0], planes[1]};
                const ByteTables<2> tabs(luts);
                for (; x + NB <= e; x += NB) {
                    const auto cv = hn::LoadU(db, c + x), qv = hn::LoadU(db, q + x);
                    hn::Vec<decltype(db)> wv[2];
                    tabs.Lookup(hn::Or(hn::SaturatedSub(qv, cv), hn::SaturatedSub(cv, qv)), wv);
                    // Interleaving low and high bytes again restores 16-bit weights in column
                    // order.
                    hn::StoreInterleaved2(wv[0], wv[1], db, reinterpret_cast<uint8_t*>(out + x));
                }
            }
#endif
            // Finishes what the wide loop left over, and does the whole range on targets that have
            // no wide loop.
            for (; x + L <= e; x += L) {
                const auto dv =
                    hn::Abs(hn::Sub(hn::PromoteTo(di, hn::LoadU(d8, q + x)), hn::PromoteTo(di, hn::LoadU(d8, c + x))));
                const auto wv = hn::GatherIndex(di, reinterpret_cast<const int32_t*>(table), dv);
                hn::StoreU(hn::TruncateTo(d16, hn::BitCast(du, wv)), d16, out + x);
            }
            // Narrowing the table entry loses nothing, since symTaps refuses tables with weights
            // beyond 16 bits.
            for (; x < e; ++x) out[x] = uint16_t(table[q[x] > c[x] ? q[x] - c[x] : c[x] - q[x]]);
        }
    };
    // A band's first row: the weights of the r rows above it first.
    if (fresh)
        for (int64_t yy = int64_t(y) - r; yy < int64_t(y); ++yy) weights(yy);
    // Must come before any output of this row: a tap with fy = 0 has its mirror in row y too, so
    // both of its weights are read from the slot filled here.
    weights(y);
    // Per forward tap: the rows of its pixels and weights, and those of its
    // mirror (the weight of the pixel it points back from), all at column
    // x + fx or x - fx.
    // (pf, wf at x + fx; pb, wb at x - fx: each pointer offset by its fx).
    const uint8_t* pf[kMaxDisc / 2];
    const uint8_t* pb[kMaxDisc / 2];
    const uint16_t* wf[kMaxDisc / 2];
    const uint16_t* wb[kMaxDisc / 2];
    // The pointers are set up once per row, so the loop over pixels needs no modulo or row lookup.
    for (uint32_t f = 0; f < s.forward; ++f) {
        const int fy = s.fy[f];
        const ptrdiff_t fx = s.fx[f];
        pf[f] = px(int64_t(y) + fy, 0) + fx;
        pb[f] = px(int64_t(y) - fy, 0) - fx;
        wf[f] = slot(f, y);
        // The mirror lies at column x - fx of row y - fy, and its weight was stored there under
        // the same tap f. With fx > 0 the pointer starts before the slot, but it is read from x =
        // r on, and fx is at most r.
        wb[f] = slot(f, int64_t(y) - fy) - fx;
    }
    const auto wc = hn::Set(di, int32_t(s.centreWeight));
    const uint8_t* row = px(y, 0);
    // N vectors of outputs from x: their divisions' long chains interleave.
    auto outputs = [&](auto n, size_t x) HWY_ATTR {
        constexpr size_t N = decltype(n)::value;
        hn::Vec<DI> num[N], den[N];
        for (size_t j = 0; j < N; ++j) {
            // The centre's difference from itself is 0, so its weight is a constant and needs no
            // lookup.
            num[j] = hn::Mul(hn::PromoteTo(di, hn::LoadU(d8, row + x + j * L)), wc);
            den[j] = wc;
        }
        for (uint32_t f = 0; f < s.forward; ++f)
            for (size_t j = 0; j < N; ++j) {
                const size_t xj = x + j * L;
                // Promoted as unsigned, since weights above 32767 would turn negative as signed
                // 16-bit values.
                const auto wfv = hn::BitCast(di, hn::PromoteTo(du, hn::LoadU(d16, wf[f] + xj)));
                const auto pfv = hn::PromoteTo(di, hn::LoadU(d8, pf[f] + xj));
                const auto wbv = hn::BitCast(di, hn::PromoteTo(du, hn::LoadU(d16, wb[f] + xj)));
                const auto pbv = hn::PromoteTo(di, hn::LoadU(d8, pb[f] + xj));
                // Adds the tap and its mirror together, so forward passes cover the full disc: 6
                // for the 5x5 filter instead of 12.
                num[j] = hn::Add(num[j], hn::Add(hn::Mul(wfv, pfv), hn::Mul(wbv, pbv)));
                den[j] = hn::Add(den[j], hn::Add(wfv, wbv));
            }
        // The divisions start once the sums of all N vectors are ready, which lets the processor
        // overlap them.
        for (size_t j = 0; j < N; ++j) {
            const auto res = t.floatDivide ? FloatDivide(di, num[j], den[j]) : FixedDivide(di, num[j], den[j]);
            hn::StoreU(hn::TruncateTo(d8, hn::BitCast(du, res)), d8, d + x + j * L);
        }
    };
    // The first and last r pixels of the row are not written, as their disc leaves the image. The
    // loops step down from two vectors to one and then to single pixels.
    size_t x = r;
    for (; x + 2 * L + r <= w; x += 2 * L) outputs(std::integral_constant<size_t, 2>(), x);
    for (; x + L + r <= w; x += L) outputs(std::integral_constant<size_t, 1>(), x);
    // Steps by the byte offsets in t and not through rows[], so the rows must lie in the image
    // itself at the stride the taps were built for.
    for (; x + r < w; ++x) d[x] = bilateralInteriorPixel(t, row + x);
#endif
}

// ---- recursive column steps ----

using DF = hn::ScalableTag<float>;

// a * b + c rounded once, on every target.
HWY_INLINE hn::Vec<DF> Fma(DF df, hn::Vec<DF> a, hn::Vec<DF> b, hn::Vec<DF> c) {
#if HWY_NATIVE_FMA
    (void)df;
    return hn::MulAdd(a, b, c);
#else
    // Without a native instruction a separate multiply and add would round twice and differ from
    // the C form in the last bit, so the lanes go through std::fma one by one.
    HWY_ALIGN float va[HWY_MAX_BYTES / 4], vb[HWY_MAX_BYTES / 4], vc[HWY_MAX_BYTES / 4];
    hn::Store(a, df, va);
    hn::Store(b, df, vb);
    hn::Store(c, df, vc);
    for (size_t i = 0; i < hn::Lanes(df); ++i) va[i] = std::fma(va[i], vb[i], vc[i]);
    return hn::Load(df, va);
#endif
}

// alpha * range[|p - q|] of a vector of pixels.
HWY_INLINE hn::Vec<DF> Feedback(DF df, const uint8_t* p, const uint8_t* q, const float* range, float alpha) {
    const hn::Rebind<int32_t, DF> di;
    const hn::Rebind<uint8_t, DF> d8;
    // Swapping p and q does not change the result, so callers may pass the two rows in either
    // order.
    const auto d = hn::Abs(hn::Sub(hn::PromoteTo(di, hn::LoadU(d8, p)), hn::PromoteTo(di, hn::LoadU(d8, q))));
    return hn::Mul(hn::Set(df, alpha), hn::GatherIndex(df, range, d));
}

// Rounded to nearest (ties to even), within 0 .. 255, as bytes.
HWY_INLINE void StoreBytes(DF df, hn::Vec<DF> v, uint8_t* dst) {
    const hn::Rebind<int32_t, DF> di;
    const hn::Rebind<uint8_t, DF> d8;
    // Clamped after rounding and before narrowing, because TruncateTo keeps just the low byte and
    // 256 would become 0.
    const auto r = hn::Min(hn::Max(hn::NearestInt(v), hn::Zero(di)), hn::Set(di, 255));
    hn::StoreU(hn::TruncateTo(d8, hn::BitCast(hn::RebindToUnsigned<decltype(di)>(), r)), d8, dst);
    (void)df;
}

// One fused multiply-add of scalars, inlined where the target has it.
HWY_INLINE float FmaOne(float a, float b, float c) {
#if HWY_NATIVE_FMA
    // A one-lane vector gives access to the fused instruction from scalar code.
    const hn::CappedTag<float, 1> d1;
    return hn::GetLane(hn::MulAdd(hn::Set(d1, a), hn::Set(d1, b), hn::Set(d1, c)));
#else
    return std::fma(a, b, c);
#endif
}

HWY_INLINE float RangeOf(const float* range, uint32_t a, uint32_t b) { return range[a > b ? a - b : b - a]; }

// The causal pass of M rows at once (independent recursions): y = p + a (y - p).
template <int M>
HWY_INLINE void HorizN(const uint8_t* const* src, const float* range, float* const* out, float alpha, uint32_t width) {
    // A pixel needs the output of the one before it, so a row cannot be split across vector lanes.
    // Running M rows in step gives the processor independent work while a result is pending.
    float y[M];
    // The first pixel has no predecessor and starts the recursion unchanged, so width must be at
    // least 1.
    for (int m = 0; m < M; ++m) out[m][0] = y[m] = src[m][0];
    for (uint32_t x = 1; x < width; ++x)
        for (int m = 0; m < M; ++m) {
            const float p = src[m][x];
            // With p = 100, previous output 120 and a factor of 0.5 the new output is 110. A
            // strong edge makes the factor small and the output stays near p.
            y[m] = FmaOne(alpha * RangeOf(range, src[m][x], src[m][x - 1]), y[m] - p, p);
            out[m][x] = y[m];
        }
}

// The anti-causal pass of M rows from their ends, averaged into the causal one.
template <int M>
HWY_INLINE void HorizRevN(const uint8_t* const* src, const float* range, float* const* out, float alpha,
                          uint32_t width) {
    // Needs the output of HorizN in out and may run just once over it, since it replaces those
    // values with the average.
    float q[M];
    for (int m = 0; m < M; ++m) {
        q[m] = src[m][width - 1];
        // The leftward pass starts from the last pixel itself, so here the average is of that
        // pixel and the forward result.
        out[m][width - 1] = FmaOne(0.5f, q[m], 0.5f * out[m][width - 1]);
    }
    // Starts at width - 2 and stops after 0; with width 1 it does not run. q keeps the leftward
    // value apart from the average stored in out.
    for (uint32_t x = width - 1; x-- > 0;)
        for (int m = 0; m < M; ++m) {
            const float v = src[m][x];
            q[m] = FmaOne(alpha * RangeOf(range, src[m][x], src[m][x + 1]), q[m] - v, v);
            out[m][x] = FmaOne(0.5f, q[m], 0.5f * out[m][x]);
        }
}

// Width 0 is skipped because HorizN writes the first element unconditionally.
void Horiz(const uint8_t* src, const float* range, float* out, float alpha, uint32_t width) {
    if (width) HorizN<1>(&src, range, &out, alpha, width);
}

// Takes pointers to the last elements of the row and turns them into pointers to the first: with
// width 5 it steps back by 4. outLast must already hold the forward result of Horiz.
void HorizRev(const uint8_t* srcLast, const float* range, float* outLast, float alpha, uint32_t width) {
    if (!width) return;
    const uint8_t* p = srcLast - (width - 1);
    float* out = outLast - (width - 1);
    HorizRevN<1>(&p, range, &out, alpha, width);
}

// Both row passes of up to four rows, interleaved.
void HorizRows(const uint8_t* const* src, const float* range, float* const* out, float alpha, uint32_t width,
               uint32_t rows) {
    // With width 0 the expression width - 1 would wrap round to a huge index.
    if (!width) return;
    // The forward pass of a group is complete before its backward pass starts, as the latter
    // averages into its results. rows should be 1 to 4: another count handles just the first row.
    switch (rows) {
    case 4: HorizN<4>(src, range, out, alpha, width); return HorizRevN<4>(src, range, out, alpha, width);
    case 3: HorizN<3>(src, range, out, alpha, width); return HorizRevN<3>(src, range, out, alpha, width);
    case 2: HorizN<2>(src, range, out, alpha, width); return HorizRevN<2>(src, range, out, alpha, width);
    default: HorizN<1>(src, range, out, alpha, width); return HorizRevN<1>(src, range, out, alpha, width);
    }
}

// Columns do not depend on one another, so unlike the row passes this one runs a full vector of
// them at once.
void VertTop(const uint8_t* srcPrev, const uint8_t* src, const float* h, const float* vPrev, float* v,
             const float* range, float alpha, uint32_t width) {
    const DF df;
    const size_t L = hn::Lanes(df);
    size_t x = 0;
    for (; x + L <= width; x += L) {
        const auto a = Feedback(df, src + x, srcPrev + x, range, alpha);
        const auto hv = hn::LoadU(df, h + x);
        // Computes h + a * (vPrev - h) in the same order and with the same single fusion as
        // recursiveVertTop, which the tail relies on for equal results.
        hn::StoreU(Fma(df, a, hn::Sub(hn::LoadU(df, vPrev + x), hv), hv), df, v + x);
    }
    // The remaining columns go to the C form with the pointers moved on by x; with none left it
    // does nothing.
    recursiveVertTop(srcPrev + x, src + x, h + x, vPrev + x, v + x, range, alpha, uint32_t(width - x));
}

void VertBottom(const uint8_t* srcNext, const uint8_t* src, const float* h, const float* uPrev, float* u,
                const float* range, const float* v, uint8_t* dst, float alpha, uint32_t width) {
    const DF df;
    const size_t L = hn::Lanes(df);
    size_t x = 0;
    for (; x + L <= width; x += L) {
        const auto b = Feedback(df, srcNext + x, src + x, range, alpha);
        const auto hv = hn::LoadU(df, h + x);
        // uv is stored for the row above to use as its uPrev and is also averaged with v at once,
        // so dst needs no later pass.
        const auto uv = Fma(df, b, hn::Sub(hn::LoadU(df, uPrev + x), hv), hv);
        hn::StoreU(uv, df, u + x);
        StoreBytes(df, hn::Mul(hn::Set(df, 0.5f), hn::Add(hn::LoadU(df, v + x), uv)), dst + x);
    }
    recursiveVertBottom(srcNext + x, src + x, h + x, uPrev + x, u + x, range, v + x, dst + x, alpha,
                        uint32_t(width - x));
}

// Averages the downward result with h, from which the upward pass begins at the bottom row. No
// pixel differences are needed.
void LastRow(const float* v, const float* h, uint8_t* dst, uint32_t width) {
    const DF df;
    const size_t L = hn::Lanes(df);
    size_t x = 0;
    for (; x + L <= width; x += L)
        StoreBytes(df, hn::Mul(hn::Set(df, 0.5f), hn::Add(hn::LoadU(df, v + x), hn::LoadU(df, h + x))), dst + x);
    recursiveLastRow(v + x, h + x, dst + x, uint32_t(width - x));
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
// Builds a table of the per-target versions of a function, from which HWY_DYNAMIC_DISPATCH picks
// at run time.
HWY_EXPORT(Rows);
HWY_EXPORT(SymRow);
HWY_EXPORT(VertTop);
HWY_EXPORT(Horiz);
HWY_EXPORT(HorizRev);
HWY_EXPORT(HorizRows);
HWY_EXPORT(VertBottom);
HWY_EXPORT(LastRow);

void bilateralRows(const DiscTaps& t, const uint8_t* centre, ptrdiff_t srcStride, uint32_t rows, uint32_t count,
                   uint8_t* dst, ptrdiff_t dstStride) {
    if (rows && count) HWY_DYNAMIC_DISPATCH(Rows)(t, centre, srcStride, rows, count, dst, dstStride);
}

// y must lie within r <= y < height - r. The ring needs symRingBytes bytes and must be kept
// between the rows of a band; parallel bands need a ring each.
void bilateralSymRow(const SymTaps& s, const DiscTaps& t, const uint8_t* const* rows, uint32_t width, uint32_t y,
                     bool fresh, uint8_t* dst, uint16_t* ring) {
    HWY_DYNAMIC_DISPATCH(SymRow)(s, t, rows, width, y, fresh, dst, ring);
}

void recursiveRowPasses(const uint8_t* const* src, const float* range, float* const* out, float alpha, uint32_t width,
                        uint32_t rows) {
    HWY_DYNAMIC_DISPATCH(HorizRows)(src, range, out, alpha, width, rows);
}

}  // namespace orv

using namespace orv;

namespace {

// The 5x5 and 7x7 kernels: rows - 2r output rows of width - 2r pixels; one
// spatial entry per distance (the first of the disc at it).
void discKernel(uint32_t r, const uint8_t* src, uint32_t width, uint32_t nRowsIn, uint32_t srcStride, uint8_t* dst,
                uint32_t dstStride, const uint16_t* range, const uint16_t* spatial) {
    // Checked first because the counts are unsigned: width - 2 * r would wrap for a narrow image.
    if (width <= 2 * r || nRowsIn <= 2 * r) return;
    BilateralTables tb;
    tb.disc = makeDisc(r);
    // spatial is read in disc order with one entry per position, so it must hold 13 entries for r
    // = 2 and 29 for r = 3.
    for (uint32_t k = 0; k < tb.disc.count; ++k) tb.spatial[k] = spatial[k];
    std::copy(range, range + 256, tb.range);
    DiscTaps taps;
    interiorTaps(tb, ptrdiff_t(srcStride), taps);
    // src is the corner of the input with its margins, while dst starts directly at the first
    // filtered pixel, the one at row r and column r of the input.
    bilateralRows(taps, src + size_t(r) * srcStride + r, ptrdiff_t(srcStride), nRowsIn - 2 * r, width - 2 * r, dst,
                  ptrdiff_t(dstStride));
}

}  // namespace

extern "C" {

ORVIK_API void BilateralFilter5x5(const uint8_t* src, uint32_t width, uint32_t nRowsIn, uint32_t srcStride,
                                  uint8_t* dst, uint32_t dstStride, const uint16_t* colourTable,
                                  const uint16_t* spatialTable) {
    discKernel(2, src, width, nRowsIn, srcStride, dst, dstStride, colourTable, spatialTable);
}

ORVIK_API void BilateralFilter7x7(const uint8_t* src, uint32_t width, uint32_t nRowsIn, uint32_t srcStride,
                                  uint8_t* dst, uint32_t dstStride, const uint16_t* colourTable,
                                  const uint16_t* spatialTable) {
    discKernel(3, src, width, nRowsIn, srcStride, dst, dstStride, colourTable, spatialTable);
}

ORVIK_API void BilateralFilter9x9(const uint8_t* src, uint8_t* dst, const uint16_t* colourTable, uint32_t srcStride,
                                  const uint32_t* pairWeights, const int32_t* pairOffsets, uint32_t count) {
    // The centre and 24 pairs of taps walked from the disc's top pixel.
    DiscTaps taps;
    taps.centreFixed = taps.floatDivide = true;
    // src points at the top of the first pixel's disc, so the centre is four rows below it.
    const ptrdiff_t centre = 4 * ptrdiff_t(srcStride);
    // pos follows the first tap of a pair, measured from the top pixel; subtracting centre makes
    // it an offset from the centre pixel.
    ptrdiff_t pos = 0;
    // 24 pairs make 48 taps, which with the fixed centre cover the 49 positions of the disc.
    for (int j = 0; j < 24; ++j) {
        addTap(taps, pos - centre, pairWeights[2 * j], colourTable);
        // The even offset leads from the first tap of a pair to its second. The odd one leads from
        // the first tap to the next pair, so both are relative to the same pos.
        addTap(taps, pos + pairOffsets[2 * j] - centre, pairWeights[2 * j + 1], colourTable);
        pos += pairOffsets[2 * j + 1];
    }
    // Filters one row of count pixels, so the output stride of 0 is never multiplied by more than
    // row 0.
    bilateralRows(taps, src + centre, ptrdiff_t(srcStride), 1, count, dst, 0);
}

ORVIK_API void BilateralRecursive_horiz_asm(const uint8_t* srcRow, const float* table, float* outRow, float alpha,
                                            uint32_t width) {
    HWY_DYNAMIC_DISPATCH(Horiz)(srcRow, table, outRow, alpha, width);
}

// Expects pointers to the last pixel and the last float, and an output row already filled by the
// forward pass.
ORVIK_API void BilateralRecursive_horiz_asm_rev(const uint8_t* srcLast, const float* table, float* outLast,
                                                float alpha, uint32_t width) {
    HWY_DYNAMIC_DISPATCH(HorizRev)(srcLast, table, outLast, alpha, width);
}

// Called from the second row down, with vPrevRow the result for the row above.
ORVIK_API void BilateralRecursive_vert_top_asm(const uint8_t* srcPrevRow, const uint8_t* srcRow, const float* hRow,
                                               const float* vPrevRow, float* vRow, const float* table, float alpha,
                                               uint32_t width) {
    HWY_DYNAMIC_DISPATCH(VertTop)(srcPrevRow, srcRow, hRow, vPrevRow, vRow, table, alpha, width);
}

// For the bottom row, where the upward pass begins. Its hRow then serves as uPrevRow for the row
// above it.
ORVIK_API void BilateralRecursive_vert_bot_asm_1(const float* vRow, const float* hRow, uint8_t* dstRow,
                                                 uint32_t width) {
    HWY_DYNAMIC_DISPATCH(LastRow)(vRow, hRow, dstRow, width);
}

// Called from the last row but one upwards, passing the uRow of one call as uPrevRow of the next;
// vRow is the downward result of the same row.
ORVIK_API void BilateralRecursive_vert_bot_asm_2(const uint8_t* srcNextRow, const uint8_t* srcRow, const float* hRow,
                                                 const float* uPrevRow, float* uRow, const float* table,
                                                 const float* vRow, uint8_t* dstRow, float alpha, uint32_t width) {
    HWY_DYNAMIC_DISPATCH(VertBottom)(srcNextRow, srcRow, hRow, uPrevRow, uRow, table, vRow, dstRow, alpha, width);
}

}  // extern "C"
#endif  // HWY_ONCE
