// Sums of absolute differences of an 8x8 patch: the C form.
#include "geometry/sad/sad.h"
#include "orvik/geometry/sad.h"

namespace orv {

// Scores each 8x8 window with plain loops, one row of windows at a time; the image entry walks the
// window rows and writes nothing when either side is under 8.
void sadRow8x8C(const uint8_t* src, size_t srcStride, const uint8_t* patch, size_t patchStride, uint16_t* dst,
                size_t n) {
    for (size_t x = 0; x < n; ++x) {
        uint32_t s = 0;
        for (size_t r = 0; r < 8; ++r)
            for (size_t c = 0; c < 8; ++c) {
                const int d = int(patch[r * patchStride + c]) - int(src[r * srcStride + x + c]);
                s += uint32_t(d < 0 ? -d : d);
            }
        // The largest sum, 64 · 255 = 16320, fits 16 bits.
        dst[x] = uint16_t(s);
    }
}

}  // namespace orv

extern "C" {

ORVIK_API void orvSumOfAbsoluteDiffs8x8u8_v2C(const uint8_t* patch, uint32_t patchStride, const uint8_t* src,
                                              uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                              uint16_t* dst, uint32_t dstStride) {
    if (srcWidth < 8 || srcHeight < 8) return;
    const size_t rowElems = dstStride / 2;
    // Window (x, y) lands at row y + 4, element x + 4, so an 8x8 image yields one score, at (4,
    // 4).
    for (size_t y = 0; y + 8 <= srcHeight; ++y)
        orv::sadRow8x8C(src + y * size_t(srcStride), srcStride, patch, patchStride, dst + (y + 4) * rowElems + 4,
                        srcWidth - 7);
}

}  // extern "C"
