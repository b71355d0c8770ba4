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

// A row whose three source rows all lie in the image: the columns 1 ..
// width-2 from nine loads a vector (the last partial vector computed again
// over the one before), the two edge columns with b.
template <bool kMax>
HWY_INLINE void InnerRow3x3(const uint8_t* const* rows, size_t w, uint8_t b, uint8_t* dst) {
    const hn::ScalableTag<uint8_t> d;
    const size_t L = hn::Lanes(d);
    const Ext<kMax> op;
    const uint8_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2];
    auto col = [&](size_t x) { return op(op(hn::LoadU(d, r0 + x), hn::LoadU(d, r1 + x)), hn::LoadU(d, r2 + x)); };
    size_t x = 1;
    for (; x + L + 1 <= w; x += L) hn::StoreU(op(op(col(x - 1), col(x)), col(x + 1)), d, dst + x);
    if (x + 1 < w) {
        x = w - 1 - L;
        hn::StoreU(op(op(col(x - 1), col(x)), col(x + 1)), d, dst + x);
    }
    auto one = [&](size_t c) { return op(op(r0[c], r1[c]), r2[c]); };
    dst[0] = op(op(one(0), one(1)), b);
    dst[w - 1] = op(op(one(w - 2), one(w - 1)), b);
}

template <bool kMax>
HWY_INLINE void Row3x3T(const Morph3x3& m, const uint8_t* const* rows, uint8_t* dst) {
    if (rows[0] && rows[1] && rows[2] && m.width >= hn::Lanes(hn::ScalableTag<uint8_t>()) + 2)
        InnerRow3x3<kMax>(rows, m.width, m.b, dst);
    else
        WindowRow(MorphStage<kMax>{}, rows, m.width, 0, m.width, false, m.b, dst);
}

void Row3x3(const Morph3x3& m, const uint8_t* const* rows, uint8_t* dst) {
    if (m.dilate) Row3x3T<true>(m, rows, dst);
    else Row3x3T<false>(m, rows, dst);
}

// Four rows as InnerRow3x3 from the six source rows s, s + ss, ... around
// them: the rows shared by neighbouring windows are loaded and combined
// once, 4.5 loads a vector of output instead of 9.
template <bool kMax>
HWY_INLINE void InnerRows3x3x4(const uint8_t* s, size_t ss, size_t w, uint8_t b, uint8_t* dst, size_t ds) {
    const hn::ScalableTag<uint8_t> d;
    using V = hn::Vec<decltype(d)>;
    const size_t L = hn::Lanes(d);
    const Ext<kMax> op;
    struct Cols {
        V c0, c1, c2, c3;
    };
    auto cols = [&](size_t x) HWY_ATTR {
        const V r1 = hn::LoadU(d, s + ss + x), r2 = hn::LoadU(d, s + 2 * ss + x);
        const V r3 = hn::LoadU(d, s + 3 * ss + x), r4 = hn::LoadU(d, s + 4 * ss + x);
        const V m12 = op(r1, r2), m34 = op(r3, r4);
        return Cols{op(hn::LoadU(d, s + x), m12), op(m12, r3), op(r2, m34), op(m34, hn::LoadU(d, s + 5 * ss + x))};
    };
    auto four = [&](size_t x) HWY_ATTR {
        const Cols a = cols(x - 1), c = cols(x), e = cols(x + 1);
        hn::StoreU(op(op(a.c0, c.c0), e.c0), d, dst + x);
        hn::StoreU(op(op(a.c1, c.c1), e.c1), d, dst + ds + x);
        hn::StoreU(op(op(a.c2, c.c2), e.c2), d, dst + 2 * ds + x);
        hn::StoreU(op(op(a.c3, c.c3), e.c3), d, dst + 3 * ds + x);
    };
    size_t x = 1;
    for (; x + L + 1 <= w; x += L) four(x);
    if (x + 1 < w) four(w - 1 - L);
    for (size_t k = 0; k < 4; ++k) {
        const uint8_t *r0 = s + k * ss, *r1 = r0 + ss, *r2 = r1 + ss;
        auto one = [&](size_t c) { return op(op(r0[c], r1[c]), r2[c]); };
        uint8_t* o = dst + k * ds;
        o[0] = op(op(one(0), one(1)), b);
        o[w - 1] = op(op(one(w - 2), one(w - 1)), b);
    }
}

// Output rows [y0, y1) of the 3x3 filter over an image of h rows: groups
// of four rows inside the image together, the others one by one.
template <bool kMax>
void Band3x3T(const Morph3x3& m, const uint8_t* src, size_t ss, uint8_t* dst, size_t ds, size_t h, size_t y0,
              size_t y1) {
    const bool wide = m.width >= hn::Lanes(hn::ScalableTag<uint8_t>()) + 2;
    for (size_t y = y0; y < y1;) {
        if (wide && y >= 1 && y + 4 <= y1 && y + 5 <= h) {
            InnerRows3x3x4<kMax>(src + (y - 1) * ss, ss, m.width, m.b, dst + y * ds, ds);
            y += 4;
            continue;
        }
        const uint8_t* c = src + y * ss;
        const uint8_t* rows[3] = {y ? c - ss : nullptr, c, y + 1 < h ? c + ss : nullptr};
        Row3x3T<kMax>(m, rows, dst + y * ds);
        ++y;
    }
}

void Band3x3(const Morph3x3& m, const uint8_t* src, size_t ss, uint8_t* dst, size_t ds, size_t h, size_t y0,
             size_t y1) {
    if (m.dilate) Band3x3T<true>(m, src, ss, dst, ds, h, y0, y1);
    else Band3x3T<false>(m, src, ss, dst, ds, h, y0, y1);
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

// out[i] = the extremum of S(i) .. S(i+m-1) for i < count, 1 <= m <= 4,
// where S(j) = row[j - a] for a <= j < e and neutral elsewhere: vectors
// whose windows lie in the row load it in place, those wholly outside it
// are neutral, and the few that straddle an end of the row load from a
// neutral-padded copy of their part of it. With `whole`, out takes whole
// vectors past count; otherwise exactly count bytes are written.
template <bool kMax, size_t m>
HWY_INLINE void WindowOfFew(const uint8_t* row, size_t a, size_t e, size_t count, uint8_t* out, bool whole) {
    const hn::ScalableTag<uint8_t> d;
    const size_t L = hn::Lanes(d);
    const Ext<kMax> op;
    const auto neutral = hn::Set(d, Ext<kMax>::kNeutral);
    auto window = [&](const uint8_t* p) {
        auto v = hn::LoadU(d, p);
        for (size_t t = 1; t < m; ++t) v = op(v, hn::LoadU(d, p + t));
        return v;
    };
    // Vectors from i0 up to i1 lie in the row and end within count (or take
    // whole vectors): they load it in place without the checks below.
    const size_t span = L + m - 1;
    const size_t i0 = (a + L - 1) / L * L;
    const size_t fit = std::min(e >= span ? e - span + 1 : 0, whole ? count : count >= L ? count - L + 1 : 0);
    const size_t i1 = std::max(i0, fit > i0 ? i0 + (fit - i0 + L - 1) / L * L : i0);
    for (size_t i = 0; i < count; i += L) {
        if (i == i0)
            for (; i < i1; i += L) hn::StoreU(window(row + (i - a)), d, out + i);
        if (i >= count) break;
        const size_t reach = i + span;  // the vector's windows read S(i) .. S(reach - 1)
        hn::Vec<decltype(d)> v;
        if (i >= a && reach <= e) {
            v = window(row + (i - a));
        } else if (reach <= a || i >= e) {
            v = neutral;
        } else {
            HWY_ALIGN uint8_t t[2 * HWY_MAX_BYTES];
            for (size_t j = 0; j < L + m - 1; j += L) hn::Store(neutral, d, t + j);
            const size_t from = std::max(i, a), to = std::min(reach, e);
            std::memcpy(t + (from - i), row + (from - a), to - from);
            v = window(t);
        }
        if (whole || i + L <= count) {
            hn::StoreU(v, d, out + i);
        } else {
            HWY_ALIGN uint8_t t[HWY_MAX_BYTES];
            hn::Store(v, d, t);
            std::memcpy(out + i, t, count - i);
        }
    }
}

// Outputs x0 .. x0+count-1 of the horizontal window of radius r over a row
// of `width` pixels (columns outside neutral) into dst[0 .. count). With
// buf[i] standing for source column x0 - r + i, a window of up to 3 columns
// is taken straight from the row; a wider one takes buf[i] = the extremum
// of the 4 columns from i straight from the row, then passes in place of
// two doubling levels each make it that of the k = 4^j <= 2r+1 columns
// from i, and each output is the extremum of the two windows of k (or four,
// when 2k fits in 2r+1) that cover its 2r+1: a pixel costs about
// log4(2r+1) passes. buf holds
// morphHorizBufBytes(count, r) bytes.
template <bool kMax>
void HorizSpanT(const uint8_t* src, size_t width, size_t x0, size_t count, size_t r, uint8_t* buf, uint8_t* dst) {
    const hn::ScalableTag<uint8_t> d;
    const size_t L = hn::Lanes(d);
    const Ext<kMax> op;
    const size_t n = 2 * r + 1;
    const size_t len = count + n - 1;
    const size_t first = x0 >= r ? x0 - r : 0;
    const size_t last = std::max(first, std::min(width, x0 + count + r));
    const size_t a = first + r - x0, e = a + (last - first);  // S(j) is a source pixel for j in [a, e)
    if (x0 + count <= r + 1 && x0 + r + 1 >= width) {
        // Every output's window covers the whole row: its extremum.
        const size_t m = last - first;
        auto acc = hn::Set(d, Ext<kMax>::kNeutral);
        size_t i = 0;
        for (; i + L <= m; i += L) acc = op(acc, hn::LoadU(d, src + first + i));
        HWY_ALIGN uint8_t lanes[HWY_MAX_BYTES];
        hn::Store(acc, d, lanes);
        uint8_t v = Ext<kMax>::kNeutral;
        for (size_t j = 0; j < L; ++j) v = op(v, lanes[j]);
        for (; i < m; ++i) v = op(v, src[first + i]);
        std::memset(dst, v, count);
        return;
    }
    if (n == 1) return WindowOfFew<kMax, 1>(src + first, a, e, count, dst, false);
    if (n == 3) return WindowOfFew<kMax, 3>(src + first, a, e, count, dst, false);
    // Entries of buf up to len + n + L (whole vectors) are those of the
    // padded row; the passes and the outputs read no further.
    WindowOfFew<kMax, 4>(src + first, a, e, len + n + L, buf, true);
    size_t k = 4;
    for (; 4 * k <= n; k *= 4) {  // two doubling levels a pass
        // Entries whose windows of 4k miss the row stay neutral: the pass
        // runs over those that reach it.
        const size_t end = std::min(len + (n - 4 * k), e);
        for (size_t i = a >= 4 * k ? a - 4 * k + 1 : 0; i < end; i += L) {
            const auto lo = op(hn::LoadU(d, buf + i), hn::LoadU(d, buf + i + k));
            hn::StoreU(op(lo, op(hn::LoadU(d, buf + i + 2 * k), hn::LoadU(d, buf + i + 3 * k))), d, buf + i);
        }
    }
    size_t i = 0;
    if (2 * k <= n) {
        // The last doubling level folded into the outputs: the windows of
        // 2k at i and i + shift, each two of k, cover the 2r+1.
        const size_t shift = n - 2 * k;
        const uint8_t* b = buf + shift;
        for (; i + L <= count; i += L) {
            const auto lo = op(hn::LoadU(d, buf + i), hn::LoadU(d, buf + i + k));
            hn::StoreU(op(lo, op(hn::LoadU(d, b + i), hn::LoadU(d, b + i + k))), d, dst + i);
        }
        for (; i < count; ++i) dst[i] = op(op(buf[i], buf[i + k]), op(b[i], b[i + k]));
        return;
    }
    const size_t shift = n - k;
    for (; i + L <= count; i += L) hn::StoreU(op(hn::LoadU(d, buf + i), hn::LoadU(d, buf + i + shift)), d, dst + i);
    for (; i < count; ++i) dst[i] = op(buf[i], buf[i + shift]);
}

void HorizSpan(bool dilate, const uint8_t* src, size_t width, size_t x0, size_t count, size_t r, uint8_t* buf,
               uint8_t* dst) {
    if (dilate) HorizSpanT<true>(src, width, x0, count, r, buf, dst);
    else HorizSpanT<false>(src, width, x0, count, r, buf, dst);
}

// Column groups of the pivot pass, G vectors wide from byte i: the
// running extremum is held in registers while it walks down the rows.
// Suffix: from row `from` (null: neutral), out[k] for k < nk takes the
// extremum of rows[k] and the rows before it in the walk (out may be rows).
// Rows before `keep` only fold into the extremum (no output reads their
// suffix).
template <size_t G, bool kMax>
HWY_INLINE void SuffixColumns(const uint8_t* from, const uint8_t* const* rows, uint8_t* const* out, size_t keep,
                              size_t nk, size_t i) {
    const hn::ScalableTag<uint8_t> d;
    const size_t L = hn::Lanes(d);
    const Ext<kMax> op;
    hn::Vec<decltype(d)> a[G];
    for (size_t g = 0; g < G; ++g) a[g] = from ? hn::LoadU(d, from + i + g * L) : hn::Set(d, Ext<kMax>::kNeutral);
    for (size_t k = 0; k < keep; ++k)
        for (size_t g = 0; g < G; ++g) a[g] = op(a[g], hn::LoadU(d, rows[k] + i + g * L));
    for (size_t k = keep; k < nk; ++k) {
        const uint8_t* r = rows[k] + i;
        uint8_t* o = out[k] + i;
        for (size_t g = 0; g < G; ++g) {
            a[g] = op(a[g], hn::LoadU(d, r + g * L));
            hn::StoreU(a[g], d, o + g * L);
        }
    }
}

// Outputs: o + j * ds for j < m takes the extremum of the prefix rows
// b[0 .. min(j + 1, nb)) and of the suffix row s[-j].
template <size_t G, bool kMax>
HWY_INLINE void PrefixColumns(const uint8_t* const* b, size_t nb, const uint8_t* const* s, size_t m, uint8_t* o,
                              size_t ds, size_t i) {
    const hn::ScalableTag<uint8_t> d;
    const size_t L = hn::Lanes(d);
    const Ext<kMax> op;
    hn::Vec<decltype(d)> p[G];
    for (size_t g = 0; g < G; ++g) p[g] = hn::Set(d, Ext<kMax>::kNeutral);
    const size_t grow = std::min(m, nb);
    size_t j = 0;
    for (; j < grow; ++j) {
        const uint8_t* bj = b[j] + i;
        const uint8_t* sj = s[-ptrdiff_t(j)] + i;
        uint8_t* oj = o + j * ds + i;
        for (size_t g = 0; g < G; ++g) {
            p[g] = op(p[g], hn::LoadU(d, bj + g * L));
            hn::StoreU(op(p[g], hn::LoadU(d, sj + g * L)), d, oj + g * L);
        }
    }
    for (; j < m; ++j) {
        const uint8_t* sj = s[-ptrdiff_t(j)] + i;
        uint8_t* oj = o + j * ds + i;
        for (size_t g = 0; g < G; ++g) hn::StoreU(op(p[g], hn::LoadU(d, sj + g * L)), d, oj + g * L);
    }
}

// Two output rows o, o + ds of a window of NV rows down from the NV + 1
// rows p: the NV - 1 rows their windows share combined once.
template <size_t NV, bool kMax>
HWY_INLINE void TwoRows(const uint8_t* const* p, size_t xn, uint8_t* o, size_t ds) {
    const hn::ScalableTag<uint8_t> d;
    const size_t L = hn::Lanes(d);
    const Ext<kMax> op;
    const uint8_t* r[NV + 1];  // local, so the stores cannot reach it
    for (size_t k = 0; k <= NV; ++k) r[k] = p[k];
    uint8_t* const o1 = o + ds;
    size_t i = 0;
    for (; i + L <= xn; i += L) {
        auto v = hn::LoadU(d, r[1] + i);
        for (size_t k = 2; k < NV; ++k) v = op(v, hn::LoadU(d, r[k] + i));
        hn::StoreU(op(v, hn::LoadU(d, r[0] + i)), d, o + i);
        hn::StoreU(op(v, hn::LoadU(d, r[NV] + i)), d, o1 + i);
    }
    for (; i < xn; ++i) {
        uint8_t v = r[1][i];
        for (size_t k = 2; k < NV; ++k) v = op(v, r[k][i]);
        o[i] = op(v, r[0][i]);
        o1[i] = op(v, r[NV][i]);
    }
}

// Output rows [y0, y1) of the window of nv = 2rv+1 rows down, row y to
// dst + (y - y0) ds: rowAt(r) is row r < h, have(r) makes rows below r
// ready. A window of up to kMorphDirectRows rows is taken straight, two rows
// at a time; a taller one by running extrema around the pivot of each chunk
// of nv output rows, in groups of columns. Without `suf` the suffix extrema
// of a chunk replace the rows above its pivot, which neither its own outputs
// nor the next chunks read again (rows then take whole vectors past xn);
// with it they go to suf (nv - 1 rows of sufStride bytes) and the rows are
// only read, up to xn. neutralRow holds xn neutral bytes; ptrs has room for
// 4nv pointers.
template <bool kMax, class RowAt, class Have>
HWY_INLINE void VertWindowT(const RowAt& rowAt, const Have& have, size_t h, size_t rv, size_t y0, size_t y1,
                            size_t xn, uint8_t* dst, size_t ds, const uint8_t* neutralRow, const uint8_t** ptrs,
                            uint8_t* suf = nullptr, size_t sufStride = 0) {
    const hn::ScalableTag<uint8_t> d;
    const size_t L = hn::Lanes(d);
    const Ext<kMax> op;
    const size_t nv = 2 * rv + 1;
    if (nv <= kMorphDirectRows) {
        for (size_t y = y0; y < y1; ++y) {
            if (rv && y >= rv && y + 1 < y1 && y + 1 + rv < h) {  // two rows inside the image
                have(y + rv + 2);
                const uint8_t* rows[kMorphDirectRows + 1] = {};
                for (size_t k = 0; k <= nv; ++k) rows[k] = rowAt(y - rv + k);
                if (nv == 3) TwoRows<3, kMax>(rows, xn, dst + (y - y0) * ds, ds);
                else TwoRows<5, kMax>(rows, xn, dst + (y - y0) * ds, ds);
                ++y;
                continue;
            }
            have(y + rv + 1);
            const size_t top = y > rv ? y - rv : 0, bottom = std::min(h - 1, y + rv);
            uint8_t* o = dst + (y - y0) * ds;
            const uint8_t* rows[kMorphDirectRows] = {};
            const size_t m = bottom - top + 1;
            for (size_t k = 0; k < m; ++k) rows[k] = rowAt(top + k);
            size_t i = 0;
            for (; i + L <= xn; i += L) {
                auto v = hn::LoadU(d, rows[0] + i);
                for (size_t k = 1; k < m; ++k) v = op(v, hn::LoadU(d, rows[k] + i));
                hn::StoreU(v, d, o + i);
            }
            for (; i < xn; ++i) {
                uint8_t v = rows[0][i];
                for (size_t k = 1; k < m; ++k) v = op(v, rows[k][i]);
                o[i] = v;
            }
        }
        return;
    }
    constexpr size_t kGroup = 8;
    const size_t vecEnd = (xn + L - 1) / L * L;  // internal rows take whole vectors
    // sp[k]: the suffix row at distance k above the pivot; bp[j]: the row
    // j below it; rows: the rows above it in the image, outs: their suffix
    // rows.
    const uint8_t** const sp = ptrs;
    const uint8_t** const bp = sp + nv;
    const uint8_t** const rows = bp + nv;
    uint8_t** const outs = const_cast<uint8_t**>(rows + nv);
    for (size_t c = y0; c < y1; c += nv) {
        const size_t q = c + rv;
        const size_t m = std::min(c + nv, y1) - c;
        have(q + nv);
        // Rows q - k for k in [kLo, kHi] lie in the image.
        const size_t kLo = q >= h ? q - h + 1 : 1, kHi = std::min(nv - 1, q);
        const uint8_t* const from = q < h ? rowAt(q) : nullptr;
        sp[0] = from;
        for (size_t k = 1; k < nv; ++k) {
            if (k < kLo || k > kHi) {
                sp[k] = sp[k - 1];
                continue;
            }
            rows[k - kLo] = rowAt(q - k);
            outs[k - kLo] = suf ? suf + (k - kLo) * sufStride : const_cast<uint8_t*>(rows[k - kLo]);
            sp[k] = outs[k - kLo];
        }
        const size_t nk = kHi + 1 - kLo;
        // The outputs read the suffix rows at distances nv - m .. nv - 1
        // (those past kHi being the one at kHi).
        const size_t firstRead = std::min(nv - m, kHi);
        const size_t keep = firstRead > kLo ? firstRead - kLo : 0;
        size_t i = 0;
        const size_t end = suf ? xn : vecEnd;
        for (; i + kGroup * L <= end; i += kGroup * L) SuffixColumns<kGroup, kMax>(from, rows, outs, keep, nk, i);
        if (i + 4 * L <= end) SuffixColumns<4, kMax>(from, rows, outs, keep, nk, i), i += 4 * L;
        if (i + 2 * L <= end) SuffixColumns<2, kMax>(from, rows, outs, keep, nk, i), i += 2 * L;
        for (; i + L <= end; i += L) SuffixColumns<1, kMax>(from, rows, outs, keep, nk, i);
        if (i < end) {
            if (end >= L) {
                // The last partial vector again over the one before it.
                SuffixColumns<1, kMax>(from, rows, outs, keep, nk, end - L);
            } else {
                for (size_t x = 0; x < end; ++x) {
                    uint8_t a = from ? from[x] : Ext<kMax>::kNeutral;
                    for (size_t k = 0; k < nk; ++k) {
                        a = op(a, rows[k][x]);
                        if (k >= keep) outs[k][x] = a;
                    }
                }
            }
        }
        const size_t nb = q < h ? std::min(nv, h - q) : 0;
        for (size_t j = 0; j < nb; ++j) bp[j] = rowAt(q + j);
        for (size_t k = 0; k < kLo; ++k) sp[k] = neutralRow;
        const uint8_t* const* s = sp + (nv - 1);
        uint8_t* o = dst + (c - y0) * ds;
        i = 0;
        for (; i + kGroup * L <= xn; i += kGroup * L) PrefixColumns<kGroup, kMax>(bp, nb, s, m, o, ds, i);
        if (i + 4 * L <= xn) PrefixColumns<4, kMax>(bp, nb, s, m, o, ds, i), i += 4 * L;
        if (i + 2 * L <= xn) PrefixColumns<2, kMax>(bp, nb, s, m, o, ds, i), i += 2 * L;
        for (; i + L <= xn; i += L) PrefixColumns<1, kMax>(bp, nb, s, m, o, ds, i);
        if (i < xn) {
            if (xn >= L) {
                // The last partial vector again over the one before it.
                PrefixColumns<1, kMax>(bp, nb, s, m, o, ds, xn - L);
            } else {
                for (size_t x = 0; x < xn; ++x) {
                    uint8_t p = Ext<kMax>::kNeutral;
                    for (size_t j = 0; j < m; ++j) {
                        if (j < nb) p = op(p, bp[j][x]);
                        o[j * ds + x] = op(p, s[-ptrdiff_t(j)][x]);
                    }
                }
            }
        }
    }
}

// Tile row j < count of out (rows kMorphGroupRows bytes apart) = the
// extremum of rows j .. j + 2r of s, of which only rows [lo, hi) hold
// pixels (the others are neutral and never read): in blocks of 2r+1 rows,
// the suffix extrema of a block go to suf (2r+1 tile rows), and each output
// of the block takes its suffix and the prefix of the next block up to its
// window's end.
template <bool kMax>
HWY_INLINE void WindowDownTiles(const uint8_t* s, size_t lo, size_t hi, size_t count, size_t r, uint8_t* suf,
                                uint8_t* out) {
    constexpr size_t G = kMorphGroupRows;
    const hn::ScalableTag<uint8_t> d;
    const size_t L = hn::Lanes(d);
    const Ext<kMax> op;
    const auto neutral = hn::Set(d, Ext<kMax>::kNeutral);
    const size_t nv = 2 * r + 1;
    // Offsets t < nv from row `from` whose rows hold pixels: [t0, t1).
    auto span = [&](size_t from, size_t& t0, size_t& t1) {
        t0 = lo > from ? std::min(lo - from, nv) : 0;
        t1 = std::max(t0, hi > from ? std::min(hi - from, nv) : 0);
    };
    for (size_t b = 0; b < count; b += nv) {
        const size_t m = std::min(nv, count - b);
        size_t t0, t1, u0, u1;
        span(b, t0, t1);
        span(b + nv, u0, u1);  // the next block's rows, t - 1 for output t
        const size_t e0 = std::min(m, u0 + 1), e1 = std::min(m, u1 + 1);
        for (size_t c = 0; c < G; c += L) {
            uint8_t* const sc = suf + c;
            const uint8_t* const row = s + c;
            auto acc = neutral;
            size_t t = nv;
            while (t > t1) hn::StoreU(neutral, d, sc + --t * G);
            while (t > t0) {
                --t;
                acc = op(acc, hn::LoadU(d, row + (b + t) * G));
                hn::StoreU(acc, d, sc + t * G);
            }
            while (t > 0) hn::StoreU(acc, d, sc + --t * G);
            uint8_t* const o = out + b * G + c;
            hn::StoreU(acc, d, o);
            auto p = neutral;
            for (t = 1; t < e0; ++t) hn::StoreU(hn::LoadU(d, sc + t * G), d, o + t * G);
            for (; t < e1; ++t) {
                p = op(p, hn::LoadU(d, row + (b + nv + t - 1) * G));
                hn::StoreU(op(p, hn::LoadU(d, sc + t * G)), d, o + t * G);
            }
            for (; t < m; ++t) hn::StoreU(op(p, hn::LoadU(d, sc + t * G)), d, o + t * G);
        }
    }
}

// Rows y .. y+g-1 (g <= kMorphGroupRows) filtered across by tiles, outputs
// x0 .. x0+xn-1 of each to out + k os: tile row i of the window is column
// x0 - rh + i, the columns in the row transposed into it; the window runs
// down the tile rows, and the tile rows of the outputs are transposed back.
// buf holds morphAcrossBytes(xn, rh).
template <bool kMax>
void AcrossByTiles(const uint8_t* src, size_t w, size_t ss, size_t rh, size_t y, size_t g, size_t x0, size_t xn,
                   uint8_t* out, size_t os, uint8_t* buf) {
    constexpr size_t G = kMorphGroupRows;
    static_assert(HWY_MAX_BYTES <= G, "a tile row holds whole vectors");
    const size_t c0 = x0 > rh ? x0 - rh : 0, c1 = std::min(w, x0 + xn + rh);
    const size_t lead = rh - (x0 - c0), in = c1 - c0;  // window rows [lead, lead + in) hold the columns
    uint8_t* const window = buf;
    uint8_t* const suf = window + (xn + 2 * rh) * G;
    uint8_t* const tiles = suf + (2 * rh + 1) * G;
    uint8_t* const blocks = tiles + xn * G;
    transposeToLanesu8(src + y * ss + c0, uint32_t(in), uint32_t(g), uint32_t(ss), window + lead * G, blocks);
    WindowDownTiles<kMax>(window, lead, lead + in, xn, rh, suf, tiles);
    transposeFromLanesu8(tiles, uint32_t(xn), uint32_t(g), out, uint32_t(os), blocks);
}

// Rows y .. y+g-1 (g <= morphAcrossRows(xn, rh)) filtered across, outputs
// x0 .. x0+xn-1 of each to out + k os, through buf (morphAcrossBytes). Windows
// that all cover the whole row are taken row by row whatever their radius.
template <bool kMax>
void AcrossT(const uint8_t* src, size_t w, size_t ss, size_t rh, size_t y, size_t g, size_t x0, size_t xn,
             uint8_t* out, size_t os, uint8_t* buf) {
    if (morphAcrossByTiles(xn, rh) && !(x0 + xn <= rh + 1 && x0 + rh + 1 >= w))
        return AcrossByTiles<kMax>(src, w, ss, rh, y, g, x0, xn, out, os, buf);
    for (size_t k = 0; k < g; ++k) {
        if (rh) HorizSpanT<kMax>(src + (y + k) * ss, w, x0, xn, rh, buf, out + k * os);
        else std::memcpy(out + k * os, src + (y + k) * ss + x0, xn);
    }
}

// Output rows [y0, y1), columns [x0, x0 + xn), of the N x N window: each
// source row's horizontal window over the span goes once into a ring of
// rows, and the window down runs over the ring (VertWindowT), so the
// intermediate rows stay in cache. Rows filtered across by tiles come a
// group at a time, each group in whole slots of the ring.
template <bool kMax>
void NxNBandT(const uint8_t* src, size_t w, size_t h, size_t ss, size_t rh, size_t rv, size_t y0, size_t y1,
              size_t x0, size_t xn, uint8_t* dst, size_t ds, uint8_t* scratch) {
    const size_t rowBytes = morphRowSlot(xn), group = morphAcrossRows(xn, rh);
    if (y1 <= rv + 1 && y0 + rv + 1 >= h) {
        // Every output row's window down covers all rows: the extremum of
        // each column of the rows filtered across, in every output row.
        uint8_t* const acc = scratch;
        uint8_t* const rows = scratch + rowBytes;
        uint8_t* const buf = rows + group * rowBytes;
        std::memset(acc, Ext<kMax>::kNeutral, xn);
        for (size_t y = 0; y < h; y += group) {
            const size_t g = std::min(group, h - y);
            AcrossT<kMax>(src, w, ss, rh, y, g, x0, xn, rows, rowBytes, buf);
            for (size_t k = 0; k < g; ++k) Fold<kMax>(xn, acc, acc, rows + k * rowBytes);
        }
        for (size_t y = y0; y < y1; ++y) std::memcpy(dst + y * ds + x0, acc, xn);
        return;
    }
    const size_t ringRows = morphRingRows(xn, rh, rv);
    uint8_t* const ring = scratch;
    uint8_t* const neutralRow = ring + ringRows * rowBytes;
    const uint8_t** const ptrs = reinterpret_cast<const uint8_t**>(neutralRow + rowBytes);
    uint8_t* const buf = neutralRow + rowBytes + morphPtrBytes(rv);
    std::memset(neutralRow, Ext<kMax>::kNeutral, rowBytes);
    const size_t first = y0 > rv ? y0 - rv : 0;  // the first source row filtered across
    auto ringRow = [&](size_t r) { return ring + (r - first) % ringRows * rowBytes; };
    size_t next = first;  // the next source row to filter across
    auto have = [&](size_t upTo) {  // rows up to upTo (exclusive) in the ring
        for (; next < upTo && next < h; next += group)
            AcrossT<kMax>(src, w, ss, rh, next, std::min(group, h - next), x0, xn, ringRow(next), rowBytes, buf);
    };
    VertWindowT<kMax>(ringRow, have, h, rv, y0, y1, xn, dst + y0 * ds + x0, ds, neutralRow, ptrs);
}

// Output rows [y0, y1), columns [x0, x0 + xn), of the window of 2rv+1 rows
// down (0 < rv < h) straight over the source, which is only read: the
// suffix extrema of each chunk go to the scratch (morphVertStripBytes). A
// band whose every window covers all h rows takes the extremum of each
// column instead.
template <bool kMax>
void VertStripT(const uint8_t* src, size_t ss, size_t h, size_t rv, size_t y0, size_t y1, size_t x0, size_t xn,
                uint8_t* dst, size_t ds, uint8_t* scratch) {
    const uint8_t* const s = src + x0;
    uint8_t* const o = dst + y0 * ds + x0;
    if (y1 <= rv + 1 && y0 + rv + 1 >= h) {
        VertT<kMax>(s, ss, uint32_t(h), xn, o);
        for (size_t y = y0 + 1; y < y1; ++y) std::memcpy(dst + y * ds + x0, o, xn);
        return;
    }
    const size_t slot = morphRowSlot(xn);
    uint8_t* const neutralRow = scratch;
    const uint8_t** const ptrs = reinterpret_cast<const uint8_t**>(scratch + slot);
    uint8_t* const suf = scratch + slot + morphPtrBytes(rv);
    std::memset(neutralRow, Ext<kMax>::kNeutral, xn);
    VertWindowT<kMax>([&](size_t r) { return s + r * ss; }, [](size_t) {}, h, rv, y0, y1, xn, o, ds, neutralRow,
                      ptrs, suf, slot);
}

void VertStrip(bool dilate, const uint8_t* src, size_t ss, size_t h, size_t rv, size_t y0, size_t y1, size_t x0,
               size_t xn, uint8_t* dst, size_t ds, uint8_t* scratch) {
    if (dilate) VertStripT<true>(src, ss, h, rv, y0, y1, x0, xn, dst, ds, scratch);
    else VertStripT<false>(src, ss, h, rv, y0, y1, x0, xn, dst, ds, scratch);
}

// Rows [y0, y1) of img filtered across in place over their whole width w
// (0 < rh < w): groups of morphAcrossRows(w, rh) rows through transposed
// tiles, which read a group whole before they write it, or row by row from
// a copy of the row. buf holds morphAcrossInPlaceBytes(w, rh).
template <bool kMax>
void AcrossInPlaceT(uint8_t* img, size_t w, size_t stride, size_t rh, size_t y0, size_t y1, uint8_t* buf) {
    if (morphAcrossByTiles(w, rh) && w > rh + 1) {
        for (size_t y = y0; y < y1; y += kMorphGroupRows) {
            const size_t g = std::min<size_t>(kMorphGroupRows, y1 - y);
            AcrossByTiles<kMax>(img, w, stride, rh, y, g, 0, w, img + y * stride, stride, buf);
        }
        return;
    }
    uint8_t* const row = buf;
    for (size_t y = y0; y < y1; ++y) {
        std::memcpy(row, img + y * stride, w);
        HorizSpanT<kMax>(row, w, 0, w, rh, buf + morphRowSlot(w), img + y * stride);
    }
}

void AcrossInPlace(bool dilate, uint8_t* img, size_t w, size_t stride, size_t rh, size_t y0, size_t y1,
                   uint8_t* buf) {
    if (dilate) AcrossInPlaceT<true>(img, w, stride, rh, y0, y1, buf);
    else AcrossInPlaceT<false>(img, w, stride, rh, y0, y1, buf);
}

void NxNBand(bool dilate, const uint8_t* src, size_t w, size_t h, size_t ss, size_t rh, size_t rv, size_t y0,
             size_t y1, size_t x0, size_t xn, uint8_t* dst, size_t ds, uint8_t* scratch) {
    if (dilate) NxNBandT<true>(src, w, h, ss, rh, rv, y0, y1, x0, xn, dst, ds, scratch);
    else NxNBandT<false>(src, w, h, ss, rh, rv, y0, y1, x0, xn, dst, ds, scratch);
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {
HWY_EXPORT(Row3x3);
HWY_EXPORT(Band3x3);
HWY_EXPORT(Vert);
HWY_EXPORT(HorizSpan);
HWY_EXPORT(NxNBand);
HWY_EXPORT(VertStrip);
HWY_EXPORT(AcrossInPlace);

void morphVertStrip(bool dilate, const uint8_t* src, size_t ss, size_t h, size_t rv, size_t y0, size_t y1,
                    size_t x0, size_t xn, uint8_t* dst, size_t ds, uint8_t* scratch) {
    HWY_DYNAMIC_DISPATCH(VertStrip)(dilate, src, ss, h, rv, y0, y1, x0, xn, dst, ds, scratch);
}

void morphAcrossInPlace(bool dilate, uint8_t* img, size_t w, size_t stride, size_t rh, size_t y0, size_t y1,
                        uint8_t* buf) {
    HWY_DYNAMIC_DISPATCH(AcrossInPlace)(dilate, img, w, stride, rh, y0, y1, buf);
}

void morph3x3Row(const Morph3x3& m, const uint8_t* const* rows, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(Row3x3)(m, rows, dst);
}

void morph3x3Band(const Morph3x3& m, const uint8_t* src, size_t ss, uint8_t* dst, size_t ds, size_t h, size_t y0,
                  size_t y1) {
    HWY_DYNAMIC_DISPATCH(Band3x3)(m, src, ss, dst, ds, h, y0, y1);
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

void morphHorizSpan(bool dilate, const uint8_t* src, size_t width, size_t x0, size_t count, size_t r, uint8_t* buf,
                    uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(HorizSpan)(dilate, src, width, x0, count, r, buf, dst);
}

void morphNxNBand(bool dilate, const uint8_t* src, size_t w, size_t h, size_t ss, size_t rh, size_t rv, size_t y0,
                  size_t y1, size_t x0, size_t xn, uint8_t* dst, size_t ds, uint8_t* scratch) {
    HWY_DYNAMIC_DISPATCH(NxNBand)(dilate, src, w, h, ss, rh, rv, y0, y1, x0, xn, dst, ds, scratch);
}

void morphHorizRow(bool dilate, const uint8_t* src, size_t width, uint32_t n, uint8_t* dst, size_t outLen) {
    constexpr size_t kBlock = 1024, kMaxRadius = 127;
    const size_t r = std::min<size_t>(n / 2, kMaxRadius);
    alignas(64) uint8_t buf[kBlock + 4 * kMaxRadius + kMorphHorizPad];
    for (size_t x0 = 0; x0 < outLen; x0 += kBlock)
        morphHorizSpan(dilate, src, width, x0, std::min(kBlock, outLen - x0), r, buf, dst + x0);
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
    // Rows 1 .. count of the image of count + 2 rows from the row above.
    morph3x3Band({dilate, width, uint8_t(borderValue)}, src - srcStride, srcStride, dst - dstStride, dstStride,
                 count + 2, 1, count + 1);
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
