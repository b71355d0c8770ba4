// Multi-location minimum and maximum: entry points that trace, default the
// stride, report a short stride without stopping and forward to the C forms.
#include "orv_log.h"
#include "orvik/arith/minmax.h"
#include "wrappers/wrappers.h"

ORV_LOG_FILE("wrappers");

namespace orv {
namespace {

template <class T>
using MinMaxLocV2Fn = orvStatus (*)(const T*, uint32_t, uint32_t, uint32_t, T*, T*, uint32_t*, uint32_t*, uint32_t*,
                                    uint32_t*, uint32_t*, uint32_t*, uint32_t, uint32_t);

// zeroStrideExempt: the assertion form that is silent for a zero stride.
template <class T>
orvStatus minMaxLocV2(const char* name, const char* assertion, bool zeroStrideExempt, MinMaxLocV2Fn<T> body,
                      const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, T* minVal, T* maxVal,
                      uint32_t* minLocX, uint32_t* minLocY, uint32_t* maxLocX, uint32_t* maxLocY, uint32_t* minCount,
                      uint32_t* maxCount, uint32_t nMinLocSize, uint32_t nMaxLocSize) {
    const uint32_t rowBytes = uint32_t(sizeof(T)) * srcWidth;
    if (!srcStride) srcStride = rowBytes;
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, minVal=%p, maxVal=%p", name, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)minVal, (void*)maxVal);
    ORV_LOG_RT(1, "%s:minLocX=%p, minLocY=%p, maxLocX=%p, maxLocY=%p, minCount=%p, maxCount=%p", name,
               (void*)minLocX, (void*)minLocY, (void*)maxLocX, (void*)maxLocY, (void*)minCount, (void*)maxCount);
    ORV_LOG_RT(1, "%s:nMinLocSize=%d, nMaxLocSize=%d", name, (int)nMinLocSize, (int)nMaxLocSize);
    if (zeroStrideExempt)
        wrappersAssertStride(srcStride, rowBytes, __LINE__, assertion);
    else
        wrappersAssertAtLeast(srcStride, rowBytes, __LINE__, assertion);
    return body(src, srcWidth, srcHeight, srcStride, minVal, maxVal, minLocX, minLocY, maxLocX, maxLocY, minCount,
                maxCount, nMinLocSize, nMaxLocSize);
}

}  // namespace
}  // namespace orv

extern "C" {

#define ORV_MINMAXLOC_V2_ENTRY(Name, T, Assertion, ZeroExempt)                                                    \
    ORVIK_API orvStatus Name(const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, T* minVal,   \
                             T* maxVal, uint32_t* minLocX, uint32_t* minLocY, uint32_t* maxLocX, uint32_t* maxLocY, \
                             uint32_t* minCount, uint32_t* maxCount, uint32_t nMinLocSize, uint32_t nMaxLocSize) {  \
        return orv::minMaxLocV2<T>(#Name, Assertion, ZeroExempt, Name##C, src, srcWidth, srcHeight, srcStride,     \
                                   minVal, maxVal, minLocX, minLocY, maxLocX, maxLocY, minCount, maxCount,         \
                                   nMinLocSize, nMaxLocSize);                                                      \
    }
ORV_MINMAXLOC_V2_ENTRY(orvMinMaxLocf32_v2, float, "srcStride==0 || (srcStride>=srcWidth*sizeof(float32_t))", true)
ORV_MINMAXLOC_V2_ENTRY(orvMinMaxLocu8_v2, uint8_t, "(srcStride>=srcWidth*sizeof(uint8_t))", false)
ORV_MINMAXLOC_V2_ENTRY(orvMinMaxLocu16_v2, uint16_t, "(srcStride>=srcWidth*sizeof(uint16_t))", false)
ORV_MINMAXLOC_V2_ENTRY(orvMinMaxLocs16_v2, int16_t, "(srcStride>=srcWidth*sizeof(uint16_t))", false)
ORV_MINMAXLOC_V2_ENTRY(orvMinMaxLocu32_v2, uint32_t, "(srcStride>=srcWidth*sizeof(uint32_t))", false)
ORV_MINMAXLOC_V2_ENTRY(orvMinMaxLocs32_v2, int32_t, "(srcStride>=srcWidth*sizeof(int32_t))", false)
#undef ORV_MINMAXLOC_V2_ENTRY

}  // extern "C"
