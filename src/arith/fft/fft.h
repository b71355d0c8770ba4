// The fixed-point Fourier transform: index helpers and the batched vector
// engine of the image functions.
#pragma once

#include <cstdint>

#include "orvik/arith/fft.h"

namespace orv {
namespace fft {

inline uint32_t log2of(uint32_t n) { return 31 - uint32_t(__builtin_clz(n)); }
inline bool powerOfTwo(uint32_t n) { return n && !(n & (n - 1)); }
// The low `bits` bits of v in reverse order.
inline uint32_t bitReverse(uint32_t v, uint32_t bits) {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = __builtin_bswap32(v);
    return bits ? v >> (32 - bits) : 0;
}

// v << s wrapping at 32 bits, or v >> -s arithmetically.
inline int32_t shifted(int64_t v, int32_t s) {
    if (s < 0) return int32_t(v >> (s < -63 ? 63 : -s));
    return s > 31 ? 0 : int32_t(uint32_t(v) << s);
}
// v rounded to the nearest int32 (ties to even) or truncated toward zero;
// saturated; a NaN gives 0.
inline int64_t toInt32(double v, bool truncate) {
    if (v != v) return 0;
    const double r = truncate ? __builtin_trunc(v) : __builtin_nearbyint(v);
    return r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : int64_t(r);
}
// One part of a spectrum value as the swap routine takes it: rounded, then
// shifted.
inline int32_t roundedWord(float f, int32_t shift) { return shifted(toInt32(f, false), shift); }
// ... and as the inverse row pass takes it: the same for shift >= 0; for
// shift < 0 divided by 2^-shift and truncated.
inline int32_t wordOf(float f, int32_t shift) {
    if (shift >= 0) return roundedWord(f, shift);
    return int32_t(toInt32(double(f) / double(1ull << -shift), true));
}

// The engine runs `lanes()` transforms at once, one per vector lane, each of
// the same length, with the arithmetic of the scalar kernels. Its work area
// per worker holds two lengths' worth of `lanes()` complex values.
uint32_t lanes();
uint64_t workBytes(uint32_t maxLength);

// Forward row pass: rows [r0, r0 + count) of the 8-bit image, each the real
// sequence of W samples times 2^shift, into their bins 0..W/2 as complex
// words at the start of the same rows of `out` (strides in bytes).
void rowsForward(const uint8_t* src, uint32_t srcStride, uint32_t w, uint32_t r0, uint32_t count, int32_t shift,
                 uint8_t* out, uint32_t outStride, double* work);
// Forward column pass: columns [c0, c0 + count) of the H rows of bins in
// `bins` (complex words) transformed along y into complex floats in place,
// with the conjugate-symmetric columns above W/2. shift >= 0: each value
// d_shift of its transform; shift < 0: the gathered values first divided by
// H (d_log2 H), the results times 2^-shift.
void columnsForward(uint8_t* bins, uint32_t stride, uint32_t w, uint32_t h, uint32_t c0, uint32_t count, int32_t shift,
                    double* work);
// Inverse row pass: rows [r0, r0 + count) of W complex floats, swapped and
// scaled as the swap routine does (shift >= 0), or divided by 2^-shift and
// truncated (shift < 0), transformed into rows of W complex words of `out`.
void rowsInverse(const uint8_t* src, uint32_t srcStride, uint32_t w, uint32_t r0, uint32_t count, int32_t shift,
                 int32_t* out, double* work);
// Inverse column pass: columns [c0, c0 + count) of rows 0..H/2 of the words
// of `in` (W per row), the first butterfly and H/2-point transform of each,
// into H pixels down those columns of dst.
void columnsInverse(const int32_t* in, uint32_t w, uint32_t h, uint32_t c0, uint32_t count, uint8_t* dst,
                    uint32_t dstStride, double* work);

}  // namespace fft
}  // namespace orv
