// Scaling kernels dispatched per CPU: the two-tap producer's passes (a
// source row widened to floats, its columns interpolated, two rows blended
// into bytes). Fused multiply-adds are fused on every target: targets
// without a fused vector multiply-add run the same loop one column at a
// time with std::fma.
#include <cmath>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample/scale/scale_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "resample/scale/scale.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void WidenRow(const uint8_t* src, float* out, uint32_t n) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const size_t N = hn::Lanes(df);
    size_t x = 0;
    for (; x + N <= n; x += N) hn::StoreU(hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, src + x))), df, out + x);
    for (; x < n; ++x) out[x] = src[x];
}

void InterpolateColumns(const float* row, const scale::ColTaps& t, float* out, uint32_t c0, uint32_t c1) {
    size_t j = c0;
#if HWY_NATIVE_FMA && HWY_TARGET != HWY_SCALAR
    // The taps of a vector of columns rise with the columns: while they span
    // at most two vectors of the row, those two vectors are loaded and the
    // taps picked from them by lane (the row keeps 2 * MaxLanes readable
    // floats past its end).
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const size_t N = hn::Lanes(df);
    const auto lanes = hn::Set(di, int32_t(N)), mask = hn::Set(di, int32_t(N - 1));
    for (; j + N <= c1; j += N) {
        const int32_t base = t.i0[j];
        if (size_t(t.i1[j + N - 1] - base) >= 2 * N) {
            for (size_t k = j; k < j + N; ++k) out[k] = std::fma(t.w0[k], row[t.i0[k]], t.w1[k] * row[t.i1[k]]);
            continue;
        }
        const auto v0 = hn::LoadU(df, row + base), v1 = hn::LoadU(df, row + base + N);
        auto pick = [&](const int32_t* idx) {
            const auto r = hn::Sub(hn::LoadU(di, idx + j), hn::Set(di, base));
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
            // One permute over both vectors (index bit 4 selects v1).
            (void)lanes, (void)mask;
            return decltype(v0){_mm512_permutex2var_ps(v0.raw, r.raw, v1.raw)};
#else
            const auto in = hn::IndicesFromVec(df, hn::And(r, mask));
            return hn::IfThenElse(hn::RebindMask(df, hn::Lt(r, lanes)), hn::TableLookupLanes(v0, in),
                                  hn::TableLookupLanes(v1, in));
#endif
        };
        const auto a = pick(t.i0), b = pick(t.i1);
        hn::StoreU(hn::MulAdd(hn::LoadU(df, t.w0 + j), a, hn::Mul(hn::LoadU(df, t.w1 + j), b)), df, out + j);
    }
#endif
    for (; j < c1; ++j) out[j] = std::fma(t.w0[j], row[t.i0[j]], t.w1[j] * row[t.i1[j]]);
}

// The column pass straight from a source row's bytes, for taps that all lie
// inside the row (widened index i reads byte i - 1): on 512-bit targets the
// 32 bytes from a vector's first tap are widened in registers and the taps
// picked by one permute, on AVX2 the column groups' bytes picked first;
// false elsewhere (the caller widens the row).
bool InterpolateColumnsFromBytes(const uint8_t* src, uint32_t srcWidth, const scale::ColTaps& t, float* out,
                                 uint32_t c0, uint32_t c1) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    constexpr size_t N = 16;
    static_assert(hn::MaxLanes(df) == N, "512-bit vectors of floats");
    const int32_t* i0 = t.i0;
    const int32_t* i1 = t.i1;
    const float* w0 = t.w0;
    const float* w1 = t.w1;
    auto one = [&](size_t k) {
        out[k] = std::fma(w0[k], float(src[i0[k] - 1]), w1[k] * float(src[i1[k] - 1]));
    };
    size_t j = c0;
    for (; j + N <= c1; j += N) {
        const int32_t first = i0[j];
        if (uint32_t(i1[j + N - 1] - first) >= 2 * N || uint64_t(first) - 1 + 2 * N > srcWidth) {
            for (size_t k = j; k < j + N; ++k) one(k);
            continue;
        }
        const uint8_t* p = src + (first - 1);
        const auto v0 = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, p)));
        const auto v1 = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, p + N)));
        auto pick = [&](const int32_t* idx) {
            const auto r = hn::Sub(hn::LoadU(di, idx + j), hn::Set(di, first));
            return decltype(v0){_mm512_permutex2var_ps(v0.raw, r.raw, v1.raw)};
        };
        const auto a = pick(i0), b = pick(i1);
        hn::StoreU(hn::MulAdd(hn::LoadU(df, w0 + j), a, hn::Mul(hn::LoadU(df, w1 + j), b)), df, out + j);
    }
    for (; j < c1; ++j) one(j);
    return true;
#elif HWY_TARGET == HWY_AVX2
    // A group of 8 columns with a base: its taps' bytes picked from the 16
    // bytes at the base (i0, i1 pairs), split and widened to floats.
    if (!t.base) return false;
    constexpr uint32_t G = scale::kGroup;
    const int32_t* const base = t.base;
    const uint8_t* const picks = t.pick;
    const int32_t* i0 = t.i0;
    const int32_t* i1 = t.i1;
    const float* w0 = t.w0;
    const float* w1 = t.w1;
    auto one = [&](size_t k) {
        out[k] = std::fma(w0[k], float(src[i0[k] - 1]), w1[k] * float(src[i1[k] - 1]));
    };
    (void)srcWidth;
    size_t j = c0;
    for (; j < c1 && j % G; ++j) one(j);
    const __m256i low = _mm256_set1_epi32(0xFF);
    for (; j + G <= c1; j += G) {
        const int32_t b = base[j / G];
        if (b < 0) {
            for (size_t k = j; k < j + G; ++k) one(k);
            continue;
        }
        const __m128i p = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(picks + 2 * j)));
        const __m256i pairs = _mm256_cvtepu16_epi32(p);
        const __m256 a = _mm256_cvtepi32_ps(_mm256_and_si256(pairs, low));
        const __m256 c = _mm256_cvtepi32_ps(_mm256_srli_epi32(pairs, 8));
        _mm256_storeu_ps(out + j, _mm256_fmadd_ps(_mm256_loadu_ps(w0 + j), a, _mm256_mul_ps(_mm256_loadu_ps(w1 + j), c)));
    }
    for (; j < c1; ++j) one(j);
    return true;
#else
    (void)src, (void)srcWidth, (void)t, (void)out, (void)c0, (void)c1;
    return false;
#endif
}

// Truncated to a byte: NaN 255, clamped to 0..255.
inline uint8_t byteOf(float v) {
    if (!(v >= 0.f)) return v != v ? 255 : 0;
    return v >= 255.f ? 255 : uint8_t(v);
}

// The bytes of a vector of samples: truncated, clamped to 0..255, NaN 255.
template <class DF>
HWY_INLINE void StoreBytes(DF df, hn::Vec<DF> v, uint8_t* out) {
    const hn::Rebind<uint8_t, DF> d8;
    const auto top255 = hn::Set(df, 255.f);
    v = hn::IfThenElse(hn::Ne(v, v), top255, hn::Min(hn::Max(v, hn::Zero(df)), top255));
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    // v in [0, 255]: truncated, then the low byte of each lane.
    hn::StoreU(hn::Vec<decltype(d8)>{_mm512_cvtepi32_epi8(_mm512_cvttps_epi32(v.raw))}, d8, out);
#else
    hn::StoreU(hn::DemoteTo(d8, hn::ConvertTo(hn::RebindToSigned<DF>(), v)), d8, out);
#endif
}

void BlendRows(const float* top, const float* bottom, float w0, float w1, float offset, bool oneRow, uint8_t* out,
               uint32_t c0, uint32_t c1) {
    size_t j = c0;
#if HWY_NATIVE_FMA
    const hn::ScalableTag<float> df;
    const size_t N = hn::Lanes(df);
    const auto vw0 = hn::Set(df, w0), vw1 = hn::Set(df, w1), voff = hn::Set(df, offset);
    for (; j + N <= c1; j += N) {
        const auto b = hn::LoadU(df, bottom + j);
        StoreBytes(df, oneRow ? hn::Add(b, voff) : hn::MulAdd(vw0, hn::LoadU(df, top + j), hn::Add(hn::Mul(vw1, b), voff)),
                   out + j);
    }
#endif
    for (; j < c1; ++j) out[j] = byteOf(oneRow ? bottom[j] + offset : std::fma(w0, top[j], w1 * bottom[j] + offset));
}

// out[k] = bytes of 0.5 + (total[k] + w1 kept[k]) (no fused operation),
// truncated, NaN 255.
void AreaFinish(const float* total, const float* kept, float w1, uint8_t* out, uint32_t n) {
    size_t k = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> df;
    const size_t N = hn::Lanes(df);
    const auto vw1 = hn::Set(df, w1), half = hn::Set(df, 0.5f);
    for (; k + N <= n; k += N)
        StoreBytes(df, hn::Add(half, hn::Add(hn::LoadU(df, total + k), hn::Mul(vw1, hn::LoadU(df, kept + k)))), out + k);
#endif
    for (; k < n; ++k) out[k] = byteOf(0.5f + (total[k] + w1 * kept[k]));
}

// (wy0 ht + wy1 hb + 2^31) >> 32 in 32-bit lanes: the sums split at bit 16,
// A_h = wy0 ht_h + wy1 hb_h and A_l = wy0 ht_l + wy1 hb_l stay below 2^28,
// and the result is (A_h + ((A_l + 2^31) >> 16)) >> 16.
void BlendQ32(const uint32_t* ht, const uint32_t* hb, uint32_t wy0, uint32_t wy1, uint8_t* out, uint32_t n) {
    size_t j = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint32_t> du;
    const hn::RebindToSigned<decltype(du)> di;
    const hn::Rebind<uint8_t, decltype(du)> d8;
    const size_t N = hn::Lanes(du);
    const auto w0 = hn::Set(du, wy0), w1 = hn::Set(du, wy1), low = hn::Set(du, 0xFFFF), half = hn::Set(du, 1u << 31);
    for (; j + N <= n; j += N) {
        const auto t = hn::LoadU(du, ht + j), b = hn::LoadU(du, hb + j);
        const auto ah = hn::Add(hn::Mul(w0, hn::ShiftRight<16>(t)), hn::Mul(w1, hn::ShiftRight<16>(b)));
        const auto al = hn::Add(hn::Mul(w0, hn::And(t, low)), hn::Mul(w1, hn::And(b, low)));
        const auto v = hn::ShiftRight<16>(hn::Add(ah, hn::ShiftRight<16>(hn::Add(al, half))));
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, hn::Min(v, hn::Set(du, 255)))), d8, out + j);
    }
#endif
    for (; j < n; ++j) {
        const uint64_t v = (uint64_t(wy0) * ht[j] + uint64_t(wy1) * hb[j] + (uint64_t(1) << 31)) >> 32;
        out[j] = v > 255 ? 255 : uint8_t(v);
    }
}

// dst[j] = srcRow[columns[j]]: blocks of 16 columns whose taps lie within
// 32 bytes of the row from the block's first tap are picked from two
// 16-byte loads by byte (rel[j] = columns[j] - the block's first column);
// the others one by one.
void GatherRowNarrow(const uint8_t* srcRow, uint32_t srcWidth, const uint32_t* columns, const uint8_t* rel, uint8_t* dst,
               uint32_t n) {
    size_t j = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::Full128<uint8_t> d;
    const auto high = hn::Set(d, 0xF0), none = hn::Set(d, 0x80), sixteen = hn::Set(d, 16);
    for (; j + 16 <= n; j += 16) {
        const uint32_t base = columns[j];
        if (columns[j + 15] - base >= 32 || uint64_t(base) + 32 > srcWidth) {
            for (size_t k = j; k < j + 16; ++k) dst[k] = srcRow[columns[k]];
            continue;
        }
        const auto r = hn::LoadU(d, rel + j);
        const auto low = hn::Eq(hn::And(r, high), hn::Zero(d));  // r < 16
        const auto i0 = hn::IfThenElse(low, r, none), i1 = hn::IfThenElse(low, none, hn::Sub(r, sixteen));
        const auto v = hn::Or(hn::TableLookupBytesOr0(hn::LoadU(d, srcRow + base), i0),
                              hn::TableLookupBytesOr0(hn::LoadU(d, srcRow + base + 16), i1));
        hn::StoreU(v, d, dst + j);
    }
#endif
    for (; j < n; ++j) dst[j] = srcRow[columns[j]];
}

// The same for rows whose blocks span up to 64 bytes: four 16-byte loads.
void GatherRowWide(const uint8_t* srcRow, uint32_t srcWidth, const uint32_t* columns, const uint8_t* rel, uint8_t* dst,
                   uint32_t n) {
    size_t j = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::Full128<uint8_t> d;
    const auto high = hn::Set(d, 0xF0), none = hn::Set(d, 0x80), sixteen = hn::Set(d, 16);
    // The bytes of lanes r < 16 from the 16 bytes at p.
    auto chunk = [&](const uint8_t* p, decltype(none) r) {
        const auto low = hn::Eq(hn::And(r, high), hn::Zero(d));
        return hn::TableLookupBytesOr0(hn::LoadU(d, p), hn::IfThenElse(low, r, none));
    };
    for (; j + 16 <= n; j += 16) {
        const uint32_t base = columns[j];
        if (columns[j + 15] - base >= 64 || uint64_t(base) + 64 > srcWidth) {
            for (size_t k = j; k < j + 16; ++k) dst[k] = srcRow[columns[k]];
            continue;
        }
        const auto r = hn::LoadU(d, rel + j), r1 = hn::Sub(r, sixteen), r2 = hn::Sub(r1, sixteen);
        const auto r3 = hn::Sub(r2, sixteen);  // below 0 wraps past 16: out of the chunk
        hn::StoreU(hn::Or(hn::Or(chunk(srcRow + base, r), chunk(srcRow + base + 16, r1)),
                          hn::Or(chunk(srcRow + base + 32, r2), chunk(srcRow + base + 48, r3))),
                   d, dst + j);
    }
#endif
    for (; j < n; ++j) dst[j] = srcRow[columns[j]];
}

// Rows whose first block spans 32 bytes or more take the wide form.
void GatherRow(const uint8_t* srcRow, uint32_t srcWidth, const uint32_t* columns, const uint8_t* rel, uint8_t* dst,
               uint32_t n) {
    if (n >= 16 && columns[15] - columns[0] >= 32)
        GatherRowWide(srcRow, srcWidth, columns, rel, dst, n);
    else
        GatherRowNarrow(srcRow, srcWidth, columns, rel, dst, n);
}

// out[j] = wx[2j] row[x0[j]] + wx[2j + 1] row[x1] (x1 = x0 + 1, or x0 at the
// last column): blocks of 16 columns whose taps lie within 32 bytes of the
// row are picked by byte from two 16-byte loads (rel[j] = x0[j] less the
// block's first x0), the others one by one.
void HorizontalQ21(const uint8_t* row, uint32_t srcWidth, const uint32_t* x0, const uint8_t* rel, const uint32_t* wx,
                   uint32_t* out, uint32_t n) {
    size_t j = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::Full128<uint8_t> d;
    const hn::ScalableTag<uint32_t> du;
    const hn::Rebind<uint8_t, decltype(du)> d8;
    const size_t N = hn::Lanes(du);
    const auto high = hn::Set(d, 0xF0), none = hn::Set(d, 0x80), sixteen = hn::Set(d, 16), one = hn::Set(d, 1);
    HWY_ALIGN uint8_t p0[16], p1[16];
    for (; j + 16 <= n; j += 16) {
        const uint32_t base = x0[j];
        if (x0[j + 15] + 1 - base >= 32 || uint64_t(base) + 32 > srcWidth) {
            for (size_t k = j; k < j + 16; ++k) {
                const uint32_t a = x0[k], b = a + 1 < srcWidth ? a + 1 : a;
                out[k] = wx[2 * k] * row[a] + wx[2 * k + 1] * row[b];
            }
            continue;
        }
        const auto v0 = hn::LoadU(d, row + base), v1 = hn::LoadU(d, row + base + 16);
        auto pick = [&](decltype(v0) r) {
            const auto low = hn::Eq(hn::And(r, high), hn::Zero(d));  // r < 16
            return hn::Or(hn::TableLookupBytesOr0(v0, hn::IfThenElse(low, r, none)),
                          hn::TableLookupBytesOr0(v1, hn::IfThenElse(low, none, hn::Sub(r, sixteen))));
        };
        const auto r = hn::LoadU(d, rel + j);
        hn::Store(pick(r), d, p0);
        hn::Store(pick(hn::Add(r, one)), d, p1);
        for (size_t k = 0; k < 16; k += N) {
            hn::Vec<decltype(du)> w0, w1;
            hn::LoadInterleaved2(du, wx + 2 * (j + k), w0, w1);
            const auto a = hn::PromoteTo(du, hn::LoadU(d8, p0 + k)), b = hn::PromoteTo(du, hn::LoadU(d8, p1 + k));
            hn::StoreU(hn::Add(hn::Mul(w0, a), hn::Mul(w1, b)), du, out + j + k);
        }
    }
#endif
    for (; j < n; ++j) {
        const uint32_t a = x0[j], b = a + 1 < srcWidth ? a + 1 : a;
        out[j] = wx[2 * j] * row[a] + wx[2 * j + 1] * row[b];
    }
}

// part[k] = (w0 S[i0] + midX inner) + w1 S[i1] for the taps tx[k], k < n,
// where S is `sums` indexed from source column lo, inner the sum of S over
// (i0, i1) (at most maxInner columns, modulo 2^32) and the midX term is
// added only when the cell has inner columns.
void AreaPart(const uint32_t* sums, uint32_t span, int32_t lo, const scale::Tap* tx, uint32_t n, uint32_t maxInner,
              float midX, float* part) {
    size_t k = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::RebindToUnsigned<decltype(df)> du;
    const size_t N = hn::Lanes(df);
    const auto vlo = hn::Set(di, lo), one = hn::Set(di, 1);
    const auto vmid = hn::Set(df, midX), twoTo16 = hn::Set(df, 65536.f);
    const auto low = hn::Set(du, 0xFFFF);
    // A 32-bit sum to the nearest float: both halves exact, one rounding.
    auto toFloat = [&](decltype(low) v) {
        return hn::Add(hn::Mul(hn::ConvertTo(df, hn::BitCast(di, hn::ShiftRight<16>(v))), twoTo16),
                       hn::ConvertTo(df, hn::BitCast(di, hn::And(v, low))));
    };
    static_assert(sizeof(scale::Tap) == 4 * sizeof(uint32_t), "taps are four 32-bit fields");
    const int32_t* taps = reinterpret_cast<const int32_t*>(tx);
    for (; k + N <= n; k += N) {
        hn::Vec<decltype(di)> i0, i1, iw0, iw1;
        hn::LoadInterleaved4(di, taps + 4 * k, i0, i1, iw0, iw1);
        const auto a = hn::Sub(i0, vlo), b = hn::Sub(i1, vlo);
        // S at the indices of a vector (each at most b's).
        auto at = [&](decltype(a) idx) { return hn::GatherIndex(du, sums, idx); };
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
        // The taps rise with the columns: while a vector's cells lie within
        // three vectors of sums from its first tap, S is picked from those
        // by permutes instead of gathered.
        const int32_t from = tx[k].i0 - lo, to = tx[k + N - 1].i1 - lo;
        const bool window = to - from < int32_t(3 * N) && uint64_t(from) + 3 * N <= span;
        auto s0 = hn::Zero(du), s1 = s0, s2 = s0;
        if (window) {
            s0 = hn::LoadU(du, sums + from);
            s1 = hn::LoadU(du, sums + from + N);
            s2 = hn::LoadU(du, sums + from + 2 * N);
        }
        const auto vfrom = hn::Set(di, from), sixteen = hn::Set(di, int32_t(N)), two = hn::Set(di, int32_t(2 * N));
        auto pick = [&](decltype(a) idx) {
            const auto r = hn::Sub(idx, vfrom);
            const __m512i t01 = _mm512_permutex2var_epi32(s0.raw, r.raw, s1.raw);
            const __m512i t12 = _mm512_permutex2var_epi32(s1.raw, hn::Sub(r, sixteen).raw, s2.raw);
            return decltype(s0){_mm512_mask_blend_epi32(_mm512_cmplt_epi32_mask(r.raw, two.raw), t12, t01)};
        };
        auto lookup = [&](decltype(a) idx) { return window ? pick(idx) : at(idx); };
#elif HWY_TARGET == HWY_AVX2
        // The same window of three vectors of sums, each lane picked from
        // all three by a permute and the right one blended in.
        const int32_t from = tx[k].i0 - lo, to = tx[k + N - 1].i1 - lo;
        const bool window = to - from < int32_t(3 * N) && uint64_t(from) + 3 * N <= span;
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0;
        if (window) {
            s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + from));
            s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + from + N));
            s2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + from + 2 * N));
        }
        const __m256i vfrom = _mm256_set1_epi32(from), seven = _mm256_set1_epi32(int32_t(N) - 1);
        const __m256i fifteen = _mm256_set1_epi32(2 * int32_t(N) - 1);
        auto pick = [&](decltype(a) idx) {
            const __m256i r = _mm256_sub_epi32(idx.raw, vfrom);
            const __m256i t01 = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(s0, r),
                                                   _mm256_permutevar8x32_epi32(s1, r), _mm256_cmpgt_epi32(r, seven));
            const __m256i t = _mm256_blendv_epi8(t01, _mm256_permutevar8x32_epi32(s2, r), _mm256_cmpgt_epi32(r, fifteen));
            return hn::Vec<decltype(du)>{t};
        };
        auto lookup = [&](decltype(a) idx) { return window ? pick(idx) : at(idx); };
#else
        auto lookup = at;
#endif
        const auto first = lookup(a), last = lookup(b);
        auto inner = hn::Zero(du);
        auto x = a;
        for (uint32_t m = 0; m < maxInner; ++m) {
            x = hn::Add(x, one);
            const auto in = hn::Lt(x, b);
            inner = hn::Add(inner, hn::IfThenElseZero(hn::RebindMask(du, in), lookup(hn::Min(x, b))));
        }
        auto acc = hn::Mul(hn::BitCast(df, iw0), toFloat(first));
        const auto hasInner = hn::RebindMask(df, hn::Gt(i1, hn::Add(i0, one)));
        acc = hn::IfThenElse(hasInner, hn::Add(acc, hn::Mul(vmid, toFloat(inner))), acc);
        hn::StoreU(hn::Add(acc, hn::Mul(hn::BitCast(df, iw1), toFloat(last))), df, part + k);
    }
#endif
    for (; k < n; ++k) {
        const uint32_t* r = sums - lo;
        uint32_t inner = 0;
        for (int32_t x = tx[k].i0 + 1; x < tx[k].i1; ++x) inner += r[x];
        float acc = tx[k].w0 * float(r[tx[k].i0]);
        if (tx[k].i1 > tx[k].i0 + 1) acc += midX * float(inner);
        part[k] = acc + tx[k].w1 * float(r[tx[k].i1]);
    }
}

// The fixed-point sums of a source row: a group of 8 columns with a base
// picks its taps' bytes (i0, i1 pairs) from the 16 bytes at the base and
// sums each pair weighted; x86 multiplies the pairs of unsigned bytes by
// the signed weights and adds them in one instruction (below 2^15, no
// saturation), two groups to a 256-bit vector where it has them. Groups
// without a base and the columns past the last whole group are the C form.
void FixedColumns(const uint8_t* row, uint32_t srcWidth, uint8_t left, uint8_t right, const scale::ColTaps& cols,
                  const scale::FixedTaps& f, uint16_t* out, uint32_t n) {
    constexpr uint32_t G = scale::kGroup;
    const uint32_t groups = cols.base ? n / G : 0;
    uint32_t g = 0;
    // The tables in locals: the vector stores may alias anything.
    const int32_t* const base = cols.base;
    const uint8_t* const picks = cols.pick;
    const int8_t* const wx = f.wx;
    auto byC = [&](uint32_t from) { scale::fixedColumnsC(row, srcWidth, left, right, cols, f, out, from * G, from * G + G); };
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
    auto one = [&](uint32_t k) {
        if (base[k] < 0) return byC(k);
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base[k]));
        const __m128i pick = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picks + 16 * size_t(k)));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wx + 16 * size_t(k)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + G * size_t(k)), _mm_maddubs_epi16(_mm_shuffle_epi8(px, pick), w));
    };
#if HWY_TARGET <= HWY_AVX2
    for (; g + 2 <= groups; g += 2) {
        const int32_t b0 = base[g], b1 = base[g + 1];
        if ((b0 | b1) < 0) {
            one(g);
            one(g + 1);
            continue;
        }
        const __m256i px = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b0))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b1)), 1);
        const __m256i pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picks + 16 * size_t(g)));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wx + 16 * size_t(g)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + G * size_t(g)),
                            _mm256_maddubs_epi16(_mm256_shuffle_epi8(px, pick), w));
    }
#endif
    for (; g < groups; ++g) one(g);
#elif HWY_TARGET != HWY_SCALAR
    const hn::Full128<uint8_t> d8;
    const hn::Repartition<uint16_t, decltype(d8)> d16;
    const auto low = hn::Set(d16, 0xFF);
    for (; g < groups; ++g) {
        if (base[g] < 0) {
            byC(g);
            continue;
        }
        const auto p = hn::BitCast(d16, hn::TableLookupBytes(hn::LoadU(d8, row + base[g]),
                                                             hn::LoadU(d8, picks + 16 * size_t(g))));
        const auto w = hn::BitCast(d16, hn::LoadU(d8, reinterpret_cast<const uint8_t*>(wx) + 16 * size_t(g)));
        const auto h = hn::Add(hn::Mul(hn::And(p, low), hn::And(w, low)), hn::Mul(hn::ShiftRight<8>(p), hn::ShiftRight<8>(w)));
        hn::StoreU(h, d16, out + G * size_t(g));
    }
#else
    (void)groups, (void)byC, (void)base, (void)picks, (void)wx;
#endif
    scale::fixedColumnsC(row, srcWidth, left, right, cols, f, out, g * G, n);
}

// out = min(255, (w0 top + w1 bottom + offset) >> shift) in 16-bit lanes (the
// tables keep every sum below 2^16).
void FixedBlend(const uint16_t* top, const uint16_t* bottom, uint32_t w0, uint32_t w1, uint32_t shift,
                uint32_t offset, uint8_t* out, uint32_t n) {
    uint32_t j = 0;
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    // 32 columns at a time, packed to bytes in one step.
    {
        const __m256i vw0 = _mm256_set1_epi16(short(w0)), vw1 = _mm256_set1_epi16(short(w1));
        const __m256i voff = _mm256_set1_epi16(short(offset)), top255 = _mm256_set1_epi16(255);
        const __m128i count = _mm_cvtsi32_si128(int(shift));
        auto at = [&](uint32_t k) {
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + k));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + k));
            const __m256i v = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(vw0, t), _mm256_mullo_epi16(vw1, b)), voff);
            return _mm256_min_epu16(_mm256_srl_epi16(v, count), top255);
        };
        for (; j + 32 <= n; j += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),
                                _mm256_permute4x64_epi64(_mm256_packus_epi16(at(j), at(j + 16)), 0xD8));
    }
#endif
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint16_t> d16;
    const hn::RebindToSigned<decltype(d16)> di16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const uint32_t N = uint32_t(hn::Lanes(d16));
    const auto vw0 = hn::Set(d16, uint16_t(w0)), vw1 = hn::Set(d16, uint16_t(w1)), voff = hn::Set(d16, uint16_t(offset));
    const auto top255 = hn::Set(d16, 255);
    const int sh = int(shift);
    for (; j + N <= n; j += N) {
        auto v = hn::Add(hn::Add(hn::Mul(vw0, hn::LoadU(d16, top + j)), hn::Mul(vw1, hn::LoadU(d16, bottom + j))), voff);
        v = hn::Min(hn::ShiftRightSame(v, sh), top255);
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, v)), d8, out + j);
    }
#endif
    scale::fixedBlendC(top, bottom, w0, w1, shift, offset, out, j, n);
}

// Each 3 x 3 block (rows a, m, c) to four outputs: the corner weighted 9,
// its two edge neighbours 3 each and the centre 1, truncated (>> 4).
void Down3To2Row(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* d0, uint8_t* d1,
                 uint32_t blocks) {
    size_t k = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint16_t> d16;
    const hn::RebindToSigned<decltype(d16)> di16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t N = hn::Lanes(d16);
    const auto three = hn::Set(d16, 3), nine = hn::Set(d16, 9);
    auto corner = [&](auto c, auto e1, auto e2, auto mid) {
        const auto v = hn::Add(hn::Add(hn::Mul(nine, c), hn::Mul(three, hn::Add(e1, e2))), mid);
        return hn::DemoteTo(d8, hn::BitCast(di16, hn::ShiftRight<4>(v)));
    };
    for (; k + N <= blocks; k += N) {
        hn::Vec<decltype(d8)> a0, a1, a2, m0, m1, m2, c0, c1, c2;
        hn::LoadInterleaved3(d8, r0 + 3 * k, a0, a1, a2);
        hn::LoadInterleaved3(d8, r1 + 3 * k, m0, m1, m2);
        hn::LoadInterleaved3(d8, r2 + 3 * k, c0, c1, c2);
        const auto A0 = hn::PromoteTo(d16, a0), A1 = hn::PromoteTo(d16, a1), A2 = hn::PromoteTo(d16, a2);
        const auto M0 = hn::PromoteTo(d16, m0), M1 = hn::PromoteTo(d16, m1), M2 = hn::PromoteTo(d16, m2);
        const auto C0 = hn::PromoteTo(d16, c0), C1 = hn::PromoteTo(d16, c1), C2 = hn::PromoteTo(d16, c2);
        hn::StoreInterleaved2(corner(A0, A1, M0, M1), corner(A2, A1, M2, M1), d8, d0 + 2 * k);
        hn::StoreInterleaved2(corner(C0, C1, M0, M1), corner(C2, C1, M2, M1), d8, d1 + 2 * k);
    }
#endif
    for (; k < blocks; ++k) {
        const uint8_t* a = r0 + 3 * k;
        const uint8_t* m = r1 + 3 * k;
        const uint8_t* c = r2 + 3 * k;
        const uint32_t mid = m[1];
        d0[2 * k] = uint8_t((9 * a[0] + 3 * a[1] + 3 * m[0] + mid) >> 4);
        d0[2 * k + 1] = uint8_t((9 * a[2] + 3 * a[1] + 3 * m[2] + mid) >> 4);
        d1[2 * k] = uint8_t((9 * c[0] + 3 * c[1] + 3 * m[0] + mid) >> 4);
        d1[2 * k + 1] = uint8_t((9 * c[2] + 3 * c[1] + 3 * m[2] + mid) >> 4);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(WidenRow);
HWY_EXPORT(InterpolateColumns);
HWY_EXPORT(InterpolateColumnsFromBytes);
HWY_EXPORT(BlendRows);
HWY_EXPORT(BlendQ32);
HWY_EXPORT(GatherRow);
HWY_EXPORT(HorizontalQ21);
HWY_EXPORT(Down3To2Row);
HWY_EXPORT(AreaPart);
HWY_EXPORT(AreaFinish);
HWY_EXPORT(FixedColumns);
HWY_EXPORT(FixedBlend);
void scale::fixedColumns(const uint8_t* row, uint32_t srcWidth, uint8_t left, uint8_t right, const ColTaps& cols,
                         const FixedTaps& f, uint16_t* out, uint32_t n) {
    HWY_DYNAMIC_DISPATCH(FixedColumns)(row, srcWidth, left, right, cols, f, out, n);
}
void scale::fixedBlend(const uint16_t* top, const uint16_t* bottom, uint32_t w0, uint32_t w1, uint32_t shift,
                       uint32_t offset, uint8_t* out, uint32_t n) {
    HWY_DYNAMIC_DISPATCH(FixedBlend)(top, bottom, w0, w1, shift, offset, out, n);
}
void scale::areaFinish(const float* total, const float* kept, float w1, uint8_t* out, uint32_t n) {
    HWY_DYNAMIC_DISPATCH(AreaFinish)(total, kept, w1, out, n);
}
void scale::areaPart(const uint32_t* sums, uint32_t span, int32_t lo, const Tap* tx, uint32_t n, uint32_t maxInner,
                     float midX, float* part) {
    HWY_DYNAMIC_DISPATCH(AreaPart)(sums, span, lo, tx, n, maxInner, midX, part);
}
void scale::down3To2Row(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* d0, uint8_t* d1,
                        uint32_t blocks) {
    HWY_DYNAMIC_DISPATCH(Down3To2Row)(r0, r1, r2, d0, d1, blocks);
}
void scale::horizontalQ21(const uint8_t* row, uint32_t srcWidth, const uint32_t* x0, const uint8_t* rel,
                          const uint32_t* wx, uint32_t* out, uint32_t n) {
    HWY_DYNAMIC_DISPATCH(HorizontalQ21)(row, srcWidth, x0, rel, wx, out, n);
}
void scale::gatherRow(const uint8_t* srcRow, uint32_t srcWidth, const uint32_t* columns, const uint8_t* rel,
                      uint8_t* dst, uint32_t n) {
    HWY_DYNAMIC_DISPATCH(GatherRow)(srcRow, srcWidth, columns, rel, dst, n);
}
void scale::blendQ32(const uint32_t* ht, const uint32_t* hb, uint32_t wy0, uint32_t wy1, uint8_t* out, uint32_t n) {
    HWY_DYNAMIC_DISPATCH(BlendQ32)(ht, hb, wy0, wy1, out, n);
}
void scale::widenRow(const uint8_t* src, float* out, uint32_t n) { HWY_DYNAMIC_DISPATCH(WidenRow)(src, out, n); }
void scale::interpolateColumns(const float* row, const ColTaps& t, float* out, uint32_t c0, uint32_t c1) {
    HWY_DYNAMIC_DISPATCH(InterpolateColumns)(row, t, out, c0, c1);
}
bool scale::interpolateColumnsFromBytes(const uint8_t* src, uint32_t srcWidth, const ColTaps& t, float* out,
                                        uint32_t c0, uint32_t c1) {
    return HWY_DYNAMIC_DISPATCH(InterpolateColumnsFromBytes)(src, srcWidth, t, out, c0, c1);
}
void scale::blendRows(const float* top, const float* bottom, float w0, float w1, float offset, bool oneRow,
                      uint8_t* out, uint32_t c0, uint32_t c1) {
    HWY_DYNAMIC_DISPATCH(BlendRows)(top, bottom, w0, w1, offset, oneRow, out, c0, c1);
}
}  // namespace orv
#endif  // HWY_ONCE
