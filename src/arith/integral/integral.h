// Integral images: the row kernels every path shares, and the pooled
// two-phase driver.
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

// The pooled zero-border integral of a block of `rows` source rows: passes
// that stay in cache; in a pass worker j writes the horizontal sums of its
// share of the pass's rows (line(r) writes integral row r + 1 of every plane
// from source row r), then each worker adds its strip of columns down the
// pass's rows from the row above. Row 0 of
// every plane is written by the caller. bytesPerCell is what one column of
// one row costs in source and integral bytes together.
struct IntegralPlane {
    uint32_t* row1;       // integral row 1
    uint32_t strideElems;
};
using IntegralLine = void (*)(const void* ctx, uint32_t row);
void pooledIntegral(uint32_t rows, uint32_t columns, uint32_t bytesPerCell, const IntegralPlane* planes,
                    uint32_t planeCount, IntegralLine line, const void* ctx);

}  // namespace orv
