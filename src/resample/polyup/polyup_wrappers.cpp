// Polyphase up-scaling of two interleaved channels: an entry that runs the
// rows on the caller's thread.
#include "orv_kit.h"
#include "orv_log.h"
#include "resample/polyup/polyup.h"

// Scales an image of interleaved byte pairs up by filling in missing strides, validating the
// arguments and handing the work to polyup::polyScale.
ORV_LOG_FILE("wrappers");

using namespace orv;

extern "C" {

ORVIK_API void orvScaleUpPolyInterleaveu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t* dst, uint32_t dstWidth, uint32_t dstHeight,
                                          uint32_t dstStride) {
    static constexpr const char* kName = "orvScaleUpPolyInterleaveu8";
    // A stride of 0 means packed rows. It is resolved before the trace, the checks and the scaler,
    // so that all three see the same byte distance.
    if (!srcStride) srcStride = rowBytes(srcWidth, 2);
    if (!dstStride) dstStride = rowBytes(dstWidth, 2);
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstWidth=%d, dstHeight=%d, dstStride=%d",
               kName, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (const void*)dst, (int)dstWidth,
               (int)dstHeight, (int)dstStride);
    if (!polyup::polyChecks(kName, src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, 2))
        return;
    // Reached only when polyChecks accepts the arguments; the 2 is the channel count, as in the
    // checks above.
    polyup::polyScale(kName, src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, 2, false);
}

}  // extern "C"
