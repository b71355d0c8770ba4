// The chroma swap: the two bytes of every pair of an interleaved chroma
// plane exchanged. Tall images whose pointers and strides are multiples of
// 8 are swapped in bands on the pool; any other image on the caller's
// thread by the reference.
#include "color/banded/banded.h"

#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikColor2Z");

using namespace orv;
using namespace orv::color;

extern "C" {

ORVIK_API void orvColorCbCrSwapu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint8_t* dst, uint32_t dstStride) {
    static constexpr char name[] = "orvColorCbCrSwapu8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride);
    if (!checkPlanes(name, srcWidth, srcHeight, {{src, &srcStride, 2}, {dst, &dstStride, 2}})) return;
    if (!allAligned(8, src, srcStride, static_cast<const uint8_t*>(dst), dstStride)) {
        orvColorCbCrSwapu8C(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    if (srcHeight <= 29) {
        CbCrSwap_rows(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    const uint32_t bands = colorBandCount(srcHeight, 60);
    const uint32_t rowsPerBand = uint32_t((uint64_t(srcHeight) + bands - 1) / bands);
    runColorBands(kOrvLogFile, srcHeight, rowsPerBand, [&](uint32_t first, uint32_t rows) {
        CbCrSwap_rows(src + size_t(first) * srcStride, srcWidth, rows, srcStride, dst + size_t(first) * dstStride,
                      dstStride);
    });
}

}  // extern "C"
