// Integer helpers and tables of the scalar numerics (orvikDspfloat.cpp,
// orvikMathZ.cpp).
#pragma once

#include <cstdint>

#include "orv_saturate.h"

namespace orv {

// Leading zeros of x; 32 for 0.
inline int clz32(uint32_t x) { return x ? __builtin_clz(x) : 32; }
// Redundant sign bits of x (0..31).
inline int clrsb32(int32_t x) { return __builtin_clrsb(x); }

// Arithmetic shift right by 0..63, rounding to nearest (ties up).
inline int64_t roundShift(int64_t v, int s) { return s ? (v + (int64_t(1) << (s - 1))) >> s : v; }

// Polynomial c[0] + c[1] t + c[2] t^2 + ... by Horner's rule, t in Q (0 <= t
// <= 1); the result has the coefficients' scale.
template <int Q, int N>
inline int64_t polyQ(const int64_t (&c)[N], int64_t t) {
    int64_t acc = c[N - 1];
    for (int i = N - 2; i >= 0; --i) acc = c[i] + ((acc * t) >> Q);
    return acc;
}

// Tables of the fixed-point routines (rules in orvikMathZ.cpp).
extern const int16_t log2table[33];
extern const uint16_t invTable[9];
extern const uint32_t invTable1[8];
extern const uint16_t sqRootLut[25];
extern const uint16_t invSqRootLut[25];
extern const int16_t cosSinTable[256][2];

}  // namespace orv
