// The fixed-point Fourier transform: its tables against their rules, the
// kernel against a direct DFT and its exact cases, the small routines' edge
// values, the image functions on every path and target against the
// composition of the scalar routines bit for bit, round trips, cv::dft as a
// second opinion, bad arguments and refused memory.
#include "fft/fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../filter/hostile.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;
using cd = std::complex<double>;

// ---- tables ----

TEST(FftTables, FollowTheirRules) {
    // Each index j owns six int16 words, three complex twiddles stored as real and imaginary part
    // in Q15. The first literal group shows the asymmetry of the format: +1 has to be stored as
    // 32767, while -1 fits exactly as -32768.
    const int16_t* t = fft32x16TwiddleTab;
    EXPECT_EQ(std::vector<int16_t>(t, t + 6), (std::vector<int16_t>{32767, 0, 0, -32768, 0, -32768}));
    EXPECT_EQ(std::vector<int16_t>(t + 6, t + 12), (std::vector<int16_t>{0, -32768, -23170, -23170, -23170, 23170}));
    // The groups are in bit-reversed order: b is j with its ten bits mirrored. For j = 1, b = 512,
    // so the first twiddle is W^1024 = -i, stored as (0, -32768), and the second is -i * W^512,
    // stored as (-23170, -23170), which is what the literal check above expects for words 6 to 9.
    for (uint32_t j = 0; j < 1024; ++j) {
        uint32_t b = 0;
        for (int i = 0; i < 10; ++i) b |= ((j >> i) & 1) << (9 - i);
        const cd W = std::polar(1.0, -2 * M_PI / 4096),
                 want[3] = {std::pow(W, 2.0 * b), cd(0, -1) * std::pow(W, double(b)), cd(0, -1) * std::pow(W, 3.0 * b)};
        for (int k = 0; k < 3; ++k) {
            const double re = t[6 * j + 2 * k], im = t[6 * j + 2 * k + 1];
            // The tolerance of one unit is needed because 32768 * 1.0 is stored as 32767. It also
            // leaves room for either rounding of the other values.
            EXPECT_LE(std::abs(re - 32768 * want[k].real()), 1.0) << j << " " << k;
            EXPECT_LE(std::abs(im - 32768 * want[k].imag()), 1.0) << j << " " << k;
        }
    }
    // One word packs a sine in its low half and the cosine of the same angle in its high half. The
    // bound is inclusive, since a quarter turn in steps of 1/4096 has 1025 entries, from (sin 0,
    // cos 1) to (sin 1, cos 0). The scale is 32767 here, so both ends fit in 16 bits.
    for (uint32_t k = 0; k <= 1024; ++k) {
        const uint32_t e = fft32x16SinCosTab[k];
        EXPECT_EQ(long(e & 0xFFFF), std::lround(32767 * std::sin(2 * M_PI * k / 4096))) << k;
        EXPECT_EQ(long(e >> 16), std::lround(32767 * std::cos(2 * M_PI * k / 4096))) << k;
    }
    EXPECT_EQ(fft32x16SinCosTab[0], 32767u << 16);
    EXPECT_EQ(fft32x16SinCosTab[1024], 32767u);
}

// ---- the kernel ----

std::vector<cd> dft(const std::vector<cd>& x) {
    // This is the quadratic sum straight from the definition. The product k * m is reduced modulo
    // n before it becomes an angle, so the angle stays below one turn and large lengths lose no
    // precision in the argument of the sine and cosine.
    const size_t n = x.size();
    std::vector<cd> X(n);
    for (size_t m = 0; m < n; ++m)
        for (size_t k = 0; k < n; ++k) X[m] += x[k] * std::polar(1.0, -2 * M_PI * double(k * m % n) / double(n));
    return X;
}

TEST(FftKernel, AgreesWithADirectTransform) {
    Rng rng(2123);
    for (uint32_t n = 4; n <= 1024; n *= 2) {
        // The input is 2n words. Mode 2 writes the most, 2n complex bins or 4n words, and the 8
        // words past that are there to catch a write beyond the end.
        std::vector<int32_t> in(2 * n), out(4 * n + 8);
        for (int32_t& v : in) v = int32_t(rng.range(-40000, 40000));
        // The same words are read in two ways: as n complex values for mode 0, and as 2n
        // consecutive real values for modes 1 and 2. Both references are computed from the one
        // input buffer.
        std::vector<cd> x(n), xr(2 * n);
        for (uint32_t k = 0; k < n; ++k) x[k] = cd(in[2 * k], in[2 * k + 1]);
        for (uint32_t k = 0; k < 2 * n; ++k) xr[k] = in[k];
        const std::vector<cd> X = dft(x), XR = dft(xr);
        // A few units for the small lengths; the Q15 roundings add up with
        // the stages to about 1e-4 of the largest input times the length.
        const double tol = 3 + 4e-5 * 40000 * n;
        fft32x16_asm(in.data(), n, out.data(), 0);
        for (uint32_t m = 0; m < n; ++m)
            ASSERT_LE(std::abs(X[m] - cd(out[2 * m], out[2 * m + 1])), tol) << n << " " << m;
        for (uint32_t mode : {1u, 2u}) {
            // The refill wipes the result of the previous mode, so bins the current mode fails to
            // write cannot pass on old values, and untouched words can be recognised afterwards.
            std::fill(out.begin(), out.end(), 0x5A5A5A5A);
            fft32x16_asm(in.data(), n, out.data(), mode);
            // Mode 1 gives the bins 0 to n of a real transform of length 2n, which determine the
            // rest by symmetry. Mode 2 gives all 2n. The tolerance below is doubled because the
            // real transform is twice as long as the complex one it is built on.
            const uint32_t bins = mode == 1 ? n + 1 : 2 * n;
            for (uint32_t m = 0; m < bins; ++m)
                ASSERT_LE(std::abs(XR[m] - cd(out[2 * m], out[2 * m + 1])), 2 * tol)
                    << n << " " << m << " mode " << mode;
            for (uint32_t m = bins; m < 2 * n + 4; ++m) ASSERT_EQ(out[2 * m], 0x5A5A5A5A) << "mode " << mode;
            // Bins 0 and n of a real transform are real. Their imaginary parts must be exactly 0
            // and not merely small, so these two checks have no tolerance.
            EXPECT_EQ(out[1], 0);
            EXPECT_EQ(out[2 * n + 1], 0);
            if (mode == 2)
                for (uint32_t k = 1; k < n; ++k) {
                    // The upper half must be the exact conjugate of the lower half, word for word.
                    // With n = 4, bin 7 mirrors bin 1, bin 6 mirrors bin 2 and bin 5 mirrors bin
                    // 3; bins 0 and 4 have no partner and are left out.
                    ASSERT_EQ(out[2 * (2 * n - k)], out[2 * k]);
                    ASSERT_EQ(out[2 * (2 * n - k) + 1], -out[2 * k + 1]);
                }
        }
    }
}

TEST(FftKernel, ExactCases) {
    // Impulse and constant inputs are cases where the twiddle roundings must not show at all, so
    // equality is demanded even at 4096, the longest length the kernel takes.
    for (uint32_t n : {4u, 8u, 16u, 32u, 64u, 4096u}) {
        std::vector<int32_t> in(2 * n, 0), out(2 * n);
        // An impulse at 0: every bin the impulse.
        in[0] = 1000;
        in[1] = -7;
        fft32x16_asm(in.data(), n, out.data(), 0);
        for (uint32_t m = 0; m < n; ++m) ASSERT_TRUE(out[2 * m] == 1000 && out[2 * m + 1] == -7) << n << " " << m;
        // A constant: N times it at bin 0, nothing elsewhere.
        for (uint32_t k = 0; k < n; ++k) in[2 * k] = 300, in[2 * k + 1] = -20;
        fft32x16_asm(in.data(), n, out.data(), 0);
        EXPECT_EQ(out[0], int32_t(300 * n));
        EXPECT_EQ(out[1], -int32_t(20 * n));
        for (uint32_t m = 1; m < n; ++m) ASSERT_TRUE(out[2 * m] == 0 && out[2 * m + 1] == 0) << n << " " << m;
    }
    // The 4-point DFT of (1, 0), (2, 0), (3, 0), (4, 0): 10, -2 + 2i, -2, -2 - 2i.
    const int32_t in4[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    int32_t out4[8];
    fft32x16_asm(in4, 4, out4, 0);
    EXPECT_EQ(std::vector<int32_t>(out4, out4 + 8), (std::vector<int32_t>{10, 0, -2, 2, -2, 0, -2, -2}));
    // Lengths outside the tables write nothing.
    std::vector<int32_t> big(2 * 8192, 1), outBig(2 * 8192, 0x5A);
    // The refused lengths cover the kinds of bad value: zero, a power of two below 4, lengths that
    // are no power of two, and one above 4096. The kernel returns no status, so an untouched
    // output is the sign of refusal.
    for (uint32_t n : {0u, 2u, 3u, 6u, 8192u}) {
        fft32x16_asm(big.data(), n, outBig.data(), 0);
        ASSERT_TRUE(std::all_of(outBig.begin(), outBig.end(), [](int32_t v) { return v == 0x5A; })) << n;
    }
    // 4096 is accepted in mode 0 above, but in mode 1 it would stand for a real row of 8192
    // values, so the same length must be refused here.
    fft32x16_asm(big.data(), 4096, outBig.data(), 1);
    EXPECT_TRUE(std::all_of(outBig.begin(), outBig.end(), [](int32_t v) { return v == 0x5A; }));
}

TEST(FftKernel, SmallRoutinesEdges) {
    // Rounding to nearest, ties to even; saturation; a NaN gives 0.
    const float f[8] = {2.5f, -3.5f, NAN, 1e20f, -1e20f, 0.5f, 7.0f, -7.0f};
    int32_t w[8];
    // Each pair comes out with its parts exchanged: (2.5, -3.5) becomes (-4, 2). Exchanging real
    // and imaginary parts before and after a forward transform turns it into an inverse one, which
    // is how the inverse can use the same kernel.
    fft32x16_src_into_scratch_with_swap(f, 4, 0, w);
    EXPECT_EQ(std::vector<int32_t>(w, w + 8), (std::vector<int32_t>{-4, 2, INT32_MAX, 0, 0, INT32_MIN, -7, 7}));
    fft32x16_src_into_scratch_with_swap(f + 6, 1, -1, w);  // a negative shift shifts right
    // The shift acts on the rounded integer and is arithmetic, so it rounds down: -7 >> 1 is -4
    // and 7 >> 1 is 3. This differs from a division, which would truncate -3.5 to -3.
    EXPECT_EQ(w[0], -4);
    EXPECT_EQ(w[1], 3);
    fft32x16_src_into_scratch_with_swap(f + 6, 1, 30, w);  // beyond 32 bits: wraps
    // 7 << 30 needs 33 bits, and the low 32 of them remain, 0xC0000000. The expected value is
    // computed in unsigned arithmetic, where dropping the high bits is well defined.
    EXPECT_EQ(w[1], int32_t(uint32_t(7) << 30));
    // Pixels: 0.5 in units of 2^21 gives 1, a negative value 0, 300 gives 255.
    const int32_t words[4] = {1 << 20, -5, 300 << 21, (3 << 21) - (1 << 20) - 1};
    uint8_t px[8] = {};
    // Four pixels are written two bytes apart, which is why the checks look at even indices.
    // Within each complex word the imaginary part gives the earlier pixel, undoing the exchange
    // made when the spectrum was loaded.
    fft32x16_into_pixels(words, px, 4, 2);
    EXPECT_EQ(px[0], 0);    // imaginary part of word 0
    EXPECT_EQ(px[2], 1);    // real part of word 0
    EXPECT_EQ(px[4], 2);    // 2.5 - 2^-21 rounds to 2
    EXPECT_EQ(px[6], 255);  // 300
    // The rounding shift rounds halves up: -3 / 2 -> -1, 3 / 2 -> 2.
    const int32_t v[4] = {-3, 3, 5, -5};
    int32_t g[4];
    // Adding half before an arithmetic shift gives the stated rounding: (-3 + 1) >> 1 = -1 and (-5
    // + 1) >> 1 = -2. The conversion to float below must round the same way, so it is checked on
    // the same numbers.
    fft32x16_vert_into_horiz_with_scaling(v, 1, 2, g, 1);
    EXPECT_EQ(std::vector<int32_t>(g, g + 4), (std::vector<int32_t>{-1, 2, 3, -2}));
    float c[4];
    fft32x16_into_float(v, 2, c, 8, 1);
    EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{-1, 2, 3, -2}));
}

// Four columns of a 4-row spectrum of width 16 from u = 4: the mirror goes
// into columns 12..9, rows (4 - i) mod 4; skipFirst leaves column 12 alone.
TEST(FftKernel, MirrorOfFourColumns) {
    const uint32_t rows = 4, w = 16, u = 4;
    std::vector<int32_t> src(2 * 4 * rows);
    // With a shift of 2 each value is a tie: (4i + 2) / 4 = i + 0.5, which rounds up to i + 1. All
    // results are therefore distinct and nonzero, so a swapped position, a lost sign or a wrong
    // rounding direction shows up.
    for (size_t i = 0; i < src.size(); ++i) src[i] = int32_t(i * 4 + 2);
    for (uint32_t skip : {0u, 1u}) {
        std::vector<float> img(2 * w * rows, -999.f);
        const uint32_t stride = 8 * w;
        // The source holds four columns one after the other, each of 4 complex words. The mirror
        // pointer starts at column 12 of the last row because source row 1 mirrors into row 3 and
        // later rows move upward from there. Row 0 is the exception, being its own mirror.
        fft32x16_into_float_with_mirror(src.data(), rows, img.data() + 2 * u, stride, 2,
                                        img.data() + 2 * ((rows - 1) * w + (w - u)), skip);
        for (uint32_t c = 0; c < 4; ++c)
            for (uint32_t i = 0; i < rows; ++i) {
                const float re = float((src[2 * (c * rows + i)] + 2) >> 2),
                            im = float((src[2 * (c * rows + i) + 1] + 2) >> 2);
                EXPECT_EQ(img[2 * (i * w + u + c)], re);
                EXPECT_EQ(img[2 * (i * w + u + c) + 1], im);
                // For c = 0, source rows 0, 1, 2, 3 land in rows 0, 3, 2, 1 of column 12. The
                // outer modulo is what keeps row 0 from landing in row 4, past the image.
                const size_t m = 2 * (((rows - i) % rows) * w + (w - u - c));
                if (skip && c == 0) {
                    EXPECT_EQ(img[m], -999.f);
                } else {
                    EXPECT_EQ(img[m], re);
                    EXPECT_EQ(img[m + 1], -im);
                }
            }
    }
}

// ---- the image functions against the composition of the routines ----

// orvFFTu8 as the scalar routines compose it, on packed 8-aligned planes.
void fftReference(const std::vector<uint8_t>& src, uint32_t w, uint32_t h, std::vector<float>& dst) {
    // The destination doubles as working store: it first holds the integer half spectra of the
    // rows and is then overwritten column by column with the final floats. That is why it is
    // addressed through a byte pointer and a row size in bytes.
    dst.assign(size_t(2) * w * h, 0.f);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst.data());
    const size_t ds = 8 * size_t(w);
    const uint32_t lw = orv::fft::log2of(w), lh = orv::fft::log2of(h);
    // s is the number of fraction bits carried through both passes. Pixels of 8 bits grow by lw +
    // lh bits, so 23 minus that growth just fits a signed word: for a 64 x 16 image of 255s, s =
    // 13 and the sum is 255 * 1024 * 8192 = 2139095040, below 2^31. Small images are capped at 15
    // bits. At 4096 x 4096, s is -1 and the second scaling scheme below applies.
    const int32_t s = std::min(23 - int32_t(lw + lh), 15);
    std::vector<int32_t> buf(w + 8), cols(8 * size_t(h)), outs(8 * size_t(h));
    if (h == 1) {
        // A real row of w pixels is loaded as w/2 complex values, even pixels as real parts and
        // odd ones as imaginary parts. The kernel's mode 1 then turns it into the w/2 + 1 bins of
        // the real transform.
        fft32x16_src_into_scratch(src.data(), w / 2, s, buf.data());
        std::vector<int32_t> bins(w + 2);
        fft32x16_asm(buf.data(), w / 2, bins.data(), 1);
        // The sum is widened to 64 bits so that adding the rounding half cannot overflow near the
        // top of the range. A single row of up to 4096 pixels gives s of at least 11, so the shift
        // by s - 1 is valid.
        for (uint32_t i = 0; i < w + 2; ++i) dst[i] = float((int64_t(bins[i]) + (1 << (s - 1))) >> s);
        for (uint32_t k = 1; k < w / 2; ++k) dst[2 * (w - k)] = dst[2 * k], dst[2 * (w - k) + 1] = -dst[2 * k + 1];
        return;
    }
    for (uint32_t r = 0; r < h; ++r) {
        // With s negative the rows would lose precision early, so they are scaled by s + lh
        // instead and the columns are shifted down by lh when gathered. At 4096 x 4096 the rows
        // carry 11 fraction bits, and 8 + 12 + 11 = 31 bits still fit.
        fft32x16_src_into_scratch(src.data() + size_t(r) * w, w / 2, s >= 0 ? s : s + int32_t(lh), buf.data());
        fft32x16_asm(buf.data(), w / 2, reinterpret_cast<int32_t*>(d + r * ds), 1);
    }
    auto at = [&](size_t row, size_t col) { return reinterpret_cast<int32_t*>(d + row * ds + 8 * col); };
    // This is used when s is negative, where the result is too small by 2^-s and is multiplied
    // back up instead of shifted down. At s = -1 each output is doubled.
    auto scaledOut = [&](const int32_t* o, size_t row, size_t col, bool mirror) {
        const float re = float(o[0]) * float(1 << -s), im = float(o[1]) * float(1 << -s);
        std::memcpy(d + row * ds + 8 * col, &re, 4), std::memcpy(d + row * ds + 8 * col + 4, &im, 4);
        if (!mirror) return;
        const float nim = -im;
        // The mirror of bin (row, col) is at ((h - row) mod h, w - col) with the imaginary part
        // negated. Column 0 would mirror to column w, outside the row, so the caller passes false
        // for it.
        const size_t mrow = (h - row) % h, mcol = w - col;
        std::memcpy(d + mrow * ds + 8 * mcol, &re, 4), std::memcpy(d + mrow * ds + 8 * mcol + 4, &nim, 4);
    };
    // Columns 0 to w/2 - 1 are handled four at a time. A block is gathered from all rows before
    // anything is written back, so working in place is possible. Its mirrors fall in columns w/2 +
    // 1 and up, which hold no row results still to be read, so column w/2 survives until it is
    // handled after the loop.
    for (uint32_t b = 0; b < w / 8; ++b) {
        if (s >= 0)
            fft32x16_vert_into_horiz_multi(at(0, 4 * b), w, h, cols.data(), h);
        else
            fft32x16_vert_into_horiz_with_scaling_multi(at(0, 4 * b), w, h, cols.data(), int32_t(lh));
        for (uint32_t c = 0; c < 4; ++c) fft32x16_asm(cols.data() + 2 * c * h, h, outs.data() + 2 * c * h, 0);
        // For the first block the mirror pointer is at column w, one past the last row. The last
        // argument is then 1, which leaves that column out; the remaining three go to w - 1, w - 2
        // and w - 3.
        if (s >= 0) {
            fft32x16_into_float_with_mirror(outs.data(), h, reinterpret_cast<float*>(at(0, 4 * b)), uint32_t(ds), s,
                                            reinterpret_cast<float*>(d + (h - 1) * ds + 8 * (w - 4 * b)), b == 0);
        } else {
            for (uint32_t c = 0; c < 4; ++c)
                for (uint32_t r = 0; r < h; ++r) scaledOut(outs.data() + 2 * (c * h + r), r, 4 * b + c, b + c != 0);
        }
    }
    if (s >= 0)
        fft32x16_vert_into_horiz(at(0, w / 2), w, h, cols.data());
    else
        fft32x16_vert_into_horiz_with_scaling(at(0, w / 2), w, h, cols.data(), int32_t(lh));
    // Column w/2 is its own mirror column, so it is transformed alone and stored without a mirror.
    // The full column transform already produces both halves of it.
    fft32x16_asm(cols.data(), h, outs.data(), 0);
    if (s >= 0)
        fft32x16_into_float(outs.data(), h, reinterpret_cast<float*>(at(0, w / 2)), uint32_t(ds), s);
    else
        for (uint32_t r = 0; r < h; ++r) scaledOut(outs.data() + 2 * r, r, w / 2, false);
}

// orvIFFTf32 as the routines compose it (with the library's scale, which
// leaves 21 fraction bits for the normalised inverse).
void ifftReference(const std::vector<float>& src, uint32_t w, uint32_t h, std::vector<uint8_t>& dst) {
    dst.assign(size_t(w) * h, 0);
    const uint32_t lw = orv::fft::log2of(w), lh = orv::fft::log2of(h);
    // The normalisation by 1 / (w * h) is folded into the load shift. A constant image a has w * h
    // * a in bin 0, which becomes a * 2^22, one bit above the 21 fraction bits
    // fft32x16_into_pixels expects. The shift is negative once w * h exceeds 2^22.
    const int32_t s = 22 - int32_t(lw + lh);
    if (h == 1) {
        std::vector<int32_t> z(4 * size_t(w));
        // One more complex value than the w/2 + 1 bins of a half spectrum is loaded, so bin w/2 +
        // 1 may be read but nothing above it.
        fft32x16_src_into_scratch_with_swap(src.data(), w / 2 + 2, s, z.data());
        fft32x16_ifft_first_butterfly(z.data(), w);
        // The buffer is split in two: the first 2w words hold the loaded spectrum, the second 2w
        // receive the transform. Its w/2 complex results are the w pixels, two from each.
        fft32x16_asm(z.data(), w / 2, z.data() + 2 * w, 0);
        fft32x16_into_pixels(z.data() + 2 * w, dst.data(), w, 1);
        return;
    }
    std::vector<int32_t> inter(2 * size_t(w) * (h / 2 + 1)), row(2 * size_t(w)), cols(8 * size_t(h)),
        out(2 * size_t(h));
    // Rows 0 to h/2 are enough, since the spectrum of a real image has its other rows as conjugate
    // mirrors. With h = 16, rows 9 to 15 are not read.
    for (uint32_t r = 0; r <= h / 2; ++r) {
        const float* sr = src.data() + 2 * size_t(r) * w;
        if (s >= 0)
            fft32x16_src_into_scratch_with_swap(sr, w, s, row.data());
        else
            for (uint32_t k = 0; k < w; ++k) {
                // The large sizes divide and truncate toward zero, unlike the loading routine with
                // a negative shift, which rounds down: -7 scaled by 1/2 is -3 here and -4 there.
                // The largest bin of a 4096 x 4096 image, 255 * 2^24, divided by 4 is about 1.07e9
                // and fits the word.
                row[2 * k] = int32_t(std::trunc(double(sr[2 * k + 1]) / double(1 << -s)));
                row[2 * k + 1] = int32_t(std::trunc(double(sr[2 * k]) / double(1 << -s)));
            }
        fft32x16_asm(row.data(), w, inter.data() + 2 * size_t(r) * w, 0);
    }
    for (uint32_t b = 0; b < w / 4; ++b) {
        // The row pass was a full complex transform, so all w columns must be gathered here, not
        // just half as in the forward direction. Each column has h/2 + 1 valid entries, but its
        // slot in the buffer is h complex words long, because the next column is addressed at 2 *
        // h words.
        fft32x16_vert_into_horiz_multi(inter.data() + 8 * b, w, h, cols.data(), h / 2 + 1);
        for (uint32_t k = 0; k < 4; ++k) {
            // Each column ends in real pixels, so it takes the same route as the single row above:
            // the first butterfly folds the half spectrum, a kernel of half the length follows,
            // and its h/2 complex results become h pixels, written w bytes apart down the image.
            fft32x16_ifft_first_butterfly(cols.data() + 2 * k * h, h);
            fft32x16_asm(cols.data() + 2 * k * h, h / 2, out.data(), 0);
            fft32x16_into_pixels(out.data(), dst.data() + 4 * b + k, h, w);
        }
    }
}

struct Size {
    uint32_t w, h;
};

// An image with some structure (a gradient, a disc) and noise, the way
// images are; the spectrum from orvFFTu8 of it.
std::vector<uint8_t> someImage(Rng& rng, uint32_t w, uint32_t h) {
    std::vector<uint8_t> img(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const double dx = double(x) - w / 3.0, dy = double(y) - h / 2.0;
            // The disc has a squared radius of w * h / 16, so it scales with the image: radius 8
            // for 32 x 32. It lies off centre at a third of the width, which keeps the spectrum
            // from being symmetric in x.
            const int v = int(60 + 120 * (dx * dx + dy * dy < w * h / 16.0) + 40.0 * x / w) + int(rng.range(-30, 30));
            img[size_t(y) * w + x] = uint8_t(std::clamp(v, 0, 255));
        }
    return img;
}

// The destination of a call at a given stride and offset, compared row by
// row with a packed reference.
template <class T>
::testing::AssertionResult sameAsPacked(const GuardedImage& got, const std::vector<T>& want, uint32_t rowElems) {
    // The comparison is on bytes and not on values, so 0.0 and -0.0 count as different. The
    // element loop runs when a row differs, to find the position for the message.
    for (uint32_t y = 0; y < got.height(); ++y)
        if (std::memcmp(got.row(y), want.data() + size_t(y) * rowElems, rowElems * sizeof(T)))
            for (uint32_t x = 0; x < rowElems; ++x)
                if (std::memcmp(got.row(y) + x * sizeof(T), &want[size_t(y) * rowElems + x], sizeof(T)))
                    return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

// This Highway macro declares the parameterised fixture and instantiates it for the targets the
// machine supports, so each TEST_P on FftPaths runs once per target.
HWY_BEFORE_TEST(FftPaths);

// Both functions, on every pool path and target, at strides and offsets
// that need staging and those that do not, equal the composition of the
// routines bit for bit and write nothing outside their rows.
TEST_P(FftPaths, EveryPathEqualsTheRoutines) {
    Rng rng(2203);
    const Size sizes[] = {{8, 1},  {16, 1},  {4096, 1}, {8, 8},    {16, 8},  {8, 16},
                          {64, 8}, {32, 32}, {128, 16}, {16, 128}, {256, 64}};
    for (const Size& sz : sizes) {
        const uint32_t w = sz.w, h = sz.h;
        const std::vector<uint8_t> img = someImage(rng, w, h);
        std::vector<float> spectrum;
        // The inverse is fed from the reference spectrum and not from the library's output, so a
        // fault in the forward function cannot hide or cause a failure in the inverse.
        fftReference(img, w, h, spectrum);
        std::vector<uint8_t> back;
        ifftReference(spectrum, w, h, back);
        for (int variant = 0; variant < 2; ++variant) {
            // variant 1: unaligned source and destination rows (staged).
            const uint32_t off = variant ? 4 : 0, pad = variant ? 3 : 8;
            // The float planes sit at offset 0 or 4. An offset of 4 still suits a float but breaks
            // the 8-byte alignment of a complex value, which is what forces staging. Pixel rows
            // start at an odd offset in both variants.
            GuardedImage src(w, h, w + pad, off + 1), dst(8 * w, h, 8 * w + 8 * pad, off);
            GuardedImage ispectrum(8 * w, h, 8 * w + 8 * pad, off), pix(w, h, w + pad, off + 1);
            for (uint32_t y = 0; y < h; ++y) {
                std::memcpy(src.row(y), img.data() + size_t(y) * w, w);
                std::memcpy(ispectrum.row(y), spectrum.data() + 2 * size_t(y) * w, 8 * size_t(w));
            }
            // The path with refused scratch memory is taken out because the functions then return
            // 5, while this loop demands success. RefusedMemoryLeavesTheDestination covers that
            // case.
            for (const orvt::FailurePath& p : orvt::pathsWithFailures(orvt::kEveryPath - orvt::kScratchRefused)) {
                // The reset has to come before the path is applied, so that each round starts from
                // a fresh platform and the submit count checked at the end belongs to these two
                // calls.
                platform_reset();
                p.apply();
                const auto ctx = ::testing::Message() << p.name << " " << w << "x" << h << " variant " << variant;
                ASSERT_EQ(orvFFTu8(src.data(), w, h, src.stride(), dst.as<float>(), dst.stride()), 0) << ctx;
                ASSERT_TRUE(sameAsPacked(dst, spectrum, 2 * w)) << ctx;
                ASSERT_TRUE(orvt::intact(dst)) << ctx;
                ASSERT_EQ(orvIFFTf32(ispectrum.as<float>(), 2 * w, h, ispectrum.stride(), pix.data(), pix.stride()), 0)
                    << ctx;
                ASSERT_TRUE(sameAsPacked(pix, back, w)) << ctx;
                ASSERT_TRUE(orvt::intact(pix)) << ctx;
                // Jobs go to the pool just when there is more than one row and more than one
                // worker. A single row is computed on the calling thread whatever the path.
                EXPECT_EQ(orvt::counts().submits > 0, h > 1 && p.path.workers > 1) << ctx;  // one worker: the caller
            }
        }
    }
}

// The images that load the sums most (all 255, a 0/255 checkerboard, noise)
// and spectra far beyond any image's (where the inverse clamps): the
// functions still give the routines' bits.
TEST_P(FftPaths, ExtremeInputsEqualTheRoutines) {
    Rng rng(31);
    for (const Size& sz : {Size{8, 8}, Size{64, 16}, Size{16, 256}, Size{512, 8}}) {
        const uint32_t w = sz.w, h = sz.h;
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<uint8_t> img(size_t(w) * h);
            // The all-255 image drives bin 0 to the top of the range: at 512 x 8 the scale is 11
            // bits and the sum is 255 * 4096 * 2048, within 0.4 percent of 2^31. The checkerboard
            // puts its energy at the highest frequency instead.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    img[size_t(y) * w + x] = kind == 0 ? 255 : kind == 1 ? ((x + y) % 2) * 255 : uint8_t(rng.u32());
            std::vector<float> want, got(size_t(2) * w * h);
            fftReference(img, w, h, want);
            ASSERT_EQ(orvFFTu8(img.data(), w, h, 0, got.data(), 0), 0);
            ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * 4), 0) << w << "x" << h << " kind " << kind;
        }
        std::vector<float> spectrum(size_t(2) * w * h);
        // About one value in ten is a NaN or an infinity, and the rest reach 3e9, beyond a 32-bit
        // integer even before scaling. For these sizes the load shift is at least 10, so the
        // reference goes through the loading routine, with its saturation, and not through the
        // division.
        for (float& v : spectrum) v = rng.range(0, 9) ? rng.f32(-3e9f, 3e9f) : (rng.range(0, 1) ? NAN : INFINITY);
        std::vector<uint8_t> want, got(size_t(w) * h);
        ifftReference(spectrum, w, h, want);
        ASSERT_EQ(orvIFFTf32(spectrum.data(), 2 * w, h, 0, got.data(), 0), 0);
        ASSERT_EQ(got, want) << w << "x" << h;
    }
}

// The largest sizes: 4096 x 4096 (s = -1 forward; the inverse's scale -2)
// and the inverse at 4096 x 2048 (scale -1); bit for bit again.
TEST(FftLargest, EqualsTheRoutines) {
    Rng rng(4096);
    // The two sizes lie on either side of a change of scheme: 4096 x 2048 gives a forward scale of
    // exactly 0, the last one without the extra column shift, and 4096 x 4096 gives -1.
    for (const Size& sz : {Size{4096, 4096}, Size{4096, 2048}}) {
        const uint32_t w = sz.w, h = sz.h;
        const std::vector<uint8_t> img = someImage(rng, w, h);
        std::vector<float> want, got(size_t(2) * w * h);
        std::vector<uint8_t> back, pix(size_t(w) * h);
        fftReference(img, w, h, want);
        ASSERT_EQ(orvFFTu8(img.data(), w, h, 0, got.data(), 0), 0);
        ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * 4), 0) << w << "x" << h;
        ifftReference(want, w, h, back);
        ASSERT_EQ(orvIFFTf32(want.data(), 2 * w, h, 0, pix.data(), 0), 0);
        ASSERT_EQ(back, pix) << w << "x" << h;
        size_t off = 0;
        // Pixels more than one unit off are counted and checked once, which avoids an assertion
        // for each of up to 16 million pixels.
        for (size_t i = 0; i < img.size(); ++i) off += std::abs(int(pix[i]) - img[i]) > 1;
        EXPECT_EQ(off, 0u) << w << "x" << h;
    }
}

// ---- known transforms, round trips, OpenCV ----

class Fft : public orvt::PlatformTest {};

TEST_F(Fft, KnownImages) {
    // A constant a: a W H at (0, 0) exactly, 0 elsewhere.
    for (const Size& sz : {Size{8, 1}, Size{16, 8}, Size{64, 32}}) {
        std::vector<uint8_t> img(size_t(sz.w) * sz.h, 77);
        std::vector<float> X(size_t(2) * sz.w * sz.h);
        ASSERT_EQ(orvFFTu8(img.data(), sz.w, sz.h, 0, X.data(), 0), 0);
        // The product is exact in a float: the largest case is 77 * 64 * 32 = 157696, far below
        // 2^24.
        EXPECT_EQ(X[0], 77.f * sz.w * sz.h);
        for (size_t i = 1; i < X.size(); ++i) ASSERT_EQ(X[i], 0.f) << sz.w << "x" << sz.h << " " << i;
    }
    // One row of 8: X[0] the sum, X[4] real, X[8 - k] = conj X[k].
    const uint8_t row[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    float X[16];
    // The output holds all 8 bins, not just the 5 independent ones. X is indexed in floats, so bin
    // k has its real part at 2k and its imaginary part at 2k + 1; bin 4 is X[8] and X[9].
    ASSERT_EQ(orvFFTu8(row, 8, 1, 0, X, 0), 0);
    EXPECT_EQ(X[0], 360.f);
    EXPECT_EQ(X[1], 0.f);
    EXPECT_EQ(X[9], 0.f);
    EXPECT_EQ(X[8], -40.f);  // sum (-1)^n x[n]
    for (int k = 1; k < 4; ++k) EXPECT_TRUE(X[2 * (8 - k)] == X[2 * k] && X[2 * (8 - k) + 1] == -X[2 * k + 1]) << k;
    // X[1] = -40 + 96.57i, rounded: the output is the transform of the image
    // scaled by 2^s with the scale rounded away.
    EXPECT_EQ(X[2], -40.f);
    EXPECT_EQ(X[3], 97.f);
    // An impulse of 200 at (0, 0): 200 everywhere.
    std::vector<uint8_t> imp(16 * 8, 0);
    imp[0] = 200;
    std::vector<float> Y(2 * 16 * 8);
    ASSERT_EQ(orvFFTu8(imp.data(), 16, 8, 0, Y.data(), 0), 0);
    for (size_t i = 0; i < Y.size(); ++i) ASSERT_EQ(Y[i], i % 2 ? 0.f : 200.f) << i;
}

// The inverse of the forward transform is the image within a unit (most
// pixels exactly).
TEST_F(Fft, RoundTripsRestoreTheImage) {
    Rng rng(2204);
    for (const Size& sz : {Size{8, 1}, Size{64, 1}, Size{2048, 1}, Size{8, 8}, Size{32, 8}, Size{8, 64}, Size{128, 128},
                           Size{512, 256}}) {
        std::vector<uint8_t> img(size_t(sz.w) * sz.h), back(img.size());
        // Pure noise is used here because it spreads energy over all bins, so the rounding of the
        // spectrum to whole numbers is felt everywhere.
        rng.fill(img.data(), img.size());
        std::vector<float> X(2 * img.size());
        ASSERT_EQ(orvFFTu8(img.data(), sz.w, sz.h, 0, X.data(), 0), 0);
        ASSERT_EQ(orvIFFTf32(X.data(), 2 * sz.w, sz.h, 0, back.data(), 0), 0);
        size_t exact = 0;
        for (size_t i = 0; i < img.size(); ++i) {
            ASSERT_LE(std::abs(int(back[i]) - img[i]), 1) << sz.w << "x" << sz.h << " at " << i;
            exact += back[i] == img[i];
        }
        // The bound is in whole pixels: for 8 x 1 it is 8 * 9 / 10 = 7, so a single pixel may
        // differ.
        EXPECT_GE(exact, img.size() * 9 / 10) << sz.w << "x" << sz.h;
    }
}

TEST_F(Fft, InverseReadsOnlyTheUpperHalf) {
    Rng rng(3);
    const uint32_t w = 32, h = 16;
    const std::vector<uint8_t> img = someImage(rng, w, h);
    std::vector<float> X(size_t(2) * w * h);
    std::vector<uint8_t> a(size_t(w) * h), b(a.size());
    ASSERT_EQ(orvFFTu8(img.data(), w, h, 0, X.data(), 0), 0);
    ASSERT_EQ(orvIFFTf32(X.data(), 2 * w, h, 0, a.data(), 0), 0);
    // The overwrite starts at row h/2 + 1, here row 9 of 16 and float 576 of 1024. Rows 0 to 8
    // stay as they were, so an equal result shows that the inverse takes nothing from the rest.
    for (size_t i = size_t(2) * w * (h / 2 + 1); i < X.size(); ++i) X[i] = float(rng.range(-1000000, 1000000));
    ASSERT_EQ(orvIFFTf32(X.data(), 2 * w, h, 0, b.data(), 0), 0);
    EXPECT_EQ(a, b);
    // One row: bins above W/2 + 1 are not read.
    std::vector<float> R(2 * w);
    std::vector<uint8_t> r1(w), r2(w);
    ASSERT_EQ(orvFFTu8(img.data(), w, 1, 0, R.data(), 0), 0);
    ASSERT_EQ(orvIFFTf32(R.data(), 2 * w, 1, 0, r1.data(), 0), 0);
    // Bin w/2 + 1 is left alone, since the single-row path may load it; the overwritten bins are
    // 18 to 31.
    for (uint32_t k = w / 2 + 2; k < w; ++k) R[2 * k] = R[2 * k + 1] = 12345.f;
    ASSERT_EQ(orvIFFTf32(R.data(), 2 * w, 1, 0, r2.data(), 0), 0);
    EXPECT_EQ(r1, r2);
}

#if ORVIK_HAVE_OPENCV
// cv::dft (complex output) within 2e-5 of the spectrum's DC magnitude; the
// inverse against cv::idft (scaled, real output), rounded, within a unit.
TEST_F(Fft, AgreesWithOpenCV) {
    Rng rng(7);
    for (const Size& sz : {Size{16, 1}, Size{64, 8}, Size{256, 256}, Size{1024, 64}}) {
        const uint32_t w = sz.w, h = sz.h;
        const std::vector<uint8_t> img = someImage(rng, w, h);
        std::vector<float> X(size_t(2) * w * h);
        ASSERT_EQ(orvFFTu8(img.data(), w, h, 0, X.data(), 0), 0);
        // The matrix wraps the pixels without copying, and its constructor wants a mutable
        // pointer. The cast is harmless because the matrix is just read, by the conversion to
        // float.
        cv::Mat m(int(h), int(w), CV_8U, const_cast<uint8_t*>(img.data())), f, ref;
        m.convertTo(f, CV_32F);
        cv::dft(f, ref, cv::DFT_COMPLEX_OUTPUT);
        // The tolerance grows with the largest possible bin, 255 * w * h, plus 2 for rounding to
        // whole numbers. For 256 x 256 it is about 336 against a maximum near 16.7 million.
        const double tol = 2e-5 * 255.0 * w * h + 2;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const cv::Vec2f r = ref.at<cv::Vec2f>(int(y), int(x));
                ASSERT_NEAR(X[2 * (size_t(y) * w + x)], r[0], tol) << x << "," << y;
                ASSERT_NEAR(X[2 * (size_t(y) * w + x) + 1], r[1], tol) << x << "," << y;
            }
        cv::Mat spectrum(int(h), int(w), CV_32FC2, X.data()), back;
        // OpenCV's inverse divides by w * h when the scale flag is given. It is needed here
        // because orvIFFTf32 normalises by itself, and without it the two would differ by that
        // factor.
        cv::idft(spectrum, back, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
        std::vector<uint8_t> pix(size_t(w) * h);
        ASSERT_EQ(orvIFFTf32(X.data(), 2 * w, h, 0, pix.data(), 0), 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_LE(std::abs(pix[size_t(y) * w + x] -
                                   std::clamp(std::lround(back.at<float>(int(y), int(x))), 0L, 255L)),
                          1)
                    << x << "," << y;
    }
}
#endif

// ---- arguments, memory, log ----

struct BadCall {
    const char* label;
    // Strides are counted in image pixels, so one row of the table describes both functions. The
    // test multiplies by 8 on whichever side holds complex values: 15 becomes 120 bytes against a
    // spectrum row of 128, and stays 15 against a pixel row of 16. Zero means packed rows.
    uint32_t w, h, srcStride, dstStride;
    bool nullSrc, nullDst;
};

class FftBadArguments : public orvt::PlatformTest, public ::testing::WithParamInterface<BadCall> {};

// w and h are the image's; the inverse gets 2 w floats per row.
TEST_P(FftBadArguments, ThreeOneReportNothingWritten) {
    const BadCall& b = GetParam();
    std::vector<uint8_t> img(1 << 16, 1), pix(1 << 16, 0x5A);
    std::vector<float> spectrum(1 << 16, 1.f), out(1 << 16, -5.f);
    orvt::LogCapture log;
    EXPECT_EQ(orvFFTu8(b.nullSrc ? nullptr : img.data(), b.w, b.h, b.srcStride, b.nullDst ? nullptr : out.data(),
                       8 * b.dstStride),
              3);
    // Doubling the width can wrap: for HugeWidth, 2 * 0x80000000 is 0 in 32 bits, so the inverse
    // sees a zero width while the forward function sees the huge one. Both must answer 3.
    EXPECT_EQ(orvIFFTf32(b.nullSrc ? nullptr : spectrum.data(), 2 * b.w, b.h, 8 * b.srcStride,
                         b.nullDst ? nullptr : pix.data(), b.dstStride),
              3);
    // The buffers are larger than the valid calls would need, and each refusal must leave exactly
    // one report at this level that names the function.
    EXPECT_EQ(log.count("in: orvFFTu8", 2), 1u) << log.dump();
    EXPECT_EQ(log.count("in: orvIFFTf32", 2), 1u) << log.dump();
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == -5.f; }));
    EXPECT_TRUE(std::all_of(pix.begin(), pix.end(), [](uint8_t v) { return v == 0x5A; }));
    EXPECT_EQ(orvt::counts().submits, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    All, FftBadArguments,
    ::testing::Values(BadCall{"Height2", 16, 2, 0, 0, false, false}, BadCall{"Height4", 16, 4, 0, 0, false, false},
                      BadCall{"Height12", 16, 12, 0, 0, false, false}, BadCall{"Width4", 4, 8, 0, 0, false, false},
                      BadCall{"Width6", 6, 8, 0, 0, false, false}, BadCall{"Width8192", 8192, 1, 0, 0, false, false},
                      BadCall{"Height8192", 8, 8192, 0, 0, false, false},
                      BadCall{"ZeroHeight", 16, 0, 0, 0, false, false}, BadCall{"ZeroWidth", 0, 8, 0, 0, false, false},
                      BadCall{"ShortSrcStride", 16, 8, 15, 0, false, false},
                      BadCall{"ShortDstStride", 16, 8, 0, 15, false, false},
                      BadCall{"NullSrc", 16, 8, 0, 0, true, false}, BadCall{"NullDst", 16, 8, 0, 0, false, true},
                      BadCall{"HugeWidth", 0x80000000u, 1, 0, 0, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Fft, InverseWidthCountsFloats) {
    std::vector<float> spectrum(2 * 8 * 8, 1.f);
    std::vector<uint8_t> pix(8 * 8, 0x5A);
    EXPECT_EQ(orvIFFTf32(spectrum.data(), 8, 8, 0, pix.data(), 0), 3);   // W = 4
    EXPECT_EQ(orvIFFTf32(spectrum.data(), 16, 8, 0, pix.data(), 0), 0);  // W = 8, the smallest
}

// A refused staging block: 5 with the report. A refused scratch block: 5,
// and the destination as it was, staged or not.
TEST_F(Fft, RefusedMemoryLeavesTheDestination) {
    const uint32_t w = 32;
    for (uint32_t h : {1u, 16u})
        for (int staged = 0; staged < 2; ++staged)
            for (uint32_t nth : {1u, 2u}) {
                if (!staged && nth == 2) continue;  // nothing to stage: the first block is the scratch
                GuardedImage src(w, h, 0, staged ? 3 : 0), dst(8 * w, h, 0, staged ? 4 : 0);
                GuardedImage ispectrum(8 * w, h, 0, staged ? 4 : 0), pix(w, h, 0, staged ? 3 : 0);
                src.fill(9);
                ispectrum.fill(0);
                dst.fill(0x77);
                pix.fill(0x77);
                for (int inverse = 0; inverse < 2; ++inverse) {
                    platform_reset();
                    // Allocations are counted from this point, so the order inside the functions
                    // matters: with staging, the first block is the staging one and the second the
                    // scratch.
                    platform_heap_refuse_nth(nth);
                    orvt::LogCapture log;
                    const orvStatus st = inverse ? orvIFFTf32(ispectrum.as<float>(), 2 * w, h, 0, pix.data(), 0)
                                                 : orvFFTu8(src.data(), w, h, 0, dst.as<float>(), 0);
                    // The refusal is switched off again before the checks, so it cannot reach
                    // anything that follows the call.
                    platform_heap_refuse_nth(0);
                    const auto ctx = ::testing::Message() << (inverse ? "inverse" : "forward") << " h=" << h
                                                          << " staged=" << staged << " nth=" << nth;
                    EXPECT_EQ(st, 5) << ctx;
                    // Both refusals return 5 but differ in the log: a refused staging block is
                    // reported under the function's name, a refused scratch block leaves no such
                    // report.
                    const bool stagingRefused = staged && nth == 1;
                    EXPECT_EQ(log.count(inverse ? "in: orvIFFTf32" : "in: orvFFTu8", 2), stagingRefused ? 1u : 0u)
                        << ctx << "\n"
                        << log.dump();
                    const GuardedImage& out = inverse ? pix : dst;
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < out.rowBytes(); ++x) ASSERT_EQ(out.row(y)[x], 0x77) << ctx;
                }
            }
}

TEST_F(Fft, EntryTraceShowsArgumentsAsPassed) {
    uint8_t img[64] = {};
    float spectrum[128] = {};
    orvt::LogCapture log;
    orvFFTu8(img, 8, 1, 0, spectrum, 0);
    orvIFFTf32(spectrum, 16, 1, 0, img, 0);
    char want[256];
    std::snprintf(want, sizeof want, "orvFFTu8:src=%p, srcWidth=8, srcHeight=1, srcStride=0, dst=%p, dstStride=0",
                  (void*)img, (void*)spectrum);
    EXPECT_EQ(log.count(want, 1), 1u) << log.dump();
    // The width is traced as 16, the float count the caller passed, and not as the 8 pixels it
    // stands for. The strides likewise appear as 0, before any default is worked out.
    std::snprintf(want, sizeof want, "orvIFFTf32:src=%p, srcWidth=16, srcHeight=1, srcStride=0, dst=%p, dstStride=0",
                  (void*)spectrum, (void*)img);
    EXPECT_EQ(log.count(want, 1), 1u) << log.dump();
    EXPECT_STREQ(log.records()[0].file, "orvikTransformZ.cpp");
}

// Row sizes that wrap 32 bits: image widths whose spectrum rows of 8 W
// bytes do not fit, inverse widths (floats) whose rows of 4 srcWidth bytes
// do not, at zero strides, the strides a 32-bit caller computes and the
// largest ones: 3 and one report each, nothing read or written, no job.
TEST_F(Fft, HostileWidthsAreRefused) {
    // The planes are just 64 bytes long, so a call that went ahead with any of these widths would
    // run far past them.
    const orvt::EdgePlane px(64, 1, 0, orvt::EdgePlane::kEndAtPage), sp(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    uint8_t* p = px.data();
    float* f = reinterpret_cast<float*>(sp.data());
    for (const uint32_t w : {0x20000001u, 0x40000000u, 0x40000001u, 0x55555556u, 0x80000000u, 0xFFFFFFFFu})
        for (const uint32_t h : {1u, 8u, 0x80000000u})
            for (const uint32_t given : {0u, 1u, 2u}) {
                // The product is meant to wrap, as it would in a caller with 32-bit sizes: for w =
                // 0x20000001 it gives 8, and a check made on the wrapped row size would find that
                // stride sufficient.
                const uint32_t fwdRow = given == 0 ? 0 : given == 1 ? 8 * w : 0xFFFFFFF0u;
                const uint32_t invRow = given == 0 ? 0 : given == 1 ? 4 * w : 0xFFFFFFF0u;
                orvt::LogCapture log;
                if (uint64_t(w) * 8 > UINT32_MAX) {
                    EXPECT_EQ(orvFFTu8(p, w, h, given ? w : 0, f, fwdRow), 3) << "w=" << w << " h=" << h;
                }
                // The inverse overflows later than the forward function, since its width counts
                // floats of 4 bytes. At 0x20000001 its rows still fit 32 bits, so it is not called
                // and one report is expected; the other widths give two.
                if (uint64_t(w) * 4 > UINT32_MAX) {
                    EXPECT_EQ(orvIFFTf32(f, w, h, invRow, p, given ? w / 2 : 0), 3) << "w=" << w << " h=" << h;
                }
                const size_t calls = (uint64_t(w) * 8 > UINT32_MAX) + (uint64_t(w) * 4 > UINT32_MAX);
                EXPECT_EQ(log.count("Assert failure encountered", 2), calls) << "w=" << w << "\n" << log.dump();
            }
    for (const orvt::EdgePlane* e : {&px, &sp})
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(e->row(0)[x], 0x5A) << x;
    EXPECT_EQ(orvt::counts().prepares + orvt::counts().submits, 0u);
}

}  // namespace

namespace {

using orvt::hostile::srcDst;

// The two entries give the bytes per pixel on each side, 1 and 8 or 8 and 1, so the shared checks
// can work out row sizes. The lambdas capture by value because the entries outlive this function's
// parameters. The inverse doubles w, as its width is in floats.
std::vector<orvt::hostile::Entry> fftEntries(uint32_t w, uint32_t h) {
    return {srcDst("orvFFTu8", w, h, 1, 8, [=](uint8_t* a, uint32_t ss, uint8_t* b, uint32_t ds) {
                return int(orvFFTu8(a, w, h, ss, reinterpret_cast<float*>(b), ds));
            }),
            srcDst("orvIFFTf32", w, h, 8, 1, [=](uint8_t* a, uint32_t ss, uint8_t* b, uint32_t ds) {
                return int(orvIFFTf32(reinterpret_cast<const float*>(a), 2 * w, h, ss, b, ds));
            })};
}

}  // namespace

TEST(FftHostile, StrideBelowItsRowRefused) {
    orvt::LogCapture log;
    // Two sizes are run for each shared check, one near the minimum and one with more rows and
    // columns, with both functions in each list.
    orvt::hostile::expectStrideBelowRowRefused(fftEntries(16, 8));
    orvt::hostile::expectStrideBelowRowRefused(fftEntries(64, 32));
}

TEST(FftHostile, EachAllocationRefusedWholeOrUntouched) {
    orvt::LogCapture log;
    orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(fftEntries(16, 8));
    orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(fftEntries(64, 32));
}
