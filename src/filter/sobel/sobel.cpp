// Sobel derivative filters: entries, checks, the frame through the separable
// filter engine and the interior in row bands.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "filter/separable/separable.h"
#include "filter/sobel/sobel.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

ORV_LOG_FILE("orvikEdgeZ");

namespace orv {
namespace {

constexpr uint32_t kMinRowsPool = 64;  // interiors of fewer rows run on the caller's thread

struct SobelCall {
    const uint8_t* src;
    uint32_t width, height, srcStride;
    int16_t* dx;
    int16_t* dy;
    uint32_t dxyStride;
};

// Interior rows [first, first + count) of the planes, columns r .. width-r-1.
void interiorRows(const SobelCall& c, const SobelTaps& t, uint32_t first, uint32_t count) {
    const uint32_t r = t.n / 2, cols = c.width - 2 * r;
    const uint8_t* rows[7];
    for (uint32_t y = first; y < first + count; ++y) {
        for (uint32_t j = 0; j < t.n; ++j) rows[j] = rowAt(c.src, y - r + j, c.srcStride);
        if (c.dx) sobelValidRow(rows, t.s, t.d, t.n, cols, rowAt(c.dx, y, c.dxyStride) + r);
        if (c.dy) sobelValidRow(rows, t.d, t.s, t.n, cols, rowAt(c.dy, y, c.dxyStride) + r);
    }
}

// The interior (rows and columns where the whole window lies inside the
// image), in bands on the pool for taller images.
void interior(const SobelCall& c, uint32_t n) {
    const SobelTaps t = sobelTaps(n);
    const uint32_t r = n / 2;
    if (c.width < n || c.height < n) return;
    const uint32_t rows = c.height - 2 * r, workers = poolWorkers();
    if (workers == 1 || rows < kMinRowsPool) {
        interiorRows(c, t, r, rows);
        return;
    }
    // About four bands per worker.
    const uint32_t chunk = std::max<uint32_t>(16, (rows + 4 * workers - 1) / (4 * workers));
    runBands(poolPlan(kOrvLogFile, rows, chunk), [&](const Band& b) { interiorRows(c, t, r + b.first, b.count); });
}

// The frame of the given planes through the separable engine: on the whole
// image when it is no larger than twice the kernel, else on four strips of
// 2r rows or columns, each computed into scratch with the image's own border
// at its outer side and the half beside the image's edge copied out (the
// other half reads past the strip and is not used). Returns the engine's
// first non-zero status, or 5 without the scratch.
uint32_t sobelFrame(uint32_t n, const SobelCall& c, uint32_t borderType, uint32_t borderValue) {
    const uint32_t r = n / 2, w = c.width, h = c.height, k = 2 * r;
    if (w <= k || h <= k)
        return sobelByEngine(n, c.src, w, h, c.srcStride, c.dx, c.dy, c.dxyStride, borderType, borderValue,
                             ORV_SEP_REGION_FRAME);
    if (borderType == ORV_BORDER_UNDEFINED) return 0;  // no frame
    const uint64_t bytes = 2ull * k * std::max(w, h);
    if (bytes > UINT32_MAX) return ORV_OUT_OF_MEMORY;
    ScopedBlock scratch(uint32_t(bytes), 16);
    if (!scratch) return ORV_OUT_OF_MEMORY;
    int16_t* t = reinterpret_cast<int16_t*>(scratch.get());
    for (int16_t* plane : {c.dx, c.dy}) {
        if (!plane) continue;
        const bool isDx = plane == c.dx;
        auto strip = [&](const uint8_t* s, uint32_t sw, uint32_t sh) {
            return sobelByEngine(n, s, sw, sh, c.srcStride, isDx ? t : nullptr, isDx ? nullptr : t, 2 * sw, borderType,
                                 borderValue, ORV_SEP_REGION_FRAME);
        };
        auto put = [&](uint32_t y, uint32_t x, const int16_t* from, uint32_t count) {
            std::memcpy(rowAt(plane, y, c.dxyStride) + x, from, size_t(count) * 2);
        };
        // Top and bottom rows: strips of the whole width.
        if (uint32_t st = strip(c.src, w, k)) return st;
        for (uint32_t y = 0; y < r; ++y) put(y, 0, t + size_t(y) * w, w);
        if (uint32_t st = strip(rowAt(c.src, h - k, c.srcStride), w, k)) return st;
        for (uint32_t y = 0; y < r; ++y) put(h - r + y, 0, t + size_t(r + y) * w, w);
        // Left and right columns of the rows between.
        if (uint32_t st = strip(c.src, k, h)) return st;
        for (uint32_t y = r; y < h - r; ++y) put(y, 0, t + size_t(y) * k, r);
        if (uint32_t st = strip(c.src + (w - k), k, h)) return st;
        for (uint32_t y = r; y < h - r; ++y) put(y, w - r, t + size_t(y) * k + r, r);
    }
    return 0;
}

#define ORV_SOBEL_TRACE(name)                                                                                   \
    do {                                                                                                        \
        ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dx=%p, dy=%p, dxyStride=%d, borderType=%d", \
                   name, (const void*)src, int(srcWidth), int(srcHeight), int(srcStride), (void*)dx, (void*)dy,   \
                   int(dxyStride), int(borderType));                                                            \
        ORV_LOG_RT(1, "%s:borderValue=%d", name, int(borderValue));                                             \
    } while (0)

// The checks of every entry: zero strides defaulted, the source, the sizes
// and the strides.
bool sobelArgs(const char* name, SobelCall& c) {
    if (!c.srcStride) c.srcStride = c.width;
    if (!c.dxyStride) c.dxyStride = rowBytes(c.width, 2);
    ORV_CHECK(c.src && c.width && c.height && c.srcStride >= c.width && uint64_t(c.dxyStride) >= 2ull * c.width, name,
              false);
    c.dxyStride &= ~1u;  // whole elements
    return true;
}

// The 5x5 and 7x7 filters: every pixel, a border type other than 1 or 2 a
// zero border.
orvStatus sobelNxN(const char* name, uint32_t n, SobelCall c, uint32_t borderType, uint32_t borderValue) {
    if (!c.dx && !c.dy) return ORV_BAD_ARGUMENT;
    if (!sobelArgs(name, c)) return ORV_BAD_ARGUMENT;
    const bool typed = borderType == 1 || borderType == 2;
    const uint32_t st = sobelFrame(n, c, typed ? borderType : 1, typed ? borderValue & 0xff : 0);
    if (st) return orvStatus(st);
    interior(c, n);
    return ORV_SUCCESS;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvFilterSobel3x3u8s16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, int16_t* dx, int16_t* dy, uint32_t dxyStride,
                                           uint32_t borderType, uint32_t borderValue) {
    ORV_SOBEL_TRACE("orvFilterSobel3x3u8s16");
    if (!dx && !dy) return ORV_BAD_ARGUMENT;
    SobelCall c{src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride};
    if (!sobelArgs("orvFilterSobel3x3u8s16", c)) return ORV_BAD_ARGUMENT;
    // The frame by the border type (0: none; other than 1, 2: 3 before
    // anything is written), then the interior.
    const uint32_t st = sobelFrame(3, c, borderType, borderValue);
    if (st) return orvStatus(st);
    interior(c, 3);
    return ORV_SUCCESS;
}

ORVIK_API orvStatus orvFilterSobel5x5u8s16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, int16_t* dx, int16_t* dy, uint32_t dxyStride,
                                           uint32_t borderType, uint32_t borderValue) {
    ORV_SOBEL_TRACE("orvFilterSobel5x5u8s16");
    return sobelNxN("orvFilterSobel5x5u8s16", 5, SobelCall{src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride},
                    borderType, borderValue);
}

ORVIK_API orvStatus orvFilterSobel7x7u8s16(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, int16_t* dx, int16_t* dy, uint32_t dxyStride,
                                           uint32_t borderType, uint32_t borderValue) {
    ORV_SOBEL_TRACE("orvFilterSobel7x7u8s16");
    return sobelNxN("orvFilterSobel7x7u8s16", 7, SobelCall{src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride},
                    borderType, borderValue);
}

}  // extern "C"
