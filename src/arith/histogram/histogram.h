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
// hist: pixel by pixel, neighbours spread over eight sub-histograms, so that
// neighbouring pixels of one value do not wait on each other's increment.
// Each pixel is loaded by itself: the increments' loads and stores, not the
// pixels', bound the count, and a byte load costs less than taking the
// byte out of a wider word.
void countBlock(const uint8_t* start, size_t stride, uint32_t width, uint32_t height, uint32_t* hist);

// The same pixel by pixel into one histogram.
void countPlain(const uint8_t* start, size_t stride, uint32_t width, uint32_t height, uint32_t* hist);

}  // namespace orv
