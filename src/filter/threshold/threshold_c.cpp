// Thresholds: the reference forms, written pixel by pixel from the
// definitions, the Otsu level and the scalar-unit kernels.
#include <cstring>

#include "filter/threshold/threshold.h"
#include "orv_kit.h"
#include "orv_log.h"

// Turns 8-bit images into two-valued ones by comparing each pixel with a threshold, either given
// or derived from the image's histogram. The forms ending in C check their planes first, then work
// out the result themselves or through another entry. The Z kernels check nothing here: they
// express the threshold as a ThresholdRule and leave the pixels to thresholdRows. The Otsu path
// counts a histogram, takes a level from otsuLevel and applies a fixed threshold one above it.
ORV_LOG_FILE("orvikThresholdZ");

namespace orv {
namespace {

// dst = f(src) over the rows; src may be dst.
template <class F>
void pixelRows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds, F f) {
    for (uint32_t y = 0; y < h; ++y) {
        // Strides count bytes. Widening y first keeps the offset out of 32-bit arithmetic: where
        // size_t has 64 bits, row 70000 at stride 65536 would otherwise wrap past 2^32.
        const uint8_t* s = src + size_t(y) * ss;
        uint8_t* d = dst + size_t(y) * ds;
        for (uint32_t x = 0; x < w; ++x) d[x] = f(s[x]);
    }
}

}  // namespace

// Tries each split into levels 0..t and t+1..255, updating the lower class's weight w0 and mean m
// as t rises. The upper mean follows from the overall mean, so one pass is enough. pixels must be
// nonzero and equal the sum of the bins, otherwise the weights do not add up to 1.
uint32_t otsuLevel(const uint32_t* hist, uint64_t pixels) {
    const double s = 1.0 / double(pixels);
    double sum = 0.0, i = 0.0;
    for (int k = 0; k < 256; ++k, i += 1.0) sum += i * double(hist[k]);
    const double mu = s * sum;
    const double eps = double(1.0f / 8388608.0f);  // the single-precision epsilon, 2^-23
    double w0 = 0.0, m = 0.0, best = 0.0;
    uint32_t level = 0;
    for (uint32_t t = 0; t < 256; ++t) {
        const double p = s * double(hist[t]);
        // Multiplying by the weight before this level turns the mean back into a weighted sum, so
        // this has to come before w0 is updated.
        m = m * w0;
        w0 = w0 + p;
        const double w1 = 1.0 - w0;
        const double lo = w0 < w1 ? w0 : w1, hi = w0 < w1 ? w1 : w0;
        // A split that leaves one class practically empty is skipped, which keeps the divisions by
        // w0 and w1 below away from zero. An image of a single level skips every split and returns
        // 0.
        if (lo < eps || hi > 1.0 - eps) continue;
        m = (m + double(t) * p) / w0;
        const double mu1 = (mu - w0 * m) / w1;
        const double d = m - mu1;
        const double sigma = d * ((w0 * w1) * d);
        // The strict comparison keeps the lowest of equal levels. For two pixels, 10 and 200, t =
        // 10 gives w0 = 0.5, means 10 and 200 and sigma 0.25 * 190 * 190 = 9025; levels 11 to 199
        // only tie, so 10 is returned.
        if (sigma > best) {
            best = sigma;
            level = t;
        }
    }
    return level;
}

}  // namespace orv

using namespace orv;

extern "C" {

// ---- reference forms ----

ORVIK_API void orvFilterThresholdu8_v2C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t threshold) {
    if (!checkPlanes("orvFilterThresholdu8_v2C", srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 1}})) return;
    // The comparison uses the full 32-bit threshold: 0 makes every pixel 255, and anything above
    // 255 makes every pixel 0.
    pixelRows(src, srcWidth, srcHeight, srcStride, dst, dstStride,
              [threshold](uint8_t s) { return uint8_t(s >= threshold ? 255 : 0); });
}

ORVIK_API void orvFilterThresholdinvu8_v2C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                           uint32_t threshold) {
    if (!checkPlanes("orvFilterThresholdinvu8_v2C", srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 1}})) return;
    // The exact complement of the form above: threshold 0 gives all 0, and a threshold above 255
    // gives all 255.
    pixelRows(src, srcWidth, srcHeight, srcStride, dst, dstStride,
              [threshold](uint8_t s) { return uint8_t(s < threshold ? 255 : 0); });
}

ORVIK_API orvStatus orvFilterThresholdu8_v3C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                             uint32_t threshold, uint32_t trueValue, uint32_t falseValue) {
    if (!checkPlanes("orvFilterThresholdu8_v3C", srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 1}})) return ORV_BAD_ARGUMENT;
    pixelRows(src, srcWidth, srcHeight, srcStride, dst, dstStride, [=](uint8_t s) {
        // Strictly greater, unlike the v2 form: a pixel equal to the threshold gets falseValue.
        // Only the low 8 bits of the chosen value are stored, so 256 is written as 0.
        return uint8_t(s > threshold ? trueValue : falseValue);
    });
    return ORV_SUCCESS;
}

ORVIK_API orvStatus orvFilterThresholdRangeu8_v2C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                                  uint32_t lowThresh, uint32_t highThresh, uint32_t trueValue,
                                                  uint32_t falseValue) {
    if (!checkPlanes("orvFilterThresholdRangeu8_v2C", srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 1}})) return ORV_BAD_ARGUMENT;
    pixelRows(src, srcWidth, srcHeight, srcStride, dst, dstStride, [=](uint8_t s) {
        // Both bounds belong to the range. With lowThresh above highThresh each pixel fails at
        // least one test, so the whole output is falseValue.
        return uint8_t(s < lowThresh || s > highThresh ? falseValue : trueValue);
    });
    return ORV_SUCCESS;
}

ORVIK_API uint32_t iorvComputeOtsuThresholdu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride) {
    // A rejected plane also returns 0, which a caller cannot tell from a genuine level 0.
    if (!checkPlanes("iorvComputeOtsuThresholdu8C", srcWidth, srcHeight, {{src, &srcStride, 1}})) return 0;
    uint32_t hist[256] = {};
    for (uint32_t y = 0; y < srcHeight; ++y) {
        const uint8_t* s = src + size_t(y) * srcStride;
        for (uint32_t x = 0; x < srcWidth; ++x) ++hist[s[x]];
    }
    return otsuLevel(hist, uint64_t(srcWidth) * srcHeight);
}

ORVIK_API uint32_t orvOtsuThresholdu8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride) {
    return iorvComputeOtsuThresholdu8C(src, width, height, stride);
}

ORVIK_API void orvFilterThresholdOtsuu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                                         uint32_t thresholdType) {
    if (!checkPlanes("orvFilterThresholdOtsuu8C", srcWidth, srcHeight, {{src, &srcStride, 1}, {dst, &dstStride, 1}})) return;
    // The Otsu level belongs to the lower class, while the fixed thresholds split at src >= t,
    // hence the one added: level 10 becomes t = 11, so 10 stays below and 11 goes above.
    const uint32_t t = iorvComputeOtsuThresholdu8C(src, srcWidth, srcHeight, srcStride) + 1;
    // Only type 1 inverts; every other value selects the plain threshold.
    if (thresholdType == 1)
        orvFilterThresholdinvu8_v2C(src, srcWidth, srcHeight, srcStride, dst, dstStride, t);
    else
        orvFilterThresholdu8_v2(src, srcWidth, srcHeight, srcStride, dst, dstStride, t);
}

// ---- scalar-unit kernels ----

ORVIK_API void FilterThresholdu8Z_v2(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst,
                                     uint32_t threshold, uint32_t srcStride, uint32_t dstStride) {
    thresholdRows(ThresholdRule::atLeast(threshold), src, width, height, srcStride, dst, dstStride);
}

ORVIK_API void FilterThresholdu8invZ_v2(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst,
                                        uint32_t threshold, uint32_t srcStride, uint32_t dstStride) {
    thresholdRows(ThresholdRule::below(threshold), src, width, height, srcStride, dst, dstStride);
}

ORVIK_API void FilterThresholdu8Z_v3(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst,
                                     uint32_t threshold, uint32_t srcStride, uint32_t dstStride,
                                     uint32_t trueValue, uint32_t falseValue) {
    // above() turns threshold 127 into the range 128..255. From 255 upward it yields the empty
    // range 1..0, so adding one cannot wrap and the output is all falseValue.
    thresholdRows(ThresholdRule::above(threshold, uint8_t(trueValue), uint8_t(falseValue)), src, width, height,
                  srcStride, dst, dstStride);
}

ORVIK_API void FilterThresholdu8invZ_v3(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst,
                                        uint32_t threshold, uint32_t srcStride, uint32_t dstStride,
                                        uint32_t trueValue, uint32_t falseValue) {
    // Strictly less: threshold 128 gives the range 0..127, and 0 gives an empty range, so all
    // falseValue.
    thresholdRows(ThresholdRule::below(threshold, uint8_t(trueValue), uint8_t(falseValue)), src, width, height,
                  srcStride, dst, dstStride);
}

ORVIK_API void thresholdRangeu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                uint8_t* dst, uint32_t dstStride, uint32_t lowThresh, uint32_t highThresh,
                                uint32_t trueValue, uint32_t falseValue) {
    // Only the upper bound is clamped to 255. Bounds 300 and 400 become 300..255, which is empty,
    // as no 8-bit pixel can reach 300.
    thresholdRows(ThresholdRule::range(lowThresh, highThresh, uint8_t(trueValue), uint8_t(falseValue)), src, width,
                  height, srcStride, dst, dstStride);
}

}  // extern "C"
