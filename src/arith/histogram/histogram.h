// Histograms: the counting cores every path shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/arith/histogram.h"

namespace orv {

// out[b] = sum over k < count of partials[256 k + b], with the host's vectors;
// out may be partials itself.
void addHistograms(const uint32_t* partials, uint32_t count, uint32_t* out);

// dst[x] = lut[src[x]] for x < n, with the host's vectors (any alignment;
// dst may be src).
void lookupRow(const uint8_t* src, size_t n, const uint8_t* lut, uint8_t* dst);

// Adds the counts of the width x height block (rows `stride` bytes apart) to
// hist: eight-byte words spread over four sub-histograms, so that
// neighbouring pixels of one value do not wait on each other's increment.
void countBlock(const uint8_t* start, size_t stride, uint32_t width, uint32_t height, uint32_t* hist);

// The same pixel by pixel into one histogram.
void countPlain(const uint8_t* start, size_t stride, uint32_t width, uint32_t height, uint32_t* hist);

}  // namespace orv
