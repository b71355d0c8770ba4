// Matrix products and f32 block sums with the host's vectors, dispatched
// per CPU. Each output element keeps the order of the vector dot product of
// its row and column (f32: one fused chain, or two over the even and odd
// elements): one element per lane, a register tile of rows × 16 columns
// streaming one packed panel of the second matrix. Targets without a fused
// multiply-add compute the same chains element by element.
#undef HWY_TARGET_INCLUDE
// Computes rows of a matrix product from packed panels, and sums of products over two f32 blocks.
// Highway includes the file named here again for each target, and the lowercase functions at the
// end call the build that suits the running CPU. A vector product walks the panels 16 columns at a
// time, keeps a tile of running sums for a few rows and stores the columns that exist. The f32
// code fixes the order of its fused steps because rounding depends on it; the s8 sums are integers
// and may be regrouped.
#define HWY_TARGET_INCLUDE "geometry/matmul/matmul_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>
#include <cstring>

#include "geometry/matmul/matmul.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

inline const float* rowAt(const float* p, size_t stride, size_t r) {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(p) + r * stride);
}

// The element chains by themselves (the reference order).
float ChainAt(const float* a, const float* col, size_t colStep, size_t K, bool pairs) {
    if (!pairs) {
        float s = 0.f;
        for (size_t k = 0; k < K; ++k) s = std::fma(a[k], col[k * colStep], s);
        return s;
    }
    float s0 = 0.f, s1 = 0.f;
    for (size_t j = 0; j < K / 2; ++j) {
        s0 = std::fma(a[2 * j], col[2 * j * colStep], s0);
        s1 = std::fma(a[2 * j + 1], col[(2 * j + 1) * colStep], s1);
    }
    // The odd last element is rounded as a product of its own and joins after the two chains are
    // added. With K = 5, s0 takes elements 0 and 2, s1 takes 1 and 3, and t is element 4.
    const float t = K & 1 ? a[K - 1] * col[(K - 1) * colStep] : 0.f;
    return (s0 + s1) + t;
}

#if HWY_TARGET <= HWY_AVX2
using DF = hn::ScalableTag<float>;
// Vectors per panel row: two of 8 floats or one of 16.
constexpr size_t kV = kPanelCols / HWY_LANES(float);

// The tile height is bounded by registers: with MR = 3 and 8-float vectors the two-chain form
// holds 12 sums, 2 panel vectors and 1 broadcast value, 15 of the 16 that AVX2 has.
template <size_t MR, bool Pairs>
HWY_INLINE void TileF32(const float* const* a, float* const* d, const float* P, size_t K, size_t cols) {
    const DF df;
    constexpr size_t N = HWY_LANES(float);
    hn::Vec<DF> s0[MR][kV], s1[MR][kV];
    for (size_t r = 0; r < MR; ++r)
        for (size_t v = 0; v < kV; ++v) s0[r][v] = s1[r][v] = hn::Zero(df);
    // k and P advance together and outlive the loop, so that an odd last row can still be found
    // after it.
    size_t k = 0;
    if constexpr (Pairs) {
        for (; k + 2 <= K; k += 2, P += 2 * kPanelCols) {
            hn::Vec<DF> b[kV];
            // Load needs an aligned address, so panels must start on a vector boundary. A panel
            // row is 64 bytes, which keeps the later rows and panels aligned too.
            for (size_t v = 0; v < kV; ++v) b[v] = hn::Load(df, P + v * N);
            for (size_t r = 0; r < MR; ++r) {
                const auto x = hn::Set(df, a[r][k]);
                for (size_t v = 0; v < kV; ++v) s0[r][v] = hn::MulAdd(x, b[v], s0[r][v]);
            }
            for (size_t v = 0; v < kV; ++v) b[v] = hn::Load(df, P + kPanelCols + v * N);
            for (size_t r = 0; r < MR; ++r) {
                const auto x = hn::Set(df, a[r][k + 1]);
                for (size_t v = 0; v < kV; ++v) s1[r][v] = hn::MulAdd(x, b[v], s1[r][v]);
            }
        }
        // (s0 + s1) + t, t the rounded product of an odd last element, +0
        // otherwise.
        for (size_t r = 0; r < MR; ++r)
            for (size_t v = 0; v < kV; ++v) {
                // For odd K the loop stops at k = K - 1 with P on that last row. Mul, not MulAdd,
                // keeps the separate rounding that ChainAt has.
                const auto t = k < K ? hn::Mul(hn::Set(df, a[r][k]), hn::Load(df, P + v * N)) : hn::Zero(df);
                s0[r][v] = hn::Add(hn::Add(s0[r][v], s1[r][v]), t);
            }
    } else {
        for (; k < K; ++k, P += kPanelCols) {
            hn::Vec<DF> b[kV];
            for (size_t v = 0; v < kV; ++v) b[v] = hn::Load(df, P + v * N);
            for (size_t r = 0; r < MR; ++r) {
                const auto x = hn::Set(df, a[r][k]);
                for (size_t v = 0; v < kV; ++v) s0[r][v] = hn::MulAdd(x, b[v], s0[r][v]);
            }
        }
    }
    for (size_t r = 0; r < MR; ++r) {
        if (cols == kPanelCols) {
            for (size_t v = 0; v < kV; ++v) hn::StoreU(s0[r][v], df, d[r] + v * N);
        } else {
            // A full store would write past column N2 of the output row, so a partial panel goes
            // through a buffer and only cols floats are copied.
            HWY_ALIGN float tmp[kPanelCols];
            for (size_t v = 0; v < kV; ++v) hn::Store(s0[r][v], df, tmp + v * N);
            std::memcpy(d[r], tmp, cols * 4);
        }
    }
}

template <size_t MR>
HWY_INLINE void PanelsF32(const float* const* a, float* const* d, bool pairs, const float* panels, size_t K,
                          size_t N2) {
    for (size_t j0 = 0; j0 < N2; j0 += kPanelCols) {
        const size_t cols = N2 - j0 < kPanelCols ? N2 - j0 : kPanelCols;
        float* dj[MR];
        for (size_t r = 0; r < MR; ++r) dj[r] = d[r] + j0;
        // j0 is a multiple of 16, so j0 * K is the panel's offset: j0 = 32 and K = 5 give 160
        // floats, two panels of 80.
        const float* P = panels + j0 * K;
        if (pairs)
            TileF32<MR, true>(a, dj, P, K, cols);
        else
            TileF32<MR, false>(a, dj, P, K, cols);
    }
}
#endif

void ProductRowsF32(const float* const* a, float* const* d, size_t n, bool pairs, const float* panels, size_t K,
                    size_t N2) {
#if HWY_TARGET <= HWY_AVX2
    // n has to be 1, 2 or 3 here, since any other value takes the one-row tile.
    if (n == 3) return PanelsF32<3>(a, d, pairs, panels, K, N2);
    if (n == 2) return PanelsF32<2>(a, d, pairs, panels, K, N2);
    return PanelsF32<1>(a, d, pairs, panels, K, N2);
#else
    for (size_t r = 0; r < n; ++r)
        for (size_t j = 0; j < N2; ++j)
            d[r][j] = ChainAt(a[r], panels + (j / kPanelCols) * K * kPanelCols + j % kPanelCols, kPanelCols, K, pairs);
#endif
}

// s8: pairs of rows of the second matrix as 16-bit pairs, multiplied with the
// pair of the first matrix's elements and summed into the column's 32-bit
// lane (exact).
void ProductRowsS8(const int8_t* const* a, int32_t* const* d, size_t n, const int16_t* panels, size_t K, size_t N2) {
    const size_t pairs = (K + 1) / 2;
#if HWY_TARGET == HWY_SCALAR
    for (size_t r = 0; r < n; ++r)
        for (size_t j = 0; j < N2; ++j) {
            const int16_t* P = panels + (j / kPanelCols) * pairs * 2 * kPanelCols + 2 * (j % kPanelCols);
            uint32_t s = 0;
            // The sum is unsigned so that wrapping is defined. Element k sits in pair k / 2, at
            // place k & 1: for k = 3 the offset is 32 + 1 = 33.
            for (size_t k = 0; k < K; ++k) s += uint32_t(int32_t(a[r][k]) * P[(k / 2) * 2 * kPanelCols + (k & 1)]);
            d[r][j] = int32_t(s);
        }
#else
    const hn::ScalableTag<int16_t> d16;
    const hn::Repartition<int32_t, decltype(d16)> d32;
    const hn::Repartition<uint32_t, decltype(d16)> du32;
    constexpr size_t L = HWY_LANES(int32_t);  // columns per vector
    constexpr size_t V = kPanelCols / L >= 1 ? kPanelCols / L : 1;
    static_assert(kPanelCols % L == 0, "panels of whole vectors");
    // Rows are split into groups of four here, so n may be larger than one tile.
    for (size_t r0 = 0; r0 < n; r0 += 4) {
        const size_t mr = n - r0 < 4 ? n - r0 : 4;
        for (size_t j0 = 0; j0 < N2; j0 += kPanelCols) {
            const size_t cols = N2 - j0 < kPanelCols ? N2 - j0 : kPanelCols;
            const int16_t* P = panels + (j0 / kPanelCols) * pairs * 2 * kPanelCols;
            // Two sums per vector, because ReorderWidenMulAccumulate may put a product in either;
            // only s and t combined have a defined meaning.
            hn::Vec<decltype(d32)> s[4][V], t[4][V];
            for (size_t r = 0; r < 4; ++r)
                for (size_t v = 0; v < V; ++v) s[r][v] = t[r][v] = hn::Zero(d32);
            for (size_t i = 0; i < pairs; ++i, P += 2 * kPanelCols) {
                hn::Vec<decltype(d16)> b[V];
                for (size_t v = 0; v < V; ++v) b[v] = hn::Load(d16, P + v * 2 * L);
                for (size_t r = 0; r < mr; ++r) {
                    const int8_t* ar = a[r0 + r];
                    const uint16_t lo = uint16_t(int16_t(ar[2 * i]));
                    // The row of the first matrix ends at K, so for odd K the missing partner is
                    // set to 0 instead of being read.
                    const uint16_t hi = 2 * i + 1 < K ? uint16_t(int16_t(ar[2 * i + 1])) : 0;
                    // Going through uint16_t keeps the sign bits of lo out of the upper half: -3
                    // and 2 become 0x0002FFFD. The pair is repeated in each 32-bit lane to meet
                    // the pairs of the panel.
                    const auto x = hn::BitCast(d16, hn::Set(du32, uint32_t(lo) | uint32_t(hi) << 16));
                    for (size_t v = 0; v < V; ++v) s[r][v] = hn::ReorderWidenMulAccumulate(d32, x, b[v], s[r][v], t[r][v]);
                }
            }
            for (size_t r = 0; r < mr; ++r) {
                HWY_ALIGN int32_t tmp[kPanelCols];
                // This adds the two halves and puts the lanes back in column order, so lane j
                // holds column j.
                for (size_t v = 0; v < V; ++v) hn::Store(hn::RearrangeToOddPlusEven(s[r][v], t[r][v]), d32, tmp + v * L);
                std::memcpy(d[r0 + r] + j0, tmp, cols * 4);
            }
        }
    }
#endif
}

// ---- f32 block sums: fused chains in the three orders ----

float BlockF32Generic(const float* a, const float* b, size_t w, size_t h, size_t sa, size_t sb) {
    // One chain runs through all rows without a restart, so the result depends on the row order as
    // well.
    float s = 0.f;
    for (size_t r = 0; r < h; ++r) {
        const float* x = rowAt(a, sa, r);
        const float* y = rowAt(b, sb, r);
        for (size_t c = 0; c < w; ++c) s = std::fma(x[c], y[c], s);
    }
    return s;
}

float BlockF32Aligned(const float* a, const float* b, size_t w, size_t h, size_t sa, size_t sb) {
    float s0 = 0.f, s1 = 0.f;
    for (size_t r = 0; r < h; ++r) {
        const float* x = rowAt(a, sa, r);
        const float* y = rowAt(b, sb, r);
        for (size_t j = 0; j < w / 2; ++j) {
            s0 = std::fma(x[2 * j], y[2 * j], s0);
            s1 = std::fma(x[2 * j + 1], y[2 * j + 1], s1);
        }
        // An odd last element is fused into s0, unlike the separate term in ChainAt: w = 5 sends
        // 0, 2 and 4 to s0, and 1 and 3 to s1.
        if (w & 1) s0 = std::fma(x[w - 1], y[w - 1], s0);
    }
    return s0 + s1;
}

// Needs w >= 1, because x[0] is read first and w - 1 is unsigned. That leading element shifts the
// pairing by one: with w = 6, s0 takes 0, 1, 3 and 5, and s1 takes 2 and 4.
float BlockF32Unaligned(const float* a, const float* b, size_t w, size_t h, size_t sa, size_t sb) {
    float s0 = 0.f, s1 = 0.f;
    for (size_t r = 0; r < h; ++r) {
        const float* x = rowAt(a, sa, r);
        const float* y = rowAt(b, sb, r);
        s0 = std::fma(x[0], y[0], s0);
        for (size_t j = 0; j < (w - 1) / 2; ++j) {
            s0 = std::fma(x[1 + 2 * j], y[1 + 2 * j], s0);
            s1 = std::fma(x[2 + 2 * j], y[2 + 2 * j], s1);
        }
        if ((w - 1) & 1) s0 = std::fma(x[w - 1], y[w - 1], s0);
    }
    return s0 + s1;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
// Each export builds a table of the per-target versions, so it belongs in the HWY_ONCE part, which
// is compiled a single time.
HWY_EXPORT(ProductRowsF32);
HWY_EXPORT(ProductRowsS8);
HWY_EXPORT(BlockF32Generic);
HWY_EXPORT(BlockF32Aligned);
HWY_EXPORT(BlockF32Unaligned);

void productRowsF32(const float* const* a, float* const* d, size_t n, bool pairs, const float* panels, size_t K,
                    size_t N2) {
    HWY_DYNAMIC_DISPATCH(ProductRowsF32)(a, d, n, pairs, panels, K, N2);
}
void productRowsS8(const int8_t* const* a, int32_t* const* d, size_t n, const int16_t* panels, size_t K, size_t N2) {
    HWY_DYNAMIC_DISPATCH(ProductRowsS8)(a, d, n, panels, K, N2);
}
float blockF32Generic(const float* a, const float* b, size_t w, size_t h, size_t sa, size_t sb) {
    return HWY_DYNAMIC_DISPATCH(BlockF32Generic)(a, b, w, h, sa, sb);
}
float blockF32Aligned(const float* a, const float* b, size_t w, size_t h, size_t sa, size_t sb) {
    return HWY_DYNAMIC_DISPATCH(BlockF32Aligned)(a, b, w, h, sa, sb);
}
float blockF32Unaligned(const float* a, const float* b, size_t w, size_t h, size_t sa, size_t sb) {
    return HWY_DYNAMIC_DISPATCH(BlockF32Unaligned)(a, b, w, h, sa, sb);
}
}  // namespace orv
#endif
