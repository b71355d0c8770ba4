// Sobel derivative filters: entries, checks, the frame through the separable
// filter engine and the interior in row bands.
#include <algorithm>
#include <atomic>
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

// One side of the frame of one plane through the separable engine: a strip
// of 2r rows (top, bottom) or columns (left, right) computed into scratch
// with the image's own border at its outer side, and the half beside the
// image's edge copied out (the other half reads past the strip and is not
// used); the left and right sides cover the rows between the top and
// bottom ones. Returns the engine's status, or 5 without the scratch.
enum Side : uint32_t { kTop, kBottom, kLeft, kRight, kSides };

uint32_t frameSide(uint32_t n, const SobelCall& c, int16_t* plane, uint32_t side, uint32_t borderType,
                   uint32_t borderValue) {
    const uint32_t r = n / 2, w = c.width, h = c.height, k = 2 * r;
    const bool rows = side == kTop || side == kBottom;
    const uint32_t sw = rows ? w : k, sh = rows ? k : h;
    const uint64_t bytes = 2ull * sw * sh;
    if (bytes > UINT32_MAX) return ORV_OUT_OF_MEMORY;
    ScopedBlock scratch(uint32_t(bytes), 16);
    if (!scratch) return ORV_OUT_OF_MEMORY;
    int16_t* t = reinterpret_cast<int16_t*>(scratch.get());
    const uint8_t* s = side == kBottom ? rowAt(c.src, h - k, c.srcStride) : side == kRight ? c.src + (w - k) : c.src;
    const bool isDx = plane == c.dx;
    const uint32_t st = sobelByEngine(n, s, sw, sh, c.srcStride, isDx ? t : nullptr, isDx ? nullptr : t, 2 * sw,
                                      borderType, borderValue, ORV_SEP_REGION_FRAME);
    if (st) return st;
    auto put = [&](uint32_t y, uint32_t x, const int16_t* from, uint32_t count) {
        std::memcpy(rowAt(plane, y, c.dxyStride) + x, from, size_t(count) * 2);
    };
    switch (side) {
    case kTop:
        for (uint32_t y = 0; y < r; ++y) put(y, 0, t + size_t(y) * w, w);
        break;
    case kBottom:
        for (uint32_t y = 0; y < r; ++y) put(h - r + y, 0, t + size_t(r + y) * w, w);
        break;
    case kLeft:
        for (uint32_t y = r; y < h - r; ++y) put(y, 0, t + size_t(y) * k, r);
        break;
    default:
        for (uint32_t y = r; y < h - r; ++y) put(y, w - r, t + size_t(y) * k + r, r);
        break;
    }
    return 0;
}

// Every pixel the border type defines, frame (through the engine) and
// interior: on the caller's thread, or as one pool run whose units are the
// frame's sides and the interior's bands. Images no larger than twice the
// kernel have their whole frame computed by the engine at once. A border
// type the engine refuses returns 3 before anything is written.
uint32_t sobelPlanes(uint32_t n, const SobelCall& c, uint32_t borderType, uint32_t borderValue) {
    const SobelTaps t = sobelTaps(n);
    const uint32_t r = n / 2, w = c.width, h = c.height;
    if (w <= 2 * r || h <= 2 * r)
        return sobelByEngine(n, c.src, w, h, c.srcStride, c.dx, c.dy, c.dxyStride, borderType, borderValue,
                             ORV_SEP_REGION_FRAME);
    const bool frame = borderType != ORV_BORDER_UNDEFINED;
    if (frame && borderType != ORV_BORDER_CONSTANT && borderType != ORV_BORDER_REPLICATE) return ORV_BAD_ARGUMENT;
    int16_t* planes[2];
    uint32_t count = 0;
    for (int16_t* p : {c.dx, c.dy})
        if (p) planes[count++] = p;
    const uint32_t sides = frame ? count * kSides : 0;
    const uint32_t rows = h - 2 * r, workers = poolWorkers();
    if (workers == 1 || rows < kMinRowsPool) {
        for (uint32_t u = 0; u < sides; ++u)
            if (uint32_t st = frameSide(n, c, planes[u / kSides], u % kSides, borderType, borderValue)) return st;
        interiorRows(c, t, r, rows);
        return 0;
    }
    // About four interior bands per worker, after the sides.
    const uint32_t chunk = std::max<uint32_t>(16, (rows + 4 * workers - 1) / (4 * workers));
    const uint32_t bands = (rows + chunk - 1) / chunk;
    std::atomic<uint32_t> status{0};
    runBands(poolPlan(kOrvLogFile, sides + bands, 1), [&](const Band& b) {
        for (uint32_t u = b.first; u < b.first + b.count; ++u) {
            if (u < sides) {
                const uint32_t st = frameSide(n, c, planes[u / kSides], u % kSides, borderType, borderValue);
                if (st) {
                    uint32_t none = 0;
                    status.compare_exchange_strong(none, st);
                }
                continue;
            }
            const uint32_t first = (u - sides) * chunk;
            interiorRows(c, t, r + first, std::min(chunk, rows - first));
        }
    });
    return status.load();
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
    return orvStatus(sobelPlanes(n, c, typed ? borderType : 1, typed ? borderValue & 0xff : 0));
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
    return orvStatus(sobelPlanes(3, c, borderType, borderValue));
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
