// Plain C forms of the two-channel 8-bit interleave and deinterleave.
#include <cstddef>

#include "arith/interleave/interleave.h"
#include "orv_check.h"

extern "C" {

// Strides are byte distances used as given: a stride of 0 is not replaced by a packed row here, so
// all rows would start at the same address.
ORVIK_API void orvInterleaveu8C(const uint8_t* src0, const uint8_t* src1, uint32_t width, uint32_t height,
                                uint32_t src0Stride, uint32_t src1Stride, uint8_t* dst, uint32_t dstStride) {
    // Widened before doubling, since a width of 0x80000000 would wrap to 0 in 32 bits and pass.
    ORV_CHECK(2 * uint64_t(width) <= UINT32_MAX, "orvInterleaveu8C");
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* a = src0 + size_t(y) * src0Stride;
        const uint8_t* b = src1 + size_t(y) * src1Stride;
        uint8_t* d = dst + size_t(y) * dstStride;
        for (uint32_t i = 0; i < width; ++i) {
            // Pixel 3 fills bytes 6 and 7. Writes run ahead of the reads, so dst must not overlap
            // a source row.
            d[2 * size_t(i)] = a[i];
            d[2 * size_t(i) + 1] = b[i];
        }
    }
}

ORVIK_API void orvDeinterleaveu8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  uint8_t* dst0, uint32_t dst0Stride, uint8_t* dst1, uint32_t dst1Stride) {
    ORV_CHECK(2 * uint64_t(width) <= UINT32_MAX, "orvDeinterleaveu8C");
    // A stride of 0 means packed rows: width 5 gives 10 source bytes and 5 per plane. The check
    // above keeps this doubling from wrapping.
    if (!srcStride) srcStride = 2 * width;
    if (!dst0Stride) dst0Stride = width;
    if (!dst1Stride) dst1Stride = width;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + size_t(y) * srcStride;
        uint8_t* d0 = dst0 + size_t(y) * dst0Stride;
        uint8_t* d1 = dst1 + size_t(y) * dst1Stride;
        for (uint32_t i = 0; i < width; ++i) {
            d0[i] = s[2 * size_t(i)];
            d1[i] = s[2 * size_t(i) + 1];
        }
    }
}

}  // extern "C"
