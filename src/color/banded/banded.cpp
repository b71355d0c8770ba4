// RGB888 to grey and to YCrCb: the entries, and the band driver that shares
// a tall image's rows among the pool's workers. Each entry logs its call,
// checks its planes and converts on the caller's thread, or in bands when
// the image is taller than its threshold (every band computed alike).
#include "color/banded/banded.h"

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikColorZ");

namespace orv::color {

uint32_t colorBandCount(uint32_t height, uint32_t rowsPerWorkerBand) {
    const uint32_t n = poolWorkers();
    const uint64_t span = uint64_t(rowsPerWorkerBand) * n;
    return height < span ? n : uint32_t(height / span) * n;
}

void runColorBands(const char* file, uint32_t height, uint32_t rowsPerBand, void (*fn)(void*, uint32_t, uint32_t),
                   void* ctx) {
    runBands(BandPlan::pool(file, height, rowsPerBand ? rowsPerBand : 1),
             [&](const Band& b) { fn(ctx, b.first, b.count); });
}

void Color_bandDriver(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride, uint32_t srcCStride,
                      uint8_t* dst, uint32_t dstStride, ColorBandSelector selector) {
    // Block streams go in bands of 80 rows, ten MCU rows of 8 or five of 16.
    const uint32_t rowsPerBand = selector >= kBandH1V1 ? 80 : height / colorBandCount(height, 80);
    runColorBands(kOrvLogFile, height, rowsPerBand, [&](uint32_t first, uint32_t rows) {
        const uint8_t* s = src + size_t(first) * srcStride;
        uint8_t* d = dst + size_t(first) * dstStride;  // selectors 0 to 2
        switch (selector) {
        case kBandGrey: ColorRGB888ToGray_rows(s, width, rows, srcStride, d, dstStride); break;
        case kBandYCrCbStrided: ColorRGB888toYCrCb_rows(s, width, rows, srcStride, d, dstStride); break;
        case kBandYCrCbPacked: RGB2YCbCr(s, width, rows, d); break;
        case kBandPseudo420Rgba:  // the chroma plane follows the luma plane; rows of 32-bit pixels
            pseudo420RgbaRows(s, srcStride, src + size_t(height) * srcStride + size_t(first / 2) * srcCStride,
                              srcCStride, dst + 4 * size_t(first) * (dstStride / 4), dstStride, width, rows, first,
                              true);
            break;
        case kBandH1V1:
        case kBandH2V1:
        case kBandH1V2:
        case kBandH2V2: jpegBandRows(selector, s, width, rows, d); break;
        }
    });
}

namespace {

// Taller images than this go to the band driver.
bool bandsPay(uint32_t height) { return uint64_t(height) > 40 * uint64_t(poolWorkers()); }

}  // namespace
}  // namespace orv::color

using namespace orv;
using namespace orv::color;

extern "C" {

ORVIK_API void orvColorRGB888ToGrayu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint8_t* dst, uint32_t dstStride) {
    static constexpr char name[] = "orvColorRGB888ToGrayu8";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride);
    if (!checkPlanes(name, srcWidth, srcHeight, {{src, &srcStride, 3}, {dst, &dstStride, 1}})) return;
    if (bandsPay(srcHeight))
        Color_bandDriver(src, srcWidth, srcHeight, srcStride, 0, dst, dstStride, kBandGrey);
    else
        ColorRGB888ToGray_rows(src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvColorRGB888toYCrCbu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    static constexpr char name[] = "orvColorRGB888toYCrCbu8_v2";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride);
    if (!checkPlanes(name, srcWidth, srcHeight, {{src, &srcStride, 3}, {dst, &dstStride, 3}})) return;
    if (bandsPay(srcHeight))
        Color_bandDriver(src, srcWidth, srcHeight, srcStride, 0, dst, dstStride, kBandYCrCbStrided);
    else
        ColorRGB888toYCrCb_rows(src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvColorRGB888toYCrCbu8(const uint8_t* pRGB, uint32_t width, uint32_t height, uint8_t* pYCrCb) {
    static constexpr char name[] = "orvColorRGB888toYCrCbu8";
    ORV_LOG_RT(1, "%s:pRGB=%p, width=%d, height=%d, pYCrCb=%p", name, (const void*)pRGB, (int)width, (int)height,
               (void*)pYCrCb);
    ORV_CHECK(height && width && pRGB && pYCrCb, name);
    // Rows of more than 4 GiB are one run of pixels to every path alike.
    const uint32_t row = rowBytes(width, 3);
    if (!row) {
        RGB2YCbCr(pRGB, width, height, pYCrCb);
    } else if (!aligned(pRGB, 4) || !aligned(pYCrCb, 2)) {
        orvColorRGB888toYCrCbu8C(pRGB, width, height, row, pYCrCb, row);
    } else if (bandsPay(height)) {
        Color_bandDriver(pRGB, width, height, row, 0, pYCrCb, row, kBandYCrCbPacked);
    } else {
        RGB2YCbCr(pRGB, width, height, pYCrCb);
    }
}

}  // extern "C"
