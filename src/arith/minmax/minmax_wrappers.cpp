// Multi-location minimum and maximum: entry points that trace, default the
// stride, refuse a short stride and forward to the C forms.
#include "orv_log.h"
#include "arith/minmax/minmax.h"
#include "wrappers/wrappers.h"

ORV_LOG_FILE("wrappers");

namespace orv {
namespace {

// One entry point: its name, the assertion it reports for a short stride
// (zeroStrideExempt: the form that is silent for a zero stride) and its C
// form.
template <class T>
struct V2Entry {
    const char* name;
    const char* assertion;
    bool zeroStrideExempt;
    orvStatus (*body)(ORV_MINMAX_V2_PARAMS(T));
};

#define ORV_AT_LEAST(type) "(srcStride>=srcWidth*sizeof(" type "))"
constexpr V2Entry<float> kF32{"orvMinMaxLocf32_v2", "srcStride==0 || " ORV_AT_LEAST("float32_t"), true,
                              orvMinMaxLocf32_v2C};
constexpr V2Entry<uint8_t> kU8{"orvMinMaxLocu8_v2", ORV_AT_LEAST("uint8_t"), false, orvMinMaxLocu8_v2C};
constexpr V2Entry<uint16_t> kU16{"orvMinMaxLocu16_v2", ORV_AT_LEAST("uint16_t"), false, orvMinMaxLocu16_v2C};
constexpr V2Entry<int16_t> kS16{"orvMinMaxLocs16_v2", ORV_AT_LEAST("uint16_t"), false, orvMinMaxLocs16_v2C};
constexpr V2Entry<uint32_t> kU32{"orvMinMaxLocu32_v2", ORV_AT_LEAST("uint32_t"), false, orvMinMaxLocu32_v2C};
constexpr V2Entry<int32_t> kS32{"orvMinMaxLocs32_v2", ORV_AT_LEAST("int32_t"), false, orvMinMaxLocs32_v2C};
#undef ORV_AT_LEAST

template <class T>
orvStatus minMaxLocV2(const V2Entry<T>& entry, ORV_MINMAX_V2_PARAMS(T)) {
    const char* name = entry.name;
    const uint64_t rowBytes = uint64_t(sizeof(T)) * srcWidth;
    if (!srcStride) srcStride = uint32_t(rowBytes);  // a row past 32 bits keeps its low bits and is refused below
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, minVal=%p, maxVal=%p", name, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)minVal, (void*)maxVal);
    ORV_LOG_RT(1, "%s:minLocX=%p, minLocY=%p, maxLocX=%p, maxLocY=%p, minCount=%p, maxCount=%p", name,
               (void*)minLocX, (void*)minLocY, (void*)maxLocX, (void*)maxLocY, (void*)minCount, (void*)maxCount);
    ORV_LOG_RT(1, "%s:nMinLocSize=%d, nMaxLocSize=%d", name, (int)nMinLocSize, (int)nMaxLocSize);
    // Rows the stride would overlap are never read: the report, then nothing
    // written and 3.
    if (srcStride < rowBytes) {
        if (!entry.zeroStrideExempt || srcStride) wrappersAssertAtLeast(0, 1, __LINE__, entry.assertion);
        return 3;
    }
    return entry.body(ORV_MINMAX_V2_ARGS);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvMinMaxLocf32_v2(ORV_MINMAX_V2_PARAMS(float)) { return minMaxLocV2(kF32, ORV_MINMAX_V2_ARGS); }
ORVIK_API orvStatus orvMinMaxLocu8_v2(ORV_MINMAX_V2_PARAMS(uint8_t)) { return minMaxLocV2(kU8, ORV_MINMAX_V2_ARGS); }
ORVIK_API orvStatus orvMinMaxLocu16_v2(ORV_MINMAX_V2_PARAMS(uint16_t)) { return minMaxLocV2(kU16, ORV_MINMAX_V2_ARGS); }
ORVIK_API orvStatus orvMinMaxLocs16_v2(ORV_MINMAX_V2_PARAMS(int16_t)) { return minMaxLocV2(kS16, ORV_MINMAX_V2_ARGS); }
ORVIK_API orvStatus orvMinMaxLocu32_v2(ORV_MINMAX_V2_PARAMS(uint32_t)) { return minMaxLocV2(kU32, ORV_MINMAX_V2_ARGS); }
ORVIK_API orvStatus orvMinMaxLocs32_v2(ORV_MINMAX_V2_PARAMS(int32_t)) { return minMaxLocV2(kS32, ORV_MINMAX_V2_ARGS); }

}  // extern "C"
