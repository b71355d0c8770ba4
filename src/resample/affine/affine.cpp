// Affine 8x8 patches: entries and the fixed-point patch kernel.
#include <algorithm>

#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orvik/resample/affine.h"

// Cuts a small square patch out of an 8-bit image through an affine map, with bilinear
// interpolation in fixed point. The two entries check their arguments, settle the strides and call
// the kernel with a size of 8. The kernel builds the map once, tests the four patch corners
// against the image and only then writes pixels. It returns 1 for a written patch and 0 for a
// refused one, which the entries turn into 0 and 1.
ORV_LOG_FILE("orvikAffineZ");

namespace orv {
namespace {

constexpr int32_t kPatch = 8;

// Keeps the low 32 bits and reads them as signed, so 2^31 becomes -2^31. Going through unsigned
// types avoids signed overflow.
inline int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// The 16.16 sampling point of patch pixel (i, j), in wrapping 32-bit
// arithmetic (the kernel's increments give the same values).
struct PatchMap {
    int32_t x, y, a0, a1, a2, a3, hx, hy;
    // pos is the sampling point of patch pixel (n/2, n/2) for even n, not of pixel (0, 0): hx and
    // hy move the origin back by half a patch along both axes. With n = 8 and the identity (a0 =
    // a3 = 65536, a1 = a2 = 0), hx = hy = 262144, or 4.0, so the patch spans pos - 4 to pos + 3.
    PatchMap(const int32_t* pos, const int32_t* aff, int32_t n)
        : x(pos[0]), y(pos[1]), a0(aff[0]), a1(aff[1]), a2(aff[2]), a3(aff[3]) {
        // The product wraps before it is halved, and each term is halved before the two are added;
        // another order can change the lowest bit or the result of an overflow.
        auto h = [n](int32_t a) { return wrap(int64_t(n) * a) >> 1; };
        hx = wrap(int64_t(h(a0)) + h(a1));
        hy = wrap(int64_t(h(a2)) + h(a3));
    }
    // i runs along a patch row and j down the rows, so a0 and a1 are the x steps for each.
    // Unsigned terms make overflow wrap.
    int32_t px(int32_t i, int32_t j) const {
        return wrap(uint32_t(x) + uint32_t(i) * uint32_t(a0) + uint32_t(j) * uint32_t(a1) - uint32_t(hx));
    }
    int32_t py(int32_t i, int32_t j) const {
        return wrap(uint32_t(y) + uint32_t(i) * uint32_t(a2) + uint32_t(j) * uint32_t(a3) - uint32_t(hy));
    }
};

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// A refused call leaves the patch untouched, because the corner test comes before the first write.
// Strides are in bytes and are used as given, with no default for zero.
ORVIK_API int32_t trns_AffineTransform8x8Fixed(const uint8_t* src, uint32_t width, uint32_t height,
                                               const int32_t* nPos, const int32_t* nAffine, uint8_t* patch, int32_t N,
                                               uint32_t patchStride, uint32_t srcStride) {
    if (N <= 0 || !width || !height) return 0;
    const PatchMap m(nPos, nAffine, N);
    // Corners inside the image, compared wide (negative positions fail).
    const int64_t limX = int64_t(width) * 65536, limY = int64_t(height) * 65536;
    // For N = 1 both ends are 0 and the same point is tested four times.
    const int32_t ends[2] = {0, N - 1};
    for (int32_t j : ends)
        for (int32_t i : ends) {
            const int32_t x = m.px(i, j), y = m.py(i, j);
            if (x < 0 || x >= limX || y < 0 || y >= limY) return 0;
        }
    const int64_t lastX = int64_t(width) - 1, lastY = int64_t(height) - 1;
    for (int32_t j = 0; j < N; ++j) {
        uint8_t* out = rowAt(patch, uint32_t(j), patchStride);
        for (int32_t i = 0; i < N; ++i) {
            const int32_t x = m.px(i, j), y = m.py(i, j);
            // Every point lies in the corners' hull; the neighbours of the
            // last column and row are the edge pixels.
            const int64_t x0 = std::clamp<int64_t>(x >> 16, 0, lastX), y0 = std::clamp<int64_t>(y >> 16, 0, lastY);
            // In the last column x1 equals x0, so the blend yields the edge pixel itself and
            // nothing is read beyond the row.
            const size_t x1 = size_t(std::min(x0 + 1, lastX));
            // Only the upper 8 of the 16 fraction bits count: x = 0x28040 gives column 2 and fx =
            // 128.
            const uint32_t fx = uint32_t(x >> 8) & 255, fy = uint32_t(y >> 8) & 255;
            const uint8_t* r0 = rowAt(src, uint32_t(y0), srcStride);
            const uint8_t* r1 = rowAt(src, uint32_t(std::min(y0 + 1, lastY)), srcStride);
            // The weights sum to 256, so the result stays within 255. Both passes truncate: pixels
            // 10 and 21 with fx = 128 give 3968 >> 8 = 15.
            const uint32_t top = (r0[x0] * (256 - fx) + r0[x1] * fx) >> 8;
            const uint32_t bottom = (r1[x0] * (256 - fx) + r1[x1] * fx) >> 8;
            out[i] = uint8_t((top * (256 - fy) + bottom * fy) >> 8);
        }
    }
    return 1;
}

ORVIK_API int32_t orvTransformAffine8x8u8(const uint8_t* nImage, uint32_t imageWidth, uint32_t imageHeight,
                                          const int32_t* nPos, const int32_t* nAffine, uint8_t* nPatch) {
    static const char kName[] = "orvTransformAffine8x8u8";
    ORV_LOG_RT(1, "%s:nImage=%p, imageWidth=%d, imageHeight=%d, nPos=%p, nAffine=%p, nPatch=%p", kName,
               (const void*)nImage, (int)imageWidth, (int)imageHeight, (const void*)nPos, (const void*)nAffine,
               (const void*)nPatch);
    ORV_CHECK(nImage && imageWidth && imageHeight && nPos && nAffine && nPatch, kName, -1);
    ORV_LOG_RT(2, "orvTransformAffine8x8u8Z start ");
    ORV_LOG_RT(2, "orvTransformAffine8x8u8Z  width = %d height = %d", (int)imageWidth, (int)imageHeight);
    // Source rows are taken as packed, imageWidth bytes apart, and the patch as 64 consecutive
    // bytes.
    return trns_AffineTransform8x8Fixed(nImage, imageWidth, imageHeight, nPos, nAffine, nPatch, kPatch, kPatch,
                                        imageWidth)
               ? 0
               : 1;
}

ORVIK_API int32_t orvTransformAffine8x8u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, const int32_t* nPos, const int32_t* nAffine,
                                             uint8_t* patch, uint32_t patchStride) {
    static const char kName[] = "orvTransformAffine8x8u8_v2";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, nPos=%p, nAffine=%p, patch=%p, patchStride=%d",
               kName, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)nPos,
               (const void*)nAffine, (const void*)patch, (int)patchStride);
    ORV_CHECK(src && srcWidth && srcHeight && patch && nAffine && nPos, kName, -1);
    // Zero means packed rows. The default has to be set before the check below, which would
    // otherwise reject a zero stride.
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(srcStride >= srcWidth, kName, -1);
    if (!patchStride) patchStride = kPatch;
    ORV_CHECK(patchStride >= uint32_t(kPatch), kName, -1);
    ORV_LOG_RT(2, "orvTransformAffine8x8u8Z  srcWidth = %d srcStride = %d patchStride = %d ", (int)srcWidth,
               (int)srcStride, (int)patchStride);
    return trns_AffineTransform8x8Fixed(src, srcWidth, srcHeight, nPos, nAffine, patch, kPatch, patchStride,
                                        srcStride)
               ? 0
               : 1;
}

}  // extern "C"
