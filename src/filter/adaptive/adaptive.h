// Adaptive thresholds: the blurs, the comparison and its row kernel.
#pragma once

#include <cstdint>

#include "orvik/filter/adaptive.h"

namespace orv {

// The local mean of each function.
enum class AdaptiveBlur : uint8_t { Gaussian3x3, Gaussian5x5, Gaussian11x11, Mean3x3, Mean5x5, Mean11x11 };

// The comparison of a call in its one form: a and b are the blur and the
// source in the order the sign of the value gives, thr = |value - type|,
// mode = type XOR (value > 0).
struct AdaptiveCompare {
    bool blurFirst;  // a is the blur (value > 0), else the source
    uint8_t thr;
    uint8_t maxValue;
    uint8_t mode;
};
AdaptiveCompare adaptiveCompare(uint32_t maxValue, uint32_t thresholdType, int32_t value);

// Blurs src into dst with the blur of b (strides defaulted), for images of
// any size: through the exported filters of the interface functions, or of
// the scalar references, where they take the size, else their C forms.
void adaptiveBlur(AdaptiveBlur b, bool reference, const uint8_t* src, uint32_t width, uint32_t height,
                  uint32_t srcStride, uint8_t* dst, uint32_t dstStride);

// The comparison in plain C over `rows` rows, in place on dst.
void adaptiveRowsC(const AdaptiveCompare& c, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                   uint32_t width, uint32_t rows);

// One row of the comparison (any alignment; dst may be a or b).
void adaptiveRow(const AdaptiveCompare& c, const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* dst);

}  // namespace orv

extern "C" {

// Fills dst by the degenerate cases of the type and the value and returns
// -1, or returns 0 when the comparison is to run.
int iorvAdaptiveThresholdDegenerate(uint8_t* dst, uint32_t width, uint32_t height, uint32_t dstStride,
                                    uint32_t maxValue, uint32_t thresholdType, int32_t value);
// The comparison in plain C over the whole image, in place on dst.
void iorvAdaptiveThresholdCompareu8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                     uint32_t maxValue, uint32_t thresholdType, int32_t value, uint8_t* dst,
                                     uint32_t dstStride);

}  // extern "C"
