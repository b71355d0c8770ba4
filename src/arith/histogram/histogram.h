// Histograms: the counting cores every path shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/arith/depth.h"
#include "orvik/arith/histogram.h"

namespace orv {

// out[b] = sum over k < count of partials[256 k + b], with the host's vectors;
// out may be partials itself.
void addHistograms(const uint32_t* partials, uint32_t count, uint32_t* out);

// dst[x] = lut[src[x]] for x < n: one row of the table lookup kernel (any
// alignment; dst may be src).
void lookupRow(const uint8_t* src, uint32_t n, const uint8_t* lut, uint8_t* dst);

// Adds the counts of the width x height block (rows `stride` bytes apart) to
// hist: eight-byte words spread over four sub-histograms, so that
// neighbouring pixels of one value do not wait on each other's increment.
void countBlock(const uint8_t* start, size_t stride, uint32_t width, uint32_t height, uint32_t* hist);

// Neighbouring pixels of a row counted as pairs: one increment per two
// pixels, in a table of 65536 16-bit counters indexed by the first pixel
// plus 256 times the second. The table's column and row sums are the
// counts of the pairs' first and second pixels. At most kPairsPerFlush
// pairs lie in a table, so that no counter and no sum of counters wraps.
constexpr uint32_t kPairsPerFlush = 65535;
constexpr size_t kPairTableBytes = 65536 * sizeof(uint16_t);

// Adds the block to the table (whose `pending` pairs since its last flush
// are tracked by the caller) and a row's odd last pixel to hist; flushes the
// table into hist whenever it would hold more than kPairsPerFlush pairs.
void countPairs(const uint8_t* start, size_t stride, uint32_t width, uint32_t height, uint16_t* table,
                uint32_t& pending, uint32_t* hist);

// hist[v] += the pairs' counts of v as first and as second pixel; clears the
// table (vector-aligned).
void flushPairs(uint16_t* table, uint32_t* hist);

// The same pixel by pixel into one histogram.
void countPlain(const uint8_t* start, size_t stride, uint32_t width, uint32_t height, uint32_t* hist);

}  // namespace orv
