// Scaling by two and four: the scalar-unit rows, the exported scalar-unit
// kernels and the C forms.
#include <cstring>

#include "orv_kit.h"
#include "orv_log.h"
#include "resample/by2and4/by2and4.h"

// Computes the box and Gaussian rows in portable C++ and wraps them as exported kernels and
// whole-image C forms. Gaussian reductions receive their window as row pointers, skip null rows
// and outside columns, and divide by the weights that remain, so borders are not darkened.
// Up-scaling instead substitutes neighbouring rows and columns, which keeps its divisor constant.
// Beyond the constant tap tables nothing is shared, so separate output rows can be computed at the
// same time. Strides and pointers are used as given, without checks.
ORV_LOG_FILE("orvikScaleZ");

namespace orv {

namespace {
// The taps sum to 16 here and to 4 below, so a complete window weighs 256 or 16.
constexpr uint32_t kTaps5[5] = {1, 4, 6, 4, 1};
constexpr uint32_t kTaps3[3] = {1, 2, 1};

// The window of output row y of a reduction with `radius` taps each side:
// source rows 2y - radius .. 2y + radius, null outside the image.
template <uint32_t R>
void windowRows(const uint8_t* src, uint32_t height, uint32_t stride, uint32_t y, const uint8_t* (&rows)[2 * R + 1]) {
    for (uint32_t k = 0; k < 2 * R + 1; ++k) {
        // Signed 64-bit arithmetic lets rows above the image come out negative instead of
        // wrapping. With R = 2 and height 5, output row 2 spans rows 2 to 6, and rows 5 and 6
        // become null.
        const int64_t r = int64_t(2) * y - R + k;
        rows[k] = r < 0 || r >= int64_t(height) ? nullptr : rowAt(src, uint32_t(r), stride);
    }
}
}  // namespace

void down2RowUnit(const uint8_t* r0, const uint8_t* r1, uint32_t outW, uint8_t* dst) {
    // The fraction is cut off: pixels 1, 2, 2, 2 sum to 7 and give 1. Four pixels of 255 sum to
    // 1020, which still gives 255.
    for (uint32_t x = 0; x < outW; ++x)
        dst[x] = uint8_t((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1]) >> 2);
}

void down4RowUnit(const uint8_t* const* rows, uint32_t outW, uint8_t* dst, bool round) {
    for (uint32_t x = 0; x < outW; ++x) {
        // Even with the rounding term the byte cannot overflow: 16 * 255 + 8 = 4088, and 4088 >> 4
        // is 255.
        uint32_t s = round ? 8 : 0;
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t i = 0; i < 4; ++i) s += rows[k][4 * x + i];
        dst[x] = uint8_t(s >> 4);
    }
}

namespace {
// The weighted sum of output x of a reduction row with 2R + 1 taps each way
// over the rows and columns inside the image, and its kept weights.
template <uint32_t R>
uint32_t reductionSum(const uint8_t* const* rows, const uint32_t* taps, uint32_t w, uint32_t x, uint32_t& W) {
    // The weights are separable, so the kept weight is the product of the kept row and column
    // taps. For the 5-tap corner pixel, two rows and two columns are missing in a large enough
    // image: 6 + 4 + 1 = 11 each way, so W is 121. The centre tap lies inside the image for valid
    // x, and the centre row must not be null, or W could be 0 and the callers would divide by it.
    uint32_t wv = 0, wh = 0, sum = 0;
    for (uint32_t k = 0; k < 2 * R + 1; ++k)
        if (rows[k]) wv += taps[k];
    for (uint32_t j = 0; j < 2 * R + 1; ++j) {
        const int64_t c = int64_t(2) * x - R + j;
        if (c < 0 || c >= int64_t(w)) continue;
        wh += taps[j];
        uint32_t col = 0;
        for (uint32_t k = 0; k < 2 * R + 1; ++k)
            if (rows[k]) col += taps[k] * rows[k][c];
        sum += taps[j] * col;
    }
    W = wv * wh;
    return sum;
}
}  // namespace

uint8_t gauss5DownPixel(const uint8_t* const* rows, uint32_t w, uint32_t x) {
    uint32_t W;
    const uint32_t sum = reductionSum<2>(rows, kTaps5, w, x, W);
    // Adding W before dividing by 2W rounds halves up without fractions: sum 440 over W 176 is
    // 2.5, and (880 + 176) / 352 gives 3.
    return uint8_t((2 * sum + W) / (2 * W));
}

void gauss5DownRowUnit(const uint8_t* const* rows, uint32_t w, uint8_t* dst) {
    const uint32_t dstW = (w + 1) >> 1;
    for (uint32_t x = 0; x < dstW; ++x) dst[x] = gauss5DownPixel(rows, w, x);
}

void gauss5UpColumns(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, uint32_t w, uint32_t x0,
                     uint32_t x1, uint8_t* dst0, uint8_t* dst1) {
    // V weighs the rows 1, 6, 1 for the even output row, and U weighs two rows 4, 4 for the odd
    // one lying between cur and next. Both total 8, as do the horizontal weights, hence the shift
    // by 6 with 32 to round. A flat area of 10 gives V = 80 and (640 + 32) >> 6 = 10.
    auto V = [&](uint32_t c) { return uint32_t(prev[c]) + 6u * cur[c] + next[c]; };
    auto U = [&](uint32_t c) { return 4u * (uint32_t(cur[c]) + next[c]); };
    for (uint32_t x = x0; x < x1; ++x) {
        // Columns follow the same border rule as rows: with w = 4, x = 0 uses column 1 on both
        // sides and x = 3 uses columns 2 and 3. A single column serves as its own neighbours.
        const uint32_t xm = x ? x - 1 : upMirror(w), xp = x + 1 < w ? x + 1 : w - 1;
        dst0[2 * x] = uint8_t((V(xm) + 6 * V(x) + V(xp) + 32) >> 6);
        dst0[2 * x + 1] = uint8_t((4 * V(x) + 4 * V(xp) + 32) >> 6);
        dst1[2 * x] = uint8_t((U(xm) + 6 * U(x) + U(xp) + 32) >> 6);
        dst1[2 * x + 1] = uint8_t((4 * U(x) + 4 * U(xp) + 32) >> 6);
    }
}

void gauss5UpRowUnit(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, uint32_t w, uint8_t* dst0,
                     uint8_t* dst1) {
    gauss5UpColumns(prev, cur, next, w, 0, w, dst0, dst1);
}

uint8_t gauss3DownPixel(const uint8_t* const* rows, uint32_t w, uint32_t x) {
    uint32_t W;
    const uint32_t sum = reductionSum<1>(rows, kTaps3, w, x, W);
    // Ties depend on the weight: 24 over 16 is 1.5 and gives 2, but 18 over 12, on an image edge,
    // gives (36 + 11) / 24 = 1.
    return gauss3Divide(sum, W);
}

void gauss3DownRow(const uint8_t* const* rows, uint32_t w, uint8_t* dst) {
    const uint32_t dstW = (w + 1) >> 1;
    for (uint32_t x = 0; x < dstW; ++x) dst[x] = gauss3DownPixel(rows, w, x);
}

}  // namespace orv

using namespace orv;

extern "C" {

// ---- exported scalar-unit kernels ----

ORVIK_API void scale_DownSampleToHalf(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                      uint8_t* dst, uint32_t dstStride) {
    for (uint32_t y = 0; y < height / 2; ++y)
        down2RowUnit(rowAt(src, 2 * y, srcStride), rowAt(src, 2 * y + 1, srcStride), width / 2,
                     rowAt(dst, y, dstStride));
}

ORVIK_API void scale_DownSampleToQuarter(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                         uint8_t* dst, uint32_t dstStride) {
    // Two results per 8 source bytes: a remainder of 4 to 7 columns is dropped.
    for (uint32_t y = 0; y < height / 4; ++y) {
        const uint8_t* rows[4];
        for (uint32_t k = 0; k < 4; ++k) rows[k] = rowAt(src, 4 * y + k, srcStride);
        // Width 44 yields 44 / 8 * 2 = 10 pixels, not 11.
        down4RowUnit(rows, width / 8 * 2, rowAt(dst, y, dstStride), true);
    }
}

ORVIK_API void ScaleDownBy2Gaussian5x5u8_asm(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                                             const uint8_t* row3, const uint8_t* row4, uint8_t* dst, uint32_t count) {
    const uint8_t* rows[5] = {row0, row1, row2, row3, row4};
    // The width is implied by count and is a multiple of 4, so callers with other widths must use
    // the C form.
    gauss5DownRowUnit(rows, 4 * count + 4, dst);
}

ORVIK_API void ScaleDownBy2Gaussian5x5u8_topRow_asm(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2,
                                                    uint8_t* dst, uint32_t count) {
    const uint8_t* rows[5] = {nullptr, nullptr, row0, row1, row2};
    gauss5DownRowUnit(rows, 4 * count + 4, dst);
}

ORVIK_API void ScaleDownBy2Gaussian5x5u8_lastRow_asm(const uint8_t* rowA, const uint8_t* rowB, const uint8_t* rowC,
                                                     const uint8_t* rowD, uint8_t* dst, uint32_t count) {
    // Only the outermost row is missing, so the row weights add up to 15 instead of 16.
    const uint8_t* rows[5] = {rowA, rowB, rowC, rowD, nullptr};
    gauss5DownRowUnit(rows, 4 * count + 4, dst);
}

ORVIK_API void ScaleUp1RowBy2(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, uint32_t width,
                              uint8_t* dst0, uint8_t* dst1) {
    gauss5UpRowUnit(prev, cur, next, width, dst0, dst1);
}

ORVIK_API void ScaleDownBy2Gaussian3x3_top(const uint8_t* centre, const uint8_t* neighbour, uint8_t* dst,
                                           uint32_t groups, uint32_t tail, uint32_t widthOdd) {
    // The neighbour may lie on either side of the centre: the outer taps are equal, so one order
    // serves both the first row and the last row of an odd height.
    const uint8_t* rows[3] = {neighbour, centre, nullptr};
    gauss3DownRowVec(rows, 2 * (4 + 4 * groups + tail) - (widthOdd & 1), dst);
}

ORVIK_API void ScaleDownBy2Gaussian3x3_central(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                                               uint8_t* dst, uint32_t groups, uint32_t tail, uint32_t widthOdd) {
    const uint8_t* rows[3] = {above, centre, below};
    gauss3DownRowVec(rows, 2 * (4 + 4 * groups + tail) - (widthOdd & 1), dst);
}

// ---- C forms ----

int orvScaleDownBy2u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                       uint32_t dstStride) {
    if (width < 2) return 0;  // no output columns: no rows to walk
    for (uint32_t y = 0; y < height / 2; ++y) {
        const uint8_t* a = rowAt(src, 2 * y, srcStride);
        const uint8_t* b = rowAt(src, 2 * y + 1, srcStride);
        uint8_t* d = rowAt(dst, y, dstStride);
        for (uint32_t x = 0; x < width / 2; ++x)
            d[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
    }
    return 0;
}

int orvScaleDownBy4u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                       uint32_t dstStride) {
    if (width < 4) return 0;  // no output columns: no rows to walk
    for (uint32_t y = 0; y < height / 4; ++y) {
        uint8_t* d = rowAt(dst, y, dstStride);
        for (uint32_t x = 0; x < width / 4; ++x) {
            uint32_t s = 0;
            for (uint32_t j = 0; j < 4; ++j) {
                // The column offset is widened before the pointer addition so that it is not
                // computed in 32 bits.
                const uint8_t* r = rowAt(src, 4 * y + j, srcStride) + 4 * size_t(x);
                s += r[0] + r[1] + r[2] + r[3];
            }
            d[x] = uint8_t(s >> 4);
        }
    }
    return 0;
}

void orvScaleDownBy2Gaussian5x5u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride) {
    // Rounding up gives an odd last source row an output row of its own: height 5 gives 3, with
    // centres at rows 0, 2 and 4.
    for (uint32_t y = 0; y < (height + 1) >> 1; ++y) {
        const uint8_t* rows[5];
        windowRows<2>(src, height, srcStride, y, rows);
        gauss5DownRowUnit(rows, width, rowAt(dst, y, dstStride));
    }
}

void orvScaleUpBy2Gaussian5x5u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                 uint8_t* dst, uint32_t dstStride) {
    for (uint32_t i = 0; i < height; ++i) {
        const uint32_t above = i ? i - 1 : upMirror(height), below = i + 1 < height ? i + 1 : height - 1;
        // The destination needs room for 2 * height rows of 2 * width pixels.
        gauss5UpRowUnit(rowAt(src, above, srcStride), rowAt(src, i, srcStride), rowAt(src, below, srcStride), width,
                        rowAt(dst, 2 * i, dstStride), rowAt(dst, 2 * i + 1, dstStride));
    }
}

int orvScaleDownBy2Gaussian3x3u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  uint8_t* dst, uint32_t dstStride) {
    for (uint32_t y = 0; y < (height + 1) >> 1; ++y) {
        const uint8_t* rows[3];
        windowRows<1>(src, height, srcStride, y, rows);
        gauss3DownRow(rows, width, rowAt(dst, y, dstStride));
    }
    return 0;
}

}  // extern "C"
