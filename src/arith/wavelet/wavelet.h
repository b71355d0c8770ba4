// Wavelets: the per-sample formulas, the vector row kernels of the entries
// and the two-pass C driver of the plain forms.
#pragma once

#include <cstdint>

#include "orv_saturate.h"
#include "orvik/arith/wavelet.h"

namespace orv {
namespace wavelet {

// ---- formulas (32-bit, >> arithmetic) ----

inline int32_t haarSum(int32_t a, int32_t b) { return (23170 * (a + b) + 16384) >> 15; }
inline int32_t haarDiff(int32_t a, int32_t b) { return (23170 * (a - b) + 16384) >> 15; }
// A lone last sample of an odd length, forward and inverse (the inverse also
// serves a one-sample 5/3 sequence).
inline int32_t haarLone(int32_t x) { return (46340 * x + 16384) >> 15; }
inline int32_t inverseLone(int32_t l) { return (23170 * l + 16384) >> 15; }
// Forward 5/3 on x[2k-2 .. 2k+2] (low) and x[2k .. 2k+2] (high).
inline int32_t low53(int32_t xm2, int32_t xm1, int32_t x0, int32_t xp1, int32_t xp2) {
    return (17378 * x0 + 5793 * (xm1 + xp1) - 2896 * (xm2 + xp2) + 8192) >> 14;
}
inline int32_t high53(int32_t x0, int32_t x1, int32_t x2) { return (23170 * x1 - 11585 * (x0 + x2) + 16384) >> 15; }
// Inverse 5/3 on d[2k-1 .. 2k+1] (even sample) and d[2k-1 .. 2k+3] (odd sample).
inline int32_t even53(int32_t dm1, int32_t d0, int32_t dp1) { return (23170 * d0 - 11585 * (dm1 + dp1) + 16384) >> 15; }
inline int32_t odd53(int32_t dm1, int32_t d0, int32_t d1, int32_t d2, int32_t d3) {
    return (17378 * d1 + 5793 * (d0 + d2) - 2896 * (dm1 + d3) + 8192) >> 14;
}

inline int16_t wrap16(int32_t v) { return static_cast<int16_t>(v); }

// Index i of a sequence of n samples extended symmetrically about its end
// samples (reflected as often as needed); every index of a one-sample
// sequence is 0.
inline uint32_t reflect(int64_t i, uint32_t n) {
    if (n == 1) return 0;
    const int64_t period = 2 * int64_t(n - 1);
    i %= period;
    if (i < 0) i += period;
    return uint32_t(i < n ? i : period - i);
}

inline uint32_t lows(uint32_t n) { return n - n / 2; }

// ---- vector row kernels (any alignment; exactly n outputs written) ----

// Forward Haar along a row of n samples into [L | H]; saturating.
void haarRowForward(const uint8_t* src, uint32_t n, int16_t* dst);
void haarRowForward(const int16_t* src, uint32_t n, int16_t* dst);
// Inverse Haar of a row [L | H] of n coefficients into n samples; saturating.
void haarRowInverse(const int16_t* coef, uint32_t n, int16_t* dst);
// Forward 5/3 of a row of n samples held at ext + 2 with x[-2], x[-1] before
// it and x[n] .. x[n + 3] after it, into [L | H]; low 16 bits.
void row53Forward(const int16_t* ext, uint32_t n, int16_t* dst);
// Inverse 5/3 of a row of n coefficients whose low part is held at
// lowExt + 1 and high part at highExt + 1, each with one extension value
// before and two after it, into n samples; low 16 bits.
void row53Inverse(const int16_t* lowExt, const int16_t* highExt, uint32_t n, int16_t* dst);

// The extensions those two kernels read: the margins of a row of n samples
// held at ext + 2 (x[-2], x[-1] and x[n] .. x[n + 3]); and the low and the
// high part of a row of n coefficients with their margins.
void extendRow53(int16_t* ext, uint32_t n);
void splitRow53(const int16_t* coef, uint32_t n, int16_t* lowExt, int16_t* highExt);

// Steps along y, lane by lane over n elements of the rows they combine.
enum class Step : uint8_t {
    HaarSum,      // rows a, b -> haarSum, saturating (forward low; inverse even row)
    HaarDiff,     // rows a, b -> haarDiff, saturating (forward high; inverse odd row)
    HaarLone,     // row x -> haarLone, saturating
    InverseLone,  // row l -> inverseLone
    Low53,        // rows x[2k-2 .. 2k+2] -> low53, low 16 bits
    High53,       // rows x[2k .. 2k+2] -> high53, low 16 bits
    Even53,       // rows d[2k-1 .. 2k+1] -> even53, low 16 bits
    Odd53,        // rows d[2k-1 .. 2k+3] -> odd53, low 16 bits
};
void columnStep(Step s, const int16_t* const* rows, uint32_t n, int16_t* dst);
// HaarSum, HaarDiff and InverseLone into 8-bit pixels, clamped.
void columnStepu8(Step s, const int16_t* const* rows, uint32_t n, uint8_t* dst);

// ---- plain C forms ----

enum class Filter : uint8_t { Haar, LeGall53 };

// The two passes of a C form over an array of `lines` input lines of `len`
// elements (rows of src): pass 1 transforms each line and stores line i as
// column i of an int16 intermediate (low 16 bits); pass 2 transforms each
// intermediate row c (one column of the array) and writes it down column c
// of dst (`down`, the subband layout) or along row c (the transposed
// layout). `inverse` transforms [L | H] lines back into samples. Int16
// results keep the low 16 bits, 8-bit results are clamped. Strides of 0 are
// the packed ones; bad arguments and a refused work buffer are reported under
// `name` and nothing is written.
void twoPassC(const char* name, Filter f, bool inverse, const uint8_t* src8, const int16_t* src16, uint32_t len,
              uint32_t lines, uint32_t srcStride, uint8_t* dst8, int16_t* dst16, uint32_t dstStride, bool down);

}  // namespace wavelet
}  // namespace orv
