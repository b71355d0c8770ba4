// Gradients and edge weighting: the C forms, pixel by pixel from the
// definition, and the exported reference functions built on them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "filter/gradient/gradient.h"
#include "orv_check.h"
#include "orv_elementwise.h"
#include "orv_log.h"

// Computes 3x3 derivatives one pixel at a time in plain scalar code and exports them as reference
// functions. An exported call passes through pairsC or planesC, which drop null pointers and place
// the first output row; gradientC then walks the interior, takes two sums per pixel and writes
// them in the wanted element form. The float-image Sobel and the wavelet edge weighting have loops
// of their own. Nothing is kept between calls, and border pixels of an output plane keep their old
// contents. The vector kernels hand narrow rows to gradientC, so its placement and values have to
// match theirs.
ORV_LOG_FILE("orvikEdgeZ");

namespace orv {
namespace {

// Central differences stay within 255 in magnitude, Sobel sums within 4 * 255 = 1020 and Scharr
// sums within 16 * 255 = 4080, so either sum also fits an int16_t.
struct Sums {
    int32_t gx, gy;
};

// The two sums of pixel (x, y) of an 8-bit image.
Sums sums(GradOp op, const uint8_t* src, uint32_t ss, uint32_t x, uint32_t y) {
    // The row number widens before it is multiplied, so the byte offset of a large image does not
    // wrap at 32 bits. The pixel must be an interior one, or an offset of -1 or 1 leaves the
    // image.
    auto p = [&](int dx, int dy) -> int32_t { return src[size_t(int64_t(y) + dy) * ss + size_t(int64_t(x) + dx)]; };
    if (op == GradOp::Central) return {p(1, 0) - p(-1, 0), p(0, 1) - p(0, -1)};
    // For columns of 10 on the left and 20 on the right, Sobel gives gx = 10 + 2 * 10 + 10 = 40
    // and Scharr 30 + 100 + 30 = 160, with gy = 0 for both.
    const int32_t side = op == GradOp::Sobel ? 1 : 3, centre = op == GradOp::Sobel ? 2 : 10;
    return {side * (p(1, -1) - p(-1, -1)) + centre * (p(1, 0) - p(-1, 0)) + side * (p(1, 1) - p(-1, 1)),
            side * (p(-1, 1) - p(-1, -1)) + centre * (p(0, 1) - p(0, -1)) + side * (p(1, 1) - p(1, -1))};
}

void store(GradOut o, uint8_t* at, int32_t v) {
    switch (o) {
    case GradOut::S16: storeAt<int16_t>(at, int16_t(v)); break;
    // The arithmetic shift rounds towards minus infinity: 7 becomes 0, but -1 becomes -1.
    case GradOut::S16Shift3: storeAt<int16_t>(at, int16_t(v >> 3)); break;
    // Sobel sums of -1020 .. 1020 shift to -128 .. 127, which just fills an int8_t. A Scharr sum
    // does not fit: 4080 >> 3 is 510.
    case GradOut::S8Shift3: storeAt<int8_t>(at, int8_t(v >> 3)); break;
    case GradOut::F32: storeAt<float>(at, float(v)); break;
    // Scaling by a power of two keeps the fraction that the shifted forms lose: 7 becomes 0.875.
    case GradOut::F32Eighth: storeAt<float>(at, float(v) * 0.125f); break;
    // The edge image needs both sums for one byte, so gradientC writes it directly and does not
    // come here.
    case GradOut::EdgeU8: break;
    }
}

// The stride counts bytes while x counts 4-byte elements, hence the byte pointer.
inline float pixelF(const float* src, uint32_t ss, uint32_t x, uint32_t y) {
    return loadAt<float>(reinterpret_cast<const uint8_t*>(src) + size_t(y) * ss + size_t(x) * 4);
}

}  // namespace

void gradientC(const GradKind& k, const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
               uint8_t* dx, uint8_t* dy, uint32_t stride) {
    if (width < 3 || height < 3) return;
    const uint32_t e = gradOutBytes(k.out);
    // Each row has to start on a whole element: a stride of 1003 with 4-byte elements steps by
    // 1000.
    stride -= stride % e;
    for (uint32_t y = 1; y + 1 < height; ++y) {
        for (uint32_t x = 1; x + 1 < width; ++x) {
            const Sums s = sums(k.op, src, srcStride, x, y);
            const size_t row = size_t(y - 1) * stride;
            if (k.out == GradOut::EdgeU8) {
                // This case is tested first, so the edge image ignores the interleaved flag and
                // dy. Sums of -200 and 100 give 300, stored as 255.
                dx[row + x] = uint8_t(std::min(std::abs(s.gx) + std::abs(s.gy), 255));
            } else if (k.interleaved && k.out != GradOut::S8Shift3) {
                // Pairs start with column 1, so no space is left for the border: with 2-byte
                // elements the pair of x = 5 begins 16 bytes into the row. dx is not tested for
                // null here; the caller must supply it.
                uint8_t* at = dx + row + size_t(x - 1) * 2 * e;
                store(k.out, at, s.gx);
                store(k.out, at + e, s.gy);
            } else {
                // Planes keep the source column, so elements 0 and width - 1 of a row stay
                // untouched. Either plane may be left out.
                if (dx) store(k.out, dx + row + size_t(x) * e, s.gx);
                if (dy) store(k.out, dy + row + size_t(x) * e, s.gy);
            }
        }
    }
}

void sobelF32C(const float* src, uint32_t width, uint32_t height, uint32_t srcStride, float* dx, float* dy,
               uint32_t stride) {
    if (width < 3 || height < 3) return;
    // Both strides come in bytes and are cut to whole floats, the same way for source and output.
    srcStride -= srcStride % 4;
    stride -= stride % 4;
    uint8_t* dxb = reinterpret_cast<uint8_t*>(dx);
    uint8_t* dyb = reinterpret_cast<uint8_t*>(dy);
    for (uint32_t y = 1; y + 1 < height; ++y) {
        for (uint32_t x = 1; x + 1 < width; ++x) {
            auto p = [&](uint32_t xx, uint32_t yy) { return pixelF(src, srcStride, xx, yy); };
            const float a = p(x + 1, y - 1) - p(x - 1, y - 1);
            const float c = p(x + 1, y) - p(x - 1, y);
            const float b = p(x + 1, y + 1) - p(x - 1, y + 1);
            auto d = [&](uint32_t xx) { return p(xx, y + 1) - p(xx, y - 1); };
            // The middle row joins the row above first and the row below last. Floating-point
            // addition is not associative, so another grouping can change the last bit of a
            // reference value.
            const float gx = (std::fma(c, 2.0f, a) + b) * 0.125f;
            // The right neighbour is added before the left one, the reverse of SobelF32Pixel, so
            // dy can differ from the row kernel in its last bits.
            const float gy = (std::fma(d(x), 2.0f, d(x + 1)) + d(x - 1)) * 0.125f;
            storeAt<float>(dxb + size_t(y - 1) * stride + size_t(x) * 4, gx);
            storeAt<float>(dyb + size_t(y - 1) * stride + size_t(x) * 4, gy);
        }
    }
}

// ---- edge weighting ----

namespace {

// One detail coefficient c with gradient g and threshold t, in 32-bit
// arithmetic that wraps.
int16_t weighCoefficient(int16_t c, int32_t g, int32_t t, int32_t weight, int32_t edgeLimit, int32_t factor) {
    // The magnitude is taken in 32 bits because that of -32768 does not fit an int16_t.
    const int32_t a = c < 0 ? -int32_t(c) : int32_t(c);
    // The gain is in units of 1/32768 and grows with the gradient until g reaches edgeLimit.
    // Unsigned arithmetic makes an overflow wrap instead of being undefined.
    const uint32_t gain = uint32_t(weight) + uint32_t(std::min(g, edgeLimit)) * uint32_t(factor);
    // Adding 16384 before the shift rounds to nearest. With weight 16384, g = 10, edgeLimit 100
    // and factor 100 the gain is 17384, and a = 40 gives 711744 >> 15 = 21.
    const uint32_t p = (16384u + gain * uint32_t(a)) >> 15;
    const int32_t shrunk = int32_t(uint32_t(a) - uint32_t(t));
    // The larger of the scaled and the threshold-reduced magnitude wins. For a = 40 and p = 21, t
    // = 12 gives 28 and t = 30 gives 21. p is at most 131071 as an int32_t and never negative, so
    // a negative shrunk value cannot win.
    const int32_t r = std::max(int32_t(p), shrunk);
    // The sign of c is put back and the low 16 bits are kept, so a magnitude too large for an
    // int16_t wraps rather than saturates.
    return int16_t(uint16_t(c > 0 ? uint32_t(r) : 0u - uint32_t(r)));
}

}  // namespace

void edgeWeightingC(int16_t* map, uint32_t width, uint32_t height, uint32_t stride, int32_t weight, int32_t edgeLimit,
                    int32_t hlThreshold, int32_t hhThreshold, int32_t edgeDenoiseFactor) {
    // A limit of zero switches the whole step off: even the plain weight is not applied.
    if (edgeLimit == 0) return;
    // The low band takes the larger half of an odd size: a width of 5 gives 3 low and 2 detail
    // columns.
    const uint32_t w2 = width / 2 + width % 2, h2 = height / 2 + height % 2;
    // The gradients need two rows and two columns of the low band.
    if (w2 < 2 || h2 < 2) return;
    // The low band lies top left, with detail bands to its right, below it and diagonally. Only
    // details are written and gradients read only the low band, so updating in place does not
    // disturb later gradients.
    auto at = [&](uint32_t i, uint32_t j) -> int16_t& { return map[size_t(i) * stride + j]; };
    // The low band beyond its edges: index -1 reflects to 1, the index past
    // the last repeats the last.
    auto low = [&](int64_t i, int64_t j) -> int32_t {
        // With h2 = 3, rows -1 .. 3 read rows 1, 0, 1, 2, 2.
        i = i < 0 ? 1 : i >= h2 ? h2 - 1 : i;
        j = j < 0 ? 1 : j >= w2 ? w2 - 1 : j;
        return at(uint32_t(i), uint32_t(j));
    };
    // sh smooths along a row and sv down a column, both with weights 1, 2, 1. Four times a 16-bit
    // value leaves ample room in 32 bits.
    auto sh = [&](int64_t i, int64_t j) { return low(i, j - 1) + 2 * low(i, j) + low(i, j + 1); };
    auto sv = [&](int64_t i, int64_t j) { return low(i - 1, j) + 2 * low(i, j) + low(i + 1, j); };
    const uint32_t hlCols = width - w2, lhRows = height - h2;
    for (uint32_t i = 0; i < h2; ++i) {
        for (uint32_t j = 0; j < w2; ++j) {
            // Low columns of 100 and 130 give sv values of 400 and 520, so gx = 120 while gy = 0.
            // In the last column j + 1 repeats j, which makes gx zero there.
            const int32_t gx = std::abs(sv(i, j) - sv(i, j + 1));
            const int32_t gy = std::abs(sh(i, j) - sh(i + 1, j));
            // With an odd height, the last row of the right-hand band is left as it is; the lower
            // band likewise keeps its last column when the width is odd.
            const bool hl = j < hlCols && !(height % 2 && i == h2 - 1);
            const bool lh = i < lhRows && !(width % 2 && j == w2 - 1);
            if (hl) {
                int16_t& c = at(i, w2 + j);
                c = weighCoefficient(c, gx, hlThreshold, weight, edgeLimit, edgeDenoiseFactor);
            }
            if (lh) {
                int16_t& c = at(h2 + i, j);
                // The lower band uses the vertical gradient but shares hlThreshold with the
                // right-hand band.
                c = weighCoefficient(c, gy, hlThreshold, weight, edgeLimit, edgeDenoiseFactor);
            }
            if (j < hlCols && i < lhRows) {
                int16_t& c = at(h2 + i, w2 + j);
                // The diagonal band takes the mean of both gradients and its own threshold. It
                // needs no odd-size test, since hlCols and lhRows already end before the extra low
                // column or row.
                c = weighCoefficient(c, (gx + gy) >> 1, hhThreshold, weight, edgeLimit, edgeDenoiseFactor);
            }
        }
    }
}

}  // namespace orv

// ---- the exported references ----

namespace orv {
namespace {

// The reference of kind k over pairs or planes; null pointers write nothing.
void pairsC(const GradKind& k, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, void* gradients,
            uint32_t gs) {
    // No row is skipped: the first pair at gradients belongs to pixel (1, 1). Sizes below 3 are
    // left to gradientC.
    if (src && gradients) gradientC(k, src, w, h, ss, static_cast<uint8_t*>(gradients), nullptr, gs);
}
void planesC(const GradKind& k, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, void* dx, void* dy,
             uint32_t ds) {
    if (!src || !dx || !dy || w < 3 || h < 3) return;
    // The stride is rounded before it is used as an offset, so that the skipped row is as long as
    // the rows gradientC steps over.
    ds -= ds % gradOutBytes(k.out);
    // gradientC puts source row 1 at the pointer it gets. Starting one stride in makes plane row y
    // match source row y and leaves row 0 unwritten.
    gradientC(k, src, w, h, ss, static_cast<uint8_t*>(dx) + ds, static_cast<uint8_t*>(dy) + ds, ds);
}

}  // namespace
}  // namespace orv

using orv::GradKind;
using orv::GradOp;
using orv::GradOut;

// Central differences are not halved, so the results span -255 .. 255.
ORVIK_API void orvImageGradientInterleaveds16C(const uint8_t* src, uint32_t width, uint32_t height,
                                               uint32_t srcStride, int16_t* gradients, uint32_t gradStride) {
    orv::pairsC({GradOp::Central, GradOut::S16, true}, src, width, height, srcStride, gradients, gradStride);
}
ORVIK_API void orvImageGradientInterleavedf32C(const uint8_t* src, uint32_t width, uint32_t height,
                                               uint32_t srcStride, float* gradients, uint32_t gradStride) {
    orv::pairsC({GradOp::Central, GradOut::F32, true}, src, width, height, srcStride, gradients, gradStride);
}
ORVIK_API void orvImageGradientPlanars16C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                          int16_t* dx, int16_t* dy, uint32_t dxyStride) {
    orv::planesC({GradOp::Central, GradOut::S16, false}, src, width, height, srcStride, dx, dy, dxyStride);
}
ORVIK_API void orvImageGradientPlanarf32C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                          float* dx, float* dy, uint32_t dxyStride) {
    orv::planesC({GradOp::Central, GradOut::F32, false}, src, width, height, srcStride, dx, dy, dxyStride);
}
ORVIK_API void orvImageGradientSobelInterleaveds16_v2C(const uint8_t* src, uint32_t width, uint32_t height,
                                                       uint32_t srcStride, int16_t* gradients, uint32_t gradStride) {
    orv::pairsC({GradOp::Sobel, GradOut::S16Shift3, true}, src, width, height, srcStride, gradients, gradStride);
}
ORVIK_API void orvImageGradientSobelInterleaveds16_v3C(const uint8_t* src, uint32_t width, uint32_t height,
                                                       uint32_t srcStride, int16_t* gradients, uint32_t gradStride) {
    orv::pairsC({GradOp::Sobel, GradOut::S16, true}, src, width, height, srcStride, gradients, gradStride);
}
ORVIK_API void orvImageGradientSobelPlanars16_v2C(const uint8_t* src, uint32_t width, uint32_t height,
                                                  uint32_t srcStride, int16_t* dx, int16_t* dy, uint32_t dxyStride) {
    orv::planesC({GradOp::Sobel, GradOut::S16Shift3, false}, src, width, height, srcStride, dx, dy, dxyStride);
}
ORVIK_API uint32_t iorvSobelPlanars16C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       int16_t* dx, int16_t* dy, uint32_t dxyStride) {
    // This test comes first: two null planes are an error even when the source is null or too
    // small, cases that otherwise return success with nothing written.
    if (!dx && !dy) return ORV_BAD_ARGUMENT;
    if (!src || width < 3 || height < 3) return ORV_SUCCESS;
    dxyStride -= dxyStride % 2;
    // An absent plane must stay null. Adding the stride to it would give a pointer that gradientC
    // takes for a real plane.
    uint8_t* x = dx ? reinterpret_cast<uint8_t*>(dx) + dxyStride : nullptr;
    uint8_t* y = dy ? reinterpret_cast<uint8_t*>(dy) + dxyStride : nullptr;
    orv::gradientC({GradOp::Sobel, GradOut::S16, false}, src, width, height, srcStride, x, y, dxyStride);
    return ORV_SUCCESS;
}
ORVIK_API void orvImageGradientSobelPlanars16_v3C(const uint8_t* src, uint32_t width, uint32_t height,
                                                  uint32_t srcStride, int16_t* dx, int16_t* dy, uint32_t dxyStride) {
    // The status is dropped, so a call with both planes null simply writes nothing.
    iorvSobelPlanars16C(src, width, height, srcStride, dx, dy, dxyStride);
}
ORVIK_API void orvImageGradientSobelPlanars8_v2C(const uint8_t* src, uint32_t width, uint32_t height,
                                                 uint32_t srcStride, int8_t* dx, int8_t* dy, uint32_t dxyStride) {
    orv::planesC({GradOp::Sobel, GradOut::S8Shift3, false}, src, width, height, srcStride, dx, dy, dxyStride);
}
ORVIK_API void orvImageGradientSobelInterleavedf32C(const uint8_t* src, uint32_t width, uint32_t height,
                                                    uint32_t srcStride, float* gradients, uint32_t gradStride) {
    orv::pairsC({GradOp::Sobel, GradOut::F32Eighth, true}, src, width, height, srcStride, gradients, gradStride);
}
ORVIK_API void orvImageGradientSobelPlanarf32C(const uint8_t* src, uint32_t width, uint32_t height,
                                               uint32_t srcStride, float* dx, float* dy, uint32_t dxyStride) {
    orv::planesC({GradOp::Sobel, GradOut::F32Eighth, false}, src, width, height, srcStride, dx, dy, dxyStride);
}
ORVIK_API void orvImageGradientSobelPlanarf32f32C(const float* src, uint32_t width, uint32_t height,
                                                  uint32_t srcStride, float* dx, float* dy, uint32_t dxyStride) {
    if (!src || !dx || !dy || width < 3 || height < 3) return;
    // The planes start at row 1 by the rounded stride. sobelF32C rounds dxyStride the same way, so
    // offset and row step agree.
    const uint32_t ds = dxyStride - dxyStride % 4;
    orv::sobelF32C(src, width, height, srcStride, reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(dx) + ds),
                   reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(dy) + ds), dxyStride);
}
ORVIK_API void orvImageGradientScharrInterleaveds16C(const uint8_t* src, uint32_t width, uint32_t height,
                                                     uint32_t srcStride, int16_t* gradients, uint32_t gradStride) {
    orv::pairsC({GradOp::Scharr, GradOut::S16, true}, src, width, height, srcStride, gradients, gradStride);
}

// A null map, a map under 3 x 3 or a stride below its row changes nothing.
ORVIK_API void orvEdgeWeightings16C(int16_t* edgeMap, uint32_t edgeMapWidth, uint32_t edgeMapHeight,
                                    uint32_t edgeMapStride, int32_t weight, int32_t edge_limit, int32_t hl_threshold,
                                    int32_t hh_threshold, int32_t edge_denoise_factor) {
    if (!edgeMap || edgeMapWidth < 3 || edgeMapHeight < 3) return;
    // 64 bits keep the doubled width from wrapping; a packed row too long for a 32-bit stride is
    // then turned away below.
    const uint64_t row = 2 * uint64_t(edgeMapWidth);
    const uint64_t stride = edgeMapStride ? edgeMapStride : row;
    if (stride < row || stride > UINT32_MAX) return;
    // The byte stride is halved into elements and an odd byte is dropped: width 5 with stride 11
    // steps 5 elements, still a full row.
    orv::edgeWeightingC(edgeMap, edgeMapWidth, edgeMapHeight, uint32_t(stride / 2), weight, edge_limit, hl_threshold,
                        hh_threshold, edge_denoise_factor);
}
