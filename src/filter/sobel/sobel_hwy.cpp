// The Sobel filters' row kernel, dispatched per CPU: the frame's run-time
// tap stage over the window's rows, the columns outside the image by the
// border rule. The 3x3 and 5x5 sums are exact in 16-bit lanes; the 7x7 row
// sums are formed in 32 bits and saturated. The exported 5-tap row kernels
// run on the same stage.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/sobel/sobel_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/sobel/sobel.h"
#include "orv_nbhd_rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The taps of the dx (Dx) or dy plane of size N, known when compiled.
template <size_t N, bool Dx>
struct FixedSobelTaps {
    static constexpr const int16_t* kS = N == 3 ? kSobelSmooth3 : N == 5 ? kSobelSmooth5 : kSobelSmooth7;
    static constexpr const int16_t* kD = N == 3 ? kSobelDeriv3 : N == 5 ? kSobelDeriv5 : kSobelDeriv7;
    static constexpr int32_t Col(size_t k) { return Dx ? kS[k] : kD[k]; }
    static constexpr int32_t Row(size_t i) { return Dx ? kD[i] : kS[i]; }
};

template <size_t R, class Row, TapFinish F, bool Dx>
HWY_INLINE void SobelPlaneRow(const uint8_t* const* rows, size_t width, size_t x0, size_t x1, bool replicate,
                              uint8_t value, int16_t* out) {
    const TapStage<R, R, uint8_t, int16_t, Row, int16_t, FixedSobelTaps<2 * R + 1, Dx>> st(F);
    WindowRow(st, rows, width, x0, x1, replicate, value, out);
}

#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4
// Lanes 2 .. N+1 of the lanes of lo followed by those of hi.
template <class D, class V>
HWY_INLINE V NextTwo(D d, V lo, V hi) {
    if constexpr (hn::MaxLanes(d) * sizeof(hn::TFromD<D>) == 16) return hn::CombineShiftRightBytes<4>(d, hi, lo);
    else return hn::CombineShiftRightBytes<4>(d, hn::ConcatLowerUpper(d, hi, lo), lo);
}
#endif

// Columns [x0, x1) of a 3x3 plane, 1 <= x0 and x1 <= width - 1, from three
// rows of the image, whole vectors straight from the rows: dx the column
// differences right minus left weighted 1, 2, 1 down; dy the row
// differences below minus above weighted 1, 2, 1 across (exact in 16 bits).
// Returns the first column not written.
template <bool Dx>
HWY_INLINE size_t Sobel3Inside(const uint8_t* const* rows, size_t x0, size_t x1, int16_t* out) {
    const hn::ScalableTag<int16_t> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t N = hn::Lanes(d);
    const uint8_t *t = rows[0], *m = rows[1], *b = rows[2];
    const auto at = [&](const uint8_t* r, size_t x) { return hn::PromoteTo(d, hn::LoadU(d8, r + x)); };
    size_t x = x0;
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4
    if constexpr (Dx) {
        // dx is the difference of the smoothed columns t + 2m + b two apart:
        // each vector of them is formed once, from columns x - 1 on, and the
        // one two columns on is slid in from the next (which the loop reads
        // while it stays at or before x1).
        const auto smooth = [&](size_t c) { return hn::Add(hn::Add(at(t, c), at(b, c)), hn::ShiftLeft<1>(at(m, c))); };
        if (x + 2 * N - 2 <= x1) {
            auto lo = smooth(x - 1);
            for (; x + 2 * N - 2 <= x1; x += N) {
                const auto hi = smooth(x - 1 + N);
                hn::StoreU(hn::Sub(NextTwo(d, lo, hi), lo), d, out + x);
                lo = hi;
            }
        }
    }
#endif
    for (; x + N <= x1; x += N) {
        hn::Vec<decltype(d)> v;
        if constexpr (Dx) {
            const auto dt = hn::Sub(at(t, x + 1), at(t, x - 1)), db = hn::Sub(at(b, x + 1), at(b, x - 1));
            v = hn::Add(hn::Add(dt, db), hn::ShiftLeft<1>(hn::Sub(at(m, x + 1), at(m, x - 1))));
        } else {
            const auto dl = hn::Sub(at(b, x - 1), at(t, x - 1)), dr = hn::Sub(at(b, x + 1), at(t, x + 1));
            v = hn::Add(hn::Add(dl, dr), hn::ShiftLeft<1>(hn::Sub(at(b, x), at(t, x))));
        }
        hn::StoreU(v, d, out + x);
    }
    return x;
}

// Column x of a 3x3 plane from three image rows, the columns outside the
// image the edge pixel (replicate) or the value.
template <bool Dx>
HWY_INLINE int16_t Sobel3One(const uint8_t* const* rows, size_t width, size_t x, bool replicate, uint8_t value) {
    const auto px = [&](size_t k, size_t c, int side) -> int32_t {
        if ((side < 0 && x == 0) || (side > 0 && x + 1 == width)) return replicate ? rows[k][x] : value;
        return rows[k][c];
    };
    const size_t l = x - 1, r = x + 1;  // l wraps at x = 0, where px does not read it
    int32_t v;
    if constexpr (Dx) v = (px(0, r, 1) - px(0, l, -1)) + 2 * (px(1, r, 1) - px(1, l, -1)) + (px(2, r, 1) - px(2, l, -1));
    else v = (px(2, l, -1) - px(0, l, -1)) + 2 * (px(2, x, 0) - px(0, x, 0)) + (px(2, r, 1) - px(0, r, 1));
    return int16_t(v);
}

template <size_t R, class Row, TapFinish F, bool Dx>
HWY_INLINE void SobelPlane(const uint8_t* const* rows, size_t width, size_t x0, size_t x1, bool replicate,
                           uint8_t value, int16_t* out) {
    // A 3x3 window of image rows: its inner columns on their own stage, the
    // columns short of a vector and the frame columns one by one.
    if constexpr (R == 1) {
        const size_t a = x0 > 1 ? x0 : 1, e = x1 < width - 1 ? x1 : width - 1;
        if (rows[0] && rows[1] && rows[2] && width > 2) {
            const size_t done = a < e ? Sobel3Inside<Dx>(rows, a, e, out) : a;
            for (size_t x = x0; x < a && x < x1; ++x) out[x] = Sobel3One<Dx>(rows, width, x, replicate, value);
            for (size_t x = done; x < x1; ++x) out[x] = Sobel3One<Dx>(rows, width, x, replicate, value);
            return;
        }
    }
    SobelPlaneRow<R, Row, F, Dx>(rows, width, x0, x1, replicate, value, out);
}

template <size_t R, class Row, TapFinish F>
HWY_INLINE void SobelRowN(const uint8_t* const* rows, bool dx, size_t width, size_t x0, size_t x1, bool replicate,
                          uint8_t value, int16_t* out) {
    if (dx) SobelPlane<R, Row, F, true>(rows, width, x0, x1, replicate, value, out);
    else SobelPlane<R, Row, F, false>(rows, width, x0, x1, replicate, value, out);
}

void SobelRow(const uint8_t* const* rows, uint32_t n, bool dx, uint32_t width, uint32_t x0, uint32_t x1,
              bool replicate, uint8_t value, int16_t* out) {
    switch (n) {
    case 3: return SobelRowN<1, int16_t, TapFinish::Wrap>(rows, dx, width, x0, x1, replicate, value, out);
    case 5: return SobelRowN<2, int16_t, TapFinish::Wrap>(rows, dx, width, x0, x1, replicate, value, out);
    default: return SobelRowN<3, int32_t, TapFinish::Saturate>(rows, dx, width, x0, x1, replicate, value, out);
    }
}

// n outputs of the 5-tap rows, pair slot `slot` of dst, through the stack
// in blocks: the column sums of cnt + 4 columns, then the row sums.
void Sobel5x5Pairs(const uint8_t* const* rows, const int32_t* colTaps, const int32_t* rowTaps, uint64_t n,
                   int16_t* dst, uint32_t slot) {
    constexpr size_t kBlock = 1024;
    const TapStage<2, 2, uint8_t, int16_t, int32_t, int16_t> st(colTaps, rowTaps, TapFinish::Saturate);
    HWY_ALIGN int16_t col[kBlock + 4];
    HWY_ALIGN int16_t out[kBlock];
    for (uint64_t x0 = 0; x0 < n; x0 += kBlock) {
        const size_t cnt = size_t(n - x0 < kBlock ? n - x0 : kBlock);
        const uint8_t* p[5];
        for (size_t k = 0; k < 5; ++k) p[k] = rows[k] + x0;
        TapColumns(st, p, cnt + 4, col);
        TapRows(st, col + 2, cnt, out);  // output x from the sums of columns x .. x + 4
        int16_t* d = dst + 2 * x0 + slot;
        for (size_t i = 0; i < cnt; ++i) d[2 * i] = out[i];
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(SobelRow);

void sobelRow(const uint8_t* const* rows, uint32_t n, bool dx, uint32_t width, uint32_t x0, uint32_t x1,
              bool replicate, uint8_t value, int16_t* out) {
    if (x0 < x1 && (n == 3 || n == 5 || n == 7))
        HWY_DYNAMIC_DISPATCH(SobelRow)(rows, n, dx, width, x0, x1, replicate, value, out);
}

HWY_EXPORT(Sobel5x5Pairs);

void sobel5x5Row(const uint8_t* const* rows, const int8_t* colTaps, const int16_t* rowTaps, int16_t* dst, uint64_t n,
                 uint32_t slot) {
    int32_t ct[5], rt[5];
    uint32_t rowAbs = 0;
    for (int k = 0; k < 5; ++k) {
        ct[k] = colTaps[k];
        rt[k] = rowTaps[k];
        rowAbs += uint32_t(rt[k] < 0 ? -rt[k] : rt[k]);
    }
    // |sum| <= rowAbs * 2^15 stays inside 32 bits.
    if (rowAbs < 65536u) HWY_DYNAMIC_DISPATCH(Sobel5x5Pairs)(rows, ct, rt, n, dst, slot);
    else sobel5x5RowC(rows, colTaps, rowTaps, dst, n, slot);
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void sobel5x5_wmu_asm_gx(const uint8_t* const* rows, const int8_t* colTaps, const int16_t* rowTaps,
                                   int16_t* dst, uint32_t nVectors, uint32_t tail) {
    if (!rows || !colTaps || !rowTaps || !dst) return;
    for (int k = 0; k < 5; ++k)
        if (!rows[k]) return;
    sobel5x5Row(rows, colTaps, rowTaps, dst, uint64_t(nVectors) * 128 + tail, 0);
}
ORVIK_API void sobel5x5_wmu_asm_gy(const uint8_t* const* rows, const int8_t* colTaps, const int16_t* rowTaps,
                                   int16_t* dst, uint32_t nVectors, uint32_t tail) {
    if (!rows || !colTaps || !rowTaps || !dst) return;
    for (int k = 0; k < 5; ++k)
        if (!rows[k]) return;
    sobel5x5Row(rows, colTaps, rowTaps, dst, uint64_t(nVectors) * 128 + tail, 1);
}

}  // extern "C"

#endif  // HWY_ONCE
