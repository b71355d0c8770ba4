// The 3x3 median row kernel, dispatched per CPU: sorting networks on whole
// vectors. The column stage sorts each column of three (maximum, median,
// minimum); the row stage takes the minimum of the three neighbouring
// maxima, the maximum of the minima and the median of the medians, and the
// median of those three is the median of the nine.
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/median/median_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/median/median.h"
#include "orv_nbhd_rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

template <class V>
HWY_INLINE V Median3(V a, V b, V c) {
    return hn::Max(hn::Min(a, b), hn::Min(hn::Max(a, b), c));
}
HWY_INLINE uint8_t Median3(uint8_t a, uint8_t b, uint8_t c) {
    const uint8_t lo = a < b ? a : b, hi = a < b ? b : a;
    const uint8_t m = hi < c ? hi : c;
    return lo > m ? lo : m;
}

struct MedianStage {
    using In = uint8_t;
    using Col = uint8_t;
    using Out = uint8_t;
    static constexpr size_t kRadius = 1, kRows = 3, kBuffers = 3;
    hn::ScalableTag<uint8_t> d;

    size_t ColumnLanes() const { return hn::Lanes(d); }
    size_t RowLanes() const { return hn::Lanes(d); }
    std::pair<size_t, size_t> VectorColumns() const { return {0, ~size_t(0)}; }

    // Column buffers: 0 the maxima, 1 the medians, 2 the minima.
    HWY_INLINE void Column(const In* const* p, size_t i, Col* const* c) const {
        const auto a = hn::LoadU(d, p[0] + i), b = hn::LoadU(d, p[1] + i), e = hn::LoadU(d, p[2] + i);
        const auto lo = hn::Min(a, b), hi = hn::Max(a, b);
        hn::StoreU(hn::Max(hi, e), d, c[0] + i);
        hn::StoreU(hn::Max(lo, hn::Min(hi, e)), d, c[1] + i);
        hn::StoreU(hn::Min(lo, e), d, c[2] + i);
    }
    HWY_INLINE void ColumnOne(const In* const* p, size_t i, Col* const* c) const {
        const uint8_t a = p[0][i], b = p[1][i], e = p[2][i];
        const uint8_t lo = a < b ? a : b, hi = a < b ? b : a;
        c[0][i] = hi > e ? hi : e;
        c[1][i] = Median3(a, b, e);
        c[2][i] = lo < e ? lo : e;
    }

    HWY_INLINE void Row(const Col* const* c, size_t j, size_t x, Out* out) const {
        const auto hi = hn::Min(hn::Min(hn::LoadU(d, c[0] + j - 1), hn::LoadU(d, c[0] + j)), hn::LoadU(d, c[0] + j + 1));
        const auto lo = hn::Max(hn::Max(hn::LoadU(d, c[2] + j - 1), hn::LoadU(d, c[2] + j)), hn::LoadU(d, c[2] + j + 1));
        const auto mid = Median3(hn::LoadU(d, c[1] + j - 1), hn::LoadU(d, c[1] + j), hn::LoadU(d, c[1] + j + 1));
        hn::StoreU(Median3(lo, mid, hi), d, out + x);
    }
    HWY_INLINE void RowOne(const Col* const* c, size_t j, size_t x, Out* out) const {
        const uint8_t* mx = c[0] + j - 1;
        const uint8_t* md = c[1] + j - 1;
        const uint8_t* mn = c[2] + j - 1;
        uint8_t hi = mx[0] < mx[1] ? mx[0] : mx[1];
        hi = hi < mx[2] ? hi : mx[2];
        uint8_t lo = mn[0] > mn[1] ? mn[0] : mn[1];
        lo = lo > mn[2] ? lo : mn[2];
        out[x] = Median3(lo, Median3(md[0], md[1], md[2]), hi);
    }
};

// Output columns [x, x + n L) (n whole vectors of L bytes) of K
// consecutive rows of m whose K + 2 rows are image rows (output row k from
// rows[k .. k + 2]); a column beyond the image is the border column (the
// first or last image column again, or a column of the value). Every load
// is at x plus whole vectors (whole lines when the rows are): the sorted
// columns beside each column are slid in registers from the sorted columns
// of the vectors beside. Rows next to each other share the sort of the two
// rows their windows have in common.
template <size_t K>
HWY_INLINE void MedianLines(const MedianRow& m, const uint8_t* const* rows, size_t x, size_t n, uint8_t* const* out) {
    const hn::ScalableTag<uint8_t> d;
    using V = hn::Vec<decltype(d)>;
    const size_t L = hn::Lanes(d);
    // The sorted columns (0 the maxima, 1 the medians, 2 the minima) of the
    // vector at c of every output row.
    auto sorted = [&](size_t c, V (*col)[K]) {
        V v[K + 2];
        for (size_t k = 0; k < K + 2; ++k) v[k] = hn::LoadU(d, rows[k] + c);
        for (size_t k = 0; k < K; ++k) {
            // Rows k + 1 and k + 2 (k even) or k and k + 1 (k odd) sorted once.
            const size_t j = k - k % 2;
            const V lo = hn::Min(v[j + 1], v[j + 2]), hi = hn::Max(v[j + 1], v[j + 2]);
            const V t = v[k % 2 ? k + 2 : k];
            col[0][k] = hn::Max(hi, t);
            col[1][k] = hn::Max(lo, hn::Min(hi, t));
            col[2][k] = hn::Min(lo, t);
        }
    };
    // The sorted column c of every output row, by the border rule beyond.
    auto one = [&](int64_t c, V (*col)[K]) {
        for (size_t k = 0; k < K; ++k) {
            uint8_t b[3];
            if (c < 0 || c >= int64_t(m.width)) {
                if (m.colEdge != Edge::Replicate) {
                    for (size_t i = 0; i < 3; ++i) col[i][k] = hn::Set(d, m.value);
                    continue;
                }
                c = c < 0 ? 0 : int64_t(m.width) - 1;
            }
            const uint8_t* p[3] = {rows[k] + c, rows[k + 1] + c, rows[k + 2] + c};
            uint8_t* cb[3] = {b, b + 1, b + 2};
            MedianStage().ColumnOne(p, 0, cb);
            for (size_t i = 0; i < 3; ++i) col[i][k] = hn::Set(d, b[i]);
        }
    };
    V prev[3][K], cur[3][K];
    one(int64_t(x) - 1, prev);
    sorted(x, cur);
    // The vector at c from the sorted columns of the next one.
    auto emit = [&](size_t c, V (*next)[K]) {
        for (size_t k = 0; k < K; ++k) {
            V at[3][3];  // per buffer: the columns before, at and after
            for (size_t b = 0; b < 3; ++b) {
                at[b][0] = SlideUp1(d, prev[b][k], cur[b][k]);
                at[b][1] = cur[b][k];
                at[b][2] = SlideDown1(d, cur[b][k], next[b][k]);
            }
            const V hi = hn::Min(hn::Min(at[0][0], at[0][1]), at[0][2]);
            const V lo = hn::Max(hn::Max(at[2][0], at[2][1]), at[2][2]);
            const V mid = Median3(at[1][0], at[1][1], at[1][2]);
            hn::StoreU(Median3(lo, mid, hi), d, out[k] + c);
            for (size_t b = 0; b < 3; ++b) {
                prev[b][k] = cur[b][k];
                cur[b][k] = next[b][k];
            }
        }
    };
    const size_t end = x + (n - 1) * L;
    for (size_t c = x; c < end; c += L) {
        V next[3][K];
        sorted(c + L, next);
        emit(c, next);
    }
    V beyond[3][K];  // the column after the last vector
    one(int64_t(x + n * L), beyond);
    emit(end, beyond);
}

// One vector of output columns at any x, from the rows alone: the columns
// at x - 1, x and x + 1 sorted in registers, for the parts before and
// after the whole lines.
HWY_INLINE void MedianVector(const uint8_t* const* rows, size_t x, uint8_t* out) {
    const hn::ScalableTag<uint8_t> d;
    auto at = [&](size_t k, size_t c) { return hn::LoadU(d, rows[k] + c); };
    const auto a0 = at(0, x - 1), b0 = at(1, x - 1), c0 = at(2, x - 1);
    const auto a1 = at(0, x), b1 = at(1, x), c1 = at(2, x);
    const auto a2 = at(0, x + 1), b2 = at(1, x + 1), c2 = at(2, x + 1);
    const auto l0 = hn::Min(a0, b0), h0 = hn::Max(a0, b0);
    const auto l1 = hn::Min(a1, b1), h1 = hn::Max(a1, b1);
    const auto l2 = hn::Min(a2, b2), h2 = hn::Max(a2, b2);
    const auto hi = hn::Min(hn::Min(hn::Max(h0, c0), hn::Max(h1, c1)), hn::Max(h2, c2));
    const auto lo = hn::Max(hn::Max(hn::Min(l0, c0), hn::Min(l1, c1)), hn::Min(l2, c2));
    const auto mid = Median3(hn::Max(l0, hn::Min(h0, c0)), hn::Max(l1, hn::Min(h1, c1)), hn::Max(l2, hn::Min(h2, c2)));
    hn::StoreU(Median3(lo, mid, hi), d, out + x);
}

// Column x (0 or the last) of a row of image rows, `inner` its neighbour
// inside the image: the column beyond by the border rule (the column
// itself again or a column of the value). The median does not depend on
// the order of the columns.
HWY_INLINE void MedianEdge(const MedianRow& m, const uint8_t* const* rows, size_t x, size_t inner, uint8_t* out) {
    const MedianStage st;
    uint8_t col[3][3];  // per buffer: the column beyond, x, inner
    uint8_t* own[3] = {col[0] + 1, col[1] + 1, col[2] + 1};
    uint8_t* next[3] = {col[0] + 2, col[1] + 2, col[2] + 2};
    const uint8_t* p[3] = {rows[0] + x, rows[1] + x, rows[2] + x};
    const uint8_t* q[3] = {rows[0] + inner, rows[1] + inner, rows[2] + inner};
    st.ColumnOne(p, 0, own);
    st.ColumnOne(q, 0, next);
    for (size_t b = 0; b < 3; ++b) col[b][0] = m.colEdge == Edge::Replicate ? col[b][1] : m.value;
    const uint8_t* cr[3] = {col[0], col[1], col[2]};
    st.RowOne(cr, 1, x, out);
}

// K rows, row k from rows[k .. k + 2] at out[k]: in whole lines (the lines
// of out[0]) when their rows are image rows; false, with nothing written,
// when they are not or the columns are too few.
template <size_t K>
HWY_INLINE bool MedianRows(const MedianRow& m, const uint8_t* const* rows, uint8_t* const* out) {
    for (size_t k = 0; k < K + 2; ++k)
        if (!rows[k]) return false;
    return LineRow3(
        m.width, m.x0, m.x1, hn::Lanes(hn::ScalableTag<uint8_t>()), out[0], false,
        [&](size_t x, size_t n) { MedianLines<K>(m, rows, x, n, out); },
        [&](size_t x) {
            for (size_t k = 0; k < K; ++k) MedianVector(rows + k, x, out[k]);
        },
        [&](size_t x, size_t inner) {
            for (size_t k = 0; k < K; ++k) MedianEdge(m, rows + k, x, inner, out[k]);
        });
}

// In whole lines when the three rows are image rows, else on the row
// engine.
void Row(const MedianRow& m, const uint8_t* const* rows, uint8_t* dst) {
    if (!MedianRows<1>(m, rows, &dst))
        WindowRow(MedianStage(), rows, m.width, m.x0, m.x1, m.colEdge == Edge::Replicate, m.value, dst);
}

// Rows y .. y + kMedianRowsPerStep - 1 (rows[k] source row y - 1 + k):
// together where their rows are image rows, else one by one.
void Rows(const MedianRow& m, const uint8_t* const* rows, uint8_t* const* dst) {
    if (MedianRows<kMedianRowsPerStep>(m, rows, dst)) return;
    for (size_t k = 0; k < kMedianRowsPerStep; ++k) Row(m, rows + k, dst[k]);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Row);
HWY_EXPORT(Rows);

void median3x3Row(const MedianRow& m, const uint8_t* const* rows, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(Row)(m, rows, dst);
}

NbhdCall median3x3Call(const MedianRow& m, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                       uint32_t height, uint32_t firstRow, uint32_t endRow, Edge rowEdge) {
    NbhdCall c;
    c.src = src;
    c.srcStride = srcStride;
    c.dst = dst;
    c.dstStride = dstStride;
    c.height = height;
    c.srcRowBytes = m.width;
    c.dstFirstByte = m.x0;
    c.dstRowBytes = m.x1;
    c.rowEdge = rowEdge;
    c.firstRow = firstRow;
    c.endRow = endRow;
    c.row = [](const void* ctx, const uint8_t* const* rows, uint8_t* d, uint32_t) {
        median3x3Row(*static_cast<const MedianRow*>(ctx), rows, d);
    };
    c.ctx = &m;
    c.rowsFn = [](const void* ctx, const uint8_t* const* rows, uint8_t* const* d, uint32_t) {
        HWY_DYNAMIC_DISPATCH(Rows)(*static_cast<const MedianRow*>(ctx), rows, d);
    };
    c.rowsPerStep = kMedianRowsPerStep;
    return c;
}

namespace {

// A WMU row: rows above and below from the centre; mode 0 constant, any
// other replicate.
void wmuRow(const uint8_t* above, const uint8_t* center, const uint8_t* below, uint32_t width, uint8_t* dst,
            uint8_t value, uint8_t mode) {
    MedianRow m;
    m.width = width;
    m.x1 = width;
    m.colEdge = mode ? Edge::Replicate : Edge::Constant;
    m.value = value;
    const uint8_t* rows[3] = {above, center, below};
    median3x3Row(m, rows, dst);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void median3x3PerRow(const uint8_t* center, uint32_t stride, uint32_t width, uint8_t* dst, uint32_t,
                               uint8_t borderValue, uint8_t borderMode) {
    wmuRow(center - stride, center, center + stride, width, dst, borderValue, borderMode);
}

ORVIK_API void median3x3Top_WMU(const uint8_t* center, uint32_t stride, uint32_t width, uint8_t* dst, uint32_t,
                                uint8_t borderValue, uint8_t borderMode) {
    wmuRow(borderMode ? center : nullptr, center, center + stride, width, dst, borderValue, borderMode);
}

ORVIK_API void median3x3Bottom_WMU(const uint8_t* center, uint32_t stride, uint32_t width, uint8_t* dst, uint32_t,
                                   uint8_t borderValue, uint8_t borderMode) {
    wmuRow(center - stride, center, borderMode ? center : nullptr, width, dst, borderValue, borderMode);
}

}  // extern "C"
#endif  // HWY_ONCE
