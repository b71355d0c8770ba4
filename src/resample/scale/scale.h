// Scaling by arbitrary sizes: the tap tables, row producers and block
// routines the entries of the scaling file share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "orvik/resample/scale.h"

namespace orv {
namespace scale {

// A source plane and how taps outside it read (bilinear only): replicate
// the nearest edge pixel, or the fill value.
struct Source {
    const uint8_t* p;
    uint32_t w, h, stride;
    bool replicate = false;
    uint8_t fill = 0;
    const uint8_t* row(int64_t y) const { return p + size_t(y) * stride; }
    // Pixel (x, y) for -1 <= x <= w and -1 <= y <= h (and beyond).
    float at(int64_t x, int64_t y) const {
        if (x >= 0 && y >= 0 && x < int64_t(w) && y < int64_t(h)) return row(y)[x];
        if (!replicate) return fill;
        x = x < 0 ? 0 : x >= int64_t(w) ? w - 1 : x;
        y = y < 0 ? 0 : y >= int64_t(h) ? h - 1 : y;
        return row(y)[x];
    }
};

struct Dest {
    uint8_t* p;
    uint32_t w, h, stride;
    uint8_t* row(uint32_t y) const { return p + size_t(y) * stride; }
};

// One destination index of an axis: two source indices and their weights.
struct Tap {
    int32_t i0, i1;
    float w0, w1;
};

// Column taps of the two-tap producer, one array each: indices into a
// source row widened to floats with its two border pixels (index 0 is
// source column -1, index w + 1 column w).
struct ColTaps {
    int32_t* i0;
    int32_t* i1;
    float* w0;
    float* w1;
    // Groups of kGroup columns (null: none): for each, the first source byte
    // its taps read, 16 from there (-1: taps outside the row or spread
    // wider), and its taps' bytes i0, i1 of each column less that base.
    int32_t* base = nullptr;
    uint8_t* pick = nullptr;
};
constexpr uint32_t kGroup = 8;
inline uint64_t groupTapBytes(uint32_t dw) { return 20 * ((uint64_t(dw) + kGroup - 1) / kGroup); }
// The groups of the column taps into `block` (groupTapBytes, aligned to 4).
void groupTaps(ColTaps& cols, uint32_t dw, uint32_t srcWidth, uint8_t* block);

// Where the taps of an axis go: a table of entries, or the producer's
// column arrays (indices clamped to -1 .. w, where the border rule gives
// every further index the same value).
struct ToTable {
    Tap* t;
    void operator()(uint32_t k, const Tap& a) const { t[k] = a; }
};
struct ToColumns {
    ColTaps c;
    uint32_t srcWidth;
    void operator()(uint32_t k, const Tap& a) const {
        auto index = [&](int32_t i) { return i < -1 ? 0 : i > int32_t(srcWidth) ? int32_t(srcWidth) + 1 : i + 1; };
        c.i0[k] = index(a.i0);
        c.i1[k] = index(a.i1);
        c.w0[k] = a.w0;
        c.w1[k] = a.w1;
    }
};

// Bilinear taps of one axis: p_0 = ratio / 2, p_{k+1} = p_k + ratio; the
// taps floor(p - 0.5) and the next, weighted by the fraction.
template <class Put>
void bilinearTaps(uint32_t count, float ratio, const Put& put) {
    float p = 0.5f * ratio;
    for (uint32_t k = 0; k < count; ++k, p += ratio) {
        const float v = p - 0.5f;
        int32_t i0 = int32_t(v);
        if (float(i0) > v) --i0;
        const float f = v - float(i0);
        put(k, Tap{i0, i0 + 1, 1.f - f, f});
    }
}

// Area taps of one axis (scale S = src / dst, inverse I = dst / src): the
// cell [s, s + S) with s accumulated; i0 = trunc(s), i1 = trunc(s + S),
// w0 = I (1 - frac s), w1 = I frac(s + S); row taps move an end weight of
// exactly 0 to the index before with weight I; equal indices weigh 0.5 each;
// the last entry ends inside the source (weight min(I, 1)).
template <class Put>
void areaTaps(uint32_t count, uint32_t srcSize, float S, float I, bool rows, const Put& put) {
    const int32_t top = int32_t(srcSize) - 1;
    float s = 0.f;
    for (uint32_t k = 0; k < count; ++k, s += S) {
        const float e = s + S;
        Tap a{int32_t(s), int32_t(e), 0.f, 0.f};
        a.w0 = I * (1.f - (s - float(a.i0)));
        a.w1 = I * (e - float(a.i1));
        if (rows && a.w1 == 0.f) {
            --a.i1;
            a.w1 = I;
        }
        // Positions accumulated in single precision stay inside the source.
        if (a.i0 > top) a.i0 = top;
        if (k + 1 < count && a.i1 > top) a.i1 = top;
        if (a.i0 == a.i1) a.w0 = a.w1 = 0.5f;
        if (k + 1 == count && a.i1 > top) {
            a.i1 = top;
            a.w1 = I < 1.f ? I : 1.f;
            if (a.i0 >= a.i1) a.w0 = a.w1 = 0.5f;
        }
        put(k, a);
    }
}

// The two-tap row producer over destination rows [r0, r1): each a blend of
// two horizontally interpolated source rows (a source row the previous
// destination row used is not interpolated again); `cache` holds two rows of
// dst.w floats, `row` (s.w + 2 floats) the widened source row.
void bilinearRows(const Source& s, const Dest& d, const ColTaps& cols, const Tap* rowTaps, float offset, float* cache,
                  float* row, uint32_t r0, uint32_t r1);

// The producer's vector kernels: bytes to floats; H[j] = fma(w0, row[i0],
// w1 row[i1]) for j in [c0, c1); bytes of fma(w0, top, w1 bottom + offset)
// (oneRow: bottom + offset), truncated, NaN 255.
void widenRow(const uint8_t* src, float* out, uint32_t n);
void interpolateColumns(const float* row, const ColTaps& t, float* out, uint32_t c0, uint32_t c1);
// The same H from the bytes of a source row when every tap of [c0, c1) lies
// inside it (widened indices 1 .. srcWidth); false where the target has no
// such kernel.
bool interpolateColumnsFromBytes(const uint8_t* src, uint32_t srcWidth, const ColTaps& t, float* out, uint32_t c0,
                                 uint32_t c1);
void blendRows(const float* top, const float* bottom, float w0, float w1, float offset, bool oneRow, uint8_t* out,
               uint32_t c0, uint32_t c1);

// The two-tap producer in fixed point, for taps whose weights are all
// multiples of 2^-qx (columns) and 2^-qy (rows) with qx + qy <= 8 and the
// offset a multiple of 2^-(qx + qy): every float operation of the producer
// is then exact (products and sums of integers below 2^16 over a power of
// two), so its bytes are min(255, (wy0 Ht + wy1 Hb + offset) >> (qx + qy))
// of the integer rows H = wx0 p(i0) + wx1 p(i1), all below 2^16.
struct FixedTaps {
    uint32_t qx = 0, qy = 0;
    uint32_t offset = 0;       // the offset times 2^(qx + qy)
    int8_t* wx = nullptr;      // per column: wx0, wx1 (Q qx, their sum at most 128)
    uint16_t* wy = nullptr;    // per row: wy0, wy1 (Q qy)
};
// Bytes of the tables of dw columns and dh rows.
inline uint64_t fixedTapBytes(uint32_t dw, uint32_t dh) { return 2ull * dw + 4ull * dh + 16; }
// The fixed-point weights of the taps (`block` holds fixedTapBytes, aligned
// to 2); false when some weight or the offset is no such multiple or the
// sums could pass 2^16.
bool fixedTaps(const ColTaps& cols, uint32_t dw, const Tap* rows, uint32_t dh, float offset, uint8_t* block,
               FixedTaps& f);
// The producer over destination rows [r0, r1) in fixed point; `cache`
// holds two rows of dst.w 16-bit sums.
void fixedRows(const Source& s, const Dest& d, const ColTaps& cols, const Tap* rowTaps, const FixedTaps& f,
               uint16_t* cache, uint32_t r0, uint32_t r1);
// Its kernels over columns [j0, j1): the sums of one source row (widened
// index 0 reads `left`, srcWidth + 1 `right`; the column groups with a base
// by byte picks from 16 bytes); the bytes of two rows of sums.
void fixedColumnsC(const uint8_t* row, uint32_t srcWidth, uint8_t left, uint8_t right, const ColTaps& cols,
                   const FixedTaps& f, uint16_t* out, uint32_t j0, uint32_t j1);
void fixedColumns(const uint8_t* row, uint32_t srcWidth, uint8_t left, uint8_t right, const ColTaps& cols,
                  const FixedTaps& f, uint16_t* out, uint32_t n);
void fixedBlendC(const uint16_t* top, const uint16_t* bottom, uint32_t w0, uint32_t w1, uint32_t shift,
                 uint32_t offset, uint8_t* out, uint32_t j0, uint32_t j1);
void fixedBlend(const uint16_t* top, const uint16_t* bottom, uint32_t w0, uint32_t w1, uint32_t shift,
                uint32_t offset, uint8_t* out, uint32_t n);

// Fractional area averaging works on blocks of this many destination
// columns; a block's taps read source columns [lo, lo + span).
constexpr uint32_t kAreaBlock = 256;
struct AreaBlock {
    int32_t lo = 0;
    uint32_t span = 0;
    int32_t widest = 0;  // the most inner columns of a cell
};
inline AreaBlock areaBlock(const Tap* tx, uint32_t n) {
    int32_t lo = tx[0].i0, hi = tx[0].i1, widest = 0;
    for (uint32_t k = 0; k < n; ++k) {
        lo = std::min(lo, std::min(tx[k].i0, tx[k].i1));
        hi = std::max(hi, std::max(tx[k].i0, tx[k].i1));
        widest = std::max(widest, tx[k].i1 - tx[k].i0 - 1);
    }
    return AreaBlock{lo, uint32_t(int64_t(hi) - lo + 1), widest};
}

// Fractional area averaging: destination rows [r0, r1); `sums` holds the
// widest span of a block's column sums.
void areaRows(const Source& s, const Dest& d, const Tap* colTaps, const Tap* rowTaps, float midX, float midY,
              uint32_t* sums, uint32_t r0, uint32_t r1);
// The vector kernel: part[k] = (w0 S[i0] + midX inner) + w1 S[i1] for the
// taps tx[k], k < n, S = sums (span of them) indexed from source column lo,
// inner the sum of S strictly between i0 and i1 (at most maxInner columns),
// its term only for cells with inner columns.
void areaPart(const uint32_t* sums, uint32_t span, int32_t lo, const Tap* tx, uint32_t n, uint32_t maxInner,
              float midX, float* part);
// The last step of a pixel: bytes of 0.5 + (total[k] + w1 kept[k]),
// truncated, NaN 255.
void areaFinish(const float* total, const float* kept, float w1, uint8_t* out, uint32_t n);

// Integer-ratio sizes (each axis a multiple of the other): destination
// rows [r0, r1).
void integerRatioRows(const Source& s, const Dest& d, uint32_t r0, uint32_t r1);

// One nearest-neighbour row: positions start, start + step, ... (single
// precision), columns beyond srcWidth - 1 read the last column.
void nearestRow(const uint8_t* srcRow, uint32_t srcWidth, uint8_t* dstRow, float step, float start, uint32_t width);
// The source column of every destination column (the positions of
// nearestRow, computed once), and destination rows [r0, r1) through them
// (null: position by position).
// `rel` (dstWidth bytes) holds each column less the first column of its
// block of 16 (modulo 256), for the vector gather.
void nearestColumns(uint32_t srcWidth, uint32_t dstWidth, uint32_t* columns, uint8_t* rel);
void nearestRows(const Source& s, const Dest& d, const uint32_t* columns, const uint8_t* rel, uint32_t r0,
                 uint32_t r1);
// The vector kernel: dst[j] = srcRow[columns[j]] for j < n.
void gatherRow(const uint8_t* srcRow, uint32_t srcWidth, const uint32_t* columns, const uint8_t* rel, uint8_t* dst,
               uint32_t n);

// The 3:2 block routine: bx x by blocks of 3 x 3 source pixels.
void down3To2Blocks(const uint8_t* src, uint32_t srcStride, uint32_t bx, uint32_t by, uint8_t* dst,
                    uint32_t dstStride);

// The vector kernel: one row of `blocks` 3 x 3 blocks from rows r0, r1, r2
// into two output rows.
void down3To2Row(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* d0, uint8_t* d1,
                 uint32_t blocks);

// Bilinear down-scaling tables and rows (fixed-point weights).
struct BlTables {
    uint32_t* x0;   // per destination column
    uint32_t* wx;   // pairs, Q21
    uint32_t* y0;   // per destination row
    uint32_t* wy;   // pairs, Q11
};
// The horizontal Q21 sums of one source row (rel: each x0 less the first of
// its block of 16, modulo 256), a vector kernel.
void horizontalQ21(const uint8_t* row, uint32_t srcWidth, const uint32_t* x0, const uint8_t* rel, const uint32_t* wx,
                   uint32_t* out, uint32_t n);
// Rows [r0, r1); `cache` holds two rows of dst.w horizontal sums and dst.w
// bytes more.
void downBlRows(const Source& s, const Dest& d, const BlTables& t, uint32_t r0, uint32_t r1, uint32_t* cache);
// The vector kernel: out[j] = (wy0 ht[j] + wy1 hb[j] + 2^31) >> 32 for sums
// below 2^30 and weights summing to at most 2049, exactly.
void blendQ32(const uint32_t* ht, const uint32_t* hb, uint32_t wy0, uint32_t wy1, uint8_t* out, uint32_t n);

// Integer-factor down-scaling: one destination row of the vector path's
// arithmetic from the fy rows at srcRow (16-bit column sums in `sums`, fx dw
// of them); `vector` sums the columns with the vector kernel.
void downAnyRowWmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t fx, uint32_t fy, uint16_t* sums,
                   uint8_t* dstRow, uint32_t dw, uint32_t m, int32_t s, bool vector);

}  // namespace scale
}  // namespace orv
