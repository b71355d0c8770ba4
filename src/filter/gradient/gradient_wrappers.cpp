// The scalar-only gradient and edge-weighting entries: trace, stride
// defaults and checks, then the C form on the caller's thread.
#include "filter/gradient/gradient.h"
#include "orv_check.h"
#include "orv_log.h"

// Turns image-gradient and edge-weighting calls into calls of the matching C forms. The two
// gradient entries take no output stride from the caller: they derive a tightly packed one in
// bytes from the image width and pass it on. The edge-weighting entry hands its arguments on
// unchanged, so a zero stride stays zero there.
ORV_LOG_FILE("wrappers");

ORVIK_API void orvImageGradientInterleavedf32(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, float* gradients) {
    static constexpr const char kName[] = "orvImageGradientInterleavedf32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, gradients=%p", kName, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)gradients);
    // Must precede the check below, which a stride still at 0 would not meet; the trace above
    // shows the stride as passed.
    srcStride = srcStride ? srcStride : srcWidth;
    ORV_CHECK(src && gradients && srcWidth && srcHeight && srcWidth <= srcStride, kName);
    // Output holds only interior columns, two 4-byte floats each: width 640 gives 8 * 638 = 5104
    // bytes. Widths 1 and 2 give 0, as the unsigned subtraction would wrap for width 1.
    const uint64_t row = srcWidth > 2 ? 8 * uint64_t(srcWidth - 2) : 0;
    // The 64-bit product is tested before it is narrowed to the 32-bit stride argument.
    ORV_CHECK(row <= UINT32_MAX, kName);
    orvImageGradientInterleavedf32C(src, srcWidth, srcHeight, srcStride, gradients, uint32_t(row));
}

ORVIK_API void orvImageGradientPlanarf32(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, float* dx, float* dy) {
    static constexpr const char kName[] = "orvImageGradientPlanarf32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dx=%p, dy=%p", kName, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dx, (const void*)dy);
    srcStride = srcStride ? srcStride : srcWidth;
    ORV_CHECK(src && dx && dy && srcWidth && srcHeight && srcWidth <= srcStride, kName);
    // Each plane's rows span the full width, one float per column (640 gives 2560 bytes); widths
    // up to 1073741823 keep the 32-bit product below from wrapping.
    ORV_CHECK(4 * uint64_t(srcWidth) <= UINT32_MAX, kName);
    orvImageGradientPlanarf32C(src, srcWidth, srcHeight, srcStride, dx, dy, 4 * srcWidth);
}

ORVIK_API void orvEdgeWeightings16(int16_t* edgeMap, uint32_t edgeMapWidth, uint32_t edgeMapHeight,
                                   uint32_t edgeMapStride, int32_t weight, int32_t edge_limit, int32_t hl_threshold,
                                   int32_t hh_threshold, int32_t edge_denoise_factor) {
    static constexpr const char kName[] = "orvEdgeWeightings16";
    ORV_LOG_RT(1,
               "%s:edgeMap=%p, edgeMapWidth=%d, edgeMapHeight=%d, edgeMapStride=%d, weight=%d, edge_limit=%d, "
               "hl_threshold=%d, hh_threshold=%d",
               kName, (void*)edgeMap, (int)edgeMapWidth, (int)edgeMapHeight, (int)edgeMapStride, (int)weight,
               (int)edge_limit, (int)hl_threshold, (int)hh_threshold);
    ORV_LOG_RT(1, "%s:edge_denoise_factor=%d", kName, (int)edge_denoise_factor);
    orvEdgeWeightings16C(edgeMap, edgeMapWidth, edgeMapHeight, edgeMapStride, weight, edge_limit, hl_threshold,
                         hh_threshold, edge_denoise_factor);
}
