// Independent definitions of the reductions and expansions by two, pixel by
// pixel, for the resampling tests. A window is given as row pointers (null:
// a row outside the image). Nothing here shares code with the library.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "orvt.h"

namespace rref {

// The mean of an n x n block of rows[0 .. n-1] at column n * x: truncated,
// or rounded half up.
inline uint8_t box(const uint8_t* const* rows, uint32_t n, uint32_t x, bool round) {
    uint32_t s = 0;
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) s += rows[j][n * x + i];
    const uint32_t sh = n == 2 ? 2 : 4;
    return uint8_t((s + (round ? 1u << (sh - 1) : 0)) >> sh);
}

// The 5x5 reduction's division by the kept weights: (sum + 128) >> 8 inside,
// floor(sum * K + 1/2) in double with the border constants of the
// definition, and sum / W rounded half up for the weights of sources
// narrower or lower than four pixels.
inline uint8_t gauss5Finish(int64_t sum, int64_t W) {
    double k = 0;
    switch (W) {
    case 256: return uint8_t((sum + 128) >> 8);
    case 121: k = 0.0082644625; break;
    case 176: k = 0.0056818184; break;
    case 165: k = 0.0060606059; break;
    case 240: k = 0.0041666669; break;
    case 225: k = 0.0044444446; break;
    case 110: k = 0.0090909088; break;
    case 160: k = 0.0062500001; break;
    case 150: k = 0.0066666668; break;
    default: return uint8_t((2 * sum + W) / (2 * W));
    }
    return uint8_t(std::floor(double(sum) * k + 0.5));
}

// Output x of a reduction row of a w-pixel source with taps t (radius r),
// the window rows[0 .. 2r] centred on rows[r]; `finish` divides.
template <class Finish>
uint8_t reduce(const uint8_t* const* rows, const int64_t* t, int r, uint32_t w, uint32_t x, Finish finish) {
    int64_t sum = 0, wv = 0, wh = 0;
    for (int j = 0; j <= 2 * r; ++j)
        if (rows[j]) wv += t[j];
    for (int i = -r; i <= r; ++i) {
        const int64_t c = 2 * int64_t(x) + i;
        if (c < 0 || c >= int64_t(w)) continue;
        wh += t[i + r];
        for (int j = 0; j <= 2 * r; ++j)
            if (rows[j]) sum += t[j] * t[i + r] * rows[j][c];
    }
    return finish(sum, wv * wh);
}

inline uint8_t gauss5(const uint8_t* const* rows, uint32_t w, uint32_t x) {
    static const int64_t t[5] = {1, 4, 6, 4, 1};
    return reduce(rows, t, 2, w, x, gauss5Finish);
}

// The 3x3 reduction's division: the single-precision constants of the
// definition for 9 and 12 (a multiply and an add, then floor), 16 by the
// shift, the others rounded half up.
inline uint8_t gauss3Finish(int64_t sum, int64_t W) {
    volatile float s = float(sum);  // no contraction of the multiply and the add
    switch (W) {
    case 16: return uint8_t((sum + 8) >> 4);
    case 9: { const float p = s * 0.1111111f; return uint8_t(std::floor(p + 0.5f)); }
    case 12: { const float p = s * 0.0833333f; return uint8_t(std::floor(p + 0.5f)); }
    default: return uint8_t((2 * sum + W) / (2 * W));
    }
}

inline uint8_t gauss3(const uint8_t* const* rows, uint32_t w, uint32_t x) {
    static const int64_t t[3] = {1, 2, 1};
    return reduce(rows, t, 1, w, x, gauss3Finish);
}

// Output columns 2x and 2x + 1 of rows 2i and 2i + 1 of the 5x5 expansion
// from source rows a, b, c (i - 1, i, i + 1 with the edge rule applied).
inline void up(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint32_t w, uint8_t* d0, uint8_t* d1) {
    auto col = [&](int64_t x) { return x < 0 ? (w > 1 ? 1 : 0) : x >= int64_t(w) ? int64_t(w) - 1 : x; };
    auto V = [&](int64_t x) { x = col(x); return int64_t(a[x]) + 6 * b[x] + c[x]; };
    auto U = [&](int64_t x) { x = col(x); return 4 * (int64_t(b[x]) + c[x]); };
    for (int64_t x = 0; x < int64_t(w); ++x) {
        d0[2 * x] = uint8_t((V(x - 1) + 6 * V(x) + V(x + 1) + 32) >> 6);
        d0[2 * x + 1] = uint8_t((4 * V(x) + 4 * V(x + 1) + 32) >> 6);
        d1[2 * x] = uint8_t((U(x - 1) + 6 * U(x) + U(x + 1) + 32) >> 6);
        d1[2 * x + 1] = uint8_t((4 * U(x) + 4 * U(x + 1) + 32) >> 6);
    }
}

}  // namespace rref
