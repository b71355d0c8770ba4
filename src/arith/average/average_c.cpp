// Image average: the C form and the scalar-unit sums.
//
// On this host the scalar-unit sums are the exact vector sums: their
// alignment and width conditions, which decide speed on the DSP, choose
// nothing here.
#include "arith/average/average.h"

using namespace orv;

extern "C" {

// The plain form: one loop, a 64-bit sum.
ORVIK_API void orvAverageu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                             float* avgValue) {
    uint64_t sum = 0;
    for (uint32_t y = 0; y < srcHeight; ++y)
        for (uint32_t x = 0; x < srcWidth; ++x) sum += src[size_t(y) * srcStride + x];
    *avgValue = average(int64_t(sum), srcWidth, srcHeight);
}

ORVIK_API uint32_t SumPixelsu8Z(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride) {
    return uint32_t(sumRowsu8(src, srcStride, width, height));
}

ORVIK_API int64_t SumPixelss32Z(const int32_t* src, uint32_t width, uint32_t height, uint32_t srcStride) {
    return sumRowss32(src, width, height, srcStride);
}

}  // extern "C"
