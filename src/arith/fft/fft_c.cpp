// The fixed-point Fourier transform: the constant tables and the scalar
// kernels (the transform on int64 parts through the shared stages, and the
// routines that move data in and out of its working format).
#include <cstddef>

#include "arith/fft/fft.h"
#include "arith/fft/fft_tables.h"
#include "orv_elementwise.h"
#include "orv_numeric.h"

// ---- tables, computed by the compiler ----

#define ORV_TW(j)                                                                          \
    orv::fft::twiddlePart(j, 0), orv::fft::twiddlePart(j, 1), orv::fft::twiddlePart(j, 2), \
        orv::fft::twiddlePart(j, 3), orv::fft::twiddlePart(j, 4), orv::fft::twiddlePart(j, 5)
#define ORV_SC(j) orv::fft::sinCosEntry(j)
// Each level passes its start index on as j, so ORV_X1024(F, 0u) expands to F(0) through F(1023)
// in ascending order, which is the index order the tables need.
#define ORV_X4(F, j) F(j), F(j + 1), F(j + 2), F(j + 3)
#define ORV_X16(F, j) ORV_X4(F, j), ORV_X4(F, j + 4), ORV_X4(F, j + 8), ORV_X4(F, j + 12)
#define ORV_X64(F, j) ORV_X16(F, j), ORV_X16(F, j + 16), ORV_X16(F, j + 32), ORV_X16(F, j + 48)
#define ORV_X256(F, j) ORV_X64(F, j), ORV_X64(F, j + 64), ORV_X64(F, j + 128), ORV_X64(F, j + 192)
#define ORV_X1024(F, j) ORV_X256(F, j), ORV_X256(F, j + 256), ORV_X256(F, j + 512), ORV_X256(F, j + 768)

// Triple j fills entries 6 j to 6 j + 5, so 1024 triples give 6144 parts, in the same layout as
// kTwiddleFactors.
extern "C" ORVIK_API const int16_t fft32x16TwiddleTab[6144] = {ORV_X1024(ORV_TW, 0u)};
// Both ends of the quarter wave are stored, because HalfCircleAt reads index 1024 itself and folds
// larger e to 2048 - e. The sine sits in the low 16 bits and the cosine in the high 16.
extern "C" ORVIK_API const uint32_t fft32x16SinCosTab[1025] = {ORV_X1024(ORV_SC, 0u), ORV_SC(1024u)};

#undef ORV_TW
#undef ORV_SC
#undef ORV_X4
#undef ORV_X16
#undef ORV_X64
#undef ORV_X256
#undef ORV_X1024

// ---- the transform on int64 parts ----

#include "arith/fft/fft_stages-inl.h"

namespace {

namespace hw = orv::HWY_NAMESPACE::fftk;
using C = hw::Cx<int64_t>;

// The Ops of the shared stages on int64 parts: sums and differences of int32 values are exact
// before sat clamps them, so no intermediate wraps.
struct ScalarOps {
    using R = int64_t;
    static R sat(int64_t v) { return orv::sat32(v); }
    R add(R a, R b) const { return sat(a + b); }
    R sub(R a, R b) const { return sat(a - b); }
    R plus(R a, R b) const { return a + b; }
    R minus(R a, R b) const { return a - b; }
    int64_t factor(int16_t w) const { return w; }
    int64_t twiddle(uint32_t i) const { return fft32x16TwiddleTab[i]; }
    // Ties go towards plus infinity: with w = 16384 (one half), x = 1 gives 1, x = -1 gives 0 and
    // x = -3 gives -1. The vector engine's floor of x + 1/2 must match this bit for bit.
    R qmul(R x, int64_t w) const { return (2 * x * w + 32768) >> 16; }
    R halfUp(R s) const { return (s + 1) >> 1; }
    R halfEven(R s) const {
        const R h = s >> 1;
        // An odd s lies halfway between h and h + 1, and the even one is taken: 3 gives 2, 5 gives
        // 2, -1 gives 0.
        return (s & 1) && (h & 1) ? h + 1 : h;
    }
    R zero() const { return 0; }
};

struct Words {
    int32_t* p;
    C load(uint32_t i) const { return {p[2 * size_t(i)], p[2 * size_t(i) + 1]}; }
    void store(uint32_t i, const C& c) const {
        // The narrowing loses nothing for results of the stages, since each stored part comes from
        // a saturating add or sub, or is zero.
        p[2 * size_t(i)] = int32_t(c.re);
        p[2 * size_t(i) + 1] = int32_t(c.im);
    }
};
struct ConstWords {
    const int32_t* p;
    C load(uint32_t i) const { return {p[2 * size_t(i)], p[2 * size_t(i) + 1]}; }
};

// floor(v / 2^s + 1/2).
int64_t down(int64_t v, int32_t s) { return orv::roundShift(v, s < 0 ? 0 : s > 62 ? 62 : s); }

uint8_t pixel(int64_t v) {
    // The words carry 21 fraction bits here: 3145728, which is 1.5 * 2^21, rounds to 2. Clamping
    // must follow the rounding, or a value just above 255.5 would wrap to 0.
    const int64_t p = down(v, 21);
    return uint8_t(p < 0 ? 0 : p > 255 ? 255 : p);
}

void storeComplex(uint8_t* at, float re, float im) {
    orv::storeAt<float>(at, re);
    orv::storeAt<float>(at + 4, im);
}

}  // namespace

extern "C" {

ORVIK_API void fft32x16_asm(const int32_t* in, uint32_t N, int32_t* out, uint32_t mode) {
    // Lengths outside the tables (and modes it does not have) write nothing.
    if (N < 4 || N > 4096 || !orv::fft::powerOfTwo(N) || mode > 2 || (mode && N > 2048)) return;
    const ScalarOps o;
    // The first stage reads in in bit-reversed order while it already writes out, so the two
    // buffers must not overlap.
    hw::Stages(o, ConstWords{in}, Words{out}, N);
    // Works in place and needs more room than the N words of mode 0: out must hold N + 1 complex
    // words for mode 1 and 2 N for mode 2. N stops at 2048 here because the table step 2048 / N
    // would otherwise be 0.
    if (mode) hw::RealSpectrum(o, Words{out}, N, mode);
}

// Packs 2 N real samples as N complex words, even samples as real parts and odd ones as imaginary
// parts, the form RealSpectrum later untangles.
ORVIK_API void fft32x16_src_into_scratch(const uint8_t* src, uint32_t N, int32_t shift, int32_t* scratch) {
    for (size_t k = 0; k < N; ++k) {
        scratch[2 * k] = orv::fft::shifted(src[2 * k], shift);
        scratch[2 * k + 1] = orv::fft::shifted(src[2 * k + 1], shift);
    }
}

// Exchanging real and imaginary parts before and after a forward transform yields the unscaled
// inverse, so the same stages serve both directions.
ORVIK_API void fft32x16_src_into_scratch_with_swap(const float* src, uint32_t count, int32_t shift, int32_t* dst) {
    for (size_t k = 0; k < count; ++k) {
        dst[2 * k] = orv::fft::roundedWord(src[2 * k + 1], shift);
        dst[2 * k + 1] = orv::fft::roundedWord(src[2 * k], shift);
    }
}

// Gathers one column into a contiguous row; stride counts complex words, not int32 values.
ORVIK_API void fft32x16_vert_into_horiz(const int32_t* src, uint32_t stride, uint32_t count, int32_t* dst) {
    for (size_t i = 0; i < count; ++i) {
        dst[2 * i] = src[2 * i * stride];
        dst[2 * i + 1] = src[2 * i * stride + 1];
    }
}

ORVIK_API void fft32x16_vert_into_horiz_multi(const int32_t* src, uint32_t stride, uint32_t vecStride, int32_t* dst,
                                              uint32_t rows) {
    // Column c starts at complex word c * vecStride of dst, so a vecStride below rows would make
    // the columns overwrite each other.
    for (size_t c = 0; c < 4; ++c) fft32x16_vert_into_horiz(src + 2 * c, stride, rows, dst + 2 * c * vecStride);
}

ORVIK_API void fft32x16_vert_into_horiz_with_scaling(const int32_t* src, uint32_t stride, uint32_t count, int32_t* dst,
                                                     int32_t shift) {
    for (size_t i = 0; i < count; ++i) {
        // Halves round up: with shift 3, 12 gives 2 and -12 gives -1. A negative shift counts as 0
        // and leaves the value as it is.
        dst[2 * i] = int32_t(down(src[2 * i * stride], shift));
        dst[2 * i + 1] = int32_t(down(src[2 * i * stride + 1], shift));
    }
}

ORVIK_API void fft32x16_vert_into_horiz_with_scaling_multi(const int32_t* src, uint32_t stride, uint32_t rows,
                                                           int32_t* dst, int32_t shift) {
    // The four columns are packed back to back, rows words apart, which is also the layout
    // fft32x16_into_float_with_mirror reads.
    for (size_t c = 0; c < 4; ++c)
        fft32x16_vert_into_horiz_with_scaling(src + 2 * c, stride, rows, dst + 2 * c * rows, shift);
}

// Scatters a contiguous row into a column of complex floats; dstStride is in bytes, unlike the
// word strides above.
ORVIK_API void fft32x16_into_float(const int32_t* src, uint32_t count, float* dst, uint32_t dstStride, int32_t shift) {
    for (size_t i = 0; i < count; ++i)
        storeComplex(orv::bytes(dst) + i * dstStride, float(down(src[2 * i], shift)),
                     float(down(src[2 * i + 1], shift)));
}

// Writes four columns and their conjugate partners, relying on the symmetry of a real image's
// spectrum. mirror points at the last row of column 0's partner; later partners lie 8 bytes
// further left each.
ORVIK_API void fft32x16_into_float_with_mirror(const int32_t* src, uint32_t rows, float* dst, uint32_t dstStride,
                                               int32_t shift, float* mirror, uint32_t skipFirst) {
    for (size_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < rows; ++i) {
            const int32_t* v = src + 2 * (c * rows + i);
            const float re = float(down(v[0], shift)), im = float(down(v[1], shift));
            storeComplex(orv::bytes(dst) + i * dstStride + 8 * c, re, im);
            // Set for a block whose first column is its own partner and so has no separate mirror
            // column to fill.
            if (skipFirst && c == 0) continue;
            // Row (rows - i) mod rows of the mirror column, rows - 1 - that
            // many rows above the mirror's row.
            const size_t up = i ? i - 1 : rows - 1;
            // With 8 rows, i = 3 gives up = 2, which is row 5 = 8 - 3; i = 0 gives up = 7, which
            // is row 0.
            storeComplex(orv::bytes(mirror) - up * dstStride - 8 * c, re, -im);
        }
}

ORVIK_API void fft32x16_into_pixels(const int32_t* src, uint8_t* dst, uint32_t count, uint32_t dstStride) {
    for (size_t k = 0; k < count / 2; ++k) {
        // The words are still swapped, so the imaginary part holds the even row and the real part
        // the odd one. count is in pixels, two to a word.
        dst[2 * k * dstStride] = pixel(src[2 * k + 1]);
        dst[(2 * k + 1) * dstStride] = pixel(src[2 * k]);
    }
}

ORVIK_API void fft32x16_ifft_first_butterfly(int32_t* buf, uint32_t W) {
    // Lengths outside the quarter-wave table write nothing.
    if (W < 4 || W > 4096 || !orv::fft::powerOfTwo(W)) return;
    // W is the real length: the step reads W / 2 + 1 words and leaves W / 2 for a transform of
    // that length in mode 0.
    hw::InverseFirstButterfly(ScalarOps{}, Words{buf}, W);
}

}  // extern "C"
