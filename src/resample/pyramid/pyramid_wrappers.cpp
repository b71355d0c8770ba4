// Image pyramids: the entries that forward to scalar code (8-bit pyramids
// with strides, float and gradient pyramids); their bodies are in
// pyramid_c.cpp.
#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "resample/pyramid/pyramid.h"
#include "wrappers/wrappers.h"

// Public entries that trace their arguments, apply the checks their scalar bodies lack or report
// under another name, and forward to those bodies. The 8-bit and float builders take a source
// image and fill level buffers already present in the array. The gradient entries read a finished
// image pyramid and fill two parallel arrays, one for dx and one for dy. How much is checked here
// differs per entry, so a check may be dropped only if the body repeats it.
ORV_LOG_FILE("wrappers");

// Expands to code that uses imgPyr, dxPyr, dyPyr and numLevels by name, so it works only in
// functions with those parameters.
#define ORV_GRADIENT_PYRAMID_TRACE(name)                                                                         \
    ORV_LOG_RT(1, "%s:imgPyr=%p, dxPyr=%p, dyPyr=%p, numLevels=%d", name, (const void*)imgPyr, (void*)dxPyr,    \
               (void*)dyPyr, (int)numLevels)

using namespace orv;

extern "C" {

ORVIK_API int orvPyramidCreateu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint32_t numLevels, orvPyrLevel_v2* pyramid) {
    static constexpr const char kName[] = "orvPyramidCreateu8_v2";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, numLevels=%d, pyramid=%p", kName,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)numLevels, (void*)pyramid);
    // A stride of 0 is refused here, whereas orvPyramidCreateu8_v3 takes it as packed rows.
    ORV_CHECK(pyramid && srcStride && srcWidth && srcHeight && src && numLevels, kName, -1);
    // The body repeats this test; made here, a refusal is reported under the public name. With
    // three levels the mask is 3, so both sizes must be multiples of 4.
    ORV_CHECK(((srcWidth | srcHeight) & levelMask(numLevels)) == 0, kName, -1);
    ORV_CHECK(srcStride >= srcWidth, kName, -1);  // the reduction would refuse such rows
    return orvPyramidCreateu8_v2C(src, srcWidth, srcHeight, srcStride, numLevels, pyramid);
}

ORVIK_API int orvPyramidCreateu8_v3(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint32_t numLevels, int scale, orvPyrLevel_v2* pyramidGaussian) {
    static constexpr const char kName[] = "orvPyramidCreateu8_v3";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, numLevels=%d, pyramid=%p", kName,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)numLevels,
               (void*)pyramidGaussian);
    ORV_LOG_RT(1, "%s:numLevels=%d,scale=%d,pyramidGaussian=%p", kName, (int)numLevels, scale, (void*)pyramidGaussian);
    if (!srcStride) srcStride = srcWidth;
    // The body uses the array and sizes without testing them, so these checks must stay ahead of
    // it. Divisibility is not asked for, because its level sizes round up.
    ORV_CHECK(src && pyramidGaussian && srcWidth && srcHeight && numLevels && numLevels <= kMaxQuarterLevels &&
                  srcStride >= srcWidth,
              kName, ORV_BAD_ARGUMENT);
    // A scale of 0 halves each level, any other value builds quarter-octave levels. The body adds
    // its own codes: 1 when a preset level 0 differs in size or stride, 3 for a level stride that
    // is too small, 5 for a missing buffer when halving.
    return orvPyramidCreateu8_v3C(src, srcWidth, srcHeight, srcStride, numLevels, scale, pyramidGaussian);
}

ORVIK_API int orvPyramidCreatef32(const float* base, uint32_t baseWidth, uint32_t baseHeight, uint32_t numLevels,
                                  orvPyrLevel* pyramid) {
    ORV_LOG_RT(1, "%s:base=%p, baseWidth=%d, baseHeight=%d, numLevels=%d, pyramid=%p", "orvPyramidCreatef32",
               (const void*)base, (int)baseWidth, (int)baseHeight, (int)numLevels, (void*)pyramid);
    // Null, zero-size and divisibility checks are all made by the body, which returns -1 and
    // reports under its own name.
    return orvPyramidCreatef32C(base, baseWidth, baseHeight, numLevels, pyramid);
}

ORVIK_API int orvPyramidCreatef32_v2(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint32_t numLevels, orvPyrLevel_v2* pyramid) {
    // The stride counts bytes, not floats, so the smallest row is four bytes per pixel: 640 pixels
    // need 2560.
    const uint32_t row = rowBytes(srcWidth, 4);
    if (!srcStride) srcStride = row;
    wrappersAssertStride(srcStride, row, __LINE__, "srcStride==0 || srcStride>=(srcWidth*sizeof(float32_t))");
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, numLevels=%d, pyramid=%p",
               "orvPyramidCreatef32_v2", (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride,
               (int)numLevels, (void*)pyramid);
    // Rows below the stride would overlap: refused like the body's other checks.
    ORV_CHECK(!srcWidth || (row && srcStride >= row), "orvPyramidCreatef32_v2C", -1);
    // A width of 0 gets past the check above and is refused here by the body, also with -1.
    return orvPyramidCreatef32_v2C(src, srcWidth, srcHeight, srcStride, numLevels, pyramid);
}

ORVIK_API int orvPyramidSobelGradientCreatei16(const orvPyrLevel* imgPyr, orvPyrLevel* dxPyr, orvPyrLevel* dyPyr,
                                               uint32_t numLevels) {
    ORV_GRADIENT_PYRAMID_TRACE("orvPyramidSobelGradientCreatei16");
    ORV_CHECK(numLevels <= kMaxHalvingLevels, "orvPyramidSobelGradientCreatei16", -1);
    // The 0 selects int16_t output, so each dx and dy level needs two bytes per pixel. Sizes come
    // from image level 0 alone and are halved from there; the other image levels must match them
    // and have packed rows.
    return orvPyramidSobelGradientCreateC(imgPyr, dxPyr, dyPyr, numLevels, 0);
}

ORVIK_API int orvPyramidSobelGradientCreatei8(const orvPyrLevel* imgPyr, orvPyrLevel* dxPyr, orvPyrLevel* dyPyr,
                                              uint32_t numLevels) {
    ORV_GRADIENT_PYRAMID_TRACE("orvPyramidSobelGradientCreatei8");
    ORV_CHECK(numLevels <= kMaxHalvingLevels, "orvPyramidSobelGradientCreatei8", -1);
    // Zero levels succeed without touching the arrays, since the body tests the count before the
    // pointers.
    return orvPyramidSobelGradientCreatei8C(imgPyr, dxPyr, dyPyr, numLevels);
}

ORVIK_API int orvPyramidSobelGradientCreatef32(const orvPyrLevel* imgPyr, orvPyrLevel* dxPyr, orvPyrLevel* dyPyr,
                                               uint32_t numLevels) {
    ORV_GRADIENT_PYRAMID_TRACE("orvPyramidSobelGradientCreatef32");
    ORV_CHECK(numLevels <= kMaxHalvingLevels, "orvPyramidSobelGradientCreatef32", -1);
    // The 1 selects float output at four bytes per pixel: a 640 x 480 level 0 needs 1228800 bytes
    // in each of dx and dy.
    return orvPyramidSobelGradientCreateC(imgPyr, dxPyr, dyPyr, numLevels, 1);
}

}  // extern "C"
