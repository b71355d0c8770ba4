// Gaussian blurs: the C forms, pixel by pixel from the definition, and the
// scalar-unit kernels.
#include <cstddef>

#include "filter/gaussian/gaussian.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_log.h"

// Computes Gaussians in two ways: pixel by pixel from the full square of taps, and as
// interior-only bands on the row kernels. The reference forms and the frame pass of the 3x3 scalar
// path go through gaussianC, which picks the element type and runs gaussianPixels. The exported
// kernels go through interiorBand, which builds a GaussRow and runs it on the caller's thread.
// Neither way keeps state between calls.
ORV_LOG_FILE("orvikBlurZ");

namespace orv {
namespace {

// Pixel (x, y) widened to the unsigned sum type (signed images modulo 2^32).
template <class T>
inline uint32_t pixel(const uint8_t* src, uint32_t stride, int64_t x, int64_t y) {
    // The coordinates must already lie inside the image, since a negative one would become a huge
    // offset. Going through size_t keeps y * stride from wrapping at 32 bits.
    const T v = loadAt<T>(src + size_t(y) * stride + size_t(x) * sizeof(T));
    if constexpr (sizeof(T) == 1) return v;
    else return uint32_t(int32_t(v));
}

// A divisor of 0 selects the shift. Signed sums are turned back to int32_t first, and the two ways
// then round differently: -300 >> 8 is -2, rounded down, while -300 / 256 would be -1, rounded
// towards zero. An s32 sum that leaves the 32-bit range has wrapped by then.
template <class T>
inline T finish(uint32_t sum, uint32_t divisor, int shift) {
    if constexpr (sizeof(T) == 1) return T(divisor ? sum / divisor : sum >> shift);
    else return T(divisor ? int32_t(sum) / int32_t(divisor) : int32_t(sum) >> shift);
}

template <class T>
void gaussianPixels(uint32_t r, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds,
                    bool interior, GaussFrame frame, Edge edge, uint8_t value) {
    const uint32_t* taps = gaussTaps(r);
    const int shift = gaussShift(r);
    for (uint32_t y = 0; y < h; ++y) {
        const bool edgeRow = nearEdge(y, r, h);
        for (uint32_t x = 0; x < w; ++x) {
            const bool inFrame = edgeRow || nearEdge(x, r, w);
            // Frame and interior are switched separately: the frame is skipped when it is
            // Untouched, the interior when `interior` is false. Skipped pixels keep what dst held.
            if (inFrame ? frame == GaussFrame::Untouched : !interior) continue;
            // weight grows in the Renormalise branch only, so for every other pixel it reaches
            // finish as 0 and selects the shift.
            uint32_t sum = 0, weight = 0;
            for (uint32_t j = 0; j <= 2 * r; ++j) {
                // Signed 64-bit coordinates let the window run to negative positions; y - r in
                // uint32_t would wrap for the first rows.
                const int64_t yy = int64_t(y) - r + j;
                for (uint32_t i = 0; i <= 2 * r; ++i) {
                    const int64_t xx = int64_t(x) - r + i;
                    const uint32_t t = taps[j] * taps[i];
                    // An interior window lies wholly inside the image, so its taps need no bounds
                    // test.
                    if (!inFrame) {
                        sum += t * pixel<T>(src, ss, xx, yy);
                    } else if (frame == GaussFrame::Renormalise) {
                        // A tap outside adds neither to the sum nor to the weight, which keeps
                        // flat areas flat. At a 3x3 corner the taps left weigh (2 + 1) * (2 + 1) =
                        // 9, so a flat 100 gives 900 / 9 = 100, where the shift by 4 would give
                        // 56.
                        if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                        sum += t * pixel<T>(src, ss, xx, yy);
                        weight += t;
                    } else {
                        // A negative index marks a position that takes the constant. One such
                        // coordinate is enough, so a corner tap counts the value once with its
                        // full weight.
                        const int64_t ey = edgeIndex(yy, h, edge), ex = edgeIndex(xx, w, edge);
                        sum += t * (ey < 0 || ex < 0 ? uint32_t(value) : pixel<T>(src, ss, ex, ey));
                    }
                }
            }
            storeAt<T>(dst + size_t(y) * ds + size_t(x) * sizeof(T), finish<T>(sum, weight, shift));
        }
    }
}

}  // namespace

void gaussianC(uint32_t elemBytes, uint32_t radius, const void* src, uint32_t width, uint32_t height,
               uint32_t srcStride, void* dst, uint32_t dstStride, bool interior, GaussFrame frame, Edge edge,
               uint8_t value) {
    const uint8_t* s = bytes(src);
    uint8_t* d = bytes(dst);
    // Sizes other than 1 and 2 are all read as s32.
    switch (elemBytes) {
    case 1: gaussianPixels<uint8_t>(radius, s, width, height, srcStride, d, dstStride, interior, frame, edge, value);
        break;
    case 2: gaussianPixels<int16_t>(radius, s, width, height, srcStride, d, dstStride, interior, frame, edge, value);
        break;
    default:
        gaussianPixels<int32_t>(radius, s, width, height, srcStride, d, dstStride, interior, frame, edge, value);
        break;
    }
}

namespace {

// The same rule as blurCall in the banded path: 1 renormalises, anything else leaves the frame
// alone.
inline GaussFrame frameOf(uint32_t blurBorder) {
    return blurBorder == 1 ? GaussFrame::Renormalise : GaussFrame::Untouched;
}

// A scalar-unit kernel over a band: its interior rows and columns in place.
void interiorBand(uint32_t radius, uint32_t elemBytes, const void* src, uint32_t width, uint32_t height,
                  uint64_t srcStride, void* dst, uint64_t dstStride) {
    // Returns with nothing written when no interior exists, which also keeps width - radius and
    // height - radius from wrapping. The strides arrive in 64 bits so that one too large for the
    // 32-bit call is refused here and not cut short by the casts below.
    if (width <= 2 * radius || height <= 2 * radius || srcStride > UINT32_MAX || dstStride > UINT32_MAX) return;
    GaussRow g;
    g.radius = radius;
    g.width = width;
    g.height = height;
    g.x0 = radius;
    g.x1 = width - radius;
    // Rows radius to height - radius - 1 never need a row outside the image, so the edge rule
    // passed here has no effect. The run ends before g goes out of scope.
    nbhdRunInline(gaussianCall(g, elemBytes, src, uint32_t(srcStride), dst, uint32_t(dstStride), radius,
                               height - radius, Edge::Replicate));
}

// Strides of the 16- and 32-bit kernels: elements, 0 meaning the width.
inline uint64_t elementStride(uint32_t stride, uint32_t width, uint32_t elemBytes) {
    // Widened before multiplying: a stride of 2^30 s32 elements is 2^32 bytes, which 32 bits would
    // turn into 0. A stride of 0 with width 100 and 2-byte elements gives 200.
    return uint64_t(stride ? stride : width) * elemBytes;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// ---- reference forms ----

void orvFilterGaussian3x3u8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride, uint32_t blurBorder) {
    ORV_CHECK(width >= 2, "orvFilterGaussian3x3u8C");
    gaussianC(1, 1, src, width, height, srcStride, dst, dstStride, true, frameOf(blurBorder));
}

void orvFilterGaussian5x5u8_v2C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                uint8_t* dst, uint32_t dstStride, uint32_t blurBorder) {
    gaussianC(1, 2, src, width, height, srcStride, dst, dstStride, true, frameOf(blurBorder));
}

void orvFilterGaussian11x11u8_v2C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  uint8_t* dst, uint32_t dstStride, uint32_t blurBorder) {
    // Radius 5 sums stay within uint32_t: at most 255 * 2^20, about 267 million.
    gaussianC(1, 5, src, width, height, srcStride, dst, dstStride, true, frameOf(blurBorder));
}

void orvFilterGaussian5x5s16_v2C(const int16_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                 int16_t* dst, uint32_t dstStride, uint32_t blurBorder) {
    gaussianC(2, 2, src, width, height, srcStride, dst, dstStride, true, frameOf(blurBorder));
}

void orvFilterGaussian5x5s32_v2C(const int32_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                 int32_t* dst, uint32_t dstStride, uint32_t blurBorder) {
    gaussianC(4, 2, src, width, height, srcStride, dst, dstStride, true, frameOf(blurBorder));
}

// ---- scalar-unit kernels ----

ORVIK_API void blur_3x3Gaussian(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t* dst,
                                uint32_t dstStride) {
    // Strides are bytes and used as given; 0 is not replaced by the width here.
    interiorBand(1, 1, src, width, height, srcStride, dst, dstStride);
}

ORVIK_API void blur_5x5Gaussian_v2(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint8_t* dst, uint32_t dstStride) {
    interiorBand(2, 1, src, width, height, srcStride, dst, dstStride);
}

ORVIK_API void blur_11x11Gaussian(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  uint8_t* dst, uint32_t dstStride) {
    interiorBand(5, 1, src, width, height, srcStride, dst, dstStride);
}

ORVIK_API void FilterGaussian5x5s16Z(const int16_t* src, uint32_t width, uint32_t height, int16_t* dst,
                                     uint32_t srcStride, uint32_t dstStride) {
    // dst comes before the strides in this signature, and the strides count elements, unlike those
    // of the C forms above.
    interiorBand(2, 2, src, width, height, elementStride(srcStride, width, 2), dst, elementStride(dstStride, width, 2));
}

ORVIK_API void FilterGaussian5x5s32Z(const int32_t* src, uint32_t width, uint32_t height, int32_t* dst,
                                     uint32_t srcStride, uint32_t dstStride) {
    interiorBand(2, 4, src, width, height, elementStride(srcStride, width, 4), dst, elementStride(dstStride, width, 4));
}

}  // extern "C"
