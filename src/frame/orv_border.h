// Border rules of the neighbourhood filters: what a filter's window sees
// beyond the rows and columns of the image, and the weights a renormalised
// frame pixel divides by.
#pragma once

#include <cstdint>

namespace orv {

// Positions outside the image take a constant value (0 for the filters that
// renormalise their frame, where taps outside the image count nothing), or
// the nearest pixel of the image (coordinates clamped).
enum class Edge : uint8_t { Constant, Replicate };

// Position i of a line of n positions, i possibly outside [0, n): itself
// inside; outside, the nearest inside position (Replicate) or -1 (Constant).
inline int64_t edgeIndex(int64_t i, uint32_t n, Edge e) {
    if (i >= 0 && i < int64_t(n)) return i;
    if (e == Edge::Constant) return -1;
    return i < 0 ? 0 : int64_t(n) - 1;
}

// Sum of the taps taps[0 .. 2r] of a window centred at position i over the
// positions of the window inside [0, n): a renormalised frame pixel divides
// by this sum along each direction.
inline uint32_t insideWeight(const uint32_t* taps, uint32_t r, int64_t i, uint32_t n) {
    uint32_t s = 0;
    for (uint32_t k = 0; k <= 2 * r; ++k) {
        const int64_t p = i - int64_t(r) + k;
        if (p >= 0 && p < int64_t(n)) s += taps[k];
    }
    return s;
}

// True when the window of radius r centred at i reaches outside [0, n).
inline bool nearEdge(int64_t i, uint32_t r, uint32_t n) { return i < int64_t(r) || i + int64_t(r) >= int64_t(n); }

}  // namespace orv
