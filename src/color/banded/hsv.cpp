// RGB888 to HSV888: the entry. Images taller than 30 rows are converted in
// bands on the pool.
#include "color/banded/banded.h"

#include "orv_kit.h"
#include "orv_log.h"

// Turns packed 3-byte RGB pixels into 3-byte HSV with a single row routine, called once for a
// short image or once per band, with each band's start found from its first row and the two
// strides.
ORV_LOG_FILE("orvikColorZ");

using namespace orv;
using namespace orv::color;

extern "C" {

ORVIK_API orvStatus orvColorRGB888ToHSV888u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    static constexpr char name[] = "orvColorRGB888ToHSV888u8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride);
    // A failed plane check returns 3 before any row is converted; both conversion paths return 0.
    if (!checkPlanes(name, srcWidth, srcHeight, {{src, &srcStride, 3}, {dst, &dstStride, 3}})) return 3;
    if (srcHeight <= 30) {
        ColorRGB888ToHSV_rows(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return 0;
    }
    const uint32_t bands = colorBandCount(srcHeight, 60);
    // Rounded up so that the bands reach the last row: 101 rows in 4 bands give 26 rows a band.
    // The sum is 64-bit so that it cannot wrap.
    const uint32_t rowsPerBand = uint32_t((uint64_t(srcHeight) + bands - 1) / bands);
    runColorBands(kOrvLogFile, srcHeight, rowsPerBand, [&](uint32_t first, uint32_t rows) {
        ColorRGB888ToHSV_rows(src + size_t(first) * srcStride, srcWidth, rows, srcStride,
                              dst + size_t(first) * dstStride, dstStride);
    });
    return 0;
}

}  // extern "C"
