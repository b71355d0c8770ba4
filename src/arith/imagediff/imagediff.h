// Image difference: the element formulas shared by every path.
#pragma once

#include <cstdint>

#include "orv_elementwise.h"
#include "orvik/arith/imagediff.h"

namespace orv {

// The element formulas (a from the first source, b from the second).
struct ImageDiffU8Op {  // negative differences give 0
    uint8_t operator()(uint8_t a, uint8_t b) const { return a > b ? uint8_t(a - b) : uint8_t(0); }
};
struct ImageDiffS16Op {  // saturated to s16
    int16_t operator()(int16_t a, int16_t b) const {
        const int32_t d = int32_t(a) - int32_t(b);
        return int16_t(d > 32767 ? 32767 : d < -32768 ? -32768 : d);
    }
};
struct ImageDiffU8S8Op {  // halves subtracted: always in [-127, 127]
    int8_t operator()(uint8_t a, uint8_t b) const { return int8_t((a >> 1) - (b >> 1)); }
};
struct ImageDiffF32Op {
    float operator()(float a, float b) const { return a - b; }
};
struct ImageDiffU8F32Op {  // the integer difference, exact in f32
    float operator()(uint8_t a, uint8_t b) const { return float(int32_t(a) - int32_t(b)); }
};

// The formulas over one row of n elements with the host's vectors, any
// alignment; the destination may be the first source (imagediff_hwy.cpp).
void imageDiffu8Row(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* d);
void imageDiffs16Row(const int16_t* a, const int16_t* b, uint32_t n, int16_t* d);
void imageDiffu8s8Row(const uint8_t* a, const uint8_t* b, uint32_t n, int8_t* d);
void imageDifff32Row(const float* a, const float* b, uint32_t n, float* d);
void imageDiffu8f32Row(const uint8_t* a, const uint8_t* b, uint32_t n, float* d);

}  // namespace orv
