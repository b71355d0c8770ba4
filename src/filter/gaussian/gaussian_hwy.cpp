// Gaussian row kernels, dispatched per CPU: the separable sums of the
// frame's row engine over the window's rows, and the exported WMU row
// kernels built on them.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/gaussian/gaussian_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/gaussian/gaussian.h"
#include "orv_nbhd_rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

template <size_t R>
constexpr const uint32_t* kTaps = R == 1 ? kGaussTaps3 : R == 2 ? kGaussTaps5 : kGaussTaps11;

template <size_t R, class In, class Acc, class Out>
HWY_INLINE void GaussianRow(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    SepStage<R, In, Acc, Out, kTaps<R>> st(g.finish, gaussShift(R), g.recip);
    if (g.renorm) st.Renormalise(g.width, g.height, y);
    const In* r[2 * R + 1];
    for (size_t k = 0; k < 2 * R + 1; ++k) r[k] = reinterpret_cast<const In*>(rows[k]);
    WindowRow(st, r, g.width, g.x0, g.x1, g.colEdge == Edge::Replicate, In(g.value), reinterpret_cast<Out*>(dst));
}

#if HWY_TARGET != HWY_SCALAR
// The bytes of v read as 16-bit lanes, each lane's low byte plus twice its
// high byte: one multiply-add of byte pairs where the target has it.
template <class D16, class V8>
HWY_INLINE hn::Vec<D16> LowPlusTwiceHigh(D16 d16, V8 v) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    return hn::Vec<D16>{_mm512_maddubs_epi16(v.raw, _mm512_set1_epi16(0x0201))};
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
    return hn::Vec<D16>{_mm256_maddubs_epi16(v.raw, _mm256_set1_epi16(0x0201))};
#elif HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
    return hn::Vec<D16>{_mm_maddubs_epi16(v.raw, _mm_set1_epi16(0x0201))};
#else
    const auto w = hn::BitCast(d16, v);
    return hn::Add(hn::And(w, hn::Set(d16, 0x00FF)), hn::ShiftLeft<1>(hn::ShiftRight<8>(w)));
#endif
}

// The 3x3 sums, shifted by 4, of one vector of output columns c .. c + L - 1
// (L bytes) of K consecutive rows (output row k from r[k .. k + 2], written
// at out[k] + oc), reading columns c - 1 .. c + L of each row. A vector of
// bytes read as 16-bit lanes holds an even column in the low byte of each
// lane and the next odd column in the high byte, so the row sums 1 2 1 of
// both halves come from the bytes at c - 1, c and c + 1 without widening
// or narrowing shuffles:
//   H(c + 2i)     = low(c - 1) + 2 high(c - 1) + high(c)
//   H(c + 2i + 1) = low(c) + 2 high(c) + high(c + 1),
// then the column sums 1 2 1 of the row sums, rows next to each other
// sharing the sum of the two rows their windows have in common.
template <size_t K>
HWY_INLINE void Gauss3At(const uint8_t* const* r, size_t c, uint8_t* const* out, size_t oc) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::Repartition<uint8_t, decltype(d16)> d8;
    using V = hn::Vec<decltype(d16)>;
    auto rowSums = [&](size_t k, V& even, V& odd) {
        const auto a = hn::LoadU(d8, r[k] + c - 1), b = hn::LoadU(d8, r[k] + c), f = hn::LoadU(d8, r[k] + c + 1);
        even = hn::Add(LowPlusTwiceHigh(d16, a), hn::ShiftRight<8>(hn::BitCast(d16, b)));
        odd = hn::Add(LowPlusTwiceHigh(d16, b), hn::ShiftRight<8>(hn::BitCast(d16, f)));
    };
    V e0, o0, e1, o1;
    rowSums(0, e0, o0);
    rowSums(1, e1, o1);
    V pe = hn::Add(e0, e1), po = hn::Add(o0, o1);  // rows k and k + 1
    for (size_t k = 0; k < K; ++k) {
        V e2, o2;
        rowSums(k + 2, e2, o2);
        const V qe = hn::Add(e1, e2), qo = hn::Add(o1, o2);  // rows k + 1 and k + 2
        const V even = hn::Add(pe, qe), odd = hn::Add(po, qo);
        // Even bytes: even >> 4; odd bytes: the high byte of odd << 4.
        hn::StoreU(hn::OddEven(hn::BitCast(d8, hn::ShiftLeft<4>(odd)), hn::BitCast(d8, hn::ShiftRight<4>(even))), d8,
                   out[k] + oc);
        pe = qe;
        po = qo;
        e1 = e2;
        o1 = o2;
    }
}

#endif

// Column x (0 or the last) of such a row, `inner` its neighbour inside the
// image: the column beyond by the border rule (the column itself again, a
// column of the value, or none when renormalised), finished by the shift
// or divided by the taps inside the image (3 columns of 4).
HWY_INLINE uint8_t Gauss3Edge(const GaussRow& g, const uint8_t* const* rows, size_t x, size_t inner) {
    auto column = [&](size_t c) { return uint32_t(rows[0][c]) + 2 * rows[1][c] + rows[2][c]; };
    const uint32_t own = column(x);
    const uint32_t beyond = g.renorm ? 0 : g.colEdge == Edge::Replicate ? own : 4u * g.value;
    const uint32_t s = beyond + 2 * own + column(inner);
    return uint8_t(g.renorm ? s / 12 : s >> 4);
}

// K 3x3 rows of 16-bit sums finished by the shift, row k from rows[k ..
// k + 2] at out[k]: in whole lines (the lines of out[0]) when their rows are
// image rows (the renormalised frame columns divided alone); false, with
// nothing written, when they are not or the columns are too few.
template <size_t K>
HWY_INLINE bool Gauss3Rows(const GaussRow& g, const uint8_t* const* rows, uint8_t* const* out) {
#if HWY_TARGET != HWY_SCALAR
    for (size_t k = 0; k < K + 2; ++k)
        if (!rows[k]) return false;
    return LineRow3(
        g.width, g.x0, g.x1, hn::Lanes(hn::ScalableTag<uint8_t>()), out[0], g.renorm,
        [&](size_t x, size_t n) {
            LinesBeside<K>(g.width, g.colEdge == Edge::Replicate, g.value, rows, x, n, out,
                           hn::Lanes(hn::ScalableTag<uint8_t>()),
                           [](const uint8_t* const* r, size_t c, uint8_t* const* o, size_t oc)
                               HWY_ATTR { Gauss3At<K>(r, c, o, oc); });
        },
        [&](size_t x) { Gauss3At<K>(rows, x, out, x); },
        [&](size_t x, size_t inner) {
            for (size_t k = 0; k < K; ++k) out[k][x] = Gauss3Edge(g, rows + k, x, inner);
        });
#else
    (void)g, (void)rows, (void)out;
    return false;
#endif
}

// A 3x3 row of 16-bit sums finished by the shift: in whole lines when the
// three rows are image rows, else on the row engine.
void Gauss3RowU8(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    if (!Gauss3Rows<1>(g, rows, &dst)) GaussianRow<1, uint8_t, uint16_t, uint8_t>(g, rows, dst, y);
}

// 3x3 and 5x5 sums fit 16 bits (at most 255 x 256), 11x11 sums 32. The
// frame rows of a renormalising filter divide in 32-bit lanes.
void RowU8(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    const bool raw = g.finish == SepFinish::Raw;
    const bool divide = g.renorm && nearEdge(y, g.radius, g.height);
    switch (g.radius) {
    case 1:
        if (raw) GaussianRow<1, uint8_t, uint16_t, uint16_t>(g, rows, dst, y);
        else if (divide) GaussianRow<1, uint8_t, uint32_t, uint8_t>(g, rows, dst, y);
        else if (g.finish == SepFinish::Shift) Gauss3RowU8(g, rows, dst, y);
        else GaussianRow<1, uint8_t, uint16_t, uint8_t>(g, rows, dst, y);
        return;
    case 2:
        if (raw) GaussianRow<2, uint8_t, uint16_t, uint16_t>(g, rows, dst, y);
        else if (divide) GaussianRow<2, uint8_t, uint32_t, uint8_t>(g, rows, dst, y);
        else GaussianRow<2, uint8_t, uint16_t, uint8_t>(g, rows, dst, y);
        return;
    default:
        GaussianRow<5, uint8_t, uint32_t, uint8_t>(g, rows, dst, y);
        return;
    }
}

// Rows y .. y + kGauss3RowsPerStep - 1 (rows[k] source row y - 1 + k) of a
// 3x3 filter finished by the shift: together where their rows are image
// rows, else one by one.
void RowsU8(const GaussRow& g, const uint8_t* const* rows, uint8_t* const* dst, uint32_t y) {
    if (Gauss3Rows<kGauss3RowsPerStep>(g, rows, dst)) return;
    for (size_t k = 0; k < kGauss3RowsPerStep; ++k) RowU8(g, rows + k, dst[k], y + uint32_t(k));
}

void RowS16(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    GaussianRow<2, int16_t, uint32_t, int16_t>(g, rows, dst, y);
}

void RowS32(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    GaussianRow<2, int32_t, uint32_t, int32_t>(g, rows, dst, y);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(RowU8);
HWY_EXPORT(RowsU8);
HWY_EXPORT(RowS16);
HWY_EXPORT(RowS32);

void gaussianRowU8(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    HWY_DYNAMIC_DISPATCH(RowU8)(g, rows, dst, y);
}
void gaussianRowsU8(const void* ctx, const uint8_t* const* rows, uint8_t* const* dst, uint32_t y) {
    HWY_DYNAMIC_DISPATCH(RowsU8)(*static_cast<const GaussRow*>(ctx), rows, dst, y);
}
void gaussianRowS16(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    HWY_DYNAMIC_DISPATCH(RowS16)(g, rows, dst, y);
}
void gaussianRowS32(const GaussRow& g, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
    HWY_DYNAMIC_DISPATCH(RowS32)(g, rows, dst, y);
}

NbhdRowFn gaussianRowFn(uint32_t elemBytes) {
    switch (elemBytes) {
    case 1:
        return [](const void* ctx, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
            gaussianRowU8(*static_cast<const GaussRow*>(ctx), rows, dst, y);
        };
    case 2:
        return [](const void* ctx, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
            gaussianRowS16(*static_cast<const GaussRow*>(ctx), rows, dst, y);
        };
    default:
        return [](const void* ctx, const uint8_t* const* rows, uint8_t* dst, uint32_t y) {
            gaussianRowS32(*static_cast<const GaussRow*>(ctx), rows, dst, y);
        };
    }
}

namespace {

// Row srcRow + k * stride.
inline const uint8_t* rowBy(const uint8_t* srcRow, uint32_t stride, int k) {
    return k < 0 ? srcRow - size_t(-k) * stride : srcRow + size_t(k) * stride;
}

// A 3x3 frame row: the row beyond is srcRow repeated (mode 2) or the value.
void gaussian3x3EdgeRow(const uint8_t* srcRow, uint32_t width, uint32_t srcStride, uint8_t* dstRow, uint32_t value,
                        uint32_t mode, bool top) {
    GaussRow g;
    g.width = width;
    g.x1 = width;
    g.colEdge = mode == 2 ? Edge::Replicate : Edge::Constant;
    g.value = uint8_t(value);
    const uint8_t* beyond = mode == 2 ? srcRow : nullptr;
    const uint8_t* rows[3] = {top ? beyond : rowBy(srcRow, srcStride, -1), srcRow,
                              top ? rowBy(srcRow, srcStride, 1) : beyond};
    gaussianRowU8(g, rows, dstRow, 0);
}

// The 5x5 frame rows: row 0 or height-1 (which 1) or row 1 or height-2
// (which 2) from srcRow, rows outside the image 0.
void gaussian5x5FrameRow(const uint8_t* srcRow, uint32_t srcStride, uint32_t width, uint8_t* dstRow, uint32_t which,
                         bool top, GaussRow& g) {
    g.radius = 2;
    g.width = width;
    const uint8_t* rows[5];
    const int outside = which == 1 ? 2 : 1;
    for (int k = 0; k < 5; ++k) {
        const bool beyond = top ? k < outside : k >= 5 - outside;
        rows[k] = beyond ? nullptr : rowBy(srcRow, srcStride, k - 2);
    }
    gaussianRowU8(g, rows, dstRow, 0);
}

void gaussian5x5PerfRow(const uint8_t* srcRow, uint32_t srcStride, uint32_t width, uint8_t* dstRow, uint32_t which,
                        bool top) {
    if (width < 5) return;
    GaussRow g;
    g.x0 = 2;
    g.x1 = width - 2;
    g.finish = SepFinish::Recip;
    g.recip = which == 1 ? 372 : 273;
    gaussian5x5FrameRow(srcRow, srcStride, width, dstRow, which, top, g);
}

void gaussian5x5RawRow(const uint8_t* srcRow, uint32_t srcStride, uint32_t width, uint16_t* dstRow, uint32_t which,
                       bool top) {
    GaussRow g;
    g.x1 = width;
    g.finish = SepFinish::Raw;
    gaussian5x5FrameRow(srcRow, srcStride, width, reinterpret_cast<uint8_t*>(dstRow), which, top, g);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void gaussian3x3PerRow_WMU(const uint8_t* srcRow, uint32_t width, uint32_t srcStride, uint8_t* dstRow,
                                     uint32_t) {
    GaussRow g;
    g.width = width;
    g.x1 = width;
    g.colEdge = Edge::Replicate;
    const uint8_t* rows[3] = {rowBy(srcRow, srcStride, -1), srcRow, rowBy(srcRow, srcStride, 1)};
    gaussianRowU8(g, rows, dstRow, 0);
}

ORVIK_API void gaussian3x3TopRow_WMU(const uint8_t* srcRow, uint32_t width, uint32_t srcStride, uint8_t* dstRow,
                                     uint32_t, uint32_t value, uint32_t mode) {
    gaussian3x3EdgeRow(srcRow, width, srcStride, dstRow, value, mode, true);
}

ORVIK_API void gaussian3x3BottomRow_WMU(const uint8_t* srcRow, uint32_t width, uint32_t srcStride, uint8_t* dstRow,
                                        uint32_t, uint32_t value, uint32_t mode) {
    gaussian3x3EdgeRow(srcRow, width, srcStride, dstRow, value, mode, false);
}

ORVIK_API void Gaussian5x5u8PerRow_wmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t width, uint8_t* dstRow,
                                       uint32_t, uint32_t) {
    if (width < 5) return;
    GaussRow g;
    g.radius = 2;
    g.width = width;
    g.x0 = 2;
    g.x1 = width - 2;
    const uint8_t* rows[5];
    for (int k = 0; k < 5; ++k) rows[k] = rowBy(srcRow, srcStride, k - 2);
    gaussianRowU8(g, rows, dstRow, 0);
}

ORVIK_API void Gaussian5x5u8TopRowPerf_wmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t width,
                                           uint8_t* dstRow, uint32_t, uint32_t, uint32_t which) {
    gaussian5x5PerfRow(srcRow, srcStride, width, dstRow, which, true);
}

ORVIK_API void Gaussian5x5u8BottomRowPerf_wmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t width,
                                              uint8_t* dstRow, uint32_t, uint32_t, uint32_t which) {
    gaussian5x5PerfRow(srcRow, srcStride, width, dstRow, which, false);
}

ORVIK_API void Gaussian5x5u8TopRow_wmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t width, uint16_t* dstRow,
                                       uint32_t, uint32_t, uint32_t which) {
    gaussian5x5RawRow(srcRow, srcStride, width, dstRow, which, true);
}

ORVIK_API void Gaussian5x5u8BottomRow_wmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t width,
                                          uint16_t* dstRow, uint32_t, uint32_t, uint32_t which) {
    gaussian5x5RawRow(srcRow, srcStride, width, dstRow, which, false);
}

}  // extern "C"
#endif  // HWY_ONCE
