/* The two-dimensional Fourier transform of 8-bit images and its inverse, in
 * 32-bit fixed point, and the routines they are built from.
 *
 * Complex words are two int32, real part first; twiddle factors are Q15.
 * Every sum of complex words saturates at the int32 range; a Q15 product of
 * a word part x by a factor part w is r(x w) = (2 x w + 32768) >> 16, and a
 * twiddle multiplication of x by w is
 *   (sat(r(x.re w.re) - r(x.im w.im)), sat(r(x.im w.re) + r(x.re w.im))).
 * d_s(v) = floor(v / 2^s + 1/2) is the rounding shift that undoes an earlier
 * up-shift by s.
 *
 * Size rules of the image functions: W a power of two from 8 to 4096; H 1 or
 * a power of two from 8 to 4096 (the kernels' tables end at 4096). */
#ifndef ORVIK_ARITH_FFT_H
#define ORVIK_ARITH_FFT_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* dst (W complex floats per row: real, imaginary) = the unnormalised DFT of
 * the W x H image, X[r][c] = sum x[n][m] e^(-2 pi i (r n / H + c m / W)).
 * srcStride 0 -> W, dstStride 0 -> 8 W. Returns 0; 3 for a bad argument (a
 * null pointer, a zero size, a short stride, a size outside the rules); 5
 * when its staging or scratch memory cannot be had, the destination then
 * untouched. The input is scaled by 2^s, s = min(23 - log2 W - log2 H, 15),
 * so that no sum saturates; the output is scaled back. */
ORVIK_API orvStatus orvFFTu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                             float *dst, uint32_t dstStride);

/* The image whose spectrum src is, from a spectrum as orvFFTu8 writes it:
 * srcWidth counts floats (W = srcWidth / 2 complex values per row), H rows;
 * srcStride 0 -> 4 srcWidth, dstStride 0 -> W. The spectrum is taken to be
 * conjugate-symmetric, X[(H - r) mod H][(W - c) mod W] = conj X[r][c]; only
 * rows 0 .. H/2 are read (for H = 1, bins 0 .. W/2 + 1). Each pixel is the
 * normalised inverse transform, 1 / (W H) sum X e^(+...), rounded and
 * saturated to 0..255, so orvIFFTf32 of orvFFTu8 of an image gives the image
 * back within a unit. Results and failures as for orvFFTu8. */
ORVIK_API orvStatus orvIFFTf32(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t *dst, uint32_t dstStride);

/* fft32x16TwiddleTab: 3072 Q15 pairs (real, imaginary) as 6144 int16. Entry
 * triple j holds W^(2b), -i W^b, -i W^(3b), W = e^(-2 pi i / 4096), b = j
 * with its 10 bits reversed; +1.0 is held as 32767, -1.0 as -32768. An
 * N-point transform reads its first 3N/4 entries.
 * fft32x16SinCosTab: entry k (0..1024) holds 32767 sin(2 pi k / 4096) in its
 * low 16 bits and 32767 cos(2 pi k / 4096) in its high 16 bits, rounded. */
ORVIK_API extern const int16_t fft32x16TwiddleTab[6144];
ORVIK_API extern const uint32_t fft32x16SinCosTab[1025];

/* N-point transform of the complex words in[0..N) into out (distinct
 * arrays; N a power of two, 4 <= N <= 4096; below 4 nothing is written):
 * mode 0: out[m] = sum_k in[k] e^(-2 pi i k m / N), unnormalised; radix-4
 * stages on the input read in bit-reversed order, the last stage (radix 4,
 * or radix 2 for odd log2 N) without twiddles.
 * Modes 1 and 2 (N <= 2048): in is a real sequence x of 2N samples packed as
 * (x[2k], x[2k + 1]); out[0..N] = its spectrum X[k] = sum x[n]
 * e^(-2 pi i k n / 2N): X[0] = (Z0.re + Z0.im, 0), X[N] = (Z0.re - Z0.im, 0),
 * and for k = 1..N-1, with A = Z[k], B = conj Z[N-k] and T = e^(-i pi k / N)
 * from fft32x16SinCosTab, X[k] = avg(A, B) - i T navg(A, B) (avg and navg the
 * rounded halves (a + b + 1) >> 1 and (a - b + 1) >> 1 of each part, T applied
 * as a twiddle multiplication). Mode 2 also writes out[2N - k] = conj X[k],
 * k = 1..N-1 (out holds 2N words). */
ORVIK_API void fft32x16_asm(const int32_t *in, uint32_t N, int32_t *out, uint32_t mode);

/* scratch[k] = (src[2k] << shift, src[2k + 1] << shift), k < N (0 <= shift <= 15). */
ORVIK_API void fft32x16_src_into_scratch(const uint8_t *src, uint32_t N, int32_t shift, int32_t *scratch);
/* dst[k] = (rne(src[k].im) << shift, rne(src[k].re) << shift) for count
 * complex floats; rne rounds to the nearest integer, ties to even, and
 * saturates to the int32 range (a NaN gives 0); a shift beyond 32 bits
 * wraps; a negative shift shifts right arithmetically. */
ORVIK_API void fft32x16_src_into_scratch_with_swap(const float *src, uint32_t count, int32_t shift, int32_t *dst);
/* dst[i] = src[i stride], i < count (stride in complex words). */
ORVIK_API void fft32x16_vert_into_horiz(const int32_t *src, uint32_t stride, uint32_t count, int32_t *dst);
/* dst[c vecStride + i] = src[i stride + c], c = 0..3, i < rows. */
ORVIK_API void fft32x16_vert_into_horiz_multi(const int32_t *src, uint32_t stride, uint32_t vecStride, int32_t *dst,
                                              uint32_t rows);
/* dst[i] = d_shift(src[i stride]), i < count. */
ORVIK_API void fft32x16_vert_into_horiz_with_scaling(const int32_t *src, uint32_t stride, uint32_t count,
                                                     int32_t *dst, int32_t shift);
/* dst[c rows + i] = d_shift(src[i stride + c]), c = 0..3, i < rows. */
ORVIK_API void fft32x16_vert_into_horiz_with_scaling_multi(const int32_t *src, uint32_t stride, uint32_t rows,
                                                           int32_t *dst, int32_t shift);
/* The complex float at byte offset i dstStride of dst = (float) d_shift(src[i]), i < count. */
ORVIK_API void fft32x16_into_float(const int32_t *src, uint32_t count, float *dst, uint32_t dstStride,
                                   int32_t shift);
/* Four spectrum columns of a real image and their conjugate-symmetric
 * partners: src holds four vectors of rows words (column u + c at src +
 * c rows); dst is row 0 of column u, mirror row rows - 1 of column W - u.
 * Row i of column u + c gets v = (float) d_shift(src_c[i]), row
 * (rows - i) mod rows of column W - u - c gets conj v; with skipFirst the
 * partner stores of c = 0 are left out. */
ORVIK_API void fft32x16_into_float_with_mirror(const int32_t *src, uint32_t rows, float *dst, uint32_t dstStride,
                                               int32_t shift, float *mirror, uint32_t skipFirst);
/* count / 2 words into count pixels down a column, dstStride bytes apart:
 * pixel 2k from the imaginary part of word k, pixel 2k + 1 from its real
 * part, each clamp(d_21(v), 0, 255). */
ORVIK_API void fft32x16_into_pixels(const int32_t *src, uint8_t *dst, uint32_t count, uint32_t dstStride);
/* In place, the first step of the inverse of a real transform of length W
 * (N = W / 2): on entry buf[k] = (X[k].im, X[k].re), k = 0..N; on exit
 * buf[k] = (Z[k].im, Z[k].re), k < N, Z[k] = E[k] + i O[k] with
 * E[k] = (X[k] + conj X[N - k]) / 2 and O[k] = e^(2 pi i k / W)
 * (X[k] - conj X[N - k]) / 2, the halves rounded to nearest, ties to even. */
ORVIK_API void fft32x16_ifft_first_butterfly(int32_t *buf, uint32_t W);

ORVIK_EXTERN_C_END

#endif
