// Two-times up-sampling: the row kernels and the scalar bodies.
#include <cstring>

#include "orv_kit.h"
#include "orv_log.h"
#include "resample/upsample/upsample.h"

ORV_LOG_FILE("wrappers");

namespace orv {
namespace {

inline uint8_t blend31(uint32_t a, uint32_t b) { return uint8_t((3 * a + b + 2) >> 2); }
inline uint8_t blend9331(uint32_t a, uint32_t a1, uint32_t b, uint32_t b1) {
    return uint8_t((9 * a + 3 * a1 + 3 * b + b1 + 8) >> 4);
}

// An interleaved row of an odd byte count: the first nBytes pairs of the
// up-sampling of (nBytes + 1) / 2 pairs.
void oddInterleavedRow(const uint8_t* s, uint8_t* d, uint32_t nBytes) {
    const uint32_t pixels = (nBytes + 1) / 2;
    auto put = [&](uint32_t p, uint32_t c, uint8_t v) {
        if (p < nBytes) d[2 * p + c] = v;
    };
    for (uint32_t c = 0; c < 2; ++c) {
        put(0, c, s[c]);
        for (uint32_t i = 0; i + 1 < pixels; ++i) {
            put(2 * i + 1, c, blend31(s[2 * i + c], s[2 * (i + 1) + c]));
            put(2 * i + 2, c, blend31(s[2 * (i + 1) + c], s[2 * i + c]));
        }
        put(2 * pixels - 1, c, s[2 * (pixels - 1) + c]);
    }
}

// The two-direction rule between rows a (nearer) and b, C-byte pixels
// (b = a: the horizontal rule): the inner samples on the vector rows, the
// first and last samples and what the vectors left pixel by pixel.
template <uint32_t C>
void pairRow(const uint8_t* a, const uint8_t* b, uint8_t* d, uint32_t w) {
    const uint32_t done = upsampleInnerBlends(C, a, b, d, w);
    for (uint32_t c = 0; c < C; ++c) {
        d[c] = blend31(a[c], b[c]);
        for (uint32_t i = done; i + 1 < w; ++i) {
            const uint32_t p = C * i + c, q = C * (i + 1) + c;
            d[C * (2 * i + 1) + c] = blend9331(a[p], a[q], b[p], b[q]);
            d[C * (2 * i + 2) + c] = blend9331(a[q], a[p], b[q], b[p]);
        }
        d[C * (2 * w - 1) + c] = blend31(a[C * (w - 1) + c], b[C * (w - 1) + c]);
    }
}

// The planar vertical kernel: srcWidth bytes as srcWidth / 2 byte pairs and
// an odd last byte.
void verticalPlanarRow(const uint8_t* a, const uint8_t* b, uint8_t* d, uint32_t width) {
    upsampleRowVerticalu8(a, b, d, width / 2);
    if (width & 1) d[width - 1] = blend31(a[width - 1], b[width - 1]);
}
void verticalInterleavedRow(const uint8_t* a, const uint8_t* b, uint8_t* d, uint32_t width) {
    upsampleRowVerticalu8(a, b, d, width);
}
void pairInterleavedRow(const uint8_t* a, const uint8_t* b, uint8_t* d, uint32_t width) {
    upsampleRowPair2DInterleavedu8(a, b, d, 2 * width);
}

// The vertical and two-direction bodies: the first output row from source
// row 0 by `edge`, the row pairs by `pair`, the last from the last source
// row by `edge` (a single source row gives two equal rows).
void verticalBody(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
                  void (*edge)(const uint8_t*, uint8_t*, uint32_t), UpsampleRowKernel pair) {
    edge(src, dst, w);
    if (h >= 2) upsampleRowPairs(src, rowAt(dst, 1, ds), 1, ss, w, pair, ds, h);
    edge(rowAt(src, h - 1, ss), rowAt(dst, 2 * h - 1, ds), w);
}

template <uint32_t Bytes>
void copyRow(const uint8_t* s, uint8_t* d, uint32_t w) { std::memcpy(d, s, size_t(w) * Bytes); }
void horizontalInterleavedEdge(const uint8_t* s, uint8_t* d, uint32_t w) { upsampleRowHorizontalInterleavedu8(s, d, 2 * w); }

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// The horizontal rule is the two-direction rule of a row with itself.
void upsampleRowHorizontalu8(const uint8_t* src, uint8_t* dst, uint32_t width) { pairRow<1>(src, src, dst, width); }

void upsampleRowHorizontalInterleavedu8(const uint8_t* src, uint8_t* dst, uint32_t nBytes) {
    if (nBytes % 2 == 0)
        pairRow<2>(src, src, dst, nBytes / 2);
    else
        oddInterleavedRow(src, dst, nBytes);
}

void upsampleRowVerticalu8(const uint8_t* rowA, const uint8_t* rowB, uint8_t* dst, uint32_t n) {
    for (size_t i = 0; i < 2 * size_t(n); ++i) dst[i] = blend31(rowA[i], rowB[i]);
}

void upsampleRowPair2Du8(const uint8_t* rowA, const uint8_t* rowB, uint8_t* dst, uint32_t width) {
    pairRow<1>(rowA, rowB, dst, width);
}

void upsampleRowPair2DInterleavedu8(const uint8_t* rowA, const uint8_t* rowB, uint8_t* dst, uint32_t nBytes) {
    pairRow<2>(rowA, rowB, dst, nBytes / 2);
}

void upsampleRowPairs(const uint8_t* src, uint8_t* dst, uint32_t firstRow, uint32_t srcStride, uint32_t width,
                      UpsampleRowKernel rowKernel, uint32_t dstStride, uint32_t height) {
    for (uint32_t k = firstRow; k < height; ++k) {
        const uint8_t* a = src;
        const uint8_t* b = src + srcStride;
        rowKernel(a, b, dst, width);
        rowKernel(b, a, dst + dstStride, width);
        src += srcStride;
        dst += 2 * size_t(dstStride);
    }
}

void orvUpsampleVerticalu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                            uint8_t* dst, uint32_t dstStride) {
    verticalBody(src, srcWidth, srcHeight, srcStride, dst, dstStride, copyRow<1>, verticalPlanarRow);
}

void orvUpsampleHorizontalu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              uint8_t* dst, uint32_t dstStride) {
    for (uint32_t y = 0; y < srcHeight; ++y)
        upsampleRowHorizontalu8(rowAt(src, y, srcStride), rowAt(dst, y, dstStride), srcWidth);
}

void orvUpsample2Du8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                      uint32_t dstStride) {
    verticalBody(src, srcWidth, srcHeight, srcStride, dst, dstStride, upsampleRowHorizontalu8, upsampleRowPair2Du8);
}

void orvUpsampleVerticalInterleavedu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t* dst, uint32_t dstStride) {
    verticalBody(src, srcWidth, srcHeight, srcStride, dst, dstStride, copyRow<2>, verticalInterleavedRow);
}

void orvUpsampleHorizontalInterleavedu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    for (uint32_t y = 0; y < srcHeight; ++y)
        upsampleRowHorizontalInterleavedu8(rowAt(src, y, srcStride), rowAt(dst, y, dstStride), 2 * srcWidth);
}

void orvUpsample2DInterleavedu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint8_t* dst, uint32_t dstStride) {
    verticalBody(src, srcWidth, srcHeight, srcStride, dst, dstStride, horizontalInterleavedEdge, pairInterleavedRow);
}

}  // extern "C"
