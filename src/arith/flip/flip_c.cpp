// Reference form of the RGB888 flip.
#include <cstring>

#include "orv_check.h"
#include "arith/flip/flip.h"

namespace orv {

bool flipRGBArgs(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                 const uint8_t* dst, uint32_t dstStride, orvFlipDir dir) {
    const uint64_t rowBytes = 3ull * srcWidth;
    ORV_CHECK(rowBytes <= dstStride, name, false);
    ORV_CHECK(rowBytes <= srcStride, name, false);
    ORV_CHECK(srcHeight != 0, name, false);
    ORV_CHECK(srcWidth != 0, name, false);
    ORV_CHECK(src != nullptr && dst != nullptr, name, false);
    ORV_CHECK(dir >= ORV_FLIP_HORIZ && dir <= ORV_FLIP_BOTH, name, false);
    return true;
}

}  // namespace orv

extern "C" ORVIK_API orvStatus orvFlipRGB888u8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, uint8_t* dst, uint32_t dstStride, orvFlipDir dir) {
    if (!orv::flipRGBArgs("orvFlipRGB888u8C", src, srcWidth, srcHeight, srcStride, dst, dstStride, dir))
        return ORV_BAD_ARGUMENT;
    const bool inPlace = src == dst;
    if (inPlace && srcStride != dstStride) return ORV_BAD_ARGUMENT;

    // Pixel (x, y) of the destination comes from its image under the flip.
    const bool mirrorX = dir != ORV_FLIP_VERT, mirrorY = dir != ORV_FLIP_HORIZ;
    for (uint32_t y = 0; y < srcHeight; ++y) {
        const uint32_t sy = mirrorY ? srcHeight - 1 - y : y;
        for (uint32_t x = 0; x < srcWidth; ++x) {
            const uint32_t sx = mirrorX ? srcWidth - 1 - x : x;
            uint8_t* d = dst + size_t(y) * dstStride + 3 * size_t(x);
            const uint8_t* s = src + size_t(sy) * srcStride + 3 * size_t(sx);
            if (!inPlace) {
                std::memcpy(d, s, 3);
                continue;
            }
            // In place the pixels of each pair trade places once, when the
            // pair's later pixel is reached.
            if (uint64_t(sy) * srcWidth + sx >= uint64_t(y) * srcWidth + x) continue;
            uint8_t t[3];
            std::memcpy(t, d, 3);
            std::memcpy(d, s, 3);
            std::memcpy(const_cast<uint8_t*>(s), t, 3);
        }
    }
    return ORV_SUCCESS;
}
