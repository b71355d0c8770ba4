// Sobel derivative filters: the taps and the reference forms, every pixel
// through the separable filter engine; the C form of the 5-tap row kernels.
#include "filter/separable/separable.h"
#include "filter/sobel/sobel.h"
#include "orv_log.h"
#include "orv_saturate.h"

// Computes the Sobel planes in plain C by handing tap pairs to the separable engine. Each entry
// rejects a call with no output plane, then goes through sobelByEngine, which runs one engine pass
// per plane given, so dx and dy share no intermediate sums. The 5-tap row form stands apart: it
// takes its taps from the caller and writes one half of an interleaved dx/dy row.
ORV_LOG_FILE("orvikEdgeC");

namespace orv {
namespace {

// The derivatives in the engine's convolution order (reversed).
constexpr int16_t kConv3[3] = {1, 0, -1}, kConv5[5] = {1, 2, 0, -2, -1}, kConv7[7] = {1, 4, 5, 0, -5, -4, -1};

}  // namespace

SobelTaps sobelTaps(uint32_t n) {
    // Any n other than 3 or 5 gets the 7-tap set, so callers must pass a supported size.
    return n == 3 ? SobelTaps{3, kSobelSmooth3, kSobelDeriv3} : n == 5 ? SobelTaps{5, kSobelSmooth5, kSobelDeriv5}
                                                                  : SobelTaps{7, kSobelSmooth7, kSobelDeriv7};
}

// The engine over the given planes, dx first; the first non-zero status is
// returned.
uint32_t sobelByEngine(uint32_t n, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                       int16_t* dy, uint32_t dxyStride, uint32_t borderType, uint32_t borderValue,
                       uint32_t region) {
    const SobelTaps t = sobelTaps(n);
    const int16_t* conv = n == 3 ? kConv3 : n == 5 ? kConv5 : kConv7;
    if (dx) {
        const uint32_t st = iorvFilterSeparableu8s16C(src, w, h, srcStride, conv, n, ORV_SEP_ROW_ANTISYMMETRIC, t.s,
                                                      n, ORV_SEP_COL_SYMMETRIC, dx, dxyStride,
                                                      orvBorderType(borderType), borderValue, region);
        // A failed dx pass ends the call before dy is started.
        if (st) return st;
    }
    if (dy) {
        const uint32_t st = iorvFilterSeparableu8s16C(src, w, h, srcStride, t.s, n, ORV_SEP_ROW_SYMMETRIC, conv, n,
                                                      ORV_SEP_COL_ANTISYMMETRIC, dy, dxyStride,
                                                      orvBorderType(borderType), borderValue, region);
        if (st) return st;
    }
    return 0;
}

void sobel5x5RowC(const uint8_t* const* rows, const int8_t* colTaps, const int16_t* rowTaps, int16_t* dst, uint64_t n,
                  uint32_t slot) {
    auto column = [&](uint64_t c) {
        int32_t v = 0;
        for (int k = 0; k < 5; ++k) v += int32_t(colTaps[k]) * rows[k][c];
        // The column sum wraps to 16 bits instead of saturating: five taps of 127 on pixels of 255
        // give 161925, kept as 30853.
        return int32_t(int16_t(uint16_t(uint32_t(v))));
    };
    for (uint64_t x = 0; x < n; ++x) {
        int64_t s = 0;
        // Output x reads columns x to x + 4, so each row needs n + 4 readable pixels. Five
        // products of up to 2^30 can pass 32 bits, hence the 64-bit sum.
        for (int i = 0; i < 5; ++i) s += int64_t(rowTaps[i]) * column(x + i);
        // Only the chosen slot of each pair is written; the other plane's values stay.
        dst[2 * x + slot] = satTo<int16_t>(s);
    }
}

}  // namespace orv

using namespace orv;

extern "C" {

orvStatus orvFilterSobel3x3u8s16C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  int16_t* dx, int16_t* dy, uint32_t dxyStride, uint32_t borderType,
                                  uint32_t borderValue) {
    // Without this check the engine wrapper would skip both planes and report success.
    if (!dx && !dy) return ORV_BAD_ARGUMENT;
    const uint32_t st = sobelByEngine(3, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride, borderType,
                                      borderValue, ORV_SEP_REGION_FRAME);
    // The frame goes first so that a status from it stops the call before the interior is
    // computed.
    if (st) return orvStatus(st);
    return orvStatus(sobelByEngine(3, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride, borderType,
                                   borderValue, ORV_SEP_REGION_INTERIOR));
}

orvStatus orvFilterSobel5x5u8s16C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  int16_t* dx, int16_t* dy, uint32_t dxyStride, uint32_t borderType,
                                  uint32_t borderValue) {
    if (!dx && !dy) return ORV_BAD_ARGUMENT;
    return orvStatus(sobelByEngine(5, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride, borderType,
                                   borderValue, ORV_SEP_REGION_ALL));
}

orvStatus orvFilterSobel7x7u8s16C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  int16_t* dx, int16_t* dy, uint32_t dxyStride, uint32_t borderType,
                                  uint32_t borderValue) {
    if (!dx && !dy) return ORV_BAD_ARGUMENT;
    return orvStatus(sobelByEngine(7, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride, borderType,
                                   borderValue, ORV_SEP_REGION_ALL));
}

}  // extern "C"
