// Scaling: tap tables, row producers and block routines, and the exported
// scalar-unit kernels. Every path of an entry runs these, on the caller's
// thread or on strips and bands of the pool, so the paths agree.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "orv_colsums.h"
#include "orv_log.h"
#include "orvik/frame/control.h"
#include "resample/area/area.h"
#include "resample/scale/scale.h"
#include "wrapheap.h"

ORV_LOG_FILE("orvikScaleZ");

namespace orv {
namespace scale {
namespace {

// A sample to a byte: truncation, NaN as 255, clamped to 0..255.
inline uint8_t toByte(float v) {
    if (!(v >= 0.f)) return v != v ? 255 : 0;
    return v >= 255.f ? 255 : uint8_t(v);
}

}  // namespace

namespace {

// Source row y widened to floats over the widened indices [lo, hi], with
// the border's pixels at index 0 and s.w + 1 and for rows outside.
void loadRow(const Source& s, int64_t y, float* row, int32_t lo, int32_t hi) {
    const bool inside = y >= 0 && y < int64_t(s.h);
    if (!inside && !s.replicate) {
        for (int32_t i = lo; i <= hi; ++i) row[i] = s.fill;
        return;
    }
    const uint8_t* r = s.row(y < 0 ? 0 : y >= int64_t(s.h) ? s.h - 1 : y);
    const int32_t first = lo < 1 ? 1 : lo, last = hi > int32_t(s.w) ? int32_t(s.w) : hi;
    if (first <= last) widenRow(r + first - 1, row + first, uint32_t(last - first + 1));
    if (lo == 0) row[0] = s.replicate ? r[0] : s.fill;
    if (hi == int32_t(s.w) + 1) row[s.w + 1] = s.replicate ? r[s.w - 1] : s.fill;
}

}  // namespace

namespace {

// The two-tap producer's row order over destination rows [r0, r1): each a
// blend of two interpolated source rows, `cache` two rows of w of them (a
// source row the previous destination row used is not interpolated again).
template <class T, class Interpolate, class Blend>
void twoTapRows(const Tap* rowTaps, T* cache, uint32_t w, uint32_t r0, uint32_t r1, Interpolate&& interpolate,
                Blend&& blend) {
    T* top = cache;
    T* bottom = cache + w;
    int64_t haveTop = INT64_MIN, haveBottom = INT64_MIN;  // source rows the cache holds
    for (uint32_t i = r0; i < r1; ++i) {
        const Tap& t = rowTaps[i];
        const bool oneRow = t.i0 == t.i1;
        // Rows the cache holds are reused (the previous bottom row becomes
        // the top row as the rows advance).
        if (!oneRow && haveTop != t.i0) {
            if (haveBottom == t.i0) {
                std::swap(top, bottom);
                std::swap(haveTop, haveBottom);
            } else {
                interpolate(t.i0, top);
                haveTop = t.i0;
            }
        }
        if (haveBottom != t.i1) {
            if (oneRow && haveTop == t.i1) {
                std::swap(top, bottom);
                std::swap(haveTop, haveBottom);
            } else {
                interpolate(t.i1, bottom);
                haveBottom = t.i1;
            }
        }
        blend(i, t, oneRow, top, bottom);
    }
}

// The q in 0 .. qMax (at most 8) of the coarsest grid 2^-q holding
// 0 <= w < 2^22; -1 if none.
int gridOf(float w, int qMax) {
    const float t = w * 256.f;  // exact
    if (!(t >= 0.f && t < 1073741824.f)) return -1;
    const uint32_t k = uint32_t(t);
    if (float(k) != t) return -1;
    const int q = k ? 8 - std::min(8, __builtin_ctz(k)) : 0;
    return q <= qMax ? q : -1;
}

}  // namespace

void bilinearRows(const Source& s, const Dest& d, const ColTaps& cols, const Tap* rowTaps, float offset, float* cache,
                  float* row, uint32_t r0, uint32_t r1) {
    const uint32_t c0 = 0, c1 = d.w;
    const int32_t lo = std::min(cols.i0[c0], cols.i1[c0]), hi = std::max(cols.i0[c1 - 1], cols.i1[c1 - 1]);
    // Taps inside the source read its rows' bytes; rows outside it are the
    // fill value unless the edge rows are replicated.
    const bool inside = lo >= 1 && hi <= int32_t(s.w);
    auto interpolate = [&](int64_t y, float* out) {
        if (inside && (s.replicate || (y >= 0 && y < int64_t(s.h)))) {
            const uint8_t* r = s.row(y < 0 ? 0 : y >= int64_t(s.h) ? s.h - 1 : y);
            if (interpolateColumnsFromBytes(r, s.w, cols, out, c0, c1)) return;
        }
        loadRow(s, y, row, lo, hi);
        interpolateColumns(row, cols, out, c0, c1);
    };
    twoTapRows(rowTaps, cache, d.w, r0, r1, interpolate,
               [&](uint32_t i, const Tap& t, bool oneRow, const float* top, const float* bottom) {
                   blendRows(top, bottom, t.w0, t.w1, offset, oneRow, d.row(i), c0, c1);
               });
}

bool fixedTaps(const ColTaps& cols, uint32_t dw, const Tap* rows, uint32_t dh, float offset, uint8_t* block,
               FixedTaps& f) {
    // The finest grid of a set of weights, -1 when one lies on none.
    auto grid = [](int q, float w, int qMax) {
        const int g = gridOf(w, qMax);
        return q < 0 || g < 0 ? -1 : std::max(q, g);
    };
    int qx = 0, qy = 0;
    for (uint32_t j = 0; j < dw && qx >= 0; ++j) qx = grid(grid(qx, cols.w0[j], 7), cols.w1[j], 7);
    if (qx < 0) return false;
    for (uint32_t i = 0; i < dh && qy >= 0; ++i) qy = grid(grid(qy, rows[i].w0, 8 - qx), rows[i].w1, 8 - qx);
    if (qy < 0 || gridOf(offset, qx + qy) < 0) return false;
    const int q = qx + qy;
    f.qx = uint32_t(qx);
    f.qy = uint32_t(qy);
    f.offset = uint32_t(offset * float(1u << q));
    f.wy = reinterpret_cast<uint16_t*>(block);
    f.wx = reinterpret_cast<int8_t*>(f.wy + 2 * size_t(dh));
    // The sums stay below 2^15 along a row (the vector products are signed)
    // and below 2^16 in the blend of two rows.
    uint32_t colSum = 0, rowSum = 1u << qy;  // a single row weighs 2^qy
    for (uint32_t j = 0; j < dw; ++j) {
        const uint32_t a = uint32_t(cols.w0[j] * float(1u << qx)), b = uint32_t(cols.w1[j] * float(1u << qx));
        if (a + b > 128) return false;
        f.wx[2 * j] = int8_t(a);
        f.wx[2 * j + 1] = int8_t(b);
        colSum = std::max(colSum, a + b);
    }
    for (uint32_t i = 0; i < dh; ++i) {
        const uint32_t a = uint32_t(rows[i].w0 * float(1u << qy)), b = uint32_t(rows[i].w1 * float(1u << qy));
        if (a + b > 256) return false;
        f.wy[2 * i] = uint16_t(a);
        f.wy[2 * i + 1] = uint16_t(b);
        rowSum = std::max(rowSum, a + b);
    }
    return uint64_t(255) * colSum * rowSum + f.offset <= 65535;
}

void groupTaps(ColTaps& cols, uint32_t dw, uint32_t srcWidth, uint8_t* block) {
    const uint32_t groups = (dw + kGroup - 1) / kGroup;
    cols.base = reinterpret_cast<int32_t*>(block);
    cols.pick = reinterpret_cast<uint8_t*>(cols.base + groups);
    // A group reads 16 bytes from its base when all its taps lie inside the
    // row within them (at the row's end the 16 bytes ending there).
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t j0 = g * kGroup, n = std::min(kGroup, dw - j0);
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (uint32_t k = 0; k < n; ++k) {
            lo = std::min({lo, cols.i0[j0 + k], cols.i1[j0 + k]});
            hi = std::max({hi, cols.i0[j0 + k], cols.i1[j0 + k]});
        }
        const int64_t b = std::min<int64_t>(int64_t(lo) - 1, int64_t(srcWidth) - 16);
        const bool fits = n == kGroup && lo >= 1 && hi <= int32_t(srcWidth) && b >= 0 && hi - 1 - b < 16;
        cols.base[g] = fits ? int32_t(b) : -1;
        for (uint32_t k = 0; k < kGroup; ++k) {
            cols.pick[16 * size_t(g) + 2 * k] = fits ? uint8_t(cols.i0[j0 + k] - 1 - b) : 0;
            cols.pick[16 * size_t(g) + 2 * k + 1] = fits ? uint8_t(cols.i1[j0 + k] - 1 - b) : 0;
        }
    }
}

void fixedColumnsC(const uint8_t* row, uint32_t srcWidth, uint8_t left, uint8_t right, const ColTaps& cols,
                   const FixedTaps& f, uint16_t* out, uint32_t j0, uint32_t j1) {
    auto px = [&](int32_t i) -> uint32_t { return i == 0 ? left : i > int32_t(srcWidth) ? right : row[i - 1]; };
    for (uint32_t j = j0; j < j1; ++j)
        out[j] = uint16_t(uint32_t(f.wx[2 * j]) * px(cols.i0[j]) + uint32_t(f.wx[2 * j + 1]) * px(cols.i1[j]));
}

void fixedBlendC(const uint16_t* top, const uint16_t* bottom, uint32_t w0, uint32_t w1, uint32_t shift,
                 uint32_t offset, uint8_t* out, uint32_t j0, uint32_t j1) {
    for (uint32_t j = j0; j < j1; ++j) {
        const uint32_t v = (w0 * top[j] + w1 * bottom[j] + offset) >> shift;
        out[j] = v > 255 ? 255 : uint8_t(v);
    }
}

void fixedRows(const Source& s, const Dest& d, const ColTaps& cols, const Tap* rowTaps, const FixedTaps& f,
               uint16_t* cache, uint32_t r0, uint32_t r1) {
    const uint32_t shift = f.qx + f.qy;
    auto interpolate = [&](int64_t y, uint16_t* out) {
        if (s.replicate || (y >= 0 && y < int64_t(s.h))) {
            const uint8_t* r = s.row(y < 0 ? 0 : y >= int64_t(s.h) ? s.h - 1 : y);
            fixedColumns(r, s.w, s.replicate ? r[0] : s.fill, s.replicate ? r[s.w - 1] : s.fill, cols, f, out, d.w);
            return;
        }
        for (uint32_t j = 0; j < d.w; ++j) out[j] = uint16_t(s.fill * uint32_t(f.wx[2 * j] + f.wx[2 * j + 1]));
    };
    twoTapRows(rowTaps, cache, d.w, r0, r1, interpolate,
               [&](uint32_t i, const Tap&, bool oneRow, const uint16_t* top, const uint16_t* bottom) {
                   if (oneRow)
                       fixedBlend(bottom, bottom, 0, 1u << f.qy, shift, f.offset, d.row(i), d.w);
                   else
                       fixedBlend(top, bottom, f.wy[2 * i], f.wy[2 * i + 1], shift, f.offset, d.row(i), d.w);
               });
}

void areaRows(const Source& s, const Dest& d, const Tap* colTaps, const Tap* rowTaps, float midX, float midY,
              uint32_t* sums, uint32_t r0, uint32_t r1) {
    // A destination pixel is 0.5 + (wy0 R(y0) + midY M) + wy1 R(y1), where a
    // row part R is (wx0 p(x0) + midX inner) + wx1 p(x1) over one source row
    // and M the same over the interior rows, their pixels summed as integers
    // first (column sums over the block's source columns, then along the
    // cell). Blocks of columns are computed part by part (each pixel's
    // operations in that order).
    float part[kAreaBlock], total[kAreaBlock], kept[kAreaBlock];
    for (uint32_t j0 = 0; j0 < d.w; j0 += kAreaBlock) {
        const uint32_t n = d.w - j0 < kAreaBlock ? d.w - j0 : kAreaBlock;
        const Tap* tx = colTaps + j0;
        const AreaBlock blk = areaBlock(tx, n);
        // The weighted row part of source rows [ya, yb) into `to`.
        auto rowPart = [&](int32_t ya, int32_t yb, float* to) {
            columnSums(s.row(ya) + blk.lo, s.stride, uint32_t(yb - ya), blk.span, sums);
            areaPart(sums, blk.span, blk.lo, tx, n, uint32_t(blk.widest), midX, to);
        };
        // The last row's part of the previous destination row, often the
        // first row's part of the next.
        int64_t keptRow = -1;
        for (uint32_t i = r0; i < r1; ++i) {
            const Tap& ty = rowTaps[i];
            uint8_t* out = d.row(i);
            const float* first = kept;
            if (ty.i0 != keptRow) {
                rowPart(ty.i0, ty.i0 + 1, part);
                first = part;
            }
            for (uint32_t k = 0; k < n; ++k) total[k] = ty.w0 * first[k];
            if (ty.i1 > ty.i0 + 1) {
                rowPart(ty.i0 + 1, ty.i1, part);
                for (uint32_t k = 0; k < n; ++k) total[k] += midY * part[k];
            }
            rowPart(ty.i1, ty.i1 + 1, kept);
            keptRow = ty.i1;
            areaFinish(total, kept, ty.w1, out + j0, n);
        }
    }
}

void integerRatioRows(const Source& s, const Dest& d, uint32_t r0, uint32_t r1) {
    const uint32_t c0 = 0, c1 = d.w;
    const bool growX = d.w > s.w, growY = d.h > s.h;
    const uint32_t fx = growX ? d.w / s.w : s.w / d.w, fy = growY ? d.h / s.h : s.h / d.h;
    const uint32_t bx = growX ? 1 : fx, by = growY ? 1 : fy;  // source block of one value
    const float recip = 1.f / float(uint64_t(bx) * by);
    // Blocks of a power-of-two size n two columns wide: fma(1 / n, sum, 0.5)
    // is exactly (sum + n / 2) >> log2(n).
    const bool pairs = !growX && !growY && bx == 2 && (by & (by - 1)) == 0 && by <= 128;
    for (uint32_t i = r0; i < r1; ++i) {
        const uint32_t sy = growY ? i / fy : i * fy;
        uint8_t* out = d.row(i);
        if (pairs) {
            area::pairCells(s.row(sy), s.stride, by, d.w, out);
            continue;
        }
        if (growY && i % fy && i > r0) {  // a repeated row
            std::memcpy(out + c0, d.row(i - 1) + c0, c1 - c0);
            continue;
        }
        for (uint32_t j = c0; j < c1; ++j) {
            const uint32_t sx = growX ? j / fx : j * fx;
            if (growX && j % fx && j > c0) {
                out[j] = out[j - 1];
                continue;
            }
            if (bx == 1 && by == 1) {
                out[j] = s.row(sy)[sx];
                continue;
            }
            uint32_t sum = 0;
            for (uint32_t y = 0; y < by; ++y) {
                const uint8_t* r = s.row(sy + y) + sx;
                for (uint32_t x = 0; x < bx; ++x) sum += r[x];
            }
            out[j] = toByte(std::fma(recip, float(sum), 0.5f));
        }
    }
}

void nearestRow(const uint8_t* srcRow, uint32_t srcWidth, uint8_t* dstRow, float step, float start,
                uint32_t width) {
    // A position accumulated past the last column reads the last column.
    float x = start;
    for (uint32_t j = 0; j < width; ++j, x += step) {
        const uint32_t c = uint32_t(x);
        dstRow[j] = srcRow[c < srcWidth ? c : srcWidth - 1];
    }
}

void nearestColumns(uint32_t srcWidth, uint32_t dstWidth, uint32_t* columns, uint8_t* rel) {
    const float xRatio = float(srcWidth) / float(dstWidth);
    float x = 0.5f * xRatio;
    for (uint32_t j = 0; j < dstWidth; ++j, x += xRatio) {
        const uint32_t c = uint32_t(x);
        columns[j] = c < srcWidth ? c : srcWidth - 1;
        rel[j] = uint8_t(columns[j] - columns[j & ~15u]);
    }
}

void nearestRows(const Source& s, const Dest& d, const uint32_t* columns, const uint8_t* rel, uint32_t r0,
                 uint32_t r1) {
    const float yRatio = float(s.h) / float(d.h), xRatio = float(s.w) / float(d.w);
    float y = 0.5f * yRatio;
    for (uint32_t i = 0; i < r0; ++i) y += yRatio;
    for (uint32_t i = r0; i < r1; ++i, y += yRatio) {
        const uint32_t sy = uint32_t(y) < s.h ? uint32_t(y) : s.h - 1;
        if (columns)
            gatherRow(s.row(sy), s.w, columns, rel, d.row(i), d.w);
        else
            nearestRow(s.row(sy), s.w, d.row(i), xRatio, 0.5f * xRatio, d.w);
    }
}

void down3To2Blocks(const uint8_t* src, uint32_t srcStride, uint32_t bx, uint32_t by, uint8_t* dst,
                    uint32_t dstStride) {
    for (uint32_t b = 0; b < by; ++b) {
        const uint8_t* r0 = src + size_t(3 * b) * srcStride;
        uint8_t* d0 = dst + size_t(2 * b) * dstStride;
        down3To2Row(r0, r0 + srcStride, r0 + 2 * size_t(srcStride), d0, d0 + dstStride, bx);
    }
}

void downBlRows(const Source& s, const Dest& d, const BlTables& t, uint32_t r0, uint32_t r1, uint32_t* cache) {
    // The horizontal sums of a source row (Q21, below 2^30), kept while the
    // next destination row reads the same source row.
    uint32_t* rowsOf[2] = {cache, cache + d.w};
    uint8_t* rel = reinterpret_cast<uint8_t*>(cache + 2 * size_t(d.w));
    for (uint32_t j = 0; j < d.w; ++j) rel[j] = uint8_t(t.x0[j] - t.x0[j & ~15u]);
    int64_t have[2] = {-1, -1};
    // Row y, in the slot that does not hold `keep` when it must be computed.
    auto horizontal = [&](uint32_t y, uint32_t keep) -> const uint32_t* {
        for (int k = 0; k < 2; ++k)
            if (have[k] == y) return rowsOf[k];
        const int k = have[0] == keep ? 1 : 0;
        horizontalQ21(s.row(y), s.w, t.x0, rel, t.wx, rowsOf[k], d.w);
        have[k] = y;
        return rowsOf[k];
    };
    for (uint32_t i = r0; i < r1; ++i) {
        const uint32_t y0 = t.y0[i], y1 = y0 + 1 < s.h ? y0 + 1 : y0;
        const uint32_t* ht = horizontal(y0, y1);
        const uint32_t* hb = horizontal(y1, y0);
        blendQ32(ht, hb, t.wy[2 * i], t.wy[2 * i + 1], d.row(i), d.w);
    }
}

}  // namespace scale
}  // namespace orv

using namespace orv::scale;

extern "C" {

ORVIK_API void rowScaleu8NearestNeighbour(const uint8_t* srcRow, uint8_t* dstRow, float step, float start,
                                         uint32_t width) {
    // The caller keeps the positions inside its row.
    nearestRow(srcRow, UINT32_MAX, dstRow, step, start, width);
}

ORVIK_API void scale_Down3To2_asm(const uint8_t* src, uint32_t srcStride, uint32_t blocksX, uint32_t blocksY,
                                  uint8_t* dst, uint32_t dstStride) {
    down3To2Blocks(src, srcStride, blocksX, blocksY, dst, dstStride);
}

ORVIK_API void scale_DownNN_helper(const uint8_t* srcRow, uint8_t* dstRow, uint32_t dstWidth,
                                   const uint32_t* columns) {
    for (uint32_t j = 0; j < dstWidth; ++j) dstRow[j] = srcRow[columns[j]];
}

ORVIK_API void scale_downBl(const orvScaleDownBLRecord* rec, uint32_t firstRow, uint32_t endRow) {
    const Source s{rec->src, rec->srcWidth, rec->srcHeight, rec->srcStride};
    const Dest d{rec->dst, rec->dstWidth, rec->dstHeight, rec->dstStride};
    const BlTables t{const_cast<uint32_t*>(rec->colIndex), const_cast<uint32_t*>(rec->colWeights),
                     const_cast<uint32_t*>(rec->rowIndex), const_cast<uint32_t*>(rec->rowWeights)};
    uint32_t* cache = static_cast<uint32_t*>(__wrap_malloc(9 * size_t(d.w) + 8));
    if (!cache) {
        orv_err_printf("scale_downBl", __LINE__);
        return;
    }
    downBlRows(s, d, t, firstRow, endRow, cache);
    __wrap_free(cache);
}

}  // extern "C"

// ---- integer-factor down-scaling ----

namespace orv {

// The sum of the fx x fy block of destination (j, i): the sums of the paths
// that run without their column-sum buffer.
static uint64_t blockSum(const uint8_t* src, uint32_t srcStride, uint32_t fx, uint32_t fy, uint32_t i, uint32_t j) {
    uint64_t sum = 0;
    for (uint32_t y = 0; y < fy; ++y) {
        const uint8_t* r = src + (uint64_t(fy) * i + y) * srcStride + uint64_t(fx) * j;
        for (uint32_t x = 0; x < fx; ++x) sum += r[x];
    }
    return sum;
}

namespace scale {

void downAnyRowWmu(const uint8_t* srcRow, uint32_t srcStride, uint32_t fx, uint32_t fy, uint16_t* sums,
                   uint8_t* dstRow, uint32_t dw, uint32_t m, int32_t s, bool vector) {
    const uint32_t bytes = fx * dw;
    if (sums && vector)
        columnSums(srcRow, srcStride, fy, bytes, sums);
    else if (sums)
        columnSumsC(srcRow, srcStride, fy, bytes, sums);
    for (uint32_t j = 0; j < dw; ++j) {
        uint32_t h = 0;
        if (!sums)
            h = uint32_t(blockSum(srcRow, srcStride, fx, fy, 0, j));
        else
            for (uint32_t i = 0; i < fx; ++i) h += sums[fx * j + i];
        const uint64_t t1 = (uint64_t(m) * uint16_t(h)) >> 16;
        const uint64_t t2 = s >= 0 ? t1 >> (s + 1) : t1;
        const uint64_t v = (t2 + 16384) >> 15;
        dstRow[j] = v > 255 ? 255 : uint8_t(v);
    }
}

}  // namespace scale

}  // namespace orv


extern "C" {

ORVIK_API void orvScaleDownu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride) {
    const uint32_t fx = srcWidth / dstWidth, fy = srcHeight / dstHeight;
    const uint64_t n = uint64_t(fx) * fy;
    for (uint32_t i = 0; i < dstHeight; ++i)
        for (uint32_t j = 0; j < dstWidth; ++j)
            dst[size_t(i) * dstStride + j] = uint8_t(orv::blockSum(src, srcStride, fx, fy, i, j) / n);
}

ORVIK_API void scale_DownGeneric(const uint8_t* src, uint32_t fx, uint32_t fy, uint8_t* dst, uint32_t dstWidth,
                                 uint32_t dstHeight, uint32_t m, int32_t s, uint32_t* columnSums, uint32_t srcStride,
                                 uint32_t dstStride) {
    const uint32_t bytes = fx * dstWidth;
    for (uint32_t i = 0; i < dstHeight; ++i) {
        const uint8_t* rows = src + size_t(i) * fy * srcStride;
        if (columnSums) orv::columnSumsC(rows, srcStride, fy, bytes, columnSums);
        uint8_t* out = dst + size_t(i) * dstStride;
        for (uint32_t j = 0; j < dstWidth; ++j) {
            uint64_t sum = 0;
            if (!columnSums)
                sum = orv::blockSum(src, srcStride, fx, fy, i, j);
            else
                for (uint32_t x = 0; x < fx; ++x) sum += columnSums[size_t(fx) * j + x];
            const unsigned __int128 v =
                (static_cast<unsigned __int128>(sum) * m + (static_cast<unsigned __int128>(1) << (31 + s))) >> (32 + s);
            out[j] = v > 255 ? 255 : uint8_t(v);
        }
    }
}

ORVIK_API void scale_Down8xEven(const uint8_t* src, uint32_t fx, uint32_t fy, uint8_t* dst, uint32_t dstWidth,
                                uint32_t dstHeight, uint32_t m, int32_t s) {
    // Packed rows: the same sums over rows of fx dstWidth bytes, two rows at a
    // time in the kernel, so one buffer of column sums serves.
    // Without the buffer the blocks are summed one by one (the same sums).
    uint32_t* sums = static_cast<uint32_t*>(__wrap_malloc(4 * size_t(fx) * dstWidth + 4));
    scale_DownGeneric(src, fx, fy, dst, dstWidth, dstHeight, m, s, sums, fx * dstWidth, dstWidth);
    __wrap_free(sums);
}

ORVIK_API void downu8RowWMU(const uint8_t* srcRow, uint32_t srcWidth, uint32_t srcStride, uint32_t fy,
                            uint8_t* scratch, uint32_t vlen, uint8_t* dstRow, uint32_t dstWidth, uint32_t m,
                            int32_t s, uint32_t fx, const uint8_t* srcEnd) {
    orv::scale::downAnyRowWmu(srcRow, srcStride, fx, fy, reinterpret_cast<uint16_t*>(scratch), dstRow, dstWidth, m,
                              s, true);
}

}  // extern "C"
