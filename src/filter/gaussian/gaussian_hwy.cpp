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
// Output columns per block of the 3x3 interior of one row at the most.
inline constexpr size_t kGauss3Block = 2048;

// The 3x3 sums of output columns [x, x + n L) (n whole vectors of L bytes)
// of a row of g whose three rows are all image rows, shifted by 4; a
// column beyond the image is the border column (the first or last image
// column again, or a column of the value). A vector of bytes read as
// 16-bit lanes holds an even column in the low byte of each lane and the
// next odd column in the high byte, so the column sums of both halves are
// summed in place, without widening or narrowing shuffles:
//   e[i] = V(x + 2i), o[i] = V(x + 2i + 1)   (V: the column sum 1 2 1)
//   out(x + 2i)     = o[i - 1] + 2 e[i] + o[i]
//   out(x + 2i + 1) = e[i] + 2 o[i] + e[i + 1].
// Vectors at x are whole lines when the rows are (split loads and stores
// cost twice).
HWY_INLINE void Gauss3Interior(const GaussRow& g, const uint8_t* const* rows, size_t x, size_t n, uint8_t* out) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::Repartition<uint8_t, decltype(d16)> d8;
    const size_t L = hn::Lanes(d8), H = hn::Lanes(d16);
    constexpr size_t kPad = HWY_MAX_BYTES / 2;  // o[-1] in front of the odd sums
    HWY_ALIGN uint16_t e[kGauss3Block / 2 + kPad], obuf[kPad + kGauss3Block / 2];
    uint16_t* const o = obuf + kPad;
    const auto low = hn::Set(d16, 0x00FF), high = hn::Set(d16, 0xFF00);
    const uint8_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2];
    auto inside = [&](size_t c) { return uint16_t(r0[c] + 2 * r1[c] + r2[c]); };
    auto column = [&](int64_t c) {
        if (c >= 0 && c < int64_t(g.width)) return inside(size_t(c));
        if (g.colEdge == Edge::Replicate) return inside(c < 0 ? 0 : g.width - 1);
        return uint16_t(4 * g.value);
    };
    // Blocks of equal whole vectors.
    const size_t perBlock = kGauss3Block / L, blocks = (n + perBlock - 1) / perBlock;
    for (size_t k = 0, bx = x; k < blocks; ++k) {
        const size_t cols = ((k + 1) * n / blocks - k * n / blocks) * L;
        // The columns beyond both ends first: a vector read soon after a
        // narrower store into its bytes would wait for that store.
        o[-1] = column(int64_t(bx) - 1);
        e[cols / 2] = column(int64_t(bx + cols));
        for (size_t c = 0; c < cols; c += L) {
            const auto a = hn::BitCast(d16, hn::LoadU(d8, r0 + bx + c));
            const auto b = hn::BitCast(d16, hn::LoadU(d8, r1 + bx + c));
            const auto f = hn::BitCast(d16, hn::LoadU(d8, r2 + bx + c));
            hn::Store(hn::Add(hn::Add(hn::And(a, low), hn::And(f, low)), hn::ShiftLeft<1>(hn::And(b, low))), d16,
                      e + c / 2);
            hn::Store(hn::Add(hn::Add(hn::ShiftRight<8>(a), hn::ShiftRight<8>(f)), hn::ShiftLeft<1>(hn::ShiftRight<8>(b))),
                      d16, o + c / 2);
        }
        uint8_t* d = out + bx;
        for (size_t i = 0; i < cols / 2; i += H) {
            const auto e0 = hn::Load(d16, e + i), o0 = hn::Load(d16, o + i);
            const auto om = hn::LoadU(d16, o + i - 1), e1 = hn::LoadU(d16, e + i + 1);
            const auto even = hn::Add(hn::Add(om, o0), hn::ShiftLeft<1>(e0));
            const auto odd = hn::Add(hn::Add(e0, e1), hn::ShiftLeft<1>(o0));
            const auto px = hn::Or(hn::ShiftRight<4>(even), hn::And(hn::ShiftLeft<4>(odd), high));
            hn::StoreU(hn::BitCast(d8, px), d8, d + 2 * i);
        }
        bx += cols;
    }
}

// The same sums of K consecutive rows of g whose K + 2 rows are all image
// rows (output row k from rows[k .. k + 2], written at out[k]), in
// registers: o[i - 1] and e[i + 1] are slid from the sums of the vectors
// beside, and rows next to each other share the sum of the two rows their
// windows have in common (cheaper than the staged sums from two rows up).
template <size_t K>
HWY_INLINE void Gauss3Lines(const GaussRow& g, const uint8_t* const* rows, size_t x, size_t n, uint8_t* const* out) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::Repartition<uint8_t, decltype(d16)> d8;
    using V = hn::Vec<decltype(d16)>;
    const size_t L = hn::Lanes(d8);
    const V low = hn::Set(d16, 0x00FF), high = hn::Set(d16, 0xFF00);
    // The column sum of column c of output row k, by the border rule beyond.
    auto column = [&](size_t k, int64_t c) {
        if (c < 0 || c >= int64_t(g.width)) {
            if (g.colEdge != Edge::Replicate) return uint16_t(4 * g.value);
            c = c < 0 ? 0 : int64_t(g.width) - 1;
        }
        return uint16_t(rows[k][c] + 2 * rows[k + 1][c] + rows[k + 2][c]);
    };
    // The even and odd column sums of the vector at c of every output row.
    auto sums = [&](size_t c, V* e, V* o) {
        V lo[K + 2], hi[K + 2];
        for (size_t k = 0; k < K + 2; ++k) {
            const V a = hn::BitCast(d16, hn::LoadU(d8, rows[k] + c));
            lo[k] = hn::And(a, low);
            hi[k] = hn::ShiftRight<8>(a);
        }
        V sl[K + 1], sh[K + 1];  // rows k and k + 1
        for (size_t k = 0; k < K + 1; ++k) {
            sl[k] = hn::Add(lo[k], lo[k + 1]);
            sh[k] = hn::Add(hi[k], hi[k + 1]);
        }
        for (size_t k = 0; k < K; ++k) {
            e[k] = hn::Add(sl[k], sl[k + 1]);
            o[k] = hn::Add(sh[k], sh[k + 1]);
        }
    };
    V oPrev[K], e[K], o[K];
    for (size_t k = 0; k < K; ++k) oPrev[k] = hn::Set(d16, column(k, int64_t(x) - 1));
    sums(x, e, o);
    // The vector at c from the sums of the next one (eNext, oNext).
    auto emit = [&](size_t c, const V* eNext, const V* oNext) {
        for (size_t k = 0; k < K; ++k) {
            const V om = SlideUp1(d16, oPrev[k], o[k]), e1 = SlideDown1(d16, e[k], eNext[k]);
            const V even = hn::Add(hn::Add(om, o[k]), hn::Add(e[k], e[k]));
            const V odd = hn::Add(hn::Add(e[k], e1), hn::Add(o[k], o[k]));
            const V px = hn::Or(hn::ShiftRight<4>(even), hn::And(hn::ShiftLeft<4>(odd), high));
            hn::StoreU(hn::BitCast(d8, px), d8, out[k] + c);
            oPrev[k] = o[k];
            e[k] = eNext[k];
            o[k] = oNext[k];
        }
    };
    const size_t end = x + (n - 1) * L;
    for (size_t c = x; c < end; c += L) {
        V eNext[K], oNext[K];
        sums(c + L, eNext, oNext);
        emit(c, eNext, oNext);
    }
    V beyond[K];  // the column after the last vector
    for (size_t k = 0; k < K; ++k) beyond[k] = hn::Set(d16, column(k, int64_t(x + n * L)));
    emit(end, beyond, beyond);
}

// One vector of the same sums at any x, from the rows alone: the column
// sums of the bytes at x - 1, x and x + 1 split as above,
//   out(x + 2i)     = V(x - 1 + 2i) + 2 V(x + 2i) + V(x + 2i + 1)
//   out(x + 2i + 1) = V(x + 2i) + 2 V(x + 2i + 1) + V(x + 2i + 2),
// for the parts before and after the whole lines.
HWY_INLINE void Gauss3Vector(const uint8_t* const* rows, size_t x, uint8_t* out) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::Repartition<uint8_t, decltype(d16)> d8;
    const auto low = hn::Set(d16, 0x00FF), high = hn::Set(d16, 0xFF00);
    auto at = [&](size_t k, size_t c) { return hn::BitCast(d16, hn::LoadU(d8, rows[k] + c)); };
    auto lows = [&](size_t c) {
        return hn::Add(hn::Add(hn::And(at(0, c), low), hn::And(at(2, c), low)), hn::ShiftLeft<1>(hn::And(at(1, c), low)));
    };
    auto highs = [&](size_t c) {
        return hn::Add(hn::Add(hn::ShiftRight<8>(at(0, c)), hn::ShiftRight<8>(at(2, c))),
                       hn::ShiftLeft<1>(hn::ShiftRight<8>(at(1, c))));
    };
    const auto em = lows(x - 1), e0 = lows(x), o0 = highs(x), o1 = highs(x + 1);
    const auto even = hn::Add(hn::Add(em, o0), hn::ShiftLeft<1>(e0));
    const auto odd = hn::Add(hn::Add(e0, o1), hn::ShiftLeft<1>(o0));
    const auto px = hn::Or(hn::ShiftRight<4>(even), hn::And(hn::ShiftLeft<4>(odd), high));
    hn::StoreU(hn::BitCast(d8, px), d8, out + x);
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
            if constexpr (K == 1) Gauss3Interior(g, rows, x, n, out[0]);
            else Gauss3Lines<K>(g, rows, x, n, out);
        },
        [&](size_t x) {
            for (size_t k = 0; k < K; ++k) Gauss3Vector(rows + k, x, out[k]);
        },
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
