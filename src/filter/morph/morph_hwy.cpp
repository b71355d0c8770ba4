// Erosion and dilation kernels, dispatched per CPU: the 3x3 stage of the
// neighbourhood frame's row engine, and whole-row extrema for the N x N
// passes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/morph/morph_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "filter/morph/morph.h"
#include "orv_nbhd_rows-inl.h"
#include "orv_rowloop-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

template <bool kMax>
struct Ext {
    template <class V>
    HWY_INLINE V operator()(V a, V b) const {
        if constexpr (kMax) return hn::Max(a, b);
        else return hn::Min(a, b);
    }
    HWY_INLINE uint8_t operator()(uint8_t a, uint8_t b) const {
        if constexpr (kMax) return a > b ? a : b;
        else return a < b ? a : b;
    }
    static constexpr uint8_t kNeutral = kMax ? 0 : 255;
};

// The 3x3 stage: the extremum of each column of three, then of three
// neighbouring columns.
template <bool kMax>
struct MorphStage {
    using In = uint8_t;
    using Col = uint8_t;
    using Out = uint8_t;
    static constexpr size_t kRadius = 1, kRows = 3, kBuffers = 1;
    hn::ScalableTag<uint8_t> d;
    Ext<kMax> op;

    size_t ColumnLanes() const { return hn::Lanes(d); }
    size_t RowLanes() const { return hn::Lanes(d); }
    std::pair<size_t, size_t> VectorColumns() const { return {0, ~size_t(0)}; }

    HWY_INLINE void Column(const In* const* p, size_t i, Col* const* c) const {
        hn::StoreU(op(op(hn::LoadU(d, p[0] + i), hn::LoadU(d, p[1] + i)), hn::LoadU(d, p[2] + i)), d, c[0] + i);
    }
    HWY_INLINE void ColumnOne(const In* const* p, size_t i, Col* const* c) const {
        c[0][i] = op(op(p[0][i], p[1][i]), p[2][i]);
    }
    HWY_INLINE void Row(const Col* const* c, size_t j, size_t x, Out* out) const {
        const Col* k = c[0] + j;
        hn::StoreU(op(op(hn::LoadU(d, k - 1), hn::LoadU(d, k)), hn::LoadU(d, k + 1)), d, out + x);
    }
    HWY_INLINE void RowOne(const Col* const* c, size_t j, size_t x, Out* out) const {
        const Col* k = c[0] + j;
        out[x] = op(op(k[-1], k[0]), k[1]);
    }
};

void Row3x3(const Morph3x3& m, const uint8_t* const* rows, uint8_t* dst) {
    if (m.dilate)
        WindowRow(MorphStage<true>{}, rows, m.width, 0, m.width, false, m.b, dst);
    else
        WindowRow(MorphStage<false>{}, rows, m.width, 0, m.width, false, m.b, dst);
}

// a = op(a, b) over n bytes; out = op(a, b) over n bytes.
template <bool kMax>
HWY_INLINE void Fold(size_t n, uint8_t* out, const uint8_t* a, const uint8_t* b) {
    LanewiseRow<uint8_t>(
        n, [](auto, auto x, auto y) HWY_ATTR { return Ext<kMax>{}(x, y); }, out, a, b);
}

template <bool kMax>
void VertT(const uint8_t* src, size_t stride, uint32_t count, size_t width, uint8_t* dst) {
    std::memmove(dst, src, width);
    for (uint32_t r = 1; r < count; ++r) Fold<kMax>(width, dst, dst, src + size_t(r) * stride);
}

void Vert(bool dilate, const uint8_t* src, size_t stride, uint32_t count, size_t width, uint8_t* dst) {
    if (dilate) VertT<true>(src, stride, count, width, dst);
    else VertT<false>(src, stride, count, width, dst);
}

template <bool kMax>
void WindowRowsT(const uint8_t* in, size_t inStride, size_t width, size_t height, size_t y0, size_t y1, size_t h,
                 uint8_t* out, size_t outStride, uint8_t* work) {
    constexpr uint8_t kNeutral = Ext<kMax>::kNeutral;
    const size_t n = 2 * h + 1;
    uint8_t* const pre = work + n * kMorphStrip;  // the prefix extremum from the pivot
    auto row = [&](size_t r, size_t x0) { return in + r * inStride + x0; };
    for (size_t x0 = 0; x0 < width; x0 += kMorphStrip) {
        const size_t sw = std::min(kMorphStrip, width - x0);
        for (size_t c = y0; c < y1; c += n) {
            const size_t q = c + h;  // the pivot: inside every window of the chunk
            const size_t end = std::min(c + n, y1);
            // Suffix extrema: suf(k) = op over rows q-k .. q inside the image,
            // for the k the chunk needs (k = c+n-1-y for its rows y).
            uint8_t* suf = work;
            if (q < height) std::memcpy(suf, row(q, x0), sw);
            else std::memset(suf, kNeutral, sw);
            for (size_t k = 1; k < n; ++k) {
                uint8_t* cur = work + k * kMorphStrip;
                const uint8_t* prev = cur - kMorphStrip;
                if (k <= q && q - k < height) Fold<kMax>(sw, cur, prev, row(q - k, x0));
                else std::memcpy(cur, prev, sw);
            }
            std::memset(pre, kNeutral, sw);
            for (size_t y = c; y < end; ++y) {
                const size_t r = y + h;
                if (r < height) Fold<kMax>(sw, pre, pre, row(r, x0));
                Fold<kMax>(sw, out + y * outStride + x0, work + (c + n - 1 - y) * kMorphStrip, pre);
            }
        }
    }
}

void WindowRows(bool dilate, const uint8_t* in, size_t inStride, size_t width, size_t height, size_t y0, size_t y1,
                size_t h, uint8_t* out, size_t outStride, uint8_t* work) {
    if (dilate) WindowRowsT<true>(in, inStride, width, height, y0, y1, h, out, outStride, work);
    else WindowRowsT<false>(in, inStride, width, height, y0, y1, h, out, outStride, work);
}

// Blocks of the horizontal row kernel, padded by the largest radius.
constexpr size_t kHorizBlock = 1024, kHorizPad = 128;

template <bool kMax>
void HorizT(const uint8_t* src, size_t width, uint32_t n, uint8_t* dst, size_t outLen) {
    constexpr uint8_t kNeutral = Ext<kMax>::kNeutral;
    const size_t r = std::min<size_t>(n / 2, kHorizPad - 1);
    HWY_ALIGN uint8_t buf[kHorizBlock + 2 * kHorizPad];
    HWY_ALIGN uint8_t acc[kHorizBlock];
    for (size_t x0 = 0; x0 < outLen; x0 += kHorizBlock) {
        const size_t bw = std::min(kHorizBlock, outLen - x0);
        // buf[i] holds source column x0 - r + i, neutral outside the row.
        const size_t span = bw + 2 * r;
        std::memset(buf, kNeutral, span);
        const size_t first = x0 >= r ? x0 - r : 0;
        const size_t last = std::min(width, x0 + bw + r);
        if (last > first) std::memcpy(buf + (first + r - x0), src + first, last - first);
        std::memcpy(acc, buf, bw);
        for (size_t k = 1; k <= 2 * r; ++k) Fold<kMax>(bw, acc, acc, buf + k);
        std::memcpy(dst + x0, acc, bw);
    }
}

void Horiz(bool dilate, const uint8_t* src, size_t width, uint32_t n, uint8_t* dst, size_t outLen) {
    if (dilate) HorizT<true>(src, width, n, dst, outLen);
    else HorizT<false>(src, width, n, dst, outLen);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Row3x3);
HWY_EXPORT(Vert);
HWY_EXPORT(WindowRows);
HWY_EXPORT(Horiz);

void morph3x3Row(const Morph3x3& m, const uint8_t* const* rows, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(Row3x3)(m, rows, dst);
}

NbhdCall morph3x3Call(const Morph3x3& m, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                      uint32_t height) {
    NbhdCall c;
    c.src = src;
    c.srcStride = srcStride;
    c.dst = dst;
    c.dstStride = dstStride;
    c.height = height;
    c.srcRowBytes = c.dstRowBytes = m.width;
    c.rowEdge = Edge::Constant;
    c.firstRow = 0;
    c.endRow = height;
    c.row = [](const void* ctx, const uint8_t* const* rows, uint8_t* d, uint32_t) {
        morph3x3Row(*static_cast<const Morph3x3*>(ctx), rows, d);
    };
    c.ctx = &m;
    return c;
}

void morphVertRows(bool dilate, const uint8_t* src, size_t stride, uint32_t count, size_t width, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(Vert)(dilate, src, stride, count, width, dst);
}

void morphWindowRows(bool dilate, const uint8_t* in, size_t inStride, size_t width, size_t height, size_t y0,
                     size_t y1, size_t h, uint8_t* out, size_t outStride, uint8_t* work) {
    HWY_DYNAMIC_DISPATCH(WindowRows)(dilate, in, inStride, width, height, y0, y1, h, out, outStride, work);
}

void morphHorizRow(bool dilate, const uint8_t* src, size_t width, uint32_t n, uint8_t* dst, size_t outLen) {
    HWY_DYNAMIC_DISPATCH(Horiz)(dilate, src, width, n, dst, outLen);
}

}  // namespace orv
#endif  // HWY_ONCE

#if HWY_ONCE
using namespace orv;

namespace {

// Four or two output rows of the 3x3 filter from the source rows around
// them (src is the centre row of the first).
void morph3x3Rows(bool dilate, const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst,
                  uint32_t dstStride, uint32_t borderValue, uint32_t count) {
    const Morph3x3 m{dilate, width, uint8_t(borderValue)};
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* c = src + size_t(k) * srcStride;
        const uint8_t* rows[3] = {c - srcStride, c, c + srcStride};
        morph3x3Row(m, rows, dst + size_t(k) * dstStride);
    }
}

}  // namespace

extern "C" {

ORVIK_API void FilterDilate3x3u8Z_wmuAlgn(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst,
                                          uint32_t dstStride, uint32_t, uint32_t borderValue, uint32_t) {
    morph3x3Rows(true, src, srcStride, width, dst, dstStride, borderValue, 4);
}
ORVIK_API void FilterDilate3x3u8Z_wmuAlgn2R(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst,
                                            uint32_t dstStride, uint32_t, uint32_t borderValue, uint32_t) {
    morph3x3Rows(true, src, srcStride, width, dst, dstStride, borderValue, 2);
}
ORVIK_API void FilterErode3x3u8Z_wmuAlgn(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst,
                                         uint32_t dstStride, uint32_t, uint32_t borderValue, uint32_t) {
    morph3x3Rows(false, src, srcStride, width, dst, dstStride, borderValue, 4);
}
ORVIK_API void FilterErode3x3u8Z_wmuAlgn2R(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst,
                                           uint32_t dstStride, uint32_t, uint32_t borderValue, uint32_t) {
    morph3x3Rows(false, src, srcStride, width, dst, dstStride, borderValue, 2);
}

ORVIK_API void DilateNxNHorizWMU(const uint8_t* src, uint32_t width, uint32_t N, uint8_t* dst, uint32_t vlen) {
    const size_t v = vlen ? vlen : 128;
    morphHorizRow(true, src, width, N, dst, (size_t(width) + v - 1) / v * v);
}
ORVIK_API void ErodeNxNHorizWMU(const uint8_t* src, uint32_t width, uint32_t N, uint8_t* dst, uint32_t vlen) {
    const size_t v = vlen ? vlen : 128;
    morphHorizRow(false, src, width, N, dst, (size_t(width) + v - 1) / v * v);
}

ORVIK_API void DilateNxNVertWMU(const uint8_t* src, uint32_t width, uint32_t srcStride, uint32_t nRows,
                                uint8_t* dst, uint32_t) {
    if (nRows) morphVertRows(true, src, srcStride, nRows, width, dst);
}
ORVIK_API void ErodeNxNVertWMU(const uint8_t* src, uint32_t width, uint32_t srcStride, uint32_t nRows,
                               uint8_t* dst, uint32_t) {
    if (nRows) morphVertRows(false, src, srcStride, nRows, width, dst);
}

}  // extern "C"
#endif  // HWY_ONCE
