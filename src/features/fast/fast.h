// FAST corners: the segment test and strength of one pixel (the C form every
// path equals), the row kernels dispatched per CPU, and what the entries and
// drivers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "orvik/features/fast.h"

namespace orv {

// The circle of radius 3, clockwise from the top.
inline constexpr int8_t kFastCircle[16][2] = {{0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0},  {3, 1},
                                              {2, 2},  {1, 3},  {0, 3},  {-1, 3}, {-2, 2}, {-3, 1},
                                              {-3, 0}, {-3, -1}, {-2, -2}, {-1, -3}};

inline void fastGather(const uint8_t* p, ptrdiff_t stride, uint8_t ring[16]) {
    for (int i = 0; i < 16; ++i) ring[i] = p[kFastCircle[i][1] * stride + kFastCircle[i][0]];
}

// Bit i set where circle pixel i is brighter than c + t (bright) or darker
// than c - t (dark), with the sums clamped to 0..255.
inline void fastFlags(const uint8_t ring[16], int c, int t, uint32_t& bright, uint32_t& dark) {
    const int hi = c + t > 255 ? 255 : c + t, lo = c - t < 0 ? 0 : c - t;
    bright = dark = 0;
    for (int i = 0; i < 16; ++i) {
        bright |= uint32_t(ring[i] > hi) << i;
        dark |= uint32_t(ring[i] < lo) << i;
    }
}

// Whether the 16 flags hold n circularly contiguous set bits.
inline bool fastRun(uint32_t flags, int n) {
    uint32_t m = flags | flags << 16, r = m;
    for (int i = 1; i < n; ++i) r &= m >> i;
    return (r & 0xFFFF) != 0;
}

inline bool fastIsCorner(const uint8_t* p, ptrdiff_t stride, int t, int n) {
    uint8_t ring[16];
    fastGather(p, stride, ring);
    uint32_t b, d;
    fastFlags(ring, *p, t, b, d);
    return fastRun(b, n) || fastRun(d, n);
}

// The strength of one polarity for arcs of n (9 or 10): the largest over
// the 16 arcs of the arc's smallest difference to the centre in that
// direction (at least 0), from running minima over 2, 4 and 8 pixels.
inline int fastArcStrength(const uint8_t ring[16], int c, int n, bool bright) {
    int d[32];  // p - c (bright) or c - p (dark), twice round
    for (int k = 0; k < 16; ++k) d[k] = d[k + 16] = bright ? ring[k] - c : c - ring[k];
    int m2[24], m4[22], best = 0;
    for (int k = 0; k < 24; ++k) m2[k] = d[k] < d[k + 1] ? d[k] : d[k + 1];
    for (int k = 0; k < 22; ++k) m4[k] = m2[k] < m2[k + 2] ? m2[k] : m2[k + 2];
    for (int k = 0; k < 16; ++k) {
        int m = m4[k] < m4[k + 4] ? m4[k] : m4[k + 4];  // pixels k .. k + 7
        const int tail = n == 10 ? m2[k + 8] : d[k + 8];
        m = tail < m ? tail : m;
        best = m > best ? m : best;
    }
    return best;
}

// The strength for arcs of n: the larger of the two polarities.
inline int fastStrength(const uint8_t* p, ptrdiff_t stride, int n) {
    uint8_t ring[16];
    fastGather(p, stride, ring);
    const int b = fastArcStrength(ring, *p, n, true), d = fastArcStrength(ring, *p, n, false);
    return b > d ? b : d;
}

// The 9-of-16 test of a pixel and, for a corner, its strength for arcs of
// n: a pixel with 9 contiguous bright circle pixels has no dark arc of 9
// with a positive difference (any such arc holds two of the bright ones),
// so only the corner's own polarity is measured. 0 for no corner.
inline int fastCornerStrength(const uint8_t* p, ptrdiff_t stride, int t, int n) {
    uint8_t ring[16];
    fastGather(p, stride, ring);
    uint32_t bright, dark;
    fastFlags(ring, *p, t, bright, dark);
    if (fastRun(bright, 9)) return fastArcStrength(ring, *p, n, true);
    if (fastRun(dark, 9)) return fastArcStrength(ring, *p, n, false);
    return 0;
}

// The compass pretest of one pixel: (top or bottom bright) and (left or
// right bright), or the same for dark.
inline bool fastCoarsePixel(const uint8_t* p, ptrdiff_t stride, int t) {
    const int c = *p, up = c + t > 255 ? 255 : c + t, dn = c - t < 0 ? 0 : c - t;
    const int top = p[-3 * stride], bot = p[3 * stride], lft = p[-3], rgt = p[3];
    return ((top > up || bot > up) && (lft > up || rgt > up)) || ((top < dn || bot < dn) && (lft < dn || rgt < dn));
}

// Mask scale of a mask of maskWidth x maskHeight for an image of width x
// height: 0, -1, 1, -2, 2, -3, 3 in that order; false when none fits.
bool fastMaskScale(uint32_t width, uint32_t height, uint32_t maskWidth, uint32_t maskHeight, int32_t& s);

// Whether image pixel (x, y) is excluded by a mask at scale s.
inline bool fastMasked(const uint8_t* mask, uint32_t rowBytes, int32_t s, uint32_t x, uint32_t y) {
    const uint64_t mx = s >= 0 ? uint64_t(x) >> s : uint64_t(x) << -s;
    const uint64_t my = s >= 0 ? uint64_t(y) >> s : uint64_t(y) << -s;
    return mask[my * rowBytes + mx / 8] >> (7 - mx % 8) & 1;
}

// The vector kernels of one row (fast9_detect / fast10_detect): n = 9 or 10.
void fastDetectRow(const uint8_t* rowPtr, uint32_t width, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                   uint32_t b, int n);
// The C form of the same.
void fastDetectRowC(const uint8_t* rowPtr, uint32_t width, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                    uint32_t b, int n);
// Mask groups of the row kernels for width and b.
inline uint32_t fastVectorColStart(uint32_t b) { return (b - 3) & ~127u; }
inline uint32_t fastVectorGroups(uint32_t width, uint32_t b) {
    const uint32_t span = width - b - 3 - fastVectorColStart(b);
    return (span + 1023) / 1024;
}

// Pretest of the columns [lo, hi) of nCols columns from rowPtr (others 0):
// dispatched per CPU, and its C form.
void fastCoarseRangeC(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                      uint32_t lo, uint32_t hi);
void fastCoarseRange(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                     uint32_t lo, uint32_t hi);

// The segment test itself as the candidate bits of such a row (a pretest
// that keeps exactly the corners), dispatched per CPU; n = 9 or 10. With
// strength (nCols bytes), strength[j] = fastStrength of every corner
// column j; other bytes are left undefined.
void fastCornerBits(const uint8_t* rowPtr, uint32_t nCols, uint32_t stride, uint32_t barrier, uint8_t* maskOut,
                    uint32_t lo, uint32_t hi, int n, uint8_t* strength = nullptr);

// The scalar detector of the scored, masked and plain forms: staging, then
// the band driver. n = 9 or 10. Returns false when staging failed.
bool fastScalarDetect(int n, const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride,
                      uint32_t barrier, uint32_t b, uint32_t* xy, uint32_t* scores, uint32_t maxCorners,
                      uint32_t* count, const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight);

}  // namespace orv
