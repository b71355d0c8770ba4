// Image pyramids: the scalar bodies of the entries that forward to them
// (8-bit pyramids with strides, float and gradient pyramids) and the float
// reduction.
#include <algorithm>
#include <cstring>

#include "orv_check.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_elementwise.h"
#include "orv_mem.h"
#include "filter/gaussian/gaussian.h"
#include "orvik/filter/gradient.h"
#include "orvik/resample/scale.h"
#include "orvik/resample/by2and4.h"
#include "resample/pyramid/pyramid.h"

ORV_LOG_FILE("wrappers");

namespace orv {
namespace {

// The divisor of a border sum of the float reduction: the decimal constants
// of the kept weights of sources of at least 4 x 4 and of 2 rows; 1/W for
// the weights of narrower sources.
double borderFactor(uint32_t W) {
    switch (W) {
    case 121: return 0.0082644625;
    case 176: return 0.0056818184;
    case 165: return 0.0060606059;
    case 240: return 0.0041666669;
    case 225: return 0.0044444446;
    case 110: return 0.0090909088;
    case 160: return 0.0062500001;
    case 150: return 0.0066666668;
    default: return 1.0 / W;
    }
}

// The five-tap sum around index c of a line of n values: the centre as
// 2p + 4p in one fused multiply-add, the neighbours at distance 1 by fused
// multiply-adds with 4, those at distance 2 added; taps outside the line
// are dropped and their weights not counted.
template <class At>
float tapSum(At at, int64_t c, int64_t n, uint32_t& weight) {
    const float p = at(c);
    float s = std::fma(2.0f, p, 4.0f * p);
    weight = 6;
    if (c - 1 >= 0) s = std::fma(4.0f, at(c - 1), s), weight += 4;
    if (c + 1 < n) s = std::fma(4.0f, at(c + 1), s), weight += 4;
    if (c - 2 >= 0) s = s + at(c - 2), weight += 1;
    if (c + 2 < n) s = s + at(c + 2), weight += 1;
    return s;
}

// The common tests of the float bodies, reported under `name`.
bool floatPyramidArgs(const char* name, const void* src, uint32_t w, uint32_t h, uint32_t numLevels,
                      const void* pyramid) {
    ORV_CHECK(pyramid && w && h && src && numLevels && uint64_t(w) * 4 <= UINT32_MAX, name, false);
    ORV_CHECK(((w | h) & levelMask(numLevels)) == 0, name, false);
    return true;
}

// The quarter-octave levels 1 .. numLevels - 1 of an 8-bit pyramid: each
// level's sizes written into its entry, then the level before it blurred
// whole (its frame renormalised) into a work image of the source's size and
// resampled to the level by nearest neighbours.
template <class Prepare>
int quarterOctaves(uint32_t srcWidth, uint32_t srcHeight, uint32_t numLevels, orvPyrLevel_v2* pyr, uint8_t* blur,
                   Prepare prepare) {
    LevelSize octave{srcWidth, srcHeight};
    for (uint32_t k = 1; k < numLevels; ++k) {
        const orvPyrLevel_v2& prev = pyr[k - 1];
        orvPyrLevel_v2& cur = pyr[k];
        const LevelSize s = quarterOctaveNext(k, octave);
        cur.height = s.h;
        cur.width = s.w;
        if (!cur.ptr || !prev.ptr) return ORV_OUT_OF_MEMORY;
        if (const int rc = prepare(cur)) return rc;
        orvFilterGaussian5x5u8_v2C(prev.ptr, prev.width, prev.height, prev.stride, blur, srcWidth, 1);
        const int rc = orvScaleu8(blur, prev.width, prev.height, srcWidth, cur.ptr, cur.width, cur.height,
                                  cur.stride, ORV_INTERP_NEAREST);
        if (rc) return rc;
    }
    return 0;
}

// The gradient pyramids: level i's dx and dy planes (sizes halved from
// level 0's, written first) from the Sobel gradient of image level i with
// packed rows.
template <class T>
int sobelPyramid(const orvPyrLevel* imgPyr, orvPyrLevel* dxPyr, orvPyrLevel* dyPyr, uint32_t numLevels,
                 void (*gradient)(const uint8_t*, uint32_t, uint32_t, uint32_t, T*, T*)) {
    if (!numLevels) return 0;
    if (!imgPyr || !dxPyr || !dyPyr) return -1;
    uint32_t w = imgPyr[0].width, h = imgPyr[0].height;
    for (uint32_t i = 0; i < numLevels; ++i) {
        dxPyr[i].width = dyPyr[i].width = w;
        dxPyr[i].height = dyPyr[i].height = h;
        if (!dxPyr[i].ptr || !dyPyr[i].ptr) return -1;
        gradient(imgPyr[i].ptr, w, h, 0, reinterpret_cast<T*>(dxPyr[i].ptr), reinterpret_cast<T*>(dyPyr[i].ptr));
        w >>= 1;
        h >>= 1;
    }
    return 0;
}

}  // namespace

void pyramidDownGaussian5x5f32_v2(const float* src, uint32_t width, uint32_t height, uint32_t srcStride, float* dst,
                                  uint32_t dstStride) {
    const uint32_t ow = width / 2, oh = height / 2;
    for (uint32_t i = 0; i < oh; ++i) {
        float* out = rowAt(dst, i, dstStride);
        for (uint32_t j = 0; j < ow; ++j) {
            uint32_t wv = 0, wh = 0;
            auto column = [&](int64_t c) {
                // Source rows at any byte stride: the pixels are read unaligned.
                return tapSum(
                    [&](int64_t r) {
                        return loadAt<float>(reinterpret_cast<const uint8_t*>(rowAt(src, uint32_t(r), srcStride)) +
                                             4 * c);
                    },
                    2 * int64_t(i), height, wv);
            };
            const float s = tapSum(column, 2 * int64_t(j), width, wh);
            const uint32_t W = wv * wh;
            out[j] = W == 256 ? s * 0.00390625f : float(double(s) * borderFactor(W));
        }
    }
}

}  // namespace orv

using namespace orv;

extern "C" {

// ---- 8-bit pyramids with strides ----

int orvPyramidCreateu8_v2C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                           uint32_t numLevels, orvPyrLevel_v2* pyramid) {
    static constexpr const char kName[] = "orvPyramidCreateu8_v2C";
    ORV_CHECK(pyramid && srcWidth && srcHeight && src && numLevels, kName, -1);
    ORV_CHECK(((srcWidth | srcHeight) & levelMask(numLevels)) == 0, kName, -1);
    pyramid[0] = orvPyrLevel_v2{const_cast<uint8_t*>(src), srcWidth, srcHeight, srcStride};
    for (uint32_t i = 1; i < numLevels; ++i) {
        const orvPyrLevel_v2& prev = pyramid[i - 1];
        orvPyrLevel_v2& cur = pyramid[i];
        cur.width = prev.width >> 1;
        cur.height = prev.height >> 1;
        cur.stride = cur.width;
        if (!cur.ptr || !prev.ptr) return -1;
        orvScaleDownBy2Gaussian5x5u8_v2(prev.ptr, prev.width, prev.height, prev.stride, cur.ptr, cur.stride);
    }
    return 0;
}

int orvPyramidCreateu8_v3C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                           uint32_t numLevels, int scale, orvPyrLevel_v2* pyr) {
    // The quarter-octave work image comes first: refused, it leaves the
    // array and every level as they were.
    ScopedBlock blur;
    if (scale != 0) {
        const uint64_t bytes = uint64_t(srcWidth) * srcHeight;
        if (bytes > UINT32_MAX) return ORV_OUT_OF_MEMORY;
        blur = ScopedBlock(uint32_t(bytes), 16);
        if (!blur) return ORV_OUT_OF_MEMORY;
    }
    orvPyrLevel_v2& l0 = pyr[0];
    if (!l0.ptr) {
        l0 = orvPyrLevel_v2{const_cast<uint8_t*>(src), srcWidth, srcHeight, srcStride};
    } else {
        if (l0.width != srcWidth || l0.height != srcHeight || l0.stride != srcStride) return 1;
        for (uint32_t y = 0; y < srcHeight; ++y) std::memcpy(rowAt(l0.ptr, y, srcStride), rowAt(src, y, srcStride), srcWidth);
    }
    // A level whose entry holds no stride gets packed rows; one whose stride
    // cannot hold its rows is refused before it is written.
    auto prepare = [](orvPyrLevel_v2& l) {
        if (!l.stride) l.stride = l.width;
        return l.stride >= l.width ? 0 : 3;
    };
    if (scale == 0) {
        for (uint32_t i = 1; i < numLevels; ++i) {
            const orvPyrLevel_v2& prev = pyr[i - 1];
            orvPyrLevel_v2& cur = pyr[i];
            cur.width = (prev.width >> 1) + (prev.width & 1);
            cur.height = (prev.height >> 1) + (prev.height & 1);
            if (!cur.ptr || !prev.ptr) return 5;
            if (const int rc = prepare(cur)) return rc;
            orvScaleDownBy2Gaussian5x5u8_v2(prev.ptr, prev.width, prev.height, prev.stride, cur.ptr, cur.stride);
        }
        return 0;
    }
    return quarterOctaves(srcWidth, srcHeight, numLevels, pyr, blur.get(), prepare);
}

// ---- float pyramids ----

int orvPyramidCreatef32C(const float* base, uint32_t baseWidth, uint32_t baseHeight, uint32_t numLevels,
                         orvPyrLevel* pyramid) {
    if (!floatPyramidArgs("orvPyramidCreatef32C", base, baseWidth, baseHeight, numLevels, pyramid)) return -1;
    pyramid[0] = orvPyrLevel{reinterpret_cast<uint8_t*>(const_cast<float*>(base)), baseWidth, baseHeight};
    for (uint32_t i = 1; i < numLevels; ++i) {
        const orvPyrLevel& prev = pyramid[i - 1];
        pyramid[i].width = prev.width >> 1;
        pyramid[i].height = prev.height >> 1;
        if (!pyramid[i].ptr || !prev.ptr) return -1;
        pyramidDownGaussian5x5f32(reinterpret_cast<const float*>(prev.ptr), prev.width, prev.height,
                                  reinterpret_cast<float*>(pyramid[i].ptr));
    }
    return 0;
}

int orvPyramidCreatef32_v2C(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                            uint32_t numLevels, orvPyrLevel_v2* pyramid) {
    if (!floatPyramidArgs("orvPyramidCreatef32_v2C", src, srcWidth, srcHeight, numLevels, pyramid)) return -1;
    pyramid[0] = orvPyrLevel_v2{reinterpret_cast<uint8_t*>(const_cast<float*>(src)), srcWidth, srcHeight, srcStride};
    for (uint32_t i = 1; i < numLevels; ++i) {
        const orvPyrLevel_v2& prev = pyramid[i - 1];
        orvPyrLevel_v2& cur = pyramid[i];
        cur.width = prev.width >> 1;
        cur.height = prev.height >> 1;
        cur.stride = 4 * cur.width;
        if (!cur.ptr || !prev.ptr) return -1;
        pyramidDownGaussian5x5f32_v2(reinterpret_cast<const float*>(prev.ptr), prev.width, prev.height, prev.stride,
                                     reinterpret_cast<float*>(cur.ptr), cur.stride);
    }
    return 0;
}

// ---- gradient pyramids ----

int orvPyramidSobelGradientCreateC(const orvPyrLevel* imgPyr, orvPyrLevel* dxPyr, orvPyrLevel* dyPyr,
                                   uint32_t numLevels, int isFloat) {
    return isFloat ? sobelPyramid<float>(imgPyr, dxPyr, dyPyr, numLevels, orvImageGradientSobelPlanarf32)
                   : sobelPyramid<int16_t>(imgPyr, dxPyr, dyPyr, numLevels, orvImageGradientSobelPlanars16);
}

int orvPyramidSobelGradientCreatei8C(const orvPyrLevel* imgPyr, orvPyrLevel* dxPyr, orvPyrLevel* dyPyr,
                                     uint32_t numLevels) {
    return sobelPyramid<int8_t>(imgPyr, dxPyr, dyPyr, numLevels, orvImageGradientSobelPlanars8);
}

}  // extern "C"
