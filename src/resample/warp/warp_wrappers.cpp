// The clipped affine warp's entry that forwards to the C form.
#include "orv_check.h"
#include "orv_log.h"
#include "resample/warp/warp.h"
#include "wrappers/wrappers.h"

// Resolves the default strides of an 8-bit clipped affine warp call, logs its arguments, checks
// strides, sizes and pointers, then hands the work to orvTransformAffineClippedu8C and returns its
// status.
ORV_LOG_FILE("wrappers");

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvTransformAffineClippedu8_v3(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, const float* affineMatrix, uint8_t* dst,
                                                   uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                                   uint32_t* dstBorder, orvInterpolationMode interpolation,
                                                   orvBorderType borderType, uint8_t borderValue) {
    static const char kName[] = "orvTransformAffineClippedu8_v3";
    // A zero stride means tightly packed rows. Resolving it before the log and the assertion makes
    // both see the effective value: width 640 with stride 0 becomes 640.
    if (!srcStride) srcStride = srcWidth;
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, affineMatrix=%p, dst=%p", kName,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)affineMatrix,
               (const void*)dst);
    // dstStride is still the caller's value here, so a packed destination is logged as 0, unlike
    // srcStride above.
    ORV_LOG_RT(1, "%s:dstWidth=%d, dstHeight=%d, dstStride=%d, dstBorder=%p, interpolation=%d, borderType=%d", kName,
               (int)dstWidth, (int)dstHeight, (int)dstStride, (const void*)dstBorder, (int)interpolation,
               (int)borderType);
    ORV_LOG_RT(1, "%s:borderValue=%d", kName, (int)borderValue);
    wrappersAssertStride(srcStride, srcWidth, __LINE__, "srcStride==0 || srcStride>=srcWidth");
    // Rows that overlap, missing planes and empty sizes are refused rather
    // than read.
    if (!dstStride) dstStride = dstWidth;
    // Needs both defaults resolved first, since a raw 0 would fail for any nonzero width.
    ORV_CHECK(srcStride >= srcWidth && dstStride >= dstWidth, kName, ORV_BAD_ARGUMENT);
    // Zero widths pass the stride comparison (0 >= 0), so sizes need their own test. dstBorder,
    // interpolation and borderType are passed on unchecked.
    ORV_CHECK(srcWidth && srcHeight && dstWidth && dstHeight && src && dst && affineMatrix, kName, ORV_BAD_ARGUMENT);
    return orvTransformAffineClippedu8C(src, srcWidth, srcHeight, srcStride, affineMatrix, dst, dstWidth, dstHeight,
                                        dstStride, dstBorder, interpolation, borderType, borderValue);
}

}  // extern "C"
