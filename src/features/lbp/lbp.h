// Generalised local binary patterns: a neighbour's taps and the one rule
// every path applies.
#pragma once

#include <cstdint>

namespace orv::lbp {

// Neighbour k of a pattern: integer offsets of its top-left tap, the
// second column and row of taps (the same as the first on the grid), and
// the four bilinear weights (2^24 in all, each truncated).
struct Taps {
    int64_t ix, iy;
    uint32_t dx1, dy1;  // 0 or 1
    uint32_t w00, w01, w10, w11;
};
Taps tapsOf(uint32_t radius, uint32_t neighbors, uint32_t k);

// Bit k of one output row of width pixels: c the centre row, r0 and r1 the
// sample rows (at the taps' column offset).
void rowVector(const uint8_t* c, const uint8_t* r0, const uint8_t* r1, const Taps& t, uint32_t width, uint32_t k,
               uint8_t* dst);

inline bool rule(const Taps& t, uint32_t c, uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11) {
    const uint32_t v = t.w00 * p00 + t.w01 * p01 + t.w10 * p10 + t.w11 * p11 + 1020;
    return (c << 24) <= v;
}

}  // namespace orv::lbp
