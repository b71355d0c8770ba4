// YUV 4:2:0 frames (luma, then the pseudo-planar chroma, packed in one
// buffer) to RGB565 and RGBA8888. The RGB565 conversion shares a tall
// frame's rows among the pool's workers in bands of even heights, so that a
// band never splits a chroma row's pair of luma rows.
#include "color/banded/banded.h"

#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikColorZ");

using namespace orv;
using namespace orv::color;

namespace {

// A frame's rows on the caller's thread up to 64 rows, else in bands of
// even heights on the pool (one per worker), so that no band splits a pair
// of rows that share their chroma.
template <class F>
void runFrameBands(uint32_t height, F&& rows) {
    if (height <= 64) {
        rows(0u, height);
        return;
    }
    // One band a thread: the workers' and the caller's, who takes bands beside them.
    const uint64_t n = poolWorkers() + 1;
    runColorBands(kOrvLogFile, height, uint32_t(2 * ((uint64_t(height) + 2 * n - 1) / (2 * n))), rows);
}

}  // namespace

extern "C" {

ORVIK_API void orvColorYUV420toRGB565u8(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    static constexpr char name[] = "orvColorYUV420toRGB565u8";
    ORV_LOG_RT(1, "%s:yuv420const=%p, width=%d, height=%d, rgb565=%p", name, (const void*)src, (int)width,
               (int)height, (void*)dst);
    ORV_CHECK(height && width && src && dst, name);
    ORV_CHECK(width % 2 == 0, name);  // a chroma row of width bytes holds width / 2 pairs
    if (!aligned(src, 4) || !aligned(dst, 4)) {
        orvColorYUV420toRGB565u8C(src, width, height, dst);
        return;
    }
    const uint8_t* chroma = src + size_t(width) * height;
    runFrameBands(height, [&](uint32_t first, uint32_t rows) {
        color_YUV420toRGB565(src + size_t(first) * width, width, rows, dst + 2 * size_t(first) * width,
                             chroma + size_t(first / 2) * width);
    });
}

ORVIK_API void orvColorYUV420toRGB8888u8(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    uint32_t ys = width, cs = width, ds = rowBytes(width, 4);
    if (!width || !height ||
        !pseudo420PlanesFit("orvColorYCrCb420PseudoPlanarToRGB8888u8C", src, width, ys, cs, dst, ds))
        return;
    const uint8_t* chroma = src + size_t(ys) * height;
    runFrameBands(height, [&](uint32_t first, uint32_t rows) {
        pseudo420RgbaRows(src + size_t(first) * ys, ys, chroma + size_t(first / 2) * cs, cs,
                          dst + size_t(first) * ds, ds, width, rows, first, true);
    });
}

}  // extern "C"
