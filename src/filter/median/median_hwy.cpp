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

void Row(const MedianRow& m, const uint8_t* const* rows, uint8_t* dst) {
    WindowRow(MedianStage{}, rows, m.width, m.x0, m.x1, m.colEdge == Edge::Replicate, m.value, dst);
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
