// Wavelets: the entry points of the transposed layout, which trace, default
// the strides, check the planes and run the C forms.
#include "arith/wavelet/wavelet.h"
#include "orv_check.h"
#include "orv_log.h"

ORV_LOG_FILE("wrappers");

namespace {

// The packed strides (srcWidth source elements, srcHeight destination
// elements per row), the trace with the strides as they then stand, and the
// checks: both pointers, both sizes, each stride holding its row.
bool transposedArgs(const char* name, const void* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t& srcStride,
                    uint32_t srcElem, const void* dst, uint32_t& dstStride, uint32_t dstElem) {
    const uint64_t srcRow = uint64_t(srcWidth) * srcElem, dstRow = uint64_t(srcHeight) * dstElem;
    if (!srcStride) srcStride = uint32_t(srcRow);
    if (!dstStride) dstStride = uint32_t(dstRow);
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, src, (int)srcWidth,
               (int)srcHeight, (int)srcStride, dst, (int)dstStride);
    ORV_CHECK(src != nullptr, name, false);
    ORV_CHECK(dst != nullptr, name, false);
    ORV_CHECK(srcWidth != 0, name, false);
    ORV_CHECK(srcHeight != 0, name, false);
    ORV_CHECK(srcStride >= srcRow, name, false);
    ORV_CHECK(dstStride >= dstRow, name, false);
    return true;
}

}  // namespace

extern "C" {

#define ORV_TRANSPOSED_ENTRY(Name, TS, TD, Body)                                                                \
    ORVIK_API void Name(const TS* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, TD* dst,      \
                        uint32_t dstStride) {                                                                   \
        if (transposedArgs(#Name, src, srcWidth, srcHeight, srcStride, sizeof(TS), dst, dstStride, sizeof(TD))) \
            Body(src, srcWidth, srcHeight, srcStride, dst, dstStride);                                          \
    }

ORV_TRANSPOSED_ENTRY(orvDWTHaarTransposeu8, uint8_t, int16_t, orvDWTHaarTransposeu8C)
ORV_TRANSPOSED_ENTRY(orvDWTHarrTransposeu8, uint8_t, int16_t, orvDWTHaarTransposeu8C)
ORV_TRANSPOSED_ENTRY(orvIDWTHaarTransposes16, int16_t, uint8_t, orvIDWTHaarTransposes16C)
ORV_TRANSPOSED_ENTRY(orvIDWTHarrTransposes16, int16_t, uint8_t, orvIDWTHaarTransposes16C)
ORV_TRANSPOSED_ENTRY(orvDWT53TabTransposes16, int16_t, int16_t, orvDWT53TabTransposes16C)
ORV_TRANSPOSED_ENTRY(orvIDWT53TabTransposes16, int16_t, int16_t, orvIDWT53TabTransposes16C)

#undef ORV_TRANSPOSED_ENTRY

}  // extern "C"
