// The arithmetic of the fixed-point transform, written once for every kind
// of element: the scalar kernels run it on int64 parts, the vector engine on
// double lanes that hold the same integers (every product of a word part and
// a Q15 factor has at most 47 significant bits, so doubles hold it exactly).
// Included once per Highway target by the vector engine and once by the
// scalar kernels (after <hwy/highway.h>, inside no namespace).
//
// Ops gives, on parts R (values inside the int32 range unless noted):
//   add(a, b), sub(a, b)   a + b, a - b saturated to the int32 range (any
//                          exact inputs)
//   plus(a, b), minus(a, b) exact a + b, a - b
//   factor(w)              a Q15 factor F from an int16
//   twiddle(i)             the factor of entry part i of fft32x16TwiddleTab
//   qmul(x, F)             r(x w) = floor((2 x w + 32768) / 65536), exact
//   halfUp(s)              floor((s + 1) / 2) of an exact s
//   halfEven(s)            s / 2 rounded to nearest, ties to even
//   zero()
// In and Out give load(i) and store(i, C) of complex element i.
#if defined(ORV_FFT_STAGES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORV_FFT_STAGES_INL_H_
#undef ORV_FFT_STAGES_INL_H_
#else
#define ORV_FFT_STAGES_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

#include "arith/fft/fft.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {
namespace fftk {

template <class R>
struct Cx {
    R re, im;
};

// x times the Q15 factor (wr, wi).
template <class Ops, class R, class F>
HWY_INLINE Cx<R> Twiddle(const Ops& o, Cx<R> x, F wr, F wi) {
    return {o.sub(o.qmul(x.re, wr), o.qmul(x.im, wi)), o.add(o.qmul(x.im, wr), o.qmul(x.re, wi))};
}

// The N-point transform (4 <= N <= 4096) of in into out, natural order.
// Radix-4 stages combine blocks of L into blocks of 4L: group g holds the
// butterflies r < L at g 4L + r + q L, q = 0..3, and multiplies three of
// their results by twiddle triple g; the first stage reads the input in
// bit-reversed order; the last radix-4 stage (N = 4 L) has no twiddles; an
// odd log2 N ends with a radix-2 stage on (r, r + N/2).
template <class Ops, class In, class Out>
HWY_INLINE void Stages(const Ops& o, const In& in, const Out& out, uint32_t n) {
    using C = Cx<typename Ops::R>;
    const uint32_t bits = fft::log2of(n);
    for (uint32_t L = 1; 4 * L <= n; L *= 4) {
        const bool first = L == 1, last = 4 * L == n;
        for (uint32_t g = 0; g < n / (4 * L); ++g) {
            const uint32_t t = 6 * (last ? 0 : g);
            const auto w0r = o.twiddle(t), w0i = o.twiddle(t + 1), w1r = o.twiddle(t + 2), w1i = o.twiddle(t + 3),
                       w2r = o.twiddle(t + 4), w2i = o.twiddle(t + 5);
            // The first stage's inputs: positions 4g + q read bit-reversed,
            // rev(4g + q) = rev(g) + (q = 0, 1, 2, 3 -> 0, N/2, N/4, 3N/4).
            const uint32_t rg = first ? fft::bitReverse(g, bits - 2) : 0;
            for (uint32_t r = 0; r < L; ++r) {
                const uint32_t p = g * 4 * L + r;
                C e[4];
                if (first) {
                    e[0] = in.load(rg);
                    e[1] = in.load(rg + n / 2);
                    e[2] = in.load(rg + n / 4);
                    e[3] = in.load(rg + 3 * n / 4);
                } else {
                    for (uint32_t q = 0; q < 4; ++q) e[q] = out.load(p + q * L);
                }
                const C t0{o.add(e[0].re, e[1].re), o.add(e[0].im, e[1].im)};
                const C t1{o.sub(e[0].re, e[1].re), o.sub(e[0].im, e[1].im)};
                const C t2{o.add(e[2].re, e[3].re), o.add(e[2].im, e[3].im)};
                const C t3{o.sub(e[2].re, e[3].re), o.sub(e[2].im, e[3].im)};
                const C y0{o.add(t0.re, t2.re), o.add(t0.im, t2.im)};
                C y1, y2{o.sub(t0.re, t2.re), o.sub(t0.im, t2.im)}, y3;
                if (last) {
                    // (t1 - i t3) and (t1 + i t3)
                    y1 = C{o.add(t1.re, t3.im), o.sub(t1.im, t3.re)};
                    y3 = C{o.sub(t1.re, t3.im), o.add(t1.im, t3.re)};
                } else {
                    // The triple holds W^2b, -i W^b and -i W^3b: the results
                    // take i (t1 -/+ i t3) = (t3 + i t1) and (-t3 + i t1).
                    y2 = Twiddle(o, y2, w0r, w0i);
                    y1 = Twiddle(o, C{o.sub(t3.re, t1.im), o.add(t3.im, t1.re)}, w1r, w1i);
                    y3 = Twiddle(o, C{o.sub(o.sub(o.zero(), t3.re), t1.im), o.sub(t1.re, t3.im)}, w2r, w2i);
                }
                out.store(p, y0);
                out.store(p + L, y1);
                out.store(p + 2 * L, y2);
                out.store(p + 3 * L, y3);
            }
        }
    }
    if (bits & 1)
        for (uint32_t r = 0; r < n / 2; ++r) {
            const C a = out.load(r), b = out.load(r + n / 2);
            out.store(r, C{o.add(a.re, b.re), o.add(a.im, b.im)});
            out.store(r + n / 2, C{o.sub(a.re, b.re), o.sub(a.im, b.im)});
        }
}

// The factor e^(+-i pi k / H) of a half circle of 2048 steps, k / H steps
// = e (0..2047), from the quarter-wave table: (cos, sin) of pi e / 2048.
struct HalfCircle {
    int32_t cos, sin;
};
HWY_INLINE HalfCircle HalfCircleAt(uint32_t e) {
    const uint32_t v = fft32x16SinCosTab[e <= 1024 ? e : 2048 - e];
    const int32_t s = int16_t(v & 0xFFFF), c = int16_t(v >> 16);
    return {e <= 1024 ? c : -c, s};
}

// Modes 1 and 2: the N-point transform Z in out of a packed real sequence
// of 2N samples into its spectrum X[0..N] (and, mode 2, X[2N - k] =
// conj X[k]), in place.
template <class Ops, class Out>
HWY_INLINE void RealSpectrum(const Ops& o, const Out& out, uint32_t n, uint32_t mode) {
    using C = Cx<typename Ops::R>;
    // X[k] from A = Z[k], B = conj Z[N - k] with T = e^(-i pi k / N).
    auto bin = [&](const C& a, const C& zn, uint32_t k) {
        const HalfCircle h = HalfCircleAt(k * (2048 / n));
        const C s{o.halfUp(o.plus(a.re, zn.re)), o.halfUp(o.minus(a.im, zn.im))};
        const C d{o.halfUp(o.minus(a.re, zn.re)), o.halfUp(o.plus(a.im, zn.im))};
        const C p = Twiddle(o, d, o.factor(int16_t(h.cos)), o.factor(int16_t(-h.sin)));
        return C{o.add(s.re, p.im), o.sub(s.im, p.re)};
    };
    const C z0 = out.load(0);
    for (uint32_t k = 1; k <= n / 2; ++k) {
        const C a = out.load(k), b = out.load(n - k);
        const C xk = bin(a, b, k);
        if (k != n - k) out.store(n - k, bin(b, a, n - k));
        out.store(k, xk);
    }
    out.store(0, C{o.add(z0.re, z0.im), o.zero()});
    out.store(n, C{o.sub(z0.re, z0.im), o.zero()});
    if (mode == 2)
        for (uint32_t k = 1; k < n; ++k) {
            const C x = out.load(k);
            out.store(2 * n - k, C{x.re, o.sub(o.zero(), x.im)});
        }
}

// The first step of the inverse of a real transform of length w (N = w / 2)
// on swapped words (imaginary part first), in place: elements 0..N in,
// 0..N-1 out.
template <class Ops, class Out>
HWY_INLINE void InverseFirstButterfly(const Ops& o, const Out& buf, uint32_t w) {
    using C = Cx<typename Ops::R>;
    const uint32_t n = w / 2;
    // Z[k] from X[k] and X[N - k] (unswapped), O's factor e^(+2 pi i k / w).
    auto z = [&](const C& x, const C& xn, uint32_t k) {
        const HalfCircle h = HalfCircleAt(k * (4096 / w));
        const C e{o.halfEven(o.plus(x.re, xn.re)), o.halfEven(o.minus(x.im, xn.im))};
        const C d{o.halfEven(o.minus(x.re, xn.re)), o.halfEven(o.plus(x.im, xn.im))};
        const C od = Twiddle(o, d, o.factor(int16_t(h.cos)), o.factor(int16_t(h.sin)));
        return C{o.sub(e.re, od.im), o.add(e.im, od.re)};
    };
    auto load = [&](uint32_t k) {
        const C s = buf.load(k);
        return C{s.im, s.re};
    };
    auto store = [&](uint32_t k, const C& v) { buf.store(k, C{v.im, v.re}); };
    for (uint32_t k = 0; k <= n / 2; ++k) {
        const C x = load(k), xn = load(n - k);
        const C zk = z(x, xn, k);
        if (k != 0 && k != n - k) store(n - k, z(xn, x, n - k));
        store(k, zk);
    }
}

}  // namespace fftk
}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
