// Image pyramids: level geometry shared by the allocators and the builders,
// the float reduction and the scalar bodies of the builders.
#pragma once

#include <cmath>
#include <cstdint>

#include "orvik/resample/pyramid.h"

namespace orv {

struct LevelSize {
    uint32_t w, h;
};

// The quarter-octave factors, by level number modulo 4.
inline constexpr float kQuarterOctave[4] = {0.5f, 0.8408964f, 0.70710683f, 0.5946036f};

// ceil(f * v) in single precision, truncated back to an integer.
inline uint32_t quarterScaled(float f, uint32_t v) { return uint32_t(std::ceil(f * float(v))); }

// The sizes of level k after level `prev` of a quarter-octave pyramid, and
// the octave base they start from (updated at every fourth level).
inline LevelSize quarterOctaveNext(uint32_t k, LevelSize& base) {
    const float f = kQuarterOctave[k % 4];
    const LevelSize s{quarterScaled(f, base.w), quarterScaled(f, base.h)};
    if (k % 4 == 0) base = s;
    return s;
}

// The most levels a halving pyramid has: level 32 of any 32-bit size has
// no pixels. The quarter-octave builder takes 32 octaves of four levels past
// its base (its levels never shrink below one pixel, every level beyond is
// one pixel).
constexpr uint32_t kMaxHalvingLevels = 32;
constexpr uint32_t kMaxQuarterLevels = 4 * 32 + 1;

// The mask of the multiple-of-2^(numLevels - 1) test of the halving builders
// (all ones from 33 levels on, so that no size passes).
inline uint32_t levelMask(uint32_t numLevels) {
    return numLevels - 1 >= 32 ? UINT32_MAX : (uint32_t(1) << (numLevels - 1)) - 1;
}

// The 5x5 reduction of a float image: (w / 2) x (h / 2) outputs, strides in
// bytes.
void pyramidDownGaussian5x5f32_v2(const float* src, uint32_t width, uint32_t height, uint32_t srcStride, float* dst,
                                  uint32_t dstStride);
inline void pyramidDownGaussian5x5f32(const float* src, uint32_t width, uint32_t height, float* dst) {
    pyramidDownGaussian5x5f32_v2(src, width, height, width * 4, dst, (width / 2) * 4);
}

}  // namespace orv

extern "C" {

// The scalar bodies of the wrapper entries (arguments as the entries pass them).
int orvPyramidCreateu8_v2C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                           uint32_t numLevels, orvPyrLevel_v2* pyramid);
int orvPyramidCreateu8_v3C(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                           uint32_t numLevels, int scale, orvPyrLevel_v2* pyramidGaussian);
int orvPyramidCreatef32C(const float* base, uint32_t baseWidth, uint32_t baseHeight, uint32_t numLevels,
                         orvPyrLevel* pyramid);
int orvPyramidCreatef32_v2C(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                            uint32_t numLevels, orvPyrLevel_v2* pyramid);

// The gradient pyramid bodies: 16-bit (float when isFloat) and 8-bit.
int orvPyramidSobelGradientCreateC(const orvPyrLevel* imgPyr, orvPyrLevel* dxPyr, orvPyrLevel* dyPyr,
                                   uint32_t numLevels, int isFloat);
int orvPyramidSobelGradientCreatei8C(const orvPyrLevel* imgPyr, orvPyrLevel* dxPyr, orvPyrLevel* dyPyr,
                                     uint32_t numLevels);

}  // extern "C"
