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

// Output columns per block of the interior at the most.
inline constexpr size_t kMedianBlock = 2048;

// Output columns [x, x + n L) (n whole vectors of L bytes) of a row of m
// whose three rows are image rows; a column beyond the image is the border
// column (the first or last image column again, or a column of the value).
// The sorted columns are kept at the same offsets as the rows, so vectors
// at x are whole lines of both when the rows are (split loads and stores
// cost twice).
HWY_INLINE void MedianInterior(const MedianRow& m, const uint8_t* const* rows, size_t x, size_t n, uint8_t* out) {
    const MedianStage st;
    const size_t L = hn::Lanes(st.d);
    constexpr size_t kPad = HWY_MAX_BYTES;
    HWY_ALIGN uint8_t buf[3][kPad + kMedianBlock + kPad];
    uint8_t* c[3] = {buf[0] + kPad, buf[1] + kPad, buf[2] + kPad};
    // Sorted column c into slot j of the buffers.
    auto column = [&](int64_t col, int64_t j) {
        uint8_t* cj[3] = {c[0] + j, c[1] + j, c[2] + j};
        if (col < 0 || col >= int64_t(m.width)) {
            if (m.colEdge != Edge::Replicate) {
                for (uint8_t* q : cj) *q = m.value;
                return;
            }
            col = col < 0 ? 0 : int64_t(m.width) - 1;
        }
        const uint8_t* p[3] = {rows[0] + col, rows[1] + col, rows[2] + col};
        st.ColumnOne(p, 0, cj);
    };
    // Blocks of equal whole vectors.
    const size_t perBlock = kMedianBlock / L, blocks = (n + perBlock - 1) / perBlock;
    for (size_t k = 0, bx = x; k < blocks; ++k) {
        const size_t cols = ((k + 1) * n / blocks - k * n / blocks) * L;
        // The columns beyond both ends first: a vector read soon after a
        // narrower store into its bytes would wait for that store.
        column(int64_t(bx) - 1, -1);
        column(int64_t(bx + cols), int64_t(cols));
        const uint8_t* p[3] = {rows[0] + bx, rows[1] + bx, rows[2] + bx};
        for (size_t i = 0; i < cols; i += L) st.Column(p, i, c);
        const uint8_t* cr[3] = {c[0], c[1], c[2]};
        for (size_t j = 0; j < cols; j += L) st.Row(cr, j, bx + j, out);
        bx += cols;
    }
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

// In whole lines when the three rows are image rows, else on the row
// engine.
void Row(const MedianRow& m, const uint8_t* const* rows, uint8_t* dst) {
    const MedianStage st;
    if (rows[0] && rows[1] && rows[2] &&
        LineRow3(
            m.width, m.x0, m.x1, hn::Lanes(st.d), dst, false,
            [&](size_t x, size_t n) { MedianInterior(m, rows, x, n, dst); },
            [&](size_t x) { MedianVector(rows, x, dst); },
            [&](size_t x, size_t inner) { MedianEdge(m, rows, x, inner, dst); }))
        return;
    WindowRow(st, rows, m.width, m.x0, m.x1, m.colEdge == Edge::Replicate, m.value, dst);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Row);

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
