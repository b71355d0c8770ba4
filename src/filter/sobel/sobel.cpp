// Sobel derivative filters: entries, checks, and every row of the planes in
// row bands, the rows and columns outside the image by the border rule.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>

#include "filter/gradient/gradient.h"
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

// The planes' row y at dx, dy + (y - row0) strides.
struct SobelCall {
    const uint8_t* src;
    uint32_t width, height, srcStride;
    int16_t* dx;
    int16_t* dy;
    uint32_t dxyStride;
    uint32_t row0 = 0;

    int16_t* out(int16_t* plane, uint32_t y) const { return rowAt(plane, y - row0, dxyStride); }
};

// What stands outside the image: nothing (interior only), the edge pixel,
// or the value (`fill` a row of it when it fits in 8 bits).
struct Border {
    bool frame = false, replicate = false;
    uint32_t value = 0;
    const uint8_t* fill = nullptr;
};

// The window's rows of output row y: rows outside the image the edge row or
// the value's row.
void windowOf(const SobelCall& c, uint32_t n, const Border& b, uint32_t y, const uint8_t** rows) {
    const int64_t r = n / 2, h = c.height;
    for (uint32_t j = 0; j < n; ++j) {
        const int64_t yy = int64_t(y) + j - r;
        const bool out = yy < 0 || yy >= h;
        rows[j] = out && !b.replicate ? b.fill : rowAt(c.src, uint32_t(std::clamp<int64_t>(yy, 0, h - 1)), c.srcStride);
    }
}

// Columns [x0, x1) of one plane's output row over the window's rows, the
// columns outside the image taken by the border rule. The sums are formed
// modulo 2^32 and finished as the separable engine finishes them: the 7x7
// sums saturated, the others kept to 16 bits.
void frameColumns(uint32_t width, uint32_t n, const int16_t* colTaps, const int16_t* rowTaps,
                  const uint8_t* const* rows, uint32_t x0, uint32_t x1, const Border& b, int16_t* out) {
    const int64_t r = n / 2, w = width;
    for (uint32_t x = x0; x < x1; ++x) {
        uint32_t sum = 0;
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i) {
                const int64_t xx = int64_t(x) + i - r;
                const uint32_t v = xx >= 0 && xx < w ? rows[j][xx] : b.replicate ? rows[j][xx < 0 ? 0 : w - 1]
                                                                                 : b.value;
                sum += uint32_t(int32_t(colTaps[j]) * rowTaps[i]) * v;
            }
        out[x] = n == 7 ? int16_t(std::clamp<int32_t>(int32_t(sum), INT16_MIN, INT16_MAX)) : int16_t(sum);
    }
}

// Rows [first, first + count) of the planes: columns r .. width-r-1 and,
// with a border rule, the frame columns. The 3x3 rows inside the image with
// both planes asked take the gradient kernel, which forms both in one pass.
void planeRows(const SobelCall& c, const SobelTaps& t, const Border& b, uint32_t first, uint32_t count) {
    static constexpr GradKind kSobel3{GradOp::Sobel, GradOut::S16, false};
    const uint32_t r = t.n / 2, w = c.width, cols = w - 2 * r, end = first + count;
    const bool both = t.n == 3 && c.dx && c.dy;
    const uint32_t k0 = both ? std::max(first, 1u) : end, k1 = both ? std::min(end, c.height - 1) : end;
    if (k0 < k1)
        gradientRows(kSobel3, rowAt(c.src, k0 - 1, c.srcStride), w, k1 - k0 + 2, c.srcStride,
                     reinterpret_cast<uint8_t*>(c.out(c.dx, k0)), reinterpret_cast<uint8_t*>(c.out(c.dy, k0)),
                     c.dxyStride);
    const uint8_t* rows[7];
    for (uint32_t y = first; y < end; ++y) {
        const bool kernelRow = y >= k0 && y < k1;
        if (kernelRow && !b.frame) continue;
        windowOf(c, t.n, b, y, rows);
        for (int16_t* plane : {c.dx, c.dy}) {
            if (!plane) continue;
            const bool isDx = plane == c.dx;
            const int16_t* colTaps = isDx ? t.s : t.d;
            const int16_t* rowTaps = isDx ? t.d : t.s;
            int16_t* out = c.out(plane, y);
            if (!kernelRow) sobelValidRow(rows, colTaps, rowTaps, t.n, cols, out + r);
            if (b.frame) {
                frameColumns(w, t.n, colTaps, rowTaps, rows, 0, r, b, out);
                frameColumns(w, t.n, colTaps, rowTaps, rows, w - r, w, b, out);
            }
        }
    }
}

// The frame rows on one side of one plane through the separable engine, for
// a value outside 8 bits: a strip of 2r rows computed into scratch with the
// image's own border at its outer side, and the half beside the image's
// edge copied out (the other half reads past the strip and is not used).
// Returns the engine's status, or 5 without the scratch.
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

// Every pixel the border type defines: the rows in bands, each row's window
// taking the rows outside the image by the border rule (a value outside 8
// bits: the frame rows through the engine, as units of their own), on the
// caller's thread or as one pool run. Images no larger than twice the kernel
// have their whole frame computed by the engine at once. A border type the
// engine refuses returns 3 before anything is written.
uint32_t sobelPlanes(uint32_t n, const SobelCall& c, uint32_t borderType, uint32_t borderValue) {
    const SobelTaps t = sobelTaps(n);
    const uint32_t r = n / 2, w = c.width, h = c.height;
    if (w <= 2 * r || h <= 2 * r)
        return sobelByEngine(n, c.src, w, h, c.srcStride, c.dx, c.dy, c.dxyStride, borderType, borderValue,
                             ORV_SEP_REGION_FRAME);
    Border b;
    b.frame = borderType != ORV_BORDER_UNDEFINED;
    if (b.frame && borderType != ORV_BORDER_CONSTANT && borderType != ORV_BORDER_REPLICATE) return ORV_BAD_ARGUMENT;
    b.replicate = borderType == ORV_BORDER_REPLICATE;
    b.value = borderValue;
    const bool engineRows = b.frame && !b.replicate && borderValue > 255;
    ScopedBlock fill;
    if (b.frame && !b.replicate && !engineRows) {
        fill = ScopedBlock(w, 16);
        if (!fill) return ORV_OUT_OF_MEMORY;
        std::memset(fill.get(), int(borderValue), w);
        b.fill = fill.get();
    }
    int16_t* planes[2];
    uint32_t count = 0;
    for (int16_t* p : {c.dx, c.dy})
        if (p) planes[count++] = p;
    const uint32_t sides = engineRows ? count * kSides : 0;
    const uint32_t y0 = b.frame && !engineRows ? 0 : r, rows = h - 2 * y0, workers = poolWorkers();
    if (workers == 1 || rows < kMinRowsPool) {
        for (uint32_t u = 0; u < sides; ++u)
            if (uint32_t st = frameSide(n, c, planes[u / kSides], u % kSides, borderType, borderValue)) return st;
        planeRows(c, t, b, y0, rows);
        return 0;
    }
    // About four bands per worker, after the sides.
    const uint32_t chunk = std::max<uint32_t>(16, (rows + 4 * workers - 1) / (4 * workers));
    const uint32_t bands = (rows + chunk - 1) / chunk;
    std::atomic<uint32_t> status{0};
    runBands(poolPlan(kOrvLogFile, sides + bands, 1), [&](const Band& band) {
        for (uint32_t u = band.first; u < band.first + band.count; ++u) {
            if (u < sides) {
                const uint32_t st = frameSide(n, c, planes[u / kSides], u % kSides, borderType, borderValue);
                if (st) {
                    uint32_t none = 0;
                    status.compare_exchange_strong(none, st);
                }
                continue;
            }
            const uint32_t first = (u - sides) * chunk;
            planeRows(c, t, b, y0 + first, std::min(chunk, rows - first));
        }
    });
    return status.load();
}

#define ORV_SOBEL_TRACE(name) \
    sobelTrace(name, src, srcWidth, srcHeight, srcStride, dx, dy, dxyStride, borderType, borderValue)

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

void sobelTrace(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                const int16_t* dx, const int16_t* dy, uint32_t dxyStride, uint32_t borderType, uint32_t borderValue) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dx=%p, dy=%p, dxyStride=%d, borderType=%d",
               name, (const void*)src, int(srcWidth), int(srcHeight), int(srcStride), (const void*)dx,
               (const void*)dy, int(dxyStride), int(borderType));
    ORV_LOG_RT(1, "%s:borderValue=%d", name, int(borderValue));
}

void sobelReplicatedRows(uint32_t n, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx,
                         int16_t* dy, uint32_t dxyStride, uint32_t row0, uint32_t first, uint32_t count) {
    SobelCall c{src, w, h, srcStride, dx, dy, dxyStride, row0};
    Border b;
    b.frame = b.replicate = true;
    planeRows(c, sobelTaps(n), b, first, count);
}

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
