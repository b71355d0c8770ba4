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

// One vector of output columns c .. c + L - 1 (L bytes) of K consecutive
// rows (output row k from r[k .. k + 2], written at out[k] + oc), reading
// columns c - 1 .. c + L of each row: the columns at c - 1, c and c + 1
// sorted in registers, rows next to each other sharing the sort of the two
// rows their windows have in common.
template <size_t K>
HWY_INLINE void MedianAt(const uint8_t* const* r, size_t c, uint8_t* const* out, size_t oc) {
    const hn::ScalableTag<uint8_t> d;
    using V = hn::Vec<decltype(d)>;
    V hi[K], lo[K], mid[3][K];
    for (size_t o = 0; o < 3; ++o) {
        V v[K + 2];
        for (size_t k = 0; k < K + 2; ++k) v[k] = hn::LoadU(d, r[k] + c + o - 1);
        for (size_t k = 0; k < K; ++k) {
            // Rows k + 1 and k + 2 (k even) or k and k + 1 (k odd) sorted once.
            const size_t j = k - k % 2;
            const V a = hn::Min(v[j + 1], v[j + 2]), b = hn::Max(v[j + 1], v[j + 2]);
            const V t = v[k % 2 ? k + 2 : k];
            const V mx = hn::Max(b, t), mn = hn::Min(a, t);
            mid[o][k] = hn::Max(a, hn::Min(b, t));
            hi[k] = o ? hn::Min(hi[k], mx) : mx;  // the least of the maxima
            lo[k] = o ? hn::Max(lo[k], mn) : mn;  // the greatest of the minima
        }
    }
    for (size_t k = 0; k < K; ++k)
        hn::StoreU(Median3(lo[k], Median3(mid[0][k], mid[1][k], mid[2][k]), hi[k]), d, out[k] + oc);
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
        [&](size_t x, size_t n) {
            LinesBeside<K>(m.width, m.colEdge == Edge::Replicate, m.value, rows, x, n, out,
                           hn::Lanes(hn::ScalableTag<uint8_t>()),
                           [](const uint8_t* const* r, size_t c, uint8_t* const* o, size_t oc)
                               HWY_ATTR { MedianAt<K>(r, c, o, oc); });
        },
        [&](size_t x) { MedianAt<K>(rows, x, out, x); },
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
