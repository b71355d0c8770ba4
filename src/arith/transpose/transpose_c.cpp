// Reference forms of the transposes.
#include <cstring>

#include "orv_check.h"
#include "arith/transpose/transpose.h"

namespace {

// Element (x, y) of the source to element (y, x) of the destination, E bytes
// each, rows at the given byte strides.
template <uint32_t E>
void transposeElements(const void* src, uint32_t width, uint32_t height, uint32_t srcStride, void* dst,
                       uint32_t dstStride) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(d + size_t(x) * dstStride + size_t(y) * E, s + size_t(y) * srcStride + size_t(x) * E, E);
}

}  // namespace

extern "C" {

ORVIK_API void orvTransposeu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t* dst, uint32_t dstStride) {
    transposeElements<1>(src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvTransposeu16C(const uint16_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint16_t* dst, uint32_t dstStride) {
    transposeElements<2>(src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvTransposef32C(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, float* dst,
                                uint32_t dstStride) {
    transposeElements<4>(src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API orvStatus orvTransposeRGB888u8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                          uint8_t* dst, uint32_t dstStride) {
    ORV_CHECK(srcStride >= 3ull * srcWidth, "orvTransposeRGB888u8C", ORV_BAD_ARGUMENT);
    ORV_CHECK(dstStride >= 3ull * srcHeight, "orvTransposeRGB888u8C", ORV_BAD_ARGUMENT);
    ORV_CHECK(srcHeight >= 1, "orvTransposeRGB888u8C", ORV_BAD_ARGUMENT);
    ORV_CHECK(srcWidth >= 1, "orvTransposeRGB888u8C", ORV_BAD_ARGUMENT);
    ORV_CHECK(src && dst, "orvTransposeRGB888u8C", ORV_BAD_ARGUMENT);
    transposeElements<3>(src, srcWidth, srcHeight, srcStride, dst, dstStride);
    return ORV_SUCCESS;
}

}  // extern "C"
