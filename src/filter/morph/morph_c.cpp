// Erosion and dilation: the reference forms, written from the definitions,
// and the scalar-unit kernels.
#include <algorithm>
#include <cstring>

#include "filter/morph/morph.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikMinMaxZ");

namespace orv {
namespace {

inline uint8_t ext(bool dilate, uint8_t a, uint8_t b) { return dilate ? std::max(a, b) : std::min(a, b); }

// The 3x3 core: the extremum of the window's pixels inside the image, with
// b where the window reaches outside it.
orvStatus iorvFilterMorph3x3u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
                                orvBorderType borderType, uint32_t borderValue, bool dilate) {
    const uint8_t b = borderType == 1 ? uint8_t(borderValue) : dilate ? 0 : 255;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t v = dilate ? 0 : 255;
            bool outside = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int64_t yy = int64_t(y) + dy, xx = int64_t(x) + dx;
                    if (yy < 0 || xx < 0 || yy >= int64_t(h) || xx >= int64_t(w)) outside = true;
                    else v = ext(dilate, v, src[size_t(yy) * ss + size_t(xx)]);
                }
            dst[size_t(y) * ds + x] = outside ? ext(dilate, v, b) : v;
        }
    return ORV_SUCCESS;
}

// Block extrema of the pair (f, b) over blocks of n from the start of the
// buffers: f the running extremum from each block's start, b towards each
// block's end (the blocks of b begin one element later).
void blockExtrema(bool dilate, uint8_t* f, uint8_t* b, uint64_t len, uint64_t n) {
    for (uint64_t k = 0; k <= len / n + 1; ++k) {
        uint8_t* fb = f + k * n;
        uint8_t* bb = b + k * n;
        for (uint64_t j = 1; j < n; ++j) fb[j] = ext(dilate, fb[j - 1], fb[j]);
        for (uint64_t j = n - 1; j >= 1; --j) bb[j] = ext(dilate, bb[j], bb[j + 1]);
    }
}

// The N x N core: a column pass into a scratch image, then a row pass into
// dst, each by block extrema over buffers padded with the neutral value.
// Each buffer has one byte more than the n padding bytes on both sides
// need, so the backward step of the last block stays inside it.
orvStatus iorvFilterMorphNxNu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t n, uint8_t* dst,
                                uint32_t ds, bool dilate) {
    const uint8_t neutral = dilate ? 0 : 255;
    // A window past twice the image's larger side covers the whole image
    // wherever it is centred: such an N is one of that reach, of its parity.
    const uint64_t reach = 2 * uint64_t(std::max(w, h)) + 2;
    if (n > reach) n = uint32_t(reach - (n & 1));
    const uint64_t r = n / 2;
    const uint64_t rowBuf = uint64_t(w) + 2 * uint64_t(n) + 1, colBuf = uint64_t(h) + 2 * uint64_t(n) + 1;
    // The column pass's image is packed (w a row), whatever the source's stride.
    const uint64_t bytes = uint64_t(w) * h + 2 * rowBuf + 2 * colBuf;
    ScopedBlock block;
    if (bytes <= UINT32_MAX) block = ScopedBlock(uint32_t(bytes), 16);
    if (!block) return ORV_OUT_OF_MEMORY;
    uint8_t* img = block.get();
    uint8_t* rf = img + size_t(w) * h;
    uint8_t* rb = rf + rowBuf;
    uint8_t* cf = rb + rowBuf;
    uint8_t* cb = cf + colBuf;

    // An odd window reaching past both ends of every line it runs along
    // takes the line's extremum at every pixel.
    const bool wholeCols = n % 2 == 1 && r + 1 >= h, wholeRows = n % 2 == 1 && r + 1 >= w;
    for (uint32_t x = 0; x < w; ++x) {
        if (wholeCols) {
            uint8_t v = neutral;
            for (uint32_t y = 0; y < h; ++y) v = ext(dilate, v, src[size_t(y) * ss + x]);
            for (uint32_t y = 0; y < h; ++y) img[size_t(y) * w + x] = v;
            continue;
        }
        std::memset(cf, neutral, colBuf);
        std::memset(cb, neutral, colBuf);
        for (uint32_t y = 0; y < h; ++y) cf[n + y] = cb[n + y] = src[size_t(y) * ss + x];
        blockExtrema(dilate, cf, cb, h, n);
        for (uint32_t y = 0; y < h; ++y) img[size_t(y) * w + x] = ext(dilate, cb[n - r + y], cf[n + r + y]);
    }
    for (uint32_t y = 0; y < h; ++y) {
        if (wholeRows) {
            uint8_t v = neutral;
            for (uint32_t x = 0; x < w; ++x) v = ext(dilate, v, img[size_t(y) * w + x]);
            std::memset(dst + size_t(y) * ds, v, w);
            continue;
        }
        std::memset(rf, neutral, rowBuf);
        std::memset(rb, neutral, rowBuf);
        std::memcpy(rf + n, img + size_t(y) * w, w);
        std::memcpy(rb + n, img + size_t(y) * w, w);
        blockExtrema(dilate, rf, rb, w, n);
        uint8_t* d = dst + size_t(y) * ds;
        for (uint32_t x = 0; x < w; ++x) d[x] = ext(dilate, rb[n - r + x], rf[n + r + x]);
    }
    return ORV_SUCCESS;
}

void band3x3(bool dilate, const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst, uint32_t dstStride,
             uint32_t height, uint32_t borderValue) {
    if (height >= 3)
        morph3x3Band({dilate, width, uint8_t(borderValue)}, src, srcStride, dst, dstStride, height, 1, height - 1);
}

// Columns below width rounded down to 8: the extremum over rows -r .. r of
// each column, the result of column x stored at dst[x * dstStride].
void processRow(bool dilate, const uint8_t* src, uint32_t width, uint32_t srcStride, uint8_t* dst,
                uint32_t dstStride, uint32_t r) {
    constexpr uint32_t kBlock = 1024;
    uint8_t buf[kBlock];
    const uint32_t w8 = width & ~7u;
    const uint8_t* top = src - size_t(r) * srcStride;
    for (uint32_t x0 = 0; x0 < w8; x0 += kBlock) {
        const uint32_t bw = std::min(kBlock, w8 - x0);
        morphVertRows(dilate, top + x0, srcStride, 2 * r + 1, bw, buf);
        for (uint32_t i = 0; i < bw; ++i) dst[size_t(x0 + i) * dstStride] = buf[i];
    }
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvFilterErode3x3u8_v3C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                            orvBorderType borderType, uint32_t borderValue) {
    if (!checkPlanes("orvFilterErode3x3u8_v3C", srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 1}}))
        return ORV_BAD_ARGUMENT;
    return iorvFilterMorph3x3u8C(src, srcWidth, srcHeight, srcStride, dst, dstStride, borderType, borderValue, false);
}

ORVIK_API orvStatus orvFilterDilate3x3u8_v3C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                             orvBorderType borderType, uint32_t borderValue) {
    if (!checkPlanes("orvFilterDilate3x3u8_v3C", srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 1}}))
        return ORV_BAD_ARGUMENT;
    return iorvFilterMorph3x3u8C(src, srcWidth, srcHeight, srcStride, dst, dstStride, borderType, borderValue, true);
}

ORVIK_API orvStatus orvFilterErodeNxNu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint32_t N, uint8_t* dst, uint32_t dstStride) {
    if (!checkPlanes("orvFilterErodeNxNu8C", srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 1}}))
        return ORV_BAD_ARGUMENT;
    ORV_CHECK(N, "orvFilterErodeNxNu8C", ORV_BAD_ARGUMENT);
    return iorvFilterMorphNxNu8C(src, srcWidth, srcHeight, srcStride, N, dst, dstStride, false);
}

ORVIK_API orvStatus orvFilterDilateNxNu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint32_t N, uint8_t* dst, uint32_t dstStride) {
    if (!checkPlanes("orvFilterDilateNxNu8C", srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 1}}))
        return ORV_BAD_ARGUMENT;
    ORV_CHECK(N, "orvFilterDilateNxNu8C", ORV_BAD_ARGUMENT);
    return iorvFilterMorphNxNu8C(src, srcWidth, srcHeight, srcStride, N, dst, dstStride, true);
}

ORVIK_API void FilterDilate3x3u8Z(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst,
                                  uint32_t dstStride, uint32_t height, uint32_t borderValue) {
    band3x3(true, src, srcStride, width, dst, dstStride, height, borderValue);
}

ORVIK_API void FilterErode3x3u8Z(const uint8_t* src, uint32_t srcStride, uint32_t width, uint8_t* dst,
                                 uint32_t dstStride, uint32_t height, uint32_t borderValue) {
    band3x3(false, src, srcStride, width, dst, dstStride, height, borderValue);
}

ORVIK_API void FilterDilateNxNu8_process_rowZ(const uint8_t* src, uint32_t width, uint32_t srcStride, uint8_t* dst,
                                              uint32_t dstStride, uint32_t r) {
    processRow(true, src, width, srcStride, dst, dstStride, r);
}

ORVIK_API void FilterErodeNxNu8_process_rowZ(const uint8_t* src, uint32_t width, uint32_t srcStride, uint8_t* dst,
                                             uint32_t dstStride, uint32_t r) {
    processRow(false, src, width, srcStride, dst, dstStride, r);
}

}  // extern "C"
