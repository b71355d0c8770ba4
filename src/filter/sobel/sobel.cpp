// Sobel derivative filters: entries, checks, the frame rows through the
// separable filter engine and the interior rows, with their frame columns,
// in row bands.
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

// The frame of one plane on an interior row: columns [x0, x1), every row of
// the window inside the image and its columns outside taken by the border
// rule (the edge column, or the value). The sums are formed modulo 2^32 and
// finished as the separable engine finishes them: the 7x7 sums saturated,
// the others kept to 16 bits.
void frameColumns(const SobelCall& c, uint32_t n, const int16_t* colTaps, const int16_t* rowTaps, uint32_t y,
                  uint32_t x0, uint32_t x1, bool replicate, uint32_t value, int16_t* out) {
    const int64_t r = n / 2, w = c.width;
    for (uint32_t x = x0; x < x1; ++x) {
        uint32_t sum = 0;
        for (uint32_t j = 0; j < n; ++j) {
            const uint8_t* row = rowAt(c.src, uint32_t(y + j - r), c.srcStride);
            for (uint32_t i = 0; i < n; ++i) {
                const int64_t xx = int64_t(x) + i - r;
                const uint32_t v = xx >= 0 && xx < w ? row[xx] : replicate ? row[xx < 0 ? 0 : w - 1] : value;
                sum += uint32_t(int32_t(colTaps[j]) * rowTaps[i]) * v;
            }
        }
        out[x] = n == 7 ? int16_t(std::clamp<int32_t>(int32_t(sum), INT16_MIN, INT16_MAX)) : int16_t(sum);
    }
}

// Interior rows [first, first + count) of the planes, columns r .. width-r-1,
// and with a border rule their frame columns.
void interiorRows(const SobelCall& c, const SobelTaps& t, uint32_t borderType, uint32_t borderValue, uint32_t first,
                  uint32_t count) {
    const uint32_t r = t.n / 2, w = c.width, cols = w - 2 * r;
    const bool frame = borderType != ORV_BORDER_UNDEFINED, replicate = borderType == ORV_BORDER_REPLICATE;
    const uint8_t* rows[7];
    for (uint32_t y = first; y < first + count; ++y) {
        for (uint32_t j = 0; j < t.n; ++j) rows[j] = rowAt(c.src, y - r + j, c.srcStride);
        for (int16_t* plane : {c.dx, c.dy}) {
            if (!plane) continue;
            const bool isDx = plane == c.dx;
            const int16_t* colTaps = isDx ? t.s : t.d;
            const int16_t* rowTaps = isDx ? t.d : t.s;
            int16_t* out = rowAt(plane, y, c.dxyStride);
            sobelValidRow(rows, colTaps, rowTaps, t.n, cols, out + r);
            if (frame) {
                frameColumns(c, t.n, colTaps, rowTaps, y, 0, r, replicate, borderValue, out);
                frameColumns(c, t.n, colTaps, rowTaps, y, w - r, w, replicate, borderValue, out);
            }
        }
    }
}

// The frame rows on one side of one plane through the separable engine: a
// strip of 2r rows computed into scratch with the image's own border at its
// outer side, and the half beside the image's edge copied out (the other
// half reads past the strip and is not used). Returns the engine's status,
// or 5 without the scratch.
enum Side : uint32_t { kTop, kBottom, kSides };

uint32_t frameSide(uint32_t n, const SobelCall& c, int16_t* plane, uint32_t side, uint32_t borderType,
                   uint32_t borderValue) {
    const uint32_t r = n / 2, w = c.width, h = c.height, k = 2 * r;
    const uint64_t bytes = 2ull * w * k;
    if (bytes > UINT32_MAX) return ORV_OUT_OF_MEMORY;
    ScopedBlock scratch(uint32_t(bytes), 16);
    if (!scratch) return ORV_OUT_OF_MEMORY;
    int16_t* t = reinterpret_cast<int16_t*>(scratch.get());
    const uint8_t* s = side == kBottom ? rowAt(c.src, h - k, c.srcStride) : c.src;
    const bool isDx = plane == c.dx;
    const uint32_t st = sobelByEngine(n, s, w, k, c.srcStride, isDx ? t : nullptr, isDx ? nullptr : t, 2 * w,
                                      borderType, borderValue, ORV_SEP_REGION_FRAME);
    if (st) return st;
    const uint32_t from = side == kTop ? 0 : r, to = side == kTop ? 0 : h - r;
    for (uint32_t y = 0; y < r; ++y)
        std::memcpy(rowAt(plane, to + y, c.dxyStride), t + size_t(from + y) * w, size_t(w) * 2);
    return 0;
}

// Every pixel the border type defines, frame rows (through the engine) and
// interior rows: on the caller's thread, or as one pool run whose units are
// the frame's top and bottom and the interior's bands. Images no larger than twice the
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
        interiorRows(c, t, borderType, borderValue, r, rows);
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
            interiorRows(c, t, borderType, borderValue, r + first, std::min(chunk, rows - first));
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
