// Adaptive thresholds: the degenerate cases, the comparison in plain C, the
// scalar-unit kernel and the scalar references.
#include <cstddef>
#include <cstring>

#include "filter/adaptive/adaptive.h"
#include "filter/box/box.h"
#include "filter/gaussian/gaussian.h"

namespace orv {

// Turns an image into a two-level one by comparing each pixel with its local mean, in plain scalar
// code. A reference entry goes through adaptiveThresholdC, which fills dst at once when type and
// value settle the result, and otherwise blurs src into dst and compares in place. The sign of
// value puts the blur or the source first, so one clamped difference against thr serves both
// types. Type 0 with value 5 gives thr 5 and mode 1, type 1 gives thr 4 and mode 0. The degenerate
// test must come first, since thr keeps just 8 bits.
AdaptiveCompare adaptiveCompare(uint32_t maxValue, uint32_t thresholdType, int32_t value) {
    const int64_t t = int64_t(value) - int64_t(thresholdType);
    return AdaptiveCompare{value > 0, uint8_t(t < 0 ? -t : t), uint8_t(maxValue),
                           uint8_t((thresholdType != 0) != (value > 0))};
}

// On entry dst holds the blurred image; each pixel is read as the mean before the result replaces
// it, so no second plane is needed.
void adaptiveRowsC(const AdaptiveCompare& c, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                   uint32_t width, uint32_t rows) {
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* s = src + size_t(y) * srcStride;
        uint8_t* d = dst + size_t(y) * dstStride;
        for (uint32_t x = 0; x < width; ++x) {
            const int a = c.blurFirst ? d[x] : s[x], b = c.blurFirst ? s[x] : d[x];
            // Negative differences clamp to 0, matching SaturatedSub in the vector row. With type
            // 0 and value 5, blur 100 and source 96 give 4, and 5 > 4 yields maxValue; source 95
            // gives 5 and yields 0.
            const int diff = a > b ? a - b : 0;
            // Both comparisons are strict, so a difference equal to thr yields 0 in either mode.
            d[x] = (c.mode ? c.thr > diff : diff > c.thr) ? c.maxValue : 0;
        }
    }
}

}  // namespace orv

using namespace orv;

extern "C" {

// For type 1 the lower limit is -254 because value -254 gives thr 255, the largest a byte holds,
// while -255 would need 256.
int iorvAdaptiveThresholdDegenerate(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                    uint32_t maxValue, uint32_t thresholdType, int32_t value) {
    // A negative fill means that pixels have to be compared; 0 to 255 is the byte to write.
    int fill = -1;
    if (thresholdType > 1)
        fill = 0;
    else if (thresholdType == 0)
        fill = value > 255 ? int(maxValue & 0xff) : value < -255 ? 0 : -1;
    else
        fill = value > 255 ? 0 : value < -254 ? int(maxValue & 0xff) : -1;
    if (fill < 0) return 0;
    // Only the image's own bytes: the rows' widths, not the bytes between them.
    for (uint32_t y = 0; y < height; ++y) std::memset(dst + size_t(y) * dstStride, fill, width);
    return -1;
}

// Makes no degenerate test of its own, so value must already lie in the range where thr fits a
// byte.
void iorvAdaptiveThresholdCompareu8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                     uint32_t maxValue, uint32_t thresholdType, int32_t value, uint8_t* dst,
                                     uint32_t dstStride) {
    adaptiveRowsC(adaptiveCompare(maxValue, thresholdType, value), src, srcStride, dst, dstStride, width, height);
}

// The caller has already put a and b in order, so blurFirst is a placeholder that the row kernel
// does not read. A nonzero mode counts as 1.
ORVIK_API void AdaptiveThresholdu8Z_kernel_asm(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t numRows,
                                               uint32_t aStride, uint8_t* dst, uint32_t dstStride, uint32_t bStride,
                                               uint32_t thr, uint32_t maxValue, uint32_t mode) {
    const AdaptiveCompare c{false, uint8_t(thr), uint8_t(maxValue), uint8_t(mode != 0)};
    for (uint32_t y = 0; y < numRows; ++y)
        adaptiveRow(c, a + size_t(y) * aStride, b + size_t(y) * bStride, width, dst + size_t(y) * dstStride);
}

}  // extern "C"

namespace {

// The scalar references: degenerate cases, the reference blur, the
// comparison in plain C.
void adaptiveThresholdC(AdaptiveBlur blur, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                        uint32_t srcStride, uint32_t maxValue, uint32_t thresholdType, int32_t value, uint8_t* dst,
                        uint32_t dstStride) {
    // Nothing to do for an image that is not there; zero strides are packed
    // rows.
    if (!src || !dst || !srcWidth || !srcHeight) return;
    // Zero strides are replaced before the width test below, which would otherwise reject them.
    if (!srcStride) srcStride = srcWidth;
    if (!dstStride) dstStride = srcWidth;
    if (srcStride < srcWidth || dstStride < srcWidth) return;
    if (iorvAdaptiveThresholdDegenerate(dst, srcWidth, srcHeight, dstStride, maxValue, thresholdType, value)) return;
    // The comparison reads src again after this blur has filled dst, so the source pixels must
    // still be intact then.
    adaptiveBlur(blur, true, src, srcWidth, srcHeight, srcStride, dst, dstStride);
    iorvAdaptiveThresholdCompareu8C(src, srcWidth, srcHeight, srcStride, maxValue, thresholdType, value, dst,
                                    dstStride);
}

}  // namespace

extern "C" {

#define ORV_ADAPTIVE_C(name, blur)                                                                              \
    ORVIK_API void name(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,          \
                        uint32_t maxValue, uint32_t thresholdType, int32_t value, uint8_t* dst, uint32_t dstStride) { \
        adaptiveThresholdC(AdaptiveBlur::blur, src, srcWidth, srcHeight, srcStride, maxValue, thresholdType, value,  \
                           dst, dstStride);                                                                     \
    }
ORV_ADAPTIVE_C(orvAdaptiveThresholdGaussian3x3u8C, Gaussian3x3)
ORV_ADAPTIVE_C(orvAdaptiveThresholdGaussian5x5u8C, Gaussian5x5)
ORV_ADAPTIVE_C(orvAdaptiveThresholdGaussian11x11u8C, Gaussian11x11)
ORV_ADAPTIVE_C(orvAdaptiveThresholdMean3x3u8C, Mean3x3)
ORV_ADAPTIVE_C(orvAdaptiveThresholdMean5x5u8C, Mean5x5)
ORV_ADAPTIVE_C(orvAdaptiveThresholdMean11x11u8C, Mean11x11)
#undef ORV_ADAPTIVE_C

}  // extern "C"
