// Bilateral filters: the disc of the windowed filters, their weight tables
// and kernels (dispatched per CPU), the exact border formula, and the
// recursive filter's kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/filter/bilateral.h"

namespace orv {

// Positions of the disc of radius r (dy, dx from -r to r, dx^2 + dy^2 <= r^2),
// in disc order: 13, 29 and 49 of them.
inline constexpr uint32_t kMaxDisc = 49;
struct Disc {
    uint32_t r = 2, count = 0, centre = 0;
    int8_t dy[kMaxDisc], dx[kMaxDisc];
    uint8_t d2[kMaxDisc];
};
Disc makeDisc(uint32_t r);

// The taps an interior kernel visits: byte offsets from the centre pixel and
// the table of combined weights (range[d] * spatial) >> 16 of each tap, one
// table per distinct spatial weight.
struct DiscTaps {
    uint32_t count = 0;           // taps, the centre among them unless centreFixed
    ptrdiff_t offset[kMaxDisc];
    uint8_t cls[kMaxDisc];        // table of each tap
    uint32_t classes = 0;
    bool centreFixed = false;     // the centre weighs 65534 whatever the tables (not a tap)
    bool floatDivide = false;     // float reciprocal of the weight sum, else the fixed-point one
    uint32_t spatialOf[kMaxDisc];
    uint32_t table[kMaxDisc][256];
};
// Adds a tap of spatial weight `spatial` (a new table when no tap had it).
void addTap(DiscTaps& t, ptrdiff_t offset, uint32_t spatial, const uint16_t* range);

// The fixed-point division of the 5x5 and 7x7 kernels: (num + den / 2) / den
// through a five-step reciprocal of den, clamped to 0..255 (den > 0).
uint8_t bilateralFixedDivide(uint32_t num, uint32_t den);
// The 9x9 kernel's: (float)num * (1.0f / (float)den), rounded to nearest.
uint8_t bilateralFloatDivide(uint32_t num, uint32_t den);

// One interior pixel from its centre, by the taps (the C form of the
// kernels).
uint8_t bilateralInteriorPixel(const DiscTaps& t, const uint8_t* centre);

// count pixels of `rows` rows from the centre pixel of the first one
// (strides in bytes), through the taps.
void bilateralRows(const DiscTaps& t, const uint8_t* centre, ptrdiff_t srcStride, uint32_t rows, uint32_t count,
                   uint8_t* dst, ptrdiff_t dstStride);

// The tables of a windowed filter of radius r: copied from the defaults
// when sigmaColor is 50 and sigmaSpace the size's default (1, 1.5, 2),
// else computed; false for sigmas that are not positive and finite or whose
// exponents are not finite.
struct BilateralTables {
    Disc disc;
    uint16_t spatial[kMaxDisc] = {};
    uint16_t range[256] = {};
};
bool bilateralTables(uint32_t r, float sigmaColor, float sigmaSpace, BilateralTables& t);

// Pixel (x, y) by the exact formula: positions outside the image count as
// pixels of 0 (their weight in the denominator only), (num + den / 2) / den.
uint8_t bilateralExactPixel(const BilateralTables& t, const uint8_t* src, uint32_t width, uint32_t height,
                            uint32_t srcStride, uint32_t x, uint32_t y);

// The interior kernel's taps of the tables for rows srcStride apart.
void interiorTaps(const BilateralTables& t, ptrdiff_t srcStride, DiscTaps& taps);

// The interior through the disc's symmetry: the weight of a tap and of its
// mirror on the pixel it points at are one table lookup, so each row looks
// up only the forward half of the disc (the taps after the centre) and
// keeps those weights of the last r rows in a ring (ringBytes per worker).
struct SymTaps {
    uint32_t r = 2;
    uint32_t forward = 0;
    int8_t fy[kMaxDisc / 2], fx[kMaxDisc / 2];
    uint8_t cls[kMaxDisc / 2];
    uint32_t centreWeight = 0;  // of the centre, whose difference is 0
    uint32_t classes = 0;
    uint16_t table16[kMaxDisc][256];  // the tables in 16 bits
};
// False when the taps' tables do not allow it (weights beyond 16 bits, a
// tap weighing otherwise than its mirror).
bool symTaps(const Disc& d, const DiscTaps& t, SymTaps& s);
inline uint64_t symRingBytes(const SymTaps& s, uint32_t width) {
    return uint64_t(s.forward) * (s.r + 1) * width * sizeof(uint16_t);
}
// The interior pixels of output row y (r <= y < height - r) into dst (the
// row's pixel 0): rows[k] is image row y - r + k, in place (the taps step
// by the image's stride). fresh on the first row of a band: the ring's
// weights of the r rows above are computed first.
void bilateralSymRow(const SymTaps& s, const DiscTaps& t, const uint8_t* const* rows, uint32_t width, uint32_t y,
                     bool fresh, uint8_t* dst, uint16_t* ring);

// ---- recursive ----

// fastexp: the float whose bits are (max(x * log2 e, -126) + 126.942696) *
// 2^23 truncated; about e^x.
float bilateralFastExp(float x);

// The recursive kernels' column steps and last row (the vector forms equal
// these bit for bit). out = in + a * (prev - in) with one fused
// multiply-add, a = alpha * range[|p - q|].
void recursiveVertTop(const uint8_t* srcPrev, const uint8_t* src, const float* h, const float* vPrev, float* v,
                      const float* range, float alpha, uint32_t width);
void recursiveVertBottom(const uint8_t* srcNext, const uint8_t* src, const float* h, const float* uPrev, float* u,
                         const float* range, const float* v, uint8_t* dst, float alpha, uint32_t width);
void recursiveLastRow(const float* v, const float* h, uint8_t* dst, uint32_t width);
// Both row passes (those of the exported row kernels) of up to four rows at
// once: src[m] and out[m] the rows' first pixel and float.
void recursiveRowPasses(const uint8_t* const* src, const float* range, float* const* out, float alpha, uint32_t width,
                        uint32_t rows);

}  // namespace orv
