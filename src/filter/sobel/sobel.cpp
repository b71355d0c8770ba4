// Sobel derivative filters: entries, checks, and every row of the planes in
// row bands, the rows and columns outside the image by the border rule.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "filter/gradient/gradient.h"
#include "filter/sobel/sobel.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_saturate.h"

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
// or the value.
struct Border {
    bool frame = false, replicate = false;
    uint32_t value = 0;
    bool frameOnly = false;  // the frame of width n/2 only
};

// The window's rows of output row y: rows outside the image the edge row
// (replicate) or null, a row of the value.
void windowOf(const SobelCall& c, uint32_t n, const Border& b, uint32_t y, const uint8_t** rows) {
    const int64_t r = n / 2, h = c.height;
    for (uint32_t j = 0; j < n; ++j) {
        const int64_t yy = int64_t(y) + j - r;
        const bool out = yy < 0 || yy >= h;
        rows[j] = out && !b.replicate ? nullptr
                                      : rowAt(c.src, uint32_t(std::clamp<int64_t>(yy, 0, h - 1)), c.srcStride);
    }
}

// Columns [x0, x1) of one plane's output row over the window's rows, pixel
// by pixel, for a value outside 8 bits, as the separable engine forms them:
// the column sums modulo 2^32 kept to 16 bits, then the row sums modulo 2^32
// saturated (7x7) or kept to 16 bits.
void wideValueColumns(uint32_t width, uint32_t n, const int16_t* colTaps, const int16_t* rowTaps,
                      const uint8_t* const* rows, uint32_t x0, uint32_t x1, const Border& b, int16_t* out) {
    const int64_t r = n / 2, w = width;
    for (uint32_t x = x0; x < x1; ++x) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t xx = int64_t(x) + i - r;
            const bool inside = xx >= 0 && xx < w;
            const int64_t xc = b.replicate ? std::clamp<int64_t>(xx, 0, w - 1) : xx;
            uint32_t col = 0;
            for (uint32_t j = 0; j < n; ++j)
                col += uint32_t(int32_t(colTaps[j])) * (rows[j] && (inside || b.replicate) ? rows[j][xc] : b.value);
            sum += uint32_t(int32_t(rowTaps[i])) * uint32_t(int32_t(int16_t(col)));
        }
        out[x] = n == 7 ? satS16(int32_t(sum)) : int16_t(sum);
    }
}

// Rows [first, first + count) of the planes: columns r .. width-r-1 and,
// with a border rule, the frame columns. The 3x3 rows inside the image with
// both planes asked take the gradient kernel, which forms both in one pass.
void planeRows(const SobelCall& c, const SobelTaps& t, const Border& b, uint32_t first, uint32_t count) {
    static constexpr GradKind kSobel3{GradOp::Sobel, GradOut::S16, false};
    const uint32_t r = t.n / 2, w = c.width, h = c.height, end = first + count;
    const bool both = t.n == 3 && c.dx && c.dy && w > 2;
    const uint32_t k0 = both ? std::max(first, 1u) : end, k1 = both ? std::min(end, h - 1) : end;
    if (k0 < k1)
        gradientRows(kSobel3, rowAt(c.src, k0 - 1, c.srcStride), w, k1 - k0 + 2, c.srcStride,
                     reinterpret_cast<uint8_t*>(c.out(c.dx, k0)), reinterpret_cast<uint8_t*>(c.out(c.dy, k0)),
                     c.dxyStride);
    // The frame columns [0, left) and [right, width).
    const uint32_t left = std::min(r, w), right = std::max(left, w > r ? w - r : 0);
    const bool wideValue = b.frame && !b.replicate && b.value > 255;
    const uint8_t* rows[7];
    for (uint32_t y = first; y < end; ++y) {
        const bool kernelRow = y >= k0 && y < k1;
        if (kernelRow && !b.frame) continue;
        windowOf(c, t.n, b, y, rows);
        const bool rowInside = y >= r && y + r < h;
        for (int16_t* plane : {c.dx, c.dy}) {
            if (!plane) continue;
            const bool isDx = plane == c.dx;
            int16_t* out = c.out(plane, y);
            auto vec = [&](uint32_t x0, uint32_t x1) {
                sobelRow(rows, t.n, isDx, w, x0, x1, b.replicate, uint8_t(b.value), out);
            };
            auto wide = [&](uint32_t x0, uint32_t x1) {
                wideValueColumns(w, t.n, isDx ? t.s : t.d, isDx ? t.d : t.s, rows, x0, x1, b, out);
            };
            const bool inner = !kernelRow && !(b.frameOnly && rowInside);  // the inner columns too
            if (!b.frame) {
                vec(r, w - r);  // rows and columns inside the image
            } else if (!wideValue) {
                if (inner) {
                    vec(0, w);
                } else {
                    vec(0, left);
                    vec(right, w);
                }
            } else {
                if (inner) {
                    if (rowInside) vec(left, right);
                    else wide(left, right);
                }
                wide(0, left);
                wide(right, w);
            }
        }
    }
}

// Every pixel the border type defines: the rows in bands, each row's window
// taking the rows outside the image by the border rule, on the caller's
// thread or as one pool run. No scratch: nothing can fail once the border
// type is accepted (other than 0, 1, 2: 3 before anything is written).
uint32_t sobelPlanes(uint32_t n, const SobelCall& c, uint32_t borderType, uint32_t borderValue) {
    const SobelTaps t = sobelTaps(n);
    const uint32_t r = n / 2, w = c.width, h = c.height;
    Border b;
    b.frame = borderType != ORV_BORDER_UNDEFINED;
    if (b.frame && borderType != ORV_BORDER_CONSTANT && borderType != ORV_BORDER_REPLICATE) return ORV_BAD_ARGUMENT;
    b.replicate = borderType == ORV_BORDER_REPLICATE;
    b.value = borderValue;
    // Without a border rule only the interior, which a small image lacks.
    if (!b.frame && (w <= 2 * r || h <= 2 * r)) return 0;
    const uint32_t y0 = b.frame ? 0 : r, rows = h - 2 * y0, workers = poolWorkers();
    if (workers == 1 || rows < kMinRowsPool) {
        planeRows(c, t, b, y0, rows);
        return 0;
    }
    // About four bands per worker.
    const uint32_t chunk = std::max<uint32_t>(16, (rows + 4 * workers - 1) / (4 * workers));
    runBands(BandPlan::pool(kOrvLogFile, rows, chunk),
             [&](const Band& band) { planeRows(c, t, b, y0 + band.first, band.count); });
    return 0;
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
// zero border. The rows read the border by the rule in place, with no
// bordered copy of the source and no scratch, so these filters have no
// allocation to fail (iorvFilterSobelNxNu8s16NoPad, sobel_nopad.cpp, is the
// form of them that takes its interior from the N x N correlation instead).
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

void sobelFrame(uint32_t n, const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t* dx, int16_t* dy,
                uint32_t dxyStride, bool replicate, uint32_t value) {
    SobelCall c{src, w, h, srcStride, dx, dy, dxyStride};
    Border b;
    b.frame = b.frameOnly = true;
    b.replicate = replicate;
    b.value = value;
    planeRows(c, sobelTaps(n), b, 0, h);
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
