// The row engine of the neighbourhood filters, included once per Highway
// target by a kernel file (after <hwy/highway.h>, inside no namespace).
//
//   WindowRow(stage, rows, width, x0, x1, replicateColumns, value, out)
//
// computes output columns [x0, x1) of one row of an image `width` pixels
// wide from the window's rows (rows[k], k < Stage::kRows; null is a row of
// `value`), in blocks of kWindowBlock columns:
//   - the column stage runs over the block's columns and kRadius more on
//     each side, as far as they lie inside the image, reading exactly those
//     pixels of each row: stage.Column (a vector of columns) and
//     stage.ColumnOne (one column) write Stage::kBuffers values per column
//     into the block's column buffers;
//   - columns beyond the image take the values of the column of the border:
//     the first or last image column (replicateColumns), or the column stage
//     of a column of `value`;
//   - the row stage then writes each output pixel from the column values of
//     columns x - kRadius .. x + kRadius: stage.Row (a vector of outputs)
//     inside stage.VectorColumns(), stage.RowOne (one output) elsewhere and
//     for columns short of a whole vector, so exactly [x0, x1) is written
//     (a partial last vector of the vector columns is their last whole
//     vector computed again; a stage is a pure function of its columns).
// A stage sees its column buffers through pointers at the block's first
// output column: c[b][j] holds column x0 + j of the block, and indexes
// j - kRadius .. j + kRadius stay inside the buffers.
//
// The separable weighted sums of the Gaussian and box filters are SepStage
// below (taps known when compiled); those whose taps come at run time
// (Sobel, the separable engine) TapStage at the end. A family with another
// column or row operation writes its own stage (a median sorts its columns,
// a morphology takes their minimum).
#if defined(ORV_FRAME_NBHD_ROWS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_FRAME_NBHD_ROWS_INL_H_
#undef ORV_FRAME_NBHD_ROWS_INL_H_
#else
#define ORV_FRAME_NBHD_ROWS_INL_H_
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include <hwy/highway.h>

#include "orv_unaligned.h"

#include "orv_border.h"
#include "orv_nbhd.h"
#include "orv_saturate.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Output columns per block: a multiple of every vector's lanes.
inline constexpr size_t kWindowBlock = 1024;

// Element access at any alignment (rows of 16- and 32-bit images may lie
// at any byte): the frame's loadAt and storeAt.
template <class T>
HWY_INLINE T LoadOne(const T* p) {
    return loadAt<T>(p);
}
template <class T>
HWY_INLINE void StoreOne(T* p, T v) {
    storeAt(p, v);
}

// The lanes of a row held in consecutive whole vectors, moved by S lanes
// within 128-bit blocks (0 < |S| x lane bytes < 16): lane i of the result is
// lane i + S of cur, counted on into next (S > 0, lo = cur, hi = next) or
// back into prev (S < 0, lo = prev, hi = cur). One lane along:
//   SlideUp1(d, prev, cur)   = prev[N - 1], cur[0] .. cur[N - 2]
//   SlideDown1(d, cur, next) = cur[1] .. cur[N - 1], next[0]
// (a kernel's neighbouring columns from aligned loads, in registers). Each
// 128-bit block of cur is joined to the block before it (S < 0) or after it
// (S > 0), then shifted.
template <int S, class D, class V>
HWY_INLINE V SlideLanes(D d, V lo, V hi) {
#if HWY_TARGET == HWY_SCALAR
    static_assert(S == 1 || S == -1, "one lane");
    (void)d;
    if constexpr (S < 0)
        return lo;
    else
        return hi;
#else
    constexpr int kShift = S * int(sizeof(hn::TFromD<D>));
    constexpr size_t kBytes = hn::MaxLanes(D()) * sizeof(hn::TFromD<D>);
    static_assert(kShift != 0 && kShift > -16 && kShift < 16, "within one block");
    static_assert(kBytes == 16 || kBytes == 32 || (kBytes == 64 && HWY_ARCH_X86), "vector size");
    V mid = S < 0 ? lo : hi;  // the block before (S < 0) or after each block of cur
    if constexpr (kBytes == 32) mid = hn::ConcatLowerUpper(d, hi, lo);
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    if constexpr (kBytes == 64) mid = V{_mm512_alignr_epi32(hi.raw, lo.raw, S < 0 ? 12 : 4)};
#endif
    if constexpr (S < 0)
        return hn::CombineShiftRightBytes<16 + kShift>(d, hi, mid);
    else
        return hn::CombineShiftRightBytes<kShift>(d, mid, lo);
#endif
}
template <class D, class V>
HWY_INLINE V SlideUp1(D d, V prev, V cur) {
    return SlideLanes<-1>(d, prev, cur);
}
template <class D, class V>
HWY_INLINE V SlideDown1(D d, V cur, V next) {
    return SlideLanes<1>(d, cur, next);
}

template <class Stage>
HWY_INLINE void WindowRow(const Stage& st, const typename Stage::In* const* rows, size_t width, size_t x0, size_t x1,
                          bool replicateColumns, typename Stage::In value, typename Stage::Out* out) {
    using In = typename Stage::In;
    using Col = typename Stage::Col;
    constexpr size_t R = Stage::kRadius, K = Stage::kRows, NB = Stage::kBuffers;
    constexpr size_t kSpan = kWindowBlock + 2 * R;
    HWY_ALIGN Col buf[NB][kSpan];
    HWY_ALIGN In constRow[kSpan];

    bool anyConstant = false;
    for (size_t k = 0; k < K; ++k) anyConstant = anyConstant || !rows[k];
    if (anyConstant)
        for (size_t i = 0; i < kSpan; ++i) constRow[i] = value;
    Col constCol[NB] = {};
    if (!replicateColumns) {
        const In one[1] = {value};
        const In* vp[K];
        for (size_t k = 0; k < K; ++k) vp[k] = one;
        Col* cc[NB];
        for (size_t b = 0; b < NB; ++b) cc[b] = &constCol[b];
        st.ColumnOne(vp, 0, cc);
    }

    const std::pair<size_t, size_t> vec = st.VectorColumns();
    const size_t cl = st.ColumnLanes(), rl = st.RowLanes();
    for (size_t bx0 = x0; bx0 < x1;) {
        const size_t bx1 = x1 - bx0 < kWindowBlock ? x1 : bx0 + kWindowBlock;
        // Image columns [a, e) of the block; buffer index of column c is c + R - bx0.
        const size_t a = bx0 > R ? bx0 - R : 0;
        const size_t e = width - bx1 < R ? width : bx1 + R;
        const In* p[K];
        for (size_t k = 0; k < K; ++k) p[k] = rows[k] ? rows[k] + a : constRow;
        Col* cb[NB];
        for (size_t b = 0; b < NB; ++b) cb[b] = buf[b] + (a + R - bx0);
        const size_t n = e - a;
        size_t i = 0;
        for (; i + cl <= n; i += cl) st.Column(p, i, cb);
        for (; i < n; ++i) st.ColumnOne(p, i, cb);

        const size_t low = a + R - bx0;        // buffer slots of the columns before 0
        const size_t high = e + R - bx0;       // and of those from `width` on, up to
        const size_t spanEnd = bx1 + 2 * R - bx0;
        for (size_t b = 0; b < NB; ++b) {
            const Col first = replicateColumns ? buf[b][low] : constCol[b];
            const Col last = replicateColumns ? buf[b][high - 1] : constCol[b];
            for (size_t j = 0; j < low; ++j) buf[b][j] = first;
            for (size_t j = high; j < spanEnd; ++j) buf[b][j] = last;
        }

        const Col* cr[NB];
        for (size_t b = 0; b < NB; ++b) cr[b] = buf[b] + R;
        const size_t va = vec.first < bx0 ? bx0 : vec.first > bx1 ? bx1 : vec.first;
        const size_t vb = vec.second < va ? va : vec.second > bx1 ? bx1 : vec.second;
        size_t x = bx0;
        for (; x < va; ++x) st.RowOne(cr, x - bx0, x, out);
        for (; x + rl <= vb; x += rl) st.Row(cr, x - bx0, x, out);
        // A partial last vector of a range of at least one vector: the last
        // whole vector of the range again (the same values over the part
        // written already).
        if (x < vb && vb - va >= rl) {
            st.Row(cr, vb - rl - bx0, vb - rl, out);
            x = vb;
        }
        for (; x < bx1; ++x) st.RowOne(cr, x - bx0, x, out);
        bx0 = bx1;
    }
}

// ---- rows of 3 x 3 filters in whole lines ----

// Output columns [x0, x1) of a row of an image `width` columns wide whose
// three rows are all image rows, on a filter's kernels of whole vectors of
// L bytes:
//   interior(x, n): the n vectors from x, the first column at a whole line
//     of dst (split loads and stores cost twice), a column beyond the image
//     taken as its border column;
//   vector(x): one vector at any x, reading columns x - 1 .. x + L only,
//     for the parts before and after the whole vectors (which may overlap);
//   edge(x, inner): the image's first or last column x alone, `inner` its
//     neighbour, where no vector finished it, and where the interior's
//     result does not hold when redoEdges.
// Every column is written once more at the most. False, with nothing
// written, when the columns are too few for this.
template <class Interior, class Vector, class EdgeColumn>
HWY_INLINE bool LineRow3(size_t width, size_t x0, size_t x1, size_t L, const uint8_t* dst, bool redoEdges,
                         const Interior& interior, const Vector& vector, const EdgeColumn& edge) {
    if (x1 > width || x1 < x0 + L + 2) return false;
    const size_t s = x0 + (L - reinterpret_cast<uintptr_t>(dst + x0) % L) % L;
    const size_t n = x1 >= s + L ? (x1 - s) / L : 0;
    if (!n) return false;
    const size_t end = s + n * L;
    interior(s, n);
    if (s > x0) vector(x0 > 1 ? x0 : 1);
    if (end < x1) vector((x1 < width - 1 ? x1 : width - 1) - L);
    if (x0 == 0 && (s > 0 || redoEdges)) edge(size_t(0), size_t(1));
    if (x1 == width && (end < width || redoEdges)) edge(width - 1, width - 2);
    return true;
}

// Output columns [x, x + n L) (n whole vectors of L bytes) of K
// consecutive rows of an image `width` columns wide (output row k from
// rows[k .. k + 2], all image rows), by a kernel of one vector of K rows
// that reads the columns on either side of its own:
//   at(r, c, out, oc): output columns c .. c + L - 1 of the K rows written at
//     out[k] + oc, reading columns c - 1 .. c + L of r[k] (k < K + 2).
// A vector that would read a column beyond the image (column -1, or column
// width) reads a copy of its columns with the border column beside them:
// the first or last image column again (replicate) or `value`. Needs
// width >= L + 2.
template <size_t K, class At>
HWY_INLINE void LinesBeside(size_t width, bool replicate, uint8_t value, const uint8_t* const* rows, size_t x,
                            size_t n, uint8_t* const* out, size_t L, const At& at) {
    auto border = [&](size_t k, size_t c) { return replicate ? rows[k][c] : value; };
    auto copied = [&](size_t c) {
        HWY_ALIGN uint8_t buf[K + 2][HWY_MAX_BYTES + 2];
        const uint8_t* p[K + 2];
        for (size_t k = 0; k < K + 2; ++k) {
            if (c == 0) {
                buf[k][0] = border(k, 0);
                std::memcpy(buf[k] + 1, rows[k], L + 1);
            } else {
                std::memcpy(buf[k], rows[k] + c - 1, L + 1);
                buf[k][L + 1] = border(k, width - 1);
            }
            p[k] = buf[k] + 1;
        }
        at(p, size_t(0), out, c);
    };
    size_t c = x, end = x + n * L;
    if (c == 0) {
        copied(0);
        c += L;
    }
    const bool lastCopied = end + 1 > width && end > c;
    if (lastCopied) end -= L;
    // The pointers held apart from the caller's arrays, which the byte
    // stores could otherwise change.
    const uint8_t* in[K + 2];
    uint8_t* dst[K];
    for (size_t k = 0; k < K + 2; ++k) in[k] = rows[k];
    for (size_t k = 0; k < K; ++k) dst[k] = out[k];
    for (; c < end; c += L) at(in, c, dst, c);
    if (lastCopied) copied(end);
}

// ---- separable weighted sums ----

// Lanes of T widened to the lanes of da: promoted (by sign) or reinterpreted.
template <class DA, class T>
HWY_INLINE hn::Vec<DA> LoadWide(DA da, const T* p) {
    using A = hn::TFromD<DA>;
    const hn::Rebind<T, DA> dt;
    if constexpr (sizeof(T) == sizeof(A)) {
        return hn::BitCast(da, hn::LoadU(dt, p));
    } else if constexpr (hwy::IsSigned<T>()) {
        return hn::BitCast(da, hn::PromoteTo(hn::RebindToSigned<DA>(), hn::LoadU(dt, p)));
    } else {
        return hn::PromoteTo(da, hn::LoadU(dt, p));
    }
}

// A T widened to the unsigned sum type, modulo its range (signed values
// sign-extended first).
template <class A, class T>
HWY_INLINE uint32_t WidenOne(T v) {
    if constexpr (hwy::IsSigned<T>()) return uint32_t(int32_t(v));
    else return uint32_t(v);
}

// A symmetric separable filter of the 2R + 1 taps kTaps (the same both ways) over
// images of In, summed in the unsigned lanes of Acc (modulo their range),
// written as Out. With renorm, a pixel whose window reaches outside the
// image (the frame) is the sum over the taps inside it divided by their
// weights, truncating towards zero; the rows and columns outside must then
// be constant 0. Other pixels are finished by `finish`.
//
// The taps sum to a power of two (2^(shift / 2) each way). On a frame row
// the divisor of the columns whose window stays inside the row is the
// row's inside weight times that power: the sum is divided by the power
// first (exact for nested truncating divisions), then by the row's weight
// in single precision, which is exact where the quotient of the power
// division stays below 2^24 (8-bit and 16-bit images, with Acc of 32 bits);
// other frame pixels are divided one by one.
template <size_t R, class TIn, class TAcc, class TOut, const uint32_t* kTaps>
struct SepStage {
    using In = TIn;
    using Col = TAcc;
    using Out = TOut;
    static constexpr size_t kRadius = R, kRows = 2 * R + 1, kBuffers = 1;
    static constexpr bool kSigned = hwy::IsSigned<TIn>();
    // Frame rows divide in vectors: 32-bit lanes over 8- or 16-bit images;
    // over 8-bit images so do the frame columns of the other rows.
    static constexpr bool kVectorDivide = sizeof(TAcc) == 4 && sizeof(TIn) <= 2;
    static constexpr bool kEdgeVectors = kVectorDivide && !kSigned;

    static constexpr const uint32_t* taps = kTaps;  // known when compiled: unit taps cost nothing
    SepFinish finish = SepFinish::Shift;
    int shift = 0;
    uint32_t recip = 0;
    bool renorm = false;
    bool divideRow = false;               // renorm on a row whose window leaves the image
    size_t width = 0, height = 0, y = 0;  // the image and the row (renorm)
    uint32_t rowWeight = 0;               // taps of the row's window inside the image (renorm)
    uint32_t edgeWeight[R + 1] = {};      // taps inside the row of the window of column x < R
    hn::ScalableTag<TAcc> da;

    SepStage(SepFinish f, int s, uint32_t r) : finish(f), shift(s), recip(r) {}
    void Renormalise(size_t w, size_t h, size_t row) {
        renorm = true;
        width = w;
        height = h;
        y = row;
        rowWeight = insideWeight(taps, R, int64_t(row), uint32_t(h));
        divideRow = nearEdge(int64_t(row), R, uint32_t(h));
        for (size_t x = 0; x < R; ++x) edgeWeight[x] = insideWeight(taps, R, int64_t(x), uint32_t(w));
    }

    size_t ColumnLanes() const { return hn::Lanes(da); }
    size_t RowLanes() const { return hn::Lanes(da); }
    // The vector finish holds where the window stays inside the row, and on
    // frame rows where the division is exact in vectors.
    std::pair<size_t, size_t> VectorColumns() const {
        if (!renorm) return {0, ~size_t(0)};
        if (divideRow && !kVectorDivide) return {0, 0};
        if (kEdgeVectors && !divideRow) return {0, width};
        return {R, width > R ? width - R : 0};
    }

    HWY_INLINE hn::Vec<decltype(da)> Tap(hn::Vec<decltype(da)> v, size_t k) const {
        if (taps[k] == 1) return v;
        if (taps[k] == 2) return hn::Add(v, v);
        return hn::Mul(v, hn::Set(da, TAcc(taps[k])));
    }

    HWY_INLINE void Column(const In* const* p, size_t i, Col* const* c) const {
        auto acc = Tap(LoadWide(da, p[R] + i), R);
        for (size_t k = 0; k < R; ++k)
            acc = hn::Add(acc, Tap(hn::Add(LoadWide(da, p[k] + i), LoadWide(da, p[2 * R - k] + i)), k));
        hn::StoreU(acc, da, c[0] + i);
    }
    HWY_INLINE void ColumnOne(const In* const* p, size_t i, Col* const* c) const {
        uint32_t acc = WidenOne<TAcc>(LoadOne(p[R] + i)) * taps[R];
        for (size_t k = 0; k < R; ++k)
            acc += (WidenOne<TAcc>(LoadOne(p[k] + i)) + WidenOne<TAcc>(LoadOne(p[2 * R - k] + i))) * taps[k];
        c[0][i] = TAcc(acc);
    }

    HWY_INLINE void Row(const Col* const* c, size_t j, size_t x, Out* out) const {
        const Col* v = c[0] + j;
        auto s = Tap(hn::LoadU(da, v), R);
        for (size_t k = 0; k < R; ++k)
            s = hn::Add(s, Tap(hn::Add(hn::LoadU(da, v - R + k), hn::LoadU(da, v + R - k)), k));
        Store(s, out + x, x);
    }
    HWY_INLINE void RowOne(const Col* const* c, size_t j, size_t x, Out* out) const {
        const Col* v = c[0] + j;
        uint32_t s = uint32_t(v[0]) * taps[R];
        for (size_t k = 0; k < R; ++k) s += (uint32_t(*(v - R + k)) + uint32_t(*(v + R - k))) * taps[k];
        StoreOne(out + x, FinishOne(s, x));
    }

    // Taps inside the row of the window of column x.
    HWY_INLINE uint32_t ColumnWeight(size_t x) const {
        if (width > 2 * R) {
            if (x < R) return edgeWeight[x];
            if (x >= width - R) return edgeWeight[width - 1 - x];
            return uint32_t(1) << (shift / 2);
        }
        return insideWeight(taps, R, int64_t(x), uint32_t(width));
    }

    HWY_INLINE Out FinishOne(uint32_t s, size_t x) const {
        if (renorm && (divideRow || nearEdge(int64_t(x), R, uint32_t(width)))) {
            const uint32_t d = rowWeight * ColumnWeight(x);
            if constexpr (kSigned) return Out(int32_t(s) / int32_t(d));
            else return Out(s / d);
        }
        switch (finish) {
        case SepFinish::Shift:
            if constexpr (kSigned) return Out(int32_t(s) >> shift);
            else return Out(s >> shift);
        case SepFinish::Recip: return Out((s * recip + 32768u) >> 16);
        case SepFinish::Raw: break;
        }
        return Out(s);
    }

    // The sums of a frame row's inner columns divided by the row's weight
    // times 2^(shift / 2), truncating towards zero.
    HWY_INLINE hn::Vec<decltype(da)> DivideRow(hn::Vec<decltype(da)> s) const {
        const hn::RebindToSigned<decltype(da)> di;
        const hn::Rebind<float, decltype(da)> df;
        const int k = shift / 2;
        auto a = hn::BitCast(di, s);
        if constexpr (kSigned) {
            // Towards zero: negative sums get 2^k - 1 added before the shift.
            a = hn::Add(a, hn::And(hn::ShiftRight<31>(a), hn::Set(di, (int32_t(1) << k) - 1)));
        }
        a = kSigned ? hn::ShiftRightSame(a, k) : hn::BitCast(di, hn::ShiftRightSame(s, k));
        const auto q = hn::Div(hn::ConvertTo(df, a), hn::Set(df, float(rowWeight)));
        return hn::BitCast(da, hn::ConvertTo(di, q));
    }

    // The sums of the columns x .. of a row whose window stays inside the
    // image vertically, divided by 2^(shift / 2) times the weight of each
    // column inside the row (2^(shift / 2) itself away from the edges), in
    // single precision (exact: the quotients of the first division stay
    // below 2^18 and the divisors at 2^10 or below).
    HWY_INLINE hn::Vec<decltype(da)> DivideColumns(hn::Vec<decltype(da)> s, size_t x) const {
        const hn::RebindToSigned<decltype(da)> di;
        const hn::Rebind<float, decltype(da)> df;
        HWY_ALIGN float weight[HWY_MAX_BYTES / sizeof(float)];
        for (size_t i = 0; i < hn::Lanes(df); ++i) weight[i] = float(ColumnWeight(x + i));
        const auto a = hn::BitCast(di, hn::ShiftRightSame(s, shift / 2));
        return hn::BitCast(da, hn::ConvertTo(di, hn::Div(hn::ConvertTo(df, a), hn::Load(df, weight))));
    }

    HWY_INLINE void Store(hn::Vec<decltype(da)> s, Out* out, size_t x = 0) const {
        if (finish == SepFinish::Raw) {
            if constexpr (sizeof(Out) == sizeof(TAcc)) hn::StoreU(hn::BitCast(hn::Rebind<Out, decltype(da)>(), s),
                                                                hn::Rebind<Out, decltype(da)>(), out);
            return;
        }
        hn::Vec<decltype(da)> r;
        if constexpr (kVectorDivide) {
            if (divideRow) {
                StoreAs(DivideRow(s), out);
                return;
            }
        }
        if constexpr (kEdgeVectors) {
            if (renorm && (x < R || x + hn::Lanes(da) + R > width)) {
                StoreAs(DivideColumns(s, x), out);
                return;
            }
        }
        if constexpr (kSigned) {
            const hn::RebindToSigned<decltype(da)> di;
            r = hn::BitCast(da, hn::ShiftRightSame(hn::BitCast(di, s), shift));
        } else if (finish == SepFinish::Recip) {
            if constexpr (sizeof(TAcc) == 2) {
                // (s * recip + 32768) >> 16: the high half plus the carry
                // the rounding term makes out of the low half.
                const auto m = hn::Set(da, TAcc(recip));
                r = hn::Add(hn::MulHigh(s, m), hn::ShiftRight<15>(hn::Mul(s, m)));
            } else {
                return;  // sums of 16 bits only
            }
        } else {
            r = hn::ShiftRightSame(s, shift);
        }
        StoreAs(r, out);
    }

    // Finished lanes to the output type (low bits kept).
    HWY_INLINE void StoreAs(hn::Vec<decltype(da)> r, Out* out) const {
        if constexpr (sizeof(Out) == sizeof(TAcc)) {
            const hn::Rebind<Out, decltype(da)> dout;
            hn::StoreU(hn::BitCast(dout, r), dout, out);
        } else {
            const hn::Rebind<hwy::MakeUnsigned<Out>, decltype(da)> du;
            hn::StoreU(hn::TruncateTo(du, r), du, reinterpret_cast<hwy::MakeUnsigned<Out>*>(out));
        }
    }
};


// ---- separable weighted sums with taps known at run time ----
//
// TapStage<RY, RX, In, Col, Row, Out>: one output pixel from a column stage
// over the 2 RY + 1 rows of the window and a row stage over the 2 RX + 1
// columns around it, whose taps are given when the stage is made (SepStage
// above has them when compiled):
//   V(x)      = Col(sum_k colTap[k] * rows[k][x])               k <= 2 RY
//   out(y, x) = finish(Row(sum_i rowTap[i] * V(x + i - RX)))     i <= 2 RX
// Every sum is formed in the signed lanes of its type, modulo their range
// (exact where the taps' gains allow it), the same bits as the same sums
// formed modulo 2^32 in a C loop and truncated to the type. The finish adds
// `round`, shifts right by `shift` (arithmetic) and writes Out: the low bits
// (TapFinish::Wrap) or the value clamped to Out's range (TapFinish::Saturate).
// A half whose taps are symmetric (tap k equal to tap 2R - k) or
// antisymmetric (minus it, the centre 0) adds or subtracts the mirrored
// samples before one multiplication; taps of 1 and -1 need none.
//
// How a family uses it:
//   - inside the band driver: a NbhdRowFn that makes the stage and calls
//     WindowRow(stage, rows, width, x0, x1, replicate, value, out), with
//     RY = RX the window's radius; rows and columns outside the image come
//     from the border rule (sobel_hwy.cpp);
//   - over rows of its own (a two-pass engine, the valid part of a row):
//     TapColumns(stage, rows, n, col) for n column sums from rows[k][0 .. n),
//     then TapRows(stage, col, n, out) for n outputs, col pointing at the
//     first output's column (col[-RX .. n - 1 + RX] read); a pass that is not
//     used may have radius 0 (separable_hwy.cpp).
enum class TapFinish : uint8_t { Wrap, Saturate };

template <size_t RY, size_t RX, class TIn, class TCol, class TRow, class TOut, class Fixed = void>
struct TapStage {
    using In = TIn;
    using Col = TCol;
    using Out = TOut;
    static constexpr size_t kRadius = RX, kRows = 2 * RY + 1, kBuffers = 1;
    static constexpr size_t kCols = 2 * RX + 1;
    static_assert(hwy::IsSigned<TCol>() && hwy::IsSigned<TRow>() && sizeof(TRow) >= sizeof(TCol), "sum lanes");
    static_assert(sizeof(TOut) <= sizeof(TRow), "output no wider than the row sums");

    enum class Shape : uint8_t { General, Symmetric, Antisymmetric };
    template <class TapFn>
    static constexpr Shape ShapeOf(TapFn t, size_t n) {
        bool sym = true, anti = t(n / 2) == 0;
        for (size_t k = 0; k < n / 2; ++k) {
            sym = sym && t(k) == t(n - 1 - k);
            anti = anti && t(k) == int32_t(0u - uint32_t(t(n - 1 - k)));
        }
        return sym ? Shape::Symmetric : anti ? Shape::Antisymmetric : Shape::General;
    }
    // Fixed (when not void) holds taps known when compiled: static constexpr
    // int32_t Col(size_t k) and Row(size_t i); their sums then fold as
    // SepStage's do.
    static constexpr bool kFixed = !std::is_void_v<Fixed>;

    int32_t colTap[kRows], rowTap[kCols];
    Shape colShape, rowShape;
    TapFinish finish = TapFinish::Wrap;
    int shift = 0;
    int32_t round = 0;
    hn::ScalableTag<TCol> dc;
    hn::ScalableTag<TRow> dr;

    // colTaps[k] weighs rows[k] (2 RY + 1 taps), rowTaps[i] the column
    // x + i - RX (2 RX + 1 taps).
    TapStage(const int32_t* colTaps, const int32_t* rowTaps, TapFinish f = TapFinish::Wrap, int s = 0, int32_t r = 0)
        : finish(f), shift(s), round(r) {
        for (size_t k = 0; k < kRows; ++k) colTap[k] = colTaps[k];
        for (size_t i = 0; i < kCols; ++i) rowTap[i] = rowTaps[i];
        colShape = ShapeOf([&](size_t k) { return colTap[k]; }, kRows);
        rowShape = ShapeOf([&](size_t i) { return rowTap[i]; }, kCols);
    }
    // The taps of Fixed.
    explicit TapStage(TapFinish f = TapFinish::Wrap, int s = 0, int32_t r = 0) : finish(f), shift(s), round(r) {
        static_assert(kFixed, "taps given when the stage is made");
        for (size_t k = 0; k < kRows; ++k) colTap[k] = ColTap(k);
        for (size_t i = 0; i < kCols; ++i) rowTap[i] = RowTap(i);
        colShape = kColShape;
        rowShape = kRowShape;
    }
    static constexpr HWY_INLINE int32_t ColTap(size_t k) {
        if constexpr (kFixed) return Fixed::Col(k);
        else return int32_t(k) * 0;
    }
    static constexpr HWY_INLINE int32_t RowTap(size_t i) {
        if constexpr (kFixed) return Fixed::Row(i);
        else return int32_t(i) * 0;
    }
    static constexpr Shape kColShape = ShapeOf(ColTap, kRows), kRowShape = ShapeOf(RowTap, kCols);

    size_t ColumnLanes() const { return hn::Lanes(dc); }
    size_t RowLanes() const { return hn::Lanes(dr); }
    std::pair<size_t, size_t> VectorColumns() const { return {0, ~size_t(0)}; }

    // Lanes of T at p as lanes of d: promoted (by T's sign) or reinterpreted.
    template <class D, class T>
    static HWY_INLINE hn::Vec<D> Load(D d, const T* p) {
        const hn::Rebind<T, D> dt;
        if constexpr (sizeof(T) == sizeof(hn::TFromD<D>)) return hn::BitCast(d, hn::LoadU(dt, p));
        else return hn::PromoteTo(d, hn::LoadU(dt, p));
    }

    // sum over k < N of t[k] * sample(k), by the half's shape; taps of 1
    // and -1 add or subtract without a multiplication.
    template <size_t N, class D, class TapFn, class Src>
    static HWY_INLINE hn::Vec<D> Sum(D d, TapFn t, Shape shape, Src src) {
        using T = hn::TFromD<D>;
        constexpr size_t R = N / 2;
        auto term = [&](hn::Vec<D> acc, size_t k, hn::Vec<D> v) HWY_ATTR {
            const int32_t tk = t(k);
            if (tk == 1) return hn::Add(acc, v);
            if (tk == -1) return hn::Sub(acc, v);
            return hn::Add(acc, hn::Mul(hn::Set(d, T(tk)), v));
        };
        auto acc = hn::Zero(d);
        if (shape == Shape::Symmetric) {
            acc = term(acc, R, src(R));
            for (size_t k = 0; k < R; ++k) acc = term(acc, k, hn::Add(src(k), src(N - 1 - k)));
        } else if (shape == Shape::Antisymmetric) {
            for (size_t k = 0; k < R; ++k) acc = term(acc, k, hn::Sub(src(k), src(N - 1 - k)));
        } else {
            for (size_t k = 0; k < N; ++k) acc = term(acc, k, src(k));
        }
        return acc;
    }
    template <size_t N, class Src>
    static HWY_INLINE uint32_t SumOne(const int32_t* t, Src src) {
        uint32_t acc = 0;
        for (size_t k = 0; k < N; ++k) acc += uint32_t(t[k]) * src(k);
        return acc;
    }

    HWY_INLINE void Column(const In* const* p, size_t i, Col* const* c) const {
        auto src = [&](size_t k) HWY_ATTR { return Load(dc, p[k] + i); };
        hn::Vec<decltype(dc)> s;
        if constexpr (kFixed) s = Sum<kRows>(dc, [](size_t k) { return ColTap(k); }, kColShape, src);
        else s = Sum<kRows>(dc, [&](size_t k) { return colTap[k]; }, colShape, src);
        hn::StoreU(s, dc, c[0] + i);
    }
    HWY_INLINE void ColumnOne(const In* const* p, size_t i, Col* const* c) const {
        c[0][i] = Col(SumOne<kRows>(colTap, [&](size_t k) { return WidenOne<TCol>(LoadOne(p[k] + i)); }));
    }

    HWY_INLINE void Row(const Col* const* c, size_t j, size_t x, Out* out) const {
        const Col* v = c[0] + j - RX;
        auto src = [&](size_t i) HWY_ATTR { return Load(dr, v + i); };
        hn::Vec<decltype(dr)> s;
        if constexpr (kFixed) s = Sum<kCols>(dr, [](size_t i) { return RowTap(i); }, kRowShape, src);
        else s = Sum<kCols>(dr, [&](size_t i) { return rowTap[i]; }, rowShape, src);
        if (round) s = hn::Add(s, hn::Set(dr, TRow(round)));
        if (shift) s = hn::ShiftRightSame(s, shift);
        Store(s, out + x);
    }
    HWY_INLINE void RowOne(const Col* const* c, size_t j, size_t x, Out* out) const {
        const Col* v = c[0] + j - RX;
        const uint32_t s = SumOne<kCols>(rowTap, [&](size_t i) { return uint32_t(int32_t(v[i])); });
        const int32_t r = int32_t(TRow(TRow(s) + TRow(round))) >> shift;
        if (finish == TapFinish::Saturate) {
            StoreOne(out + x, satTo<TOut>(r));
        } else {
            StoreOne(out + x, TOut(r));
        }
    }

    HWY_INLINE void Store(hn::Vec<decltype(dr)> s, Out* out) const {
        if constexpr (sizeof(TOut) == sizeof(TRow)) {
            const hn::Rebind<TOut, decltype(dr)> dout;
            hn::StoreU(hn::BitCast(dout, s), dout, out);
        } else {
            if (finish == TapFinish::Saturate) {
                const hn::Rebind<TOut, decltype(dr)> dout;
                hn::StoreU(hn::DemoteTo(dout, s), dout, out);
            } else {
                const hn::RebindToUnsigned<decltype(dr)> du;
                const hn::Rebind<hwy::MakeUnsigned<TOut>, decltype(dr)> dn;
                hn::StoreU(hn::TruncateTo(dn, hn::BitCast(du, s)), dn, reinterpret_cast<hwy::MakeUnsigned<TOut>*>(out));
            }
        }
    }
};

// n column sums of a stage: col[i] from rows[k][i].
template <class Stage>
HWY_INLINE void TapColumns(const Stage& st, const typename Stage::In* const* rows, size_t n,
                           typename Stage::Col* col) {
    typename Stage::Col* c[1] = {col};
    const size_t L = st.ColumnLanes();
    size_t i = 0;
    for (; i + L <= n; i += L) st.Column(rows, i, c);
    for (; i < n; ++i) st.ColumnOne(rows, i, c);
}

// n outputs of a stage from the column sums around col[0 .. n - 1].
template <class Stage>
HWY_INLINE void TapRows(const Stage& st, const typename Stage::Col* col, size_t n, typename Stage::Out* out) {
    const typename Stage::Col* c[1] = {col};
    const size_t L = st.RowLanes();
    size_t x = 0;
    for (; x + L <= n; x += L) st.Row(c, x, x, out);
    for (; x < n; ++x) st.RowOne(c, x, x, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
