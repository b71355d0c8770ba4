// Histograms: the C forms, the scalar-unit kernels and the counting cores.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "arith/histogram/histogram.h"

namespace orv {

// Counts bytes into 256-entry histograms and equalizes images through a lookup table built from
// such counts. One route spreads neighbouring pixels over eight sub-histograms and adds their sum
// to hist, which must therefore hold valid counts on entry; the other increments hist directly.
// The exported equalization steps run in order: counts to a running sum in cdf, cdf to lut, then a
// lookup per row. orvImageHistogramEqualizeu8C does the whole sequence in one call and keeps its
// running sum in integers.
void countBlock(const uint8_t* start, size_t stride, uint32_t width, uint32_t height, uint32_t* hist) {
    constexpr uint32_t kSubs = 8;
    uint32_t sub[kSubs][256];
    std::memset(sub, 0, sizeof sub);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* p = start + y * stride;
        size_t x = 0;
        // x is a multiple of 16 here, so k % 8 equals (x + k) % 8 and the tail goes on with the
        // same spreading: width 21 takes pixels 0 to 15 here and 16 to 20 in the tail.
        for (; x + 2 * kSubs <= width; x += 2 * kSubs)
            for (size_t k = 0; k < 2 * kSubs; ++k) ++sub[k % kSubs][p[x + k]];
        for (; x < width; ++x) ++sub[x % kSubs][p[x]];
    }
    uint32_t sum[256];
    addHistograms(&sub[0][0], kSubs, sum);
    for (uint32_t b = 0; b < 256; ++b) hist[b] += sum[b];
}

void lookupRow(const uint8_t* src, uint32_t n, const uint8_t* lut, uint8_t* dst) {
    TableLookup(src, n, 1, n, dst, lut, n);
}

void countPlain(const uint8_t* start, size_t stride, uint32_t width, uint32_t height, uint32_t* hist) {
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) ++hist[start[y * stride + x]];
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvImageIntensityHistogramC(const uint8_t* src, uint32_t srcWidth, uint32_t xBegin, uint32_t yBegin,
                                           uint32_t recWidth, uint32_t recHeight, uint32_t* histogram) {
    std::memset(histogram, 0, 256 * sizeof(uint32_t));
    // The row offset is formed in 64 bits, since yBegin * srcWidth can pass 32; srcWidth is also
    // the stride, so rows are packed.
    countPlain(src + uint64_t(yBegin) * srcWidth + xBegin, srcWidth, recWidth, recHeight, histogram);
}

// The three partials exist so that neighbouring pixels do not wait on each
// other's increment; the counting core already spreads them over its own
// sub-histograms, and only the partials' sum is observable.
ORVIK_API void ImageIntensityHistogramZ(const uint8_t* start, uint32_t width, uint32_t height, uint32_t stride,
                                        uint32_t* partials) {
    countBlock(start, stride, width, height, partials);
}

ORVIK_API void histogramPerBlockWMU(const uint8_t* start, uint32_t stride, uint32_t width, uint32_t height,
                                    uint32_t* histogram, uint32_t VLEN) {
    countBlock(start, stride, width, height, histogram);
}

ORVIK_API void SumHistograms(const uint32_t* partials, uint32_t count, uint32_t* out) {
    addHistograms(partials, count, out);
}

ORVIK_API void ImageHistogramEqualizeu8_scale(const uint32_t* hist, float* cdf) {
    int32_t run = 0;
    for (int i = 0; i < 256; ++i) {
        uint32_t h;
        std::memcpy(&h, reinterpret_cast<const uint8_t*>(hist) + 4 * i, 4);  // cdf may be hist itself
        // Added as unsigned because signed overflow would be undefined.
        run = int32_t(uint32_t(run) + h);
        const float f = float(run);
        std::memcpy(reinterpret_cast<uint8_t*>(cdf) + 4 * i, &f, 4);
    }
}

ORVIK_API void ImageHistogramEqualizeu8_scaleHist(const float* cdf, float scale, uint8_t* lut) {
    for (int i = 0; i < 256; ++i) {
        // Adding 0.5 before the truncation below rounds to nearest: scale 0.5 and cdf 3 give 2.0,
        // so 2. A NaN fails both comparisons and gives 0.
        const float v = std::fma(scale, cdf[i], 0.5f);
        lut[i] = uint8_t(v >= 255.f ? 255u : v > 0.f ? uint32_t(v) : 0u);
    }
}

ORVIK_API void ImageHistogramEqualizeu8_dst(const uint8_t* srcRow, uint32_t width, const uint8_t* lut,
                                            uint8_t* dstRow) {
    lookupRow(srcRow, width, lut, dstRow);
}

ORVIK_API void orvImageHistogramEqualizeu8C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    uint32_t cdf[256] = {};
    countPlain(src, srcStride, srcWidth, srcHeight, cdf);
    for (int i = 1; i < 256; ++i) cdf[i] += cdf[i - 1];
    const float scale = 255.0f / float(cdf[255]);
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i) {
        // The product is rounded to float before 0.5 is added in double. With 4 pixels, a running
        // count of 1 gives 63.75 + 0.5 = 64.25, so 64; the full count gives 255.5, which the next
        // line caps at 255.
        const double v = double(float(scale * float(cdf[i]))) + 0.5;
        lut[i] = uint8_t(v >= 255.0 ? 255u : uint32_t(v));
    }
    for (uint32_t y = 0; y < srcHeight; ++y)
        ImageHistogramEqualizeu8_dst(src + size_t(y) * srcStride, srcWidth, lut, dst + size_t(y) * dstStride);
}

ORVIK_API void ImageSpatialHistogramu8_patch(const uint8_t* row, uint32_t n, float* hist, uint32_t numPatterns) {
    for (uint32_t i = 0; i < n; ++i)
        if (row[i] < numPatterns) hist[row[i]] += 1.0f;
}

ORVIK_API void ImageSpatialHistogramu8_scale(float* hist, float scale, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) hist[i] = hist[i] * scale;
}

}  // extern "C"
