// Medians: the C forms of the 3x3 median, its scalar-unit kernels and the
// selection of the M x N median.
#include <algorithm>
#include <cstddef>
#include <utility>

#include "filter/median/median.h"

namespace orv {
namespace {

// A 3x3 window, rows w[r][0..2]; in sorted-column form every column is in
// descending order (row 0 the column maxima, row 2 the minima).
struct Window {
    uint8_t w[3][3];

    void sortColumn(int c) {
        if (w[0][c] < w[1][c]) std::swap(w[0][c], w[1][c]);
        if (w[1][c] < w[2][c]) std::swap(w[1][c], w[2][c]);
        if (w[0][c] < w[1][c]) std::swap(w[0][c], w[1][c]);
    }
    void shift() {
        for (auto& r : w) {
            r[0] = r[1];
            r[1] = r[2];
        }
    }
    // The median of a window in sorted-column form: the median of the
    // smallest maximum, the median of the medians and the largest minimum.
    uint8_t median() const {
        const uint8_t hi = std::min({w[0][0], w[0][1], w[0][2]});
        const uint8_t lo = std::max({w[2][0], w[2][1], w[2][2]});
        const uint8_t mid = med3(w[1][0], w[1][1], w[1][2]);
        return med3(lo, mid, hi);
    }
    static uint8_t med3(uint8_t a, uint8_t b, uint8_t c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }
};

inline uint8_t at(const uint8_t* src, uint32_t stride, int64_t x, int64_t y) { return src[size_t(y) * stride + size_t(x)]; }

// The median of the window of (x, y), positions outside the image clamped
// into it (Replicate) or `value`.
uint8_t medianAt(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, int64_t x, int64_t y, Edge edge,
                 uint8_t value) {
    Window win;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int64_t yy = edgeIndex(y - 1 + r, h, edge), xx = edgeIndex(x - 1 + c, w, edge);
            win.w[r][c] = yy < 0 || xx < 0 ? value : at(src, stride, xx, yy);
        }
    for (int c = 0; c < 3; ++c) win.sortColumn(c);
    return win.median();
}

// The scalar-unit kernels' row: rows above, centre and below (null: the
// value); columns beyond replicated for mode 2, else the value.
void unitRow(const uint8_t* above, const uint8_t* center, const uint8_t* below, uint32_t width, uint8_t* dst,
             uint8_t value, uint8_t mode) {
    MedianRow m;
    m.width = width;
    m.x1 = width;
    m.colEdge = mode == 2 ? Edge::Replicate : Edge::Constant;
    m.value = value;
    const uint8_t* rows[3] = {above, center, below};
    median3x3Row(m, rows, dst);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- reference forms ----

void orvFilterMedian3x3u8_v2C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                              uint32_t dstStride) {
    if (width < 3 || height < 3) return;
    for (uint32_t y = 1; y + 1 < height; ++y) {
        // The window slides along the row; each step sorts one new column.
        Window win;
        for (int r = 0; r < 3; ++r)
            for (int c = 1; c < 3; ++c) win.w[r][c] = at(src, srcStride, c - 1, y - 1 + r);
        win.sortColumn(1);
        win.sortColumn(2);
        for (uint32_t x = 1; x + 1 < width; ++x) {
            win.shift();
            for (int r = 0; r < 3; ++r) win.w[r][2] = at(src, srcStride, x + 1, y - 1 + r);
            win.sortColumn(2);
            dst[size_t(y) * dstStride + x] = win.median();
        }
    }
}

orvStatus orvFilterMedian3x3u8_v3C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride, orvBorderType borderType, uint8_t borderValue) {
    orvFilterMedian3x3u8_v2C(src, width, height, srcStride, dst, dstStride);
    if (borderType != 1 && borderType != 2) return ORV_SUCCESS;
    const Edge edge = borderType == 2 ? Edge::Replicate : Edge::Constant;
    for (uint32_t y = 0; y < height; ++y) {
        const bool edgeRow = y == 0 || y + 1 == height;
        for (uint32_t x = 0; x < width; x = edgeRow || x + 1 == width ? x + 1 : width - 1)
            dst[size_t(y) * dstStride + x] = medianAt(src, width, height, srcStride, x, y, edge, borderValue);
    }
    return ORV_SUCCESS;
}

// ---- scalar-unit kernels ----

ORVIK_API void median3x3(const uint8_t* src, uint32_t width, int32_t numRows, uint32_t srcStride, uint8_t* dst,
                         uint32_t dstStride, uint8_t borderValue, uint8_t borderMode) {
    if (numRows <= 0 || width < 16 || width > std::min(srcStride, dstStride)) return;
    for (int32_t i = 0; i < numRows; ++i) {
        const uint8_t* s = src + size_t(i) * srcStride;
        unitRow(s, s + srcStride, s + 2 * size_t(srcStride), width, dst + size_t(i) * dstStride, borderValue,
                borderMode);
    }
}

ORVIK_API void median3x3Top(const uint8_t* src, uint32_t width, uint32_t rowSelect, uint32_t srcStride, uint8_t* dst,
                            uint32_t, uint8_t borderValue, uint8_t borderMode) {
    unitRow(borderMode == 2 ? src : nullptr, rowSelect ? src + srcStride : src, src + srcStride, width, dst,
            borderValue, borderMode);
}

ORVIK_API void median3x3Bottom(const uint8_t* src, uint32_t width, uint32_t rowSelect, uint32_t srcStride,
                               uint8_t* dst, uint32_t, uint8_t borderValue, uint8_t borderMode) {
    unitRow(src, rowSelect ? src + srcStride : src, borderMode == 2 ? src + srcStride : nullptr, width, dst,
            borderValue, borderMode);
}

// ---- the M x N median's selection ----

int16_t iorvMedianSelects16(int16_t* a, uint32_t count) {
    const int64_t k = (int64_t(count) - 1) / 2;
    int64_t l = 0, r = int64_t(count) - 1;
    for (;;) {
        if (r <= l + 1) {
            if (r == l + 1 && a[l] > a[r]) std::swap(a[l], a[r]);
            return a[k];
        }
        const int64_t mid = (l + r) / 2;
        // The median of three becomes the pivot a[l], the smallest of them
        // the left sentinel a[l + 1], the largest the right one a[r].
        if (a[mid] > a[r]) std::swap(a[mid], a[r]);
        if (a[l] > a[r]) std::swap(a[l], a[r]);
        if (a[mid] > a[l]) std::swap(a[mid], a[l]);
        std::swap(a[mid], a[l + 1]);
        const int16_t p = a[l];
        int64_t i = l + 1, j = r;
        for (;;) {
            do ++i;
            while (a[i] < p);
            do --j;
            while (a[j] > p);
            if (j < i) break;
            std::swap(a[i], a[j]);
        }
        a[l] = a[j];
        a[j] = p;
        if (j >= k) r = j - 1;
        if (j <= k) l = i;
        if (l >= r) return a[k];
    }
}

}  // extern "C"
