// Integral images: the row kernels every path shares, and the banded pool
// driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "orv_unaligned.h"
#include "orvik/arith/integral.h"

namespace orv {

// Prefix rows with the host's vectors; entries at any byte address.
// out[k] = above[k] (0 when above is null) + carry + src[0] + ... + src[k]
// for k < n; returns carry + the sum of the n pixels (modulo 2^32).
uint32_t prefixRow(const uint8_t* src, size_t n, const uint32_t* above, uint32_t* out, uint32_t carry);
// The same for the sums (outS) and the sums of squares (outQ), u32 or u64;
// aboveS and aboveQ null for a first row.
void prefixRowSq(const uint8_t* src, size_t n, const uint32_t* aboveS, uint32_t* outS, const uint32_t* aboveQ,
                 uint32_t* outQ);
void prefixRowSq(const uint8_t* src, size_t n, const uint32_t* aboveS, uint32_t* outS, const uint64_t* aboveQ,
                 uint64_t* outQ);
// row[c] += above[c] for c < n.
void addRow(uint32_t* row, const uint32_t* above, size_t n);

// Zero-border integral row y + 1 from source row y and integral row y
// (above null: a first row, horizontal sums only).
inline void zeroBorderRow(const uint8_t* src, uint32_t width, const uint32_t* above, uint32_t* out) {
    storeAt<uint32_t>(out, above ? loadAt<uint32_t>(above) : 0u);
    prefixRow(src, width, above ? above + 1 : nullptr, out + 1, 0);
}

// Column totals of `rows` rows of n pixels at `stride`: sums[x] = the sum of
// pixel x of every row (of its square), modulo the entry width.
void columnTotals(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t n, uint32_t* sums);
void columnSquareSums(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t n, uint32_t* sums);
void columnSquareSums(const uint8_t* src, uint32_t stride, uint32_t rows, uint32_t n, uint64_t* sums);

// The integral row at a band's first row from the column totals of the
// `bands` bands above it (totals[k * bandElems + c], c < n): row[x] = the sum
// of the totals of columns x, x - step, x - 2 step ... of every such band
// (step 2: two components interleaved).
template <class T>
void carriedRow(const T* totals, size_t bandElems, uint32_t bands, uint32_t n, T* row, uint32_t step = 1) {
    for (uint32_t c = 0; c < n; ++c) row[c] = totals[c];
    for (uint32_t k = 1; k < bands; ++k) {
        const T* t = totals + k * bandElems;
        for (uint32_t c = 0; c < n; ++c) row[c] = T(row[c] + t[c]);
    }
    for (uint32_t c = step; c < n; ++c) row[c] = T(row[c] + row[c - step]);
}

// An integral on the pool in bands of rows and two runs: every band but the
// last sums its source columns (totals(ctx, r0, r1, t) writes totalBytes at
// t), then every band forms its rows from the integral row its first row
// stands on, which it builds from the totals of the bands above
// (band(ctx, r0, r1, totals, bandsAbove, carry): the bandsAbove totals at
// totalBytes apart, carryBytes of scratch of its own; no bands above for the
// first, which starts from the caller's rows). The source is read twice, the
// integral written once. Band starts are multiples of `granule` rows;
// rowBytes is what a row moves (source and integrals). A small image, one
// worker or scratch refused: one band on the caller's thread.
struct IntegralBands {
    uint32_t rows;
    uint32_t granule = 1;
    uint32_t totalBytes;
    uint32_t carryBytes;
    uint64_t rowBytes;
};
using IntegralTotals = void (*)(const void* ctx, uint32_t r0, uint32_t r1, uint8_t* totals);
using IntegralBand = void (*)(const void* ctx, uint32_t r0, uint32_t r1, const uint8_t* totals, uint32_t bandsAbove,
                              uint8_t* carry);
void bandedIntegral(const IntegralBands& plan, IntegralTotals totals, IntegralBand band, const void* ctx);

}  // namespace orv
