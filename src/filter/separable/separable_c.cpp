// The generic separable filter engine: a column pass of the 8-bit source
// into an exact intermediate (16 bits when the column gain allows it, else
// 32), then a row pass into the signed 16-bit result; the interior rows'
// column sums and the interior columns' row sums on the vector stage
// (kernels of up to 15 taps). The interior takes the
// kernel shapes' formulas, the frame the general one over the source
// extended by the border rule; images smaller than the kernels are computed
// by that same definition, every row and column clamped or bordered, so
// nothing outside the image is read.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "filter/separable/separable.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orv_saturate.h"

ORV_LOG_FILE("orvikEdgeZ");

namespace orv {

SepGains sepGains(const int16_t* rowKernel, uint32_t rowKernelSize, const int16_t* colKernel,
                  uint32_t colKernelSize) {
    SepGains g;
    for (uint32_t i = 0; i < colKernelSize; ++i) {
        if (colKernel[i] > 0) g.colPos += colKernel[i];
        else g.colNeg -= colKernel[i];
    }
    for (uint32_t i = 0; i < rowKernelSize; ++i) g.rowAbs += rowKernel[i] < 0 ? -int64_t(rowKernel[i]) : rowKernel[i];
    g.colGain = std::max(g.colPos, g.colNeg);
    g.colSum = g.colPos - g.colNeg;
    return g;
}

namespace {

inline bool borderOk(orvBorderType t) { return t == ORV_BORDER_CONSTANT || t == ORV_BORDER_REPLICATE; }
inline bool colShapeOk(orvSepKernelType t) {
    return t == ORV_SEP_GENERAL || t == ORV_SEP_COL_SYMMETRIC || t == ORV_SEP_COL_ANTISYMMETRIC;
}
inline bool rowShapeOk(orvSepKernelType t) {
    return t == ORV_SEP_GENERAL || t == ORV_SEP_ROW_SYMMETRIC || t == ORV_SEP_ROW_ANTISYMMETRIC;
}

// Columns summed at once into a stack accumulator.
constexpr uint32_t kChunk = 256;

// Sums are formed modulo 2^32 (the 16-bit forms keep their low half).
inline uint32_t u32(int32_t v) { return uint32_t(v); }

// The rows of an image of `height` rows: [0, top) and [bottom, height) are
// the frame rows of a kernel of radius r, [r, bottom) the interior ones.
struct Bands {
    uint32_t top, bottom;
    Bands(uint32_t height, uint32_t r) : top(std::min(r, height)), bottom(std::max(r, height > r ? height - r : 0)) {}
    bool frame(uint32_t y) const { return y < top || y >= bottom; }
};

// Window of output row y: win[j] is source row y + rc - j of the extended
// source, null for a row of the border value.
void windowRows(const uint8_t** win, const uint8_t* src, uint32_t height, uint32_t stride, uint32_t n,
                uint32_t y, orvBorderType borderType) {
    const int64_t rc = n / 2;
    for (uint32_t j = 0; j < n; ++j) {
        int64_t r = int64_t(y) + rc - j;
        if (r < 0 || r >= int64_t(height)) {
            if (borderType != ORV_BORDER_REPLICATE) {
                win[j] = nullptr;
                continue;
            }
            r = r < 0 ? 0 : int64_t(height) - 1;
        }
        win[j] = src + size_t(r) * stride;
    }
}

// T of columns [x0, x1) of one row by the general column formula over the
// window; rows of the border value contribute tap * bv.
template <class TT>
void columnGeneral(const uint8_t* const* win, const int16_t* k, uint32_t n, uint32_t bv, uint32_t x0, uint32_t x1,
                   TT* out) {
    uint32_t acc[kChunk];
    for (uint32_t c0 = x0; c0 < x1; c0 += kChunk) {
        const uint32_t cnt = std::min(kChunk, x1 - c0);
        std::fill(acc, acc + cnt, 0u);
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t t = u32(k[j]);
            if (const uint8_t* p = win[j]) {
                p += c0;
                for (uint32_t i = 0; i < cnt; ++i) acc[i] += t * p[i];
            } else {
                const uint32_t v = t * bv;
                for (uint32_t i = 0; i < cnt; ++i) acc[i] += v;
            }
        }
        for (uint32_t i = 0; i < cnt; ++i) out[c0 + i] = TT(int32_t(acc[i]));
    }
}

// T of an interior row by the symmetric or antisymmetric column formula:
// the mirrored rows added (subtracted) before one multiplication.
template <class TT>
void columnShaped(const uint8_t* src, uint32_t stride, uint32_t y, const int16_t* k, uint32_t n,
                  orvSepKernelType type, uint32_t width, TT* out) {
    const uint32_t rc = n / 2;
    const bool sym = type == ORV_SEP_COL_SYMMETRIC;
    if (2 * rc + 1 <= kSepVecTaps) {
        // The formula's taps over rows y - rc .. y + rc: tap j on row
        // y + rc - j, and the mirrored one (or its negation) on y - rc + j.
        const uint8_t* rows[kSepVecTaps];
        int32_t taps[kSepVecTaps];
        for (uint32_t i = 0; i <= 2 * rc; ++i) rows[i] = src + size_t(y - rc + i) * stride;
        for (uint32_t j = 0; j < rc; ++j) {
            taps[2 * rc - j] = k[j];
            taps[j] = sym ? k[j] : -int32_t(k[j]);
        }
        taps[rc] = sym ? k[rc] : 0;
        sepColumnsVec(rows, taps, 2 * rc + 1, width, out);
        return;
    }
    const uint8_t* centre = src + size_t(y) * stride;
    uint32_t acc[kChunk];
    for (uint32_t c0 = 0; c0 < width; c0 += kChunk) {
        const uint32_t cnt = std::min(kChunk, width - c0);
        if (sym) {
            const uint32_t t = u32(k[rc]);
            for (uint32_t i = 0; i < cnt; ++i) acc[i] = t * centre[c0 + i];
        } else {
            std::fill(acc, acc + cnt, 0u);
        }
        for (uint32_t j = 0; j < rc; ++j) {
            const uint32_t t = u32(k[j]);
            const uint8_t* a = src + size_t(y + rc - j) * stride + c0;
            const uint8_t* b = src + size_t(y - rc + j) * stride + c0;
            if (sym) {
                for (uint32_t i = 0; i < cnt; ++i) acc[i] += t * uint32_t(a[i] + b[i]);
            } else {
                for (uint32_t i = 0; i < cnt; ++i) acc[i] += t * u32(int32_t(a[i]) - int32_t(b[i]));
            }
        }
        for (uint32_t i = 0; i < cnt; ++i) out[c0 + i] = TT(int32_t(acc[i]));
    }
}

// The column pass into T (tmpStride bytes per row): the rows and columns
// the region needs. Returns 0 or 5.
template <class TT>
uint32_t columnPass(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, const int16_t* k,
                    uint32_t n, orvSepKernelType type, TT* tmp, uint32_t tmpStride, orvBorderType borderType,
                    uint32_t bv, orvSepFilterRegion region, uint32_t rowKernelSize, const uint8_t** win = nullptr) {
    ScopedBlock winBlock;
    if (!win) {
        const uint64_t bytes = uint64_t(n) * sizeof(const uint8_t*);
        if (bytes > UINT32_MAX) return 5;
        winBlock = ScopedBlock(uint32_t(bytes), 8);
        if (!winBlock) return 5;
        win = reinterpret_cast<const uint8_t**>(winBlock.get());
    }
    const Bands rows(height, n / 2);
    for (uint32_t y = 0; y < height; ++y) {
        TT* out = rowAt(tmp, y, tmpStride);
        if (rows.frame(y)) {
            if (region == ORV_SEP_REGION_INTERIOR || borderType == ORV_BORDER_UNDEFINED) continue;
            windowRows(win, src, height, srcStride, n, y, borderType);
            columnGeneral(win, k, n, bv, 0, width, out);
        } else if (region == ORV_SEP_REGION_FRAME) {
            // Only the columns the row pass's left and right frame read.
            windowRows(win, src, height, srcStride, n, y, borderType);
            const uint32_t left = std::min(rowKernelSize, width);
            columnGeneral(win, k, n, bv, 0, left, out);
            columnGeneral(win, k, n, bv, std::max(left, width > rowKernelSize ? width - rowKernelSize : 0), width,
                          out);
        } else if (type == ORV_SEP_GENERAL) {
            windowRows(win, src, height, srcStride, n, y, borderType);
            if (2 * (n / 2) + 1 <= kSepVecTaps) {
                // Every row of an interior row's window is an image row; an
                // even kernel takes row y - n/2 too, with a zero tap.
                const uint8_t* rowsOf[kSepVecTaps];
                int32_t taps[kSepVecTaps];
                for (uint32_t j = 0; j < n; ++j) rowsOf[j] = win[j], taps[j] = k[j];
                if (n % 2 == 0) rowsOf[n] = src + size_t(y - n / 2) * srcStride, taps[n] = 0;
                sepColumnsVec(rowsOf, taps, 2 * (n / 2) + 1, width, out);
            } else {
                columnGeneral(win, k, n, bv, 0, width, out);
            }
        } else {
            columnShaped(src, srcStride, y, k, n, type, width, out);
        }
    }
    return 0;
}

inline int16_t finishSum(uint32_t sum, bool saturate) {
    if (!saturate) return int16_t(sum);
    return satS16(int32_t(sum));
}

// Columns [x0, x1) of a row whose every tap lies inside the row, by the
// row kernel's formula (general, symmetric or antisymmetric).
template <class TT>
void rowInner(const TT* t, const int16_t* k, uint32_t m, orvSepKernelType type, uint32_t x0, uint32_t x1,
              bool saturate, int16_t* out) {
    const uint32_t rr = m / 2;
    if (x0 >= x1) return;
    if (2 * rr + 1 <= kSepVecTaps) {
        // The formula's taps over columns x - rr .. x + rr (index i: x + i - rr).
        int32_t taps[kSepVecTaps] = {};
        if (type == ORV_SEP_ROW_SYMMETRIC || type == ORV_SEP_ROW_ANTISYMMETRIC) {
            const bool sym = type == ORV_SEP_ROW_SYMMETRIC;
            for (uint32_t j = 0; j < rr; ++j) {
                taps[2 * rr - j] = k[j];
                taps[j] = sym ? k[j] : -int32_t(k[j]);
            }
            taps[rr] = sym ? k[rr] : 0;
        } else {
            for (uint32_t j = 0; j < m; ++j) taps[2 * rr - j] = k[j];  // column x + rr - j
        }
        sepRowsVec(t + x0, taps, 2 * rr + 1, x1 - x0, saturate, out + x0);
        return;
    }
    uint32_t acc[kChunk];
    for (uint32_t c0 = x0; c0 < x1; c0 += kChunk) {
        const uint32_t cnt = std::min(kChunk, x1 - c0);
        const TT* c = t + c0;
        if (type == ORV_SEP_ROW_SYMMETRIC) {
            const uint32_t tap = u32(k[rr]);
            for (uint32_t i = 0; i < cnt; ++i) acc[i] = tap * u32(c[i]);
            for (uint32_t j = 0; j < rr; ++j) {
                const uint32_t tj = u32(k[j]);
                const TT* a = c + (rr - j);
                const TT* b = c - (rr - j);
                for (uint32_t i = 0; i < cnt; ++i) acc[i] += tj * (u32(a[i]) + u32(b[i]));
            }
        } else if (type == ORV_SEP_ROW_ANTISYMMETRIC) {
            std::fill(acc, acc + cnt, 0u);
            for (uint32_t j = 0; j < rr; ++j) {
                const uint32_t tj = u32(k[j]);
                const TT* a = c + (rr - j);
                const TT* b = c - (rr - j);
                for (uint32_t i = 0; i < cnt; ++i) acc[i] += tj * (u32(a[i]) - u32(b[i]));
            }
        } else {
            std::fill(acc, acc + cnt, 0u);
            for (uint32_t j = 0; j < m; ++j) {
                const uint32_t tj = u32(k[j]);
                const TT* a = c + rr - j;  // column x + rr - j, inside the row
                for (uint32_t i = 0; i < cnt; ++i) acc[i] += tj * u32(a[i]);
            }
        }
        for (uint32_t i = 0; i < cnt; ++i) out[c0 + i] = finishSum(acc[i], saturate);
    }
}

// Frame columns [x0, x1) of a row by the general formula, T beyond the
// row's ends being its edge element (replicate) or cb (constant).
template <class TT>
void rowFrame(const TT* t, uint32_t width, const int16_t* k, uint32_t m, orvBorderType borderType, TT cb,
              uint32_t x0, uint32_t x1, bool saturate, int16_t* out) {
    const int64_t rr = m / 2;
    const bool rep = borderType == ORV_BORDER_REPLICATE;
    for (uint32_t x = x0; x < x1; ++x) {
        uint32_t sum = 0;
        for (uint32_t j = 0; j < m; ++j) {
            const int64_t xx = int64_t(x) + rr - j;
            const TT v = xx < 0 ? (rep ? t[0] : cb) : xx >= int64_t(width) ? (rep ? t[width - 1] : cb) : t[xx];
            sum += u32(k[j]) * u32(v);
        }
        out[x] = finishSum(sum, saturate);
    }
}

template <class TT>
void rowPass(const TT* tmp, uint32_t width, uint32_t height, const int16_t* k, uint32_t m, orvSepKernelType type,
             uint32_t colKernelSize, int16_t* dst, uint32_t dstStride, orvBorderType borderType, TT cb,
             orvSepFilterRegion region, bool saturate) {
    const Bands rows(height, colKernelSize / 2);
    const uint32_t rr = m / 2;
    const uint32_t leftEnd = std::min(rr, width);
    const uint32_t rightBegin = std::max(leftEnd, width > rr ? width - rr : 0);
    const bool frameCols = region != ORV_SEP_REGION_INTERIOR && borderType != ORV_BORDER_UNDEFINED;
    for (uint32_t y = 0; y < height; ++y) {
        const bool frameRow = rows.frame(y);
        if (frameRow && (region == ORV_SEP_REGION_INTERIOR || borderType == ORV_BORDER_UNDEFINED)) continue;
        const TT* t = tmp + size_t(y) * width;
        int16_t* out = rowAt(dst, y, dstStride);
        if (region != ORV_SEP_REGION_FRAME) rowInner(t, k, m, type, leftEnd, rightBegin, saturate, out);
        else if (frameRow) rowInner(t, k, m, ORV_SEP_GENERAL, leftEnd, rightBegin, saturate, out);
        if (frameCols) {
            rowFrame(t, width, k, m, borderType, cb, 0, leftEnd, saturate, out);
            rowFrame(t, width, k, m, borderType, cb, rightBegin, width, saturate, out);
        }
    }
}

template <class TT>
uint32_t runEngine(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, const int16_t* rowKernel,
                   uint32_t m, orvSepKernelType rowType, const int16_t* colKernel, uint32_t n,
                   orvSepKernelType colType, int16_t* dst, uint32_t dstStride, orvBorderType borderType, uint32_t bv,
                   orvSepFilterRegion region, const SepGains& g, bool saturate, SepScratch* reserved) {
    SepScratch own;
    if (!reserved) {
        if (!own.reserve(width, height, n, sizeof(TT) == 4)) return 5;
        reserved = &own;
    }
    TT* tmp = reinterpret_cast<TT*>(reserved->tmp.get());
    const uint32_t st = columnPass(src, width, height, srcStride, colKernel, n, colType, tmp,
                                   uint32_t(width * sizeof(TT)), borderType, bv, region, m,
                                   reinterpret_cast<const uint8_t**>(reserved->win.get()));
    if (st) return st;
    const TT cb = TT(int32_t(uint32_t(g.colSum) * bv));
    rowPass(tmp, width, height, rowKernel, m, rowType, n, dst, dstStride, borderType, cb, region, saturate);
    return 0;
}

}  // namespace

bool SepScratch::reserve(uint32_t width, uint32_t height, uint32_t colKernelSize, bool wide) {
    const uint64_t bytes = uint64_t(width) * height * (wide ? 4 : 2),
                   winBytes = uint64_t(colKernelSize) * sizeof(const uint8_t*);
    if (bytes > UINT32_MAX || winBytes > UINT32_MAX) return false;
    tmp = ScopedBlock(uint32_t(bytes), 16);
    if (!tmp) return false;
    win = ScopedBlock(uint32_t(winBytes), 8);
    return bool(win);
}

uint32_t sepCheckShapes(orvBorderType borderType, orvSepKernelType rowKernelType, orvSepKernelType colKernelType,
                        orvSepFilterRegion region) {
    if (region != ORV_SEP_REGION_INTERIOR && borderType != ORV_BORDER_UNDEFINED && !borderOk(borderType)) return 3;
    if (region != ORV_SEP_REGION_FRAME && (!colShapeOk(colKernelType) || !rowShapeOk(rowKernelType))) return 3;
    return 0;
}

uint32_t sepFilterRun(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, const int16_t* rowKernel,
                      uint32_t rowKernelSize, orvSepKernelType rowKernelType, const int16_t* colKernel,
                      uint32_t colKernelSize, orvSepKernelType colKernelType, int16_t* dst, uint32_t dstStride,
                      orvBorderType borderType, uint32_t borderValue, orvSepFilterRegion region, bool wide,
                      bool saturate, SepScratch* reserved) {
    // Without a border rule the frame is not produced: only the interior.
    if (borderType == ORV_BORDER_UNDEFINED) {
        if (region == ORV_SEP_REGION_FRAME) return 0;
        region = ORV_SEP_REGION_INTERIOR;
        borderValue = 0;
    }
    const SepGains g = sepGains(rowKernel, rowKernelSize, colKernel, colKernelSize);
    if (!wide)
        return runEngine<int16_t>(src, width, height, srcStride, rowKernel, rowKernelSize, rowKernelType, colKernel,
                                  colKernelSize, colKernelType, dst, dstStride, borderType, borderValue, region, g,
                                  saturate, reserved);
    return runEngine<int32_t>(src, width, height, srcStride, rowKernel, rowKernelSize, rowKernelType, colKernel,
                              colKernelSize, colKernelType, dst, dstStride, borderType, borderValue, region, g, true,
                              reserved);
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API uint32_t iorvFilterSeparableColumnPass16C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, const int16_t* colKernel,
                                                    uint32_t colKernelSize, orvSepKernelType colKernelType,
                                                    int16_t* tmp, uint32_t tmpStride, orvBorderType borderType,
                                                    uint32_t borderValue, orvSepFilterRegion region,
                                                    uint32_t rowKernelSize) {
    if (!src || !colKernel || !tmp || !colKernelSize) return 3;
    if (region > ORV_SEP_REGION_INTERIOR || !srcWidth || !srcHeight) return 0;
    if (sepCheckShapes(borderType, ORV_SEP_GENERAL, colKernelType, region)) return 3;
    return columnPass(src, srcWidth, srcHeight, srcStride, colKernel, colKernelSize, colKernelType, tmp, tmpStride,
                      borderType, borderValue, region, rowKernelSize);
}

ORVIK_API uint32_t iorvFilterSeparableu8s16C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, const int16_t* rowKernel, uint32_t rowKernelSize,
                                             orvSepKernelType rowKernelType, const int16_t* colKernel,
                                             uint32_t colKernelSize, orvSepKernelType colKernelType, int16_t* dst,
                                             uint32_t dstStride, orvBorderType borderType, uint32_t borderValue,
                                             orvSepFilterRegion region) {
    if (!src || !dst || !rowKernel || !colKernel || !rowKernelSize || !colKernelSize) return 3;
    if (borderType == ORV_BORDER_UNDEFINED && region == ORV_SEP_REGION_FRAME) return 0;
    if (region > ORV_SEP_REGION_INTERIOR || !srcWidth || !srcHeight) return 0;
    if (const uint32_t st = sepCheckShapes(borderType, rowKernelType, colKernelType, region)) return st;
    const SepGains g = sepGains(rowKernel, rowKernelSize, colKernel, colKernelSize);
    return sepFilterRun(src, srcWidth, srcHeight, srcStride, rowKernel, rowKernelSize, rowKernelType, colKernel,
                        colKernelSize, colKernelType, dst, dstStride, borderType, borderValue, region,
                        !sepIntermediate16(g), !sepRowExact16(g));
}

}  // extern "C"
