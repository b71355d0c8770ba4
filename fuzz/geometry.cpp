// Fuzz target of the geometry area: each input is one call of one exported
// function of include/orvik/geometry/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index: new entries go at the end of the table.
//
// Each family keeps its adapters and its table entries in its own block.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kit.h"
#include "orvik.h"

namespace {

using namespace fz;
using s64 = int64_t;

// ---- solve, svd, homography, affinefit, jacobian ----

// A small matrix or vector size: mostly 1..12, sometimes 0 or up to 40.
uint32_t smallSize(Call& c, uint32_t min = 0) {
    const uint8_t k = c.in.byte();
    const uint32_t n = k < 16 ? 0 : k < 230 ? 1 + k % 12 : 13 + k % 28;
    return std::max(n, min);
}

// A correspondence set: `pairs` pairs at strides 1..4 (2-D operations need
// 2; the checked entries reject less), a list of valid pair numbers (some
// repeated) written once the buffers are placed.
struct CorrDraw {
    uint32_t pairs, fromStride, toStride, numIndices, numCorrespondences;
    Ref<const f32> from, to;
    Ref<const u16> list;
    std::vector<u16> picks;

    CorrDraw(Call& c, uint32_t minStride, uint32_t maxPairs = 40) {
        pairs = c.in.below(maxPairs + 1);
        fromStride = minStride + c.in.below(5 - minStride);
        toStride = minStride + c.in.below(5 - minStride);
        numIndices = pairs ? (c.chance(4) ? 4 : c.in.below(2 * pairs + 1)) : (c.chance(2) ? 0 : 4 * c.in.below(2));
        if (!pairs) numIndices = 0;
        numCorrespondences = c.chance(8) ? c.in.below(pairs + 1) : pairs;
        for (uint32_t k = 0; k < numIndices; ++k) picks.push_back(u16(c.in.below(pairs)));
        from = c.array<const f32>(std::max<size_t>(size_t(pairs) * fromStride, 1), false, 4, false);
        to = c.array<const f32>(std::max<size_t>(size_t(pairs) * toStride, 1), false, 4, false);
        list = c.array<const u16>(std::max<size_t>(numIndices, 1), false, 2, false);
    }
    // The record, the list written; the coordinates kept finite and within
    // a 1000-pixel frame where `tame`, else the fuzzer's bits.
    orvCorrespondences get(bool tame) const {
        auto* l = const_cast<u16*>(list.p());
        for (uint32_t k = 0; k < numIndices; ++k) l[k] = picks[k];
        if (tame)
            for (const auto& r : {std::pair{from, size_t(pairs) * fromStride}, std::pair{to, size_t(pairs) * toStride}}) {
                auto* f = const_cast<f32*>(r.first.p());
                for (size_t i = 0; i < r.second; ++i) {
                    uint32_t b;
                    std::memcpy(&b, &f[i], 4);
                    f[i] = float(b % 100000) * 0.01f;
                }
            }
        return {from.p(), to.p(), fromStride, toStride, numCorrespondences, list.p(), numIndices};
    }
};

// orvSolveCholeskyf32 and orvSolveLDLf32(A, b, diag, N, x) /
// orvSolveLUf32(A, b, N, pivot, x).
template <bool LU>
struct Solver {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = smallSize(c);
        const size_t m = std::max<size_t>(n, 1);
        auto A = c.array<f32>(m * m, true, 4, false);
        auto b = c.array<f32>(m, true, 4, false);
        auto x = c.array<f32>(m, true, 4, false);
        if constexpr (LU) {
            auto piv = c.array<u8>(m, true, 1, false);
            c.call(F, A, b, int32_t(n), piv, x);
        } else {
            auto diag = c.array<f32>(m, true, 4, false);
            c.call(F, A, b, diag, n, x);
        }
    }
};

// orvSVDf32(A, m, n, w, U, V, s1, s2) and SVD_decompose(..., flag).
template <bool Flag>
struct Decompose {
    template <auto F>
    static void call(Call& c) {
        const uint32_t m = smallSize(c), n = smallSize(c);
        const int flag = Flag ? int(c.in.below(2)) : 0;
        const size_t k = std::min(m, n), M = std::max(m, n);
        const size_t uc = flag ? m : k, vr = flag ? n : k;
        auto A = c.array<const f32>(std::max<size_t>(size_t(m) * n, 1), false, 4, false);
        auto w = c.array<f32>(std::max<size_t>(k, 1), true, 4, false);
        const bool factors = !c.chance(4);
        auto U = c.array<f32>(std::max<size_t>(m * uc, 1), true, 4, false);
        auto V = c.array<f32>(std::max<size_t>(vr * n, 1), true, 4, false);
        auto s1 = c.array<f32>(std::max<size_t>(flag ? M * M : size_t(m) * n, 1), true, 4, false);
        auto s2 = c.array<f32>(std::max<size_t>(k * k, 1), true, 4, false);
        c.callWith([&] {
            f32* u = factors ? U.p() : nullptr;
            if constexpr (Flag)
                return F(A.p(), m, n, w.p(), u, V.p(), s1.p(), s2.p(), flag);
            else
                return F(A.p(), m, n, w.p(), u, V.p(), s1.p(), s2.p());
        });
    }
};

// orvSolvef32[C](A, numCols, numRows, b, x) within its limits (the checked
// form also beyond them).
struct LeastSquares {
    template <auto F>
    static void call(Call& c) {
        uint32_t cols = smallSize(c, 1), rows = smallSize(c, 1);
        if (cols > rows) std::swap(cols, rows);
        auto A = c.array<const f32>(size_t(rows) * cols, false, 4, false);
        auto b = c.array<const f32>(rows, false, 4, false);
        auto x = c.array<f32>(cols, true, 4, false);
        c.call(F, A, cols, rows, b, x);
    }
};

// The scalar kernels: counts of at least 1.
struct Kernels {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = smallSize(c, 1) * (c.chance(4) ? 4 : 1);
        const float cs = c.value<f32>(), sn = c.value<f32>();
        if constexpr (std::is_same_v<decltype(F), decltype(&orvVBLASDot_32f_asm)>) {
            auto a = c.array<const f32>(n, false, 4, false);
            auto b = c.array<const f32>(n, false, 4, false);
            c.callWith([&] { return F(a.p(), b.p(), n) == 0.0f ? 0 : 1; });
        } else if constexpr (std::is_same_v<decltype(F), decltype(&orvVBLASGivens_32f_asm)>) {
            auto x = c.array<f32>(n, true, 4, false);
            auto y = c.array<f32>(n, true, 4, false);
            c.call(F, x, y, n, cs, sn);
        } else if constexpr (std::is_same_v<decltype(F), decltype(&orvVBLASGivensx_32f_asm)>) {
            auto x = c.array<f32>(n, true, 4, false);
            auto y = c.array<f32>(n, true, 4, false);
            auto px = c.array<f32>(1, true, 4, false);
            auto py = c.array<f32>(1, true, 4, false);
            c.call(F, x, y, n, cs, sn, px, py);
        } else {
            const uint32_t rows = smallSize(c, 1), cols = n;
            const uint32_t sx = cols + c.in.below(4), sa = 1 + c.in.below(3), sy = cols + c.in.below(4);
            auto X = c.array<const f32>(size_t(rows - 1) * sx + cols, false, 4, false);
            auto al = c.array<const f32>(size_t(rows - 1) * sa + 1, false, 4, false);
            auto Y = c.array<f32>(size_t(rows - 1) * sy + cols, true, 4, false);
            c.call(F, rows, cols, X, sx, al, sa, Y, sy);
        }
    }
};
struct Scalar2 {
    template <auto F>
    static void call(Call& c) {
        const float a = c.value<f32>(), b = c.value<f32>();
        c.callWith([&] {
            if constexpr (std::is_same_v<decltype(F), decltype(&SVD_sqrt_asm)>)
                return F(a) == 0.0f ? 0 : 1;
            else
                return F(a, b) == 0.0f ? 0 : 1;
        });
    }
};

// A fit F(corrs, out9): the homography and affine fits (void) and the
// robust fits and the fit with a mode (status). Strides from MinStride (the
// homography functions take 2-D points and test no stride; the affine fit
// rejects strides below 2).
template <int Kind, uint32_t MinStride = 2>  // Kind 0 fit, 1 robust, 2 robust_v2, 3 fit_v2
struct Fit {
    template <auto F>
    static void call(Call& c) {
        const bool tame = !c.chance(4);
        const CorrDraw d(c, MinStride, Kind == 1 || Kind == 2 ? 40 : 60);
        auto h = c.array<f32>(9, true, 4, false);
        const float thr = c.chance(8) ? -1.0f : float(c.in.below(40)) * 0.25f;
        const int mode = int(c.in.below(2));
        c.callWith([&] {
            const orvCorrespondences corrs = d.get(tame);
            if constexpr (Kind == 0) {
                F(&corrs, h.p());
                return 0;
            } else if constexpr (Kind == 1) {
                return F(&corrs, h.p(), thr);
            } else if constexpr (Kind == 2) {
                return F(&corrs, h.p(), thr, mode);
            } else {
                return F(&corrs, h.p(), mode);
            }
        });
    }
};

// An evaluation F(corrs, model, maxsqerr, inliers, [errinliers,] numinliers).
template <bool V2, bool Affine = false>
struct Evaluate {
    template <auto F>
    static void call(Call& c) {
        const bool tame = !c.chance(4);
        const CorrDraw d(c, Affine ? 1 : 2, 60);
        auto model = c.array<const f32>(Affine ? 6 : 9, false, 4, false);
        const float maxsq = c.value<f32>();
        auto in = c.array<u16>(std::max<size_t>(d.numIndices, 1), true, 2, false);
        auto err = c.array<f32>(std::max<size_t>(d.numIndices, 1), true, 4, false);
        auto num = c.array<u32>(1, true, 4, false);
        const bool noErr = c.chance(3);
        c.callWith([&] {
            const orvCorrespondences corrs = d.get(tame);
            if constexpr (V2)
                return F(&corrs, model.p(), maxsq, in.p(), noErr ? nullptr : err.p(), num.p());
            else
                return F(&corrs, model.p(), maxsq, in.p(), num.p());
        });
    }
};

// The populate kernels: F(from, to, fs, ts, indices, n, N, g).
template <uint32_t Dim>
struct Populate {
    template <auto F>
    static void call(Call& c) {
        const CorrDraw d(c, 2, 60);
        auto N = c.array<f32>(Dim * Dim, true, 4, false);
        auto g = c.array<f32>(Dim, true, 4, false);
        c.callWith([&] {
            const orvCorrespondences corrs = d.get(false);
            F(corrs.from, corrs.to, corrs.fromStride, corrs.toStride, corrs.indices, corrs.numIndices, N.p(), g.p());
            return 0;
        });
    }
};

// The evaluation kernels.
template <bool Homography>
struct EvaluateKernel {
    template <auto F>
    static void call(Call& c) {
        const CorrDraw d(c, 2, 60);
        auto model = c.array<const f32>(Homography ? 9 : 6, false, 4, false);
        const float maxsq = c.value<f32>();
        auto in = c.array<u16>(std::max<size_t>(d.numIndices, 1), true, 2, false);
        auto err = c.array<f32>(std::max<size_t>(d.numIndices, 1), true, 4, false);
        auto num = c.array<u32>(1, true, 4, false);
        c.callWith([&] {
            const orvCorrespondences k = d.get(false);
            if constexpr (Homography)
                return F(k.from, k.to, k.fromStride, k.toStride, model.p(), k.indices, k.numIndices, maxsq, in.p(),
                         num.p(), err.p());
            else
                return F(k.from, k.to, k.fromStride, k.toStride, model.p(), k.indices, k.numIndices, maxsq, in.p(),
                         num.p());
        });
    }
};

// orvInvertAffineTransformf32(M, inv) and
// orvGetPerspectiveTransformf32(src1, src2, out).
struct Invert {
    template <auto F>
    static void call(Call& c) {
        auto M = c.array<const f32>(6, false, 4, false);
        auto inv = c.array<f32>(9, true, 4, false);
        c.call(F, M, inv);
    }
};
struct Perspective {
    template <auto F>
    static void call(Call& c) {
        auto a = c.array<const f32>(8, false, 4, false);
        auto b = c.array<const f32>(8, false, 4, false);
        auto h = c.array<f32>(9, true, 4, false);
        c.call(F, a, b, h);
    }
};

// orvJacobianSE2f32: u8 images at a stride of S bytes, s16 gradients at S
// elements, a border pair per row with any values; the band kernel over the
// whole image as one band.
template <bool Kernel>
struct Jacobian {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = std::min(c.width(), 700u), h = std::min(c.height(), 300u);
        const uint32_t S = std::max(w, 1u) + c.in.below(9);
        auto W = c.src<u8>(w, h, S);
        auto T = c.src<u8>(w, h, S);
        auto dx = c.src<s16>(w, h, S, {.unit = 2});
        auto dy = c.src<s16>(w, h, S, {.unit = 2});
        auto border = c.array<const u16>(std::max<size_t>(2 * size_t(h), 1), false, 2, false);
        auto num = c.array<u32>(1, true, 4, false);
        if constexpr (Kernel) {
            auto jtj = c.array<s64>(6, true, 8, false);
            auto jte = c.array<s64>(3, true, 8, false);
            auto err = c.array<s64>(1, true, 8, false);
            c.call(F, W, border, T, dx, dy, w, h, S, jtj, jte, num, h, err, 1u);
        } else {
            auto jtj = c.array<f32>(9, true, 4, false);
            auto jte = c.array<f32>(3, true, 4, false);
            auto err = c.array<f32>(1, true, 4, false);
            c.call(F, W, border, T, dx, dy, w, h, S, jtj, jte, err, num);
        }
    }
};


// ---- dot ----

// A length: mostly short, sometimes up to a few thousand.
inline uint32_t vecLen(Call& c, uint32_t min = 0, uint32_t step = 1) {
    const uint32_t n = c.chance(4) ? c.in.below(5000) : c.in.below(300);
    return n < min ? min : n / step * step;
}

// F(a, b, n): two vectors of n elements at multiples of Align; NonZero: the
// checked form rejects n = 0.
template <class T, uint32_t Align = 0, uint32_t Min = 0, uint32_t Step = 1, bool NonZero = false>
struct VecDot {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = vecLen(c, Min, Step);
        if (NonZero) c.reject(c.checked() && n == 0, "an empty vector");
        auto a = c.array<const T>(n, false, Align), b = c.array<const T>(n, false, Align);
        c.call(F, a, b, n);
    }
};

// F(a, b): two vectors of N elements.
template <class T, uint32_t N, uint32_t Align = 0>
struct VecDotFixed {
    template <auto F>
    static void call(Call& c) {
        auto a = c.array<const T>(N, false, Align), b = c.array<const T>(N, false, Align);
        c.call(F, a, b);
    }
};

// F(a, b, c, d, e, out): five vectors of N elements, four results.
template <class T, class R, uint32_t N>
struct VecDotFour {
    template <auto F>
    static void call(Call& c) {
        auto a = c.array<const T>(N, false), b = c.array<const T>(N, false), cc = c.array<const T>(N, false);
        auto d = c.array<const T>(N, false), e = c.array<const T>(N, false);
        auto out = c.array<R>(4, true);
        c.call(F, a, b, cc, d, e, out);
    }
};

// F(a, b, c, d, e, out, N): the four-way kernels, N a multiple of 4 (>= 8),
// vectors at multiples of 4.
template <class T, class R>
struct VecDotFourN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = 4 * c.in.range(2, 64);
        auto a = c.array<const T>(n, false, 4), b = c.array<const T>(n, false, 4);
        auto cc = c.array<const T>(n, false, 4), d = c.array<const T>(n, false, 4), e = c.array<const T>(n, false, 4);
        auto out = c.array<R>(4, true, 4);
        c.call(F, a, b, cc, d, e, out, n);
    }
};

// An inverse length: any float, sometimes +0 or -0 (rejected by the checked
// forms).
inline float invLength(Call& c) {
    if (c.chance(8)) {
        c.reject(c.checked(), "a zero inverse length");
        return c.chance(2) ? 0.f : -0.f;
    }
    const float v = c.value<f32>();
    if (v == 0.f) c.reject(c.checked(), "a zero inverse length");
    return v;
}

// F(A, invA, B0, B1, B2, B3, invB, out[, N]): WithN: the kernels, N of the
// kernel's lengths, vectors at multiples of Align.
template <class T, uint32_t N, bool WithN = false, uint32_t Align = 0>
struct VecDotNorm {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = WithN ? (Align == 8 ? 8 * c.in.range(1, 32) : 4 * c.in.range(2, 64)) : N;
        const float invA = invLength(c);
        auto a = c.array<const T>(n, false, Align), b0 = c.array<const T>(n, false, Align);
        auto b1 = c.array<const T>(n, false, Align), b2 = c.array<const T>(n, false, Align);
        auto b3 = c.array<const T>(n, false, Align);
        auto inv = c.array<const f32>(4, false);
        auto out = c.array<f32>(4, true);
        if constexpr (WithN)
            c.call(F, a, invA, b0, b1, b2, b3, inv, out, n);
        else
            c.call(F, a, invA, b0, b1, b2, b3, inv, out);
    }
};

// F(a, b, c, N): N 3-vectors each (checked: N = 0 rejected); Pairs: the
// kernel, M pairs at multiples of 8.
template <bool Pairs>
struct Cross {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = Pairs ? c.in.range(1, 64) : c.in.below(130);
        if (!Pairs) c.reject(c.checked() && n == 0, "no vectors");
        const size_t floats = Pairs ? 6 * size_t(n) : 3 * size_t(n);
        auto a = c.array<const f32>(floats, false, Pairs ? 8 : 0), b = c.array<const f32>(floats, false, Pairs ? 8 : 0);
        auto out = c.array<f32>(floats, true, Pairs ? 8 : 0);
        c.call(F, a, b, out, n);
    }
};

// F(patch, img, imgW, imgH, x, y, n, out): an image of imgW-byte rows with
// nNum windows of 8x8 inside it (imgW = 0 or imgH = 0 rejected); Aligned: a
// kernel's imgW and patch at multiples of 8.
template <bool Aligned>
struct Windows {
    template <auto F>
    static void call(Call& c) {
        int32_t imgW = int32_t(c.in.range(8, 200)), imgH = int32_t(c.in.range(8, 40));
        if (Aligned) imgW = imgW / 8 * 8;
        const int32_t nNum = c.chance(16) ? -int32_t(c.in.below(5)) : int32_t(c.in.below(uint32_t(imgW - 7) + 1));
        const int32_t nX = 4 + int32_t(c.in.below(uint32_t(imgW - 8 - (nNum > 0 ? nNum - 1 : 0)) + 1));
        const int32_t nY = 4 + int32_t(c.in.below(uint32_t(imgH - 8) + 1));
        auto patch = c.array<const u8>(64, false, Aligned ? 8 : 0);
        auto img = c.array<const u8>(size_t(imgW) * imgH, false);
        auto out = c.array<u32>(nNum > 0 ? size_t(nNum) : 0, true);
        const bool zeroW = c.checked() && c.chance(32), zeroH = c.checked() && c.chance(32);
        c.reject(zeroW || zeroH, "a zero image size");
        c.callWith([&] {
            F(patch.p(), img.p(), zeroW ? 0 : imgW, zeroH ? 0 : imgH, nX, nY, nNum, out.p());
        });
    }
};

// F(patch, img, imgW, imgH, x, y, out): the 11x12 grid inside the image.
template <bool Aligned>
struct Grid {
    template <auto F>
    static void call(Call& c) {
        const int32_t imgW = int32_t(c.in.range(19, 120)), imgH = int32_t(c.in.range(18, 40));
        const int32_t iX = 4 + int32_t(c.in.below(uint32_t(imgW - 19) + 1));
        const int32_t iY = 4 + int32_t(c.in.below(uint32_t(imgH - 18) + 1));
        auto patch = c.array<const u8>(64, false, Aligned ? 4 : 0);
        auto img = c.array<const u8>(size_t(imgW) * imgH, false);
        auto out = c.array<u32>(132, true);
        const bool zeroW = c.checked() && c.chance(32);
        c.reject(zeroW, "a zero image size");
        c.callWith([&] { F(patch.p(), img.p(), zeroW ? 0 : imgW, imgH, iX, iY, out.p()); });
    }
};

// F(a, b0, b1, out0, out1).
struct Dot36x2 {
    template <auto F>
    static void call(Call& c) {
        auto a = c.array<const s8>(36, false, 4), b0 = c.array<const s8>(36, false, 4);
        auto b1 = c.array<const s8>(36, false, 4);
        auto o0 = c.array<s32>(1, true), o1 = c.array<s32>(1, true);
        c.call(F, a, b0, b1, o0, o1);
    }
};

// F(a, invA, b, invB, N, out): N packed descriptors of 36.
struct Packed36 {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.range(1, 200);
        const uint32_t invA = c.in.u32();
        auto a = c.array<const s8>(36, false, 4), b = c.array<const s8>(36 * size_t(n), false, 4);
        auto inv = c.array<const u32>(n, false, 4);
        auto out = c.array<int64_t>(n, true, 8);
        c.call(F, a, invA, b, inv, n, out);
    }
};

// ---- end dot ----

// ---- hamming ----

// F(A, B, C, D, E, out): five descriptors of N bytes; A4: the checked a4
// forms reject a descriptor not 4-byte aligned.
template <uint32_t N, bool A4>
struct HammingFour {
    template <auto F>
    static void call(Call& c) {
        const bool misalign = A4 && c.chance(8);
        const uint32_t which = c.in.below(5);
        Ref<const u8> v[5];
        for (uint32_t i = 0; i < 5; ++i) v[i] = c.array<const u8>(N, false, A4 && !(misalign && i == which) ? 4 : 0);
        auto out = c.array<u32>(4, true);
        // A descriptor drawn at any alignment is 4-aligned now and then: only
        // one known to be misaligned is a rejection, decided once placed.
        c.callWith([&] {
            bool bad = false;
            for (auto& r : v) bad |= A4 && r.p() && reinterpret_cast<uintptr_t>(r.p()) % 4 != 0;
            if (bad) c.reject("a descriptor not 4-byte aligned");
            F(v[0].p(), v[1].p(), v[2].p(), v[3].p(), v[4].p(), out.p());
        });
    }
};

// F(a, b, len, V): the vector-length kernel, strings at multiples of V.
struct HammingWmu {
    template <auto F>
    static void call(Call& c) {
        const uint32_t V = c.vlen();
        const uint32_t n = V + c.in.below(2000);
        auto a = c.array<const u8>(n, false, V), b = c.array<const u8>(n, false, V);
        c.call(F, a, b, n, V);
    }
};

// ---- end hamming ----

// ---- sad ----

// F(patch, patchStride, src, w, h, srcStride, dst, dstStride): an 8x8 patch
// at its own stride, the source and a u16 result of the same geometry.
struct SadStrided {
    template <auto F>
    static void call(Call& c) {
        auto p = in<u8>(c, 8, 8);
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = out<u16>(c, w, h);
        c.call(F, p.img, p.stride, s.img, w, h, s.stride, d.img, d.stride);
    }
};

// F(patch, src, w, h, srcStride, dst): a packed patch and a packed result.
struct SadPacked {
    template <auto F>
    static void call(Call& c) {
        auto p = c.array<const u8>(64, false);
        const uint32_t w = c.width(), h = c.height();
        auto s = in<u8>(c, w, h);
        auto d = dstOf<u16>(c, w, h, uint32_t(2 * uint64_t(w)));
        c.call(F, p, s.img, w, h, s.stride, d);
    }
};

// F(src, patch, dst, dstStride, srcStride, w): Rows window rows (source rows
// at multiples of 8, 7 + Rows of them), dst at the first score.
template <uint32_t Rows>
struct SadKernel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.in.range(8, 300);
        const uint32_t srcStride = c.alignedStride(w, 8), dstStride = c.alignedStride(2 * uint64_t(w - 7), 2);
        auto s = c.src<u8>(w, 7 + Rows, srcStride, {.align = 8});
        auto p = c.array<const u8>(64, false, 8);
        auto d = c.dst<u16>(w - 7, Rows, dstStride);
        c.call(F, s, p, d, dstStride, srcStride, w);
    }
};

// ---- end sad ----

// ---- ssd ----

// F(A, invA, B, C, D, E, invB, distances): invB and distances are not tested.
struct Ssd36x4 {
    template <auto F>
    static void call(Call& c) {
        const float invA = c.value<f32>();
        Ref<const s8> v[5];
        for (auto& r : v) r = c.array<const s8>(36, false);
        auto inv = c.array<const f32>(4, false, 0, false);
        auto out = c.array<f32>(4, true, 0, false);
        c.call(F, v[0], invA, v[1], v[2], v[3], v[4], inv, out);
    }
};

// A list of n descriptors of len elements of T (each its own buffer), and
// the array of their pointers; Null: one of them sometimes null (the checked
// general forms stop there).
template <class T>
struct DescList {
    std::vector<Ref<const T>> d;
    std::vector<const T*> ptrs;
    Ref<const T*> list;
    int nullAt = -1;
    DescList(Call& c, uint32_t n, uint32_t len, uint32_t align, bool nullOne) {
        for (uint32_t j = 0; j < n; ++j) d.push_back(c.array<const T>(len, false, align, false));
        if (nullOne && n && c.chance(8)) nullAt = int(c.in.below(n));
        list = c.array<const T*>(n, false, 8);
    }
    // Fills the pointer array once the buffers are placed.
    const T* const* fill(const Call& c) {
        const T** p = const_cast<const T**>(list.p());
        if (!p || c.rejected()) return p;  // a withheld list is not touched
        for (size_t j = 0; j < d.size(); ++j) p[j] = int(j) == nullAt ? nullptr : d[j].p();
        return p;
    }
};

// F(A, invA, B, invB, numB, distances): numB descriptors of 36 (numB 0
// rejected by the checked form); Aligned: the kernel's alignments.
template <bool Aligned>
struct Ssd36xN {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = Aligned ? c.in.range(1, 300) : c.in.below(300);
        c.reject(c.checked() && n == 0, "no descriptors");
        const float invA = c.value<f32>();
        auto a = c.array<const s8>(36, false, Aligned ? 4 : 0);
        DescList<s8> b(c, n, 36, Aligned ? 4 : 0, false);
        auto inv = c.array<const f32>(n, false, 8);
        auto out = c.array<f32>(n, true, 8);
        c.callWith([&] { F(a.p(), invA, b.fill(c), inv.p(), n, out.p()); });
    }
};

// F(a, invA, length, bList, invB, numB, distances): any length.
template <class T>
struct SsdAny {
    template <auto F>
    static void call(Call& c) {
        const uint32_t len = c.in.below(300), n = c.in.below(20);
        const float invA = c.value<f32>();
        auto a = c.array<const T>(len, false);
        DescList<T> b(c, n, len, 0, c.checked());
        auto inv = c.array<const f32>(n, false);
        auto out = c.array<f32>(n, true);
        c.callWith([&] { F(a.p(), invA, len, b.fill(c), inv.p(), n, out.p()); });
    }
};

// F(in, out): eight scores; Aligned: the kernel's multiples of 4.
struct Sort8 {
    template <auto F>
    static void call(Call& c) {
        auto in = c.array<const f32>(8, false, 4);
        auto out = c.array<f32>(8, true, 4);
        c.call(F, in, out);
    }
};

// ---- end ssd ----

// ---- matmul ----

// F(src1, w, h, src1Stride, src2, src2Stride): two blocks of T.
template <class T>
struct Blocks {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        // f32 rows are 4-byte aligned by contract: strides multiples of 4.
        const uint32_t sa = c.stride(rowOf<T>(w)) / sizeof(T) * sizeof(T);
        const uint32_t sb = c.stride(rowOf<T>(w)) / sizeof(T) * sizeof(T);
        const Image<const T> a{srcOf<T>(c, w, h, sa), sa}, b{srcOf<T>(c, w, h, sb), sb};
        if (sizeof(T) == 1) c.reject(uint64_t(w) * h > 65536, "a block of more than 65536 elements");
        c.call(F, a.img, w, h, a.stride, b.img, b.stride);
    }
};

// F(src1, src2, w, h, s1, s2): the block kernels; Align: pointers and strides
// (4 more than a multiple of 8 for the unaligned f32 kernel: Off4).
template <class T, uint32_t MinW, uint32_t MinH, uint32_t Align, bool Off4 = false>
struct BlockKernel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.in.range(MinW, 200), h = c.in.range(MinH, 40);
        const uint64_t row = uint64_t(w + (Off4 ? 1 : 0)) * sizeof(T);
        const uint32_t sa = c.alignedStride(row, Align ? Align : sizeof(T));
        const uint32_t sb = c.alignedStride(row, Align ? Align : sizeof(T));
        // An unaligned pair: one element before an aligned block of one more.
        auto a = c.src<T>(w + (Off4 ? 1 : 0), h, sa, {.align = Align});
        auto b = c.src<T>(w + (Off4 ? 1 : 0), h, sb, {.align = Align});
        c.callWith([&] { return F(a.p() + (Off4 ? 1 : 0), b.p() + (Off4 ? 1 : 0), w, h, sa, sb); });
    }
};

// F(src1, w1, h1, s1, src2, w2, s2, dst, ds): src1 h1 × w1, src2 w1 × w2.
// The sizes stay where a product is computed in a moment.
template <class T, class D>
struct Product {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w1 = c.in.range(0, 150), h1 = c.in.range(0, 120);
        const uint32_t w2 = c.in.range(0, 70);
        auto a = in<T>(c, w1, h1);
        auto b = in<T>(c, w2, w1);
        auto d = out<D>(c, w2, h1);
        c.call(F, a.img, w1, h1, a.stride, b.img, w2, b.stride, d.img, d.stride);
    }
};

// ---- end matmul ----

// ---- fusion, icp ----

// A value in [lo, hi] from one byte, or now and then any float (NaN, inf).
inline float fusionFloat(Call& c, float lo, float hi) {
    if (c.chance(16)) return c.value<f32>();
    return lo + (hi - lo) * float(c.in.byte()) / 255.0f;
}

// orvDepthFusion8x8x8xNs16: up to 64 blocks in front of the camera (now and
// then any floats and flags), distinct slots of the voxel store, any stored
// values and weights, any maxWeight; a depth image of any size at a stride
// of whole floats or 0 (packed).
struct Fusion {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = std::min(c.width(), 400u), h = std::min(c.height(), 300u);
        const uint32_t n = c.chance(8) ? c.in.below(400) : c.in.below(65);
        const uint32_t slotBytes = 2916 + c.in.below(8);
        const uint32_t S = c.chance(3) ? 0 : 4 * (w + c.in.below(5));
        auto depth = c.src<f32>(w, h, S, {.zero = int(Zero::Packed)});
        const uint32_t slots = n + c.in.below(4);
        auto vox = c.array<s16>(slots ? size_t(slots - 1) * (slotBytes / 2) + 1458 : 1, true, 2, false);
        std::vector<uint32_t> order(slots);
        for (uint32_t i = 0; i < slots; ++i) order[i] = i;
        for (uint32_t i = slots; i > 1; --i) std::swap(order[i - 1], order[c.in.below(i)]);
        std::vector<orvDepthFusionBlock> blocks(n);
        for (uint32_t b = 0; b < n; ++b) {
            orvDepthFusionBlock& r = blocks[b];
            r.flags = c.chance(4) ? c.value<u32>() : 1u;
            r.truncation = fusionFloat(c, 0.01f, 0.5f);
            r.originX = fusionFloat(c, -2.f, 2.f), r.originY = fusionFloat(c, -1.5f, 1.5f);
            r.originZ = fusionFloat(c, -0.2f, 4.f);
            float* steps = &r.stepIX;
            for (int k = 0; k < 9; ++k) steps[k] = fusionFloat(c, -0.05f, 0.05f);
            r.slot = order[b];
        }
        const float K[4] = {fusionFloat(c, 50.f, 800.f), fusionFloat(c, 50.f, 800.f), fusionFloat(c, 0.f, float(w)),
                            fusionFloat(c, 0.f, float(h))};
        const s16 maxWeight = c.chance(4) ? c.value<s16>() : s16(c.in.below(100));
        c.callWith([&] {
            // Any distances and weights, mostly weights within the table.
            s16* v = vox.p();
            for (uint32_t s = 0; s < slots; ++s)
                for (uint32_t e = 0; e < 1458; e += 2) {
                    s16* x = v + size_t(s) * (slotBytes / 2) + e;
                    x[0] = s16(c.in.u16()), x[1] = c.chance(8) ? c.value<s16>() : s16(c.in.below(100));
                }
            return F(blocks.data(), v, n, slotBytes, depth.p(), w, h, S, K, maxWeight);
        });
    }
};

// orvICPJacobianErrorSE3f32: a u16 depth image at an even stride of at
// least its row, points in front of the camera (now and then any floats)
// under a pose near the identity (or any), up to a few thousand points (the
// pool from 31 on).
struct Icp {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = std::min(c.width(), 400u), h = std::min(c.height(), 300u);
        const uint32_t S = 2 * (std::max(w, 1u) + c.in.below(5));
        auto depth = c.src<u16>(w, h, S);
        const uint32_t n = c.chance(4) ? c.in.below(3000) : c.in.below(64);
        auto pts = c.array<const f32>(6 * size_t(n), false, 4, false);
        auto sq = c.array<f32>(n, true, 4, false);
        auto err = c.array<f32>(n, true, 4, false);
        auto jac = c.array<f32>(6 * size_t(n), true, 4, false);
        float pose[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        for (float& p : pose) p += fusionFloat(c, -0.05f, 0.05f);
        const float fx = fusionFloat(c, 50.f, 800.f), fy = fusionFloat(c, 50.f, 800.f);
        const float camera[6] = {fx, fy, fusionFloat(c, 0.f, float(w)), fusionFloat(c, 0.f, float(h)), 1.0f / fx,
                                 1.0f / fy};
        const float threshold = fusionFloat(c, 0.f, 0.1f);
        std::vector<float> p(6 * size_t(n));
        for (size_t i = 0; i < p.size(); i += 6) {
            const float z = fusionFloat(c, -0.5f, 4.f);
            p[i] = z * fusionFloat(c, -0.8f, 0.8f), p[i + 1] = z * fusionFloat(c, -0.6f, 0.6f), p[i + 2] = z;
            p[i + 3] = fusionFloat(c, -1.f, 1.f), p[i + 4] = fusionFloat(c, -1.f, 1.f), p[i + 5] = -1.f;
        }
        c.callWith([&] {
            if (n) std::memcpy(const_cast<f32*>(pts.p()), p.data(), p.size() * sizeof(float));
            return F(depth.p(), w, h, S, pts.p(), n, pose, camera, threshold, sq.p(), err.p(), jac.p());
        });
    }
};

// ---- end fusion, icp ----

// ---- pose ----

// The pose evaluations: 3-D points (strides 3 and 4), a 12-float pose at a
// 4-byte alignment (so both forms run), the inlier list or the information
// block. The entries F(corrs, pose, ...) when Kernel is false, the kernels
// F(from, to, fs, ts, pose, indices, n, ...) otherwise.
template <bool Error, bool Kernel>
struct PoseEval {
    template <auto F>
    static void call(Call& c) {
        const bool tame = !c.chance(4);
        const CorrDraw d(c, 3, 60);
        auto pose = c.array<const f32>(12, false, 4, false);
        const float maxsq = c.value<f32>();
        const size_t n = std::max<size_t>(d.numIndices, 1);
        auto in = c.array<u16>(n, true, 2, false);
        auto num = c.array<u32>(1, true, 4, false);
        auto proj = c.array<f32>(2 * n, true, 4, false);
        auto err = c.array<f32>(2 * n, true, 4, false);
        auto invz = c.array<f32>(n, true, 4, false);
        auto var = c.array<f32>(n, true, 4, false);
        c.callWith([&] {
            const orvCorrespondences k = d.get(tame);
            const auto* P = reinterpret_cast<const orvPose3x4*>(pose.p());
            if constexpr (Kernel && Error)
                return F(k.from, k.to, k.fromStride, k.toStride, pose.p(), k.indices, k.numIndices, proj.p(), err.p(),
                         invz.p(), var.p()) == 0.0f ? 0 : 1;
            else if constexpr (Kernel)
                return F(k.from, k.to, k.fromStride, k.toStride, pose.p(), k.indices, k.numIndices, maxsq, in.p(),
                         num.p());
            else if constexpr (Error)
                return F(&k, P, proj.p(), err.p(), invz.p(), var.p()) == 0.0f ? 0 : 1;
            else
                return F(&k, P, maxsq, in.p(), num.p());
        });
    }
};

// The step F(projected, err, invz, var, numpts, pose) over an information
// block of 0..60 correspondences (sometimes a negative count), the values
// the fuzzer's bits or a block evaluated from a tame scene.
struct PoseStep {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.below(61);
        const int numpts = c.chance(16) ? -int(c.in.below(8)) : int(n);
        const size_t m = std::max<size_t>(n, 1);
        auto proj = c.array<const f32>(2 * m, false, 4, false);
        auto err = c.array<const f32>(2 * m, false, 4, false);
        auto invz = c.array<const f32>(m, false, 4, false);
        auto var = c.array<const f32>(m, false, 4, false);
        auto pose = c.array<f32>(12, true, 4, false);
        c.call(F, proj, err, invz, var, numpts, pose);
    }
};

// orvGeomPoseRefineGNf32(corrs, minIt, maxIt, stop, initpose, refinedpose).
struct PoseRefine {
    template <auto F>
    static void call(Call& c) {
        const bool tame = !c.chance(4);
        const CorrDraw d(c, 3, 40);
        const int minIt = int(c.in.below(12)) - 2, maxIt = int(c.in.below(24)) - 2;
        const float stop = c.value<f32>();
        auto init = c.array<const f32>(12, false, 4, false);
        auto out = c.array<f32>(12, true, 4, false);
        c.callWith([&] {
            const orvCorrespondences k = d.get(tame);
            return F(&k, minIt, maxIt, stop, init.p(), out.p()) == -1.0f ? 1 : 0;
        });
    }
};

// Insertion_Sort_asm(values, n).
struct PoseSort {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.below(100);
        auto v = c.array<s32>(std::max<size_t>(n, 1), true, 4, false);
        c.call(F, v, n);
    }
};

// PoseUpdate_PrepareJacobian(projected, err, invz, var, n, c2, invC2, H, g).
struct PoseJacobian {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.below(80);
        const size_t m = std::max<size_t>(n, 1);
        auto proj = c.array<const f32>(2 * m, false, 4, false);
        auto err = c.array<const f32>(2 * m, false, 4, false);
        auto invz = c.array<const f32>(m, false, 4, false);
        auto var = c.array<const f32>(m, false, 4, false);
        const float c2 = c.value<f32>(), invC2 = c.value<f32>();
        auto H = c.array<f32>(36, true, 4, false);
        auto g = c.array<f32>(6, true, 4, false);
        c.call(F, proj, err, invz, var, n, c2, invC2, H, g);
    }
};

// ---- end pose ----
// ---- camera, depth ----

// A stride of point arrays: 0 (every point in one place) or a multiple of 4
// that holds a point of `floats` floats.
inline uint32_t pointStride(Call& c, uint32_t floats) {
    if (c.chance(8)) return 0;
    return 4 * (floats + c.in.below(4)) + (c.chance(16) ? 4096 : 0);
}
// n points of `floats` floats at a stride, as the rows of an image.
template <class T>
Ref<T> pointsOf(Call& c, uint32_t n, uint32_t floats, uint32_t stride) {
    const Img o{.zero = int(Zero::AsGiven)};
    if constexpr (std::is_const_v<T>)
        return c.src<f32>(floats, n, stride, o);
    else
        return c.dst<f32>(floats, n, stride, o);
}

// Plane points through a calibration record: the entries and their C forms
// (record, src, srcStride, n, dst, dstStride; Kernel: record, n, src, ...).
template <bool Kernel>
struct LensPoints {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = Kernel ? std::max(c.height(), 1u) : c.height();
        const uint32_t ss = pointStride(c, 2), ds = pointStride(c, 2);
        auto cal = c.array<const orvCameraCalibration>(1, false, 4, false);
        auto src = pointsOf<const f32>(c, n, 2, ss);
        auto dst = pointsOf<f32>(c, n, 2, ds);
        if constexpr (Kernel)
            c.call(F, cal, n, src, ss, dst, ds);
        else
            c.call(F, cal, src, ss, n, dst, ds);
    }
};

// One plane point: F(record, in, out).
struct LensPoint {
    template <auto F>
    static void call(Call& c) {
        auto cal = c.array<const orvCameraCalibration>(1, false, 4, false);
        auto in = c.array<const f32>(2, false, 4, false);
        auto o = c.array<f32>(2, true, 4, false);
        c.call(F, cal, in, o);
    }
};

// World points through a pose: F(pose, record, xyz, srcStride, n, camera,
// device, dstStride, inFront); Kernel: F(xyz, camera, srcStride, dstStride,
// pose, inFront, n).
template <bool Kernel>
struct ProjectPoints {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = Kernel ? std::max(c.height(), 1u) : c.height();
        const uint32_t ss = pointStride(c, 3), ds = pointStride(c, 2);
        auto pose = c.array<const f32>(12, false, 4, false);
        auto xyz = pointsOf<const f32>(c, n, 3, ss);
        auto cam = pointsOf<f32>(c, n, 2, ds);
        auto flags = c.array<u32>(n, true, 4, false);
        if constexpr (Kernel) {
            c.call(F, xyz, cam, ss, ds, pose, flags, n);
        } else {
            auto cal = c.array<const orvCameraCalibration>(1, false, 4, false);
            auto dev = pointsOf<f32>(c, n, 2, ds);
            c.call(F, pose, cal, xyz, ss, n, cam, dev, ds, flags);
        }
    }
};

// One world point: F(pose, record, xyz, camera, device) -> -1, 0 or 1.
struct ProjectPoint {
    template <auto F>
    static void call(Call& c) {
        auto pose = c.array<const f32>(12, false, 4, false);
        auto cal = c.array<const orvCameraCalibration>(1, false, 4, false);
        auto xyz = c.array<const f32>(3, false, 4, false);
        auto cam = c.array<f32>(2, true, 4, false);
        auto dev = c.array<f32>(2, true, 4, false);
        c.call(F, pose, cal, xyz, cam, dev);
    }
};

// F(src, w, h, srcStride, mask, maskStride, distortion, distortionStride,
// convertDepth, imageDistortion[2], depthParam[2], dst, dstStride).
struct Disparity {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<f32>(c, w, h);
        auto m = in<u8>(c, w, h);
        auto d = in<f32>(c, w, h);
        const int convert = int(c.in.byte() % 3) - 1;
        auto id = c.array<const f32>(2, false, 4);
        auto dp = c.array<const f32>(2, false, 4);
        auto o = out<f32>(c, w, h);
        c.call(F, s.img, w, h, s.stride, m.img, m.stride, d.img, d.stride, convert, id, dp, o.img, o.stride);
    }
};

// F(src, w, h, srcStride, Kdinv[9], dst (three floats a pixel), dstStride).
struct PointCloud {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = c.width(), h = c.height();
        auto s = in<f32>(c, w, h);
        auto K = c.array<const f32>(9, false, 4);
        auto o = out<Px<f32, 3>>(c, w, h);
        c.call(F, s.img, w, h, s.stride, K, o.img, o.stride);
    }
};

// F(src, w, h, srcStride, Kdinv, Kc, Rd2c, Td2c, dst, dstStride): images of
// whole rows at strides that hold them (the refusals are tested apart).
struct Register {
    template <auto F>
    static void call(Call& c) {
        const uint32_t w = std::min(c.width(), 2000u), h = std::min(c.height(), 600u);
        const uint32_t ss = 4 * w + 4 * c.in.below(5), ds = 4 * w + 4 * c.in.below(5);
        auto s = c.src<f32>(w, h, ss);
        auto Kd = c.array<const f32>(9, false, 4, false);
        auto Kc = c.array<const f32>(9, false, 4, false);
        auto R = c.array<const f32>(9, false, 4, false);
        auto T = c.array<const f32>(3, false, 4, false);
        auto o = c.dst<f32>(w, h, ds);
        c.call(F, s, w, h, ss, Kd, Kc, R, T, o, ds);
    }
};

// ---- end camera, depth ----

// ---- kdtree, linsearch ----

// Unit-length inverse lengths for n descriptors of 36 s8 (0 for a zero
// descriptor).
f32 unitInverse(const s8* v) {
    double q = 0;
    for (int k = 0; k < 36; ++k) q += double(v[k]) * v[k];
    return q > 0 ? f32(1.0 / __builtin_sqrt(q)) : 0.0f;
}

// A tree's life in one call: creation over 0 … 300 descriptors (the heap may
// refuse any block), a few queries with any maxNNs and maxChecks, sometimes
// with null outputs, and destruction. Kernel: the search kernel called on
// the tree with a maxNNs its result buffer holds.
template <bool Kernel>
struct KDTreeLife {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.below(301);
        const bool tame = !c.chance(4);
        auto vec = c.array<const s8>(std::max<size_t>(36 * size_t(n), 1), false, 0, false);
        auto inv = c.array<const f32>(std::max<size_t>(n, 1), false, 0, false);
        auto q = c.array<const s8>(36, false, 0, false);
        const uint32_t queries = 1 + c.in.below(4);
        s32 maxNNs[4], maxChecks[4];
        bool nullOut[4];
        for (uint32_t k = 0; k < 4; ++k) {
            maxNNs[k] = c.chance(8) ? s32(c.value<u32>()) : s32(c.in.below(44)) - 2;
            maxChecks[k] = c.chance(8) ? s32(c.value<u32>()) : s32(c.in.below(400)) - 2;
            nullOut[k] = c.chance(10);
        }
        const f32 qInvRaw = c.value<f32>();
        const s64 rawFix = s64(uint64_t(c.value<u32>()) << c.in.below(32));
        auto idx = c.array<s32>(64, true, 4, false);
        auto dist = c.array<f32>(64, true, 4, false);
        auto found = c.array<u32>(1, true, 4, false);
        c.callWith([&] {
            if (tame)
                for (uint32_t i = 0; i < n; ++i) const_cast<f32*>(inv.p())[i] = unitInverse(vec.p() + 36 * size_t(i));
            orvKDTree36s8f32* h = nullptr;
            const s32 r = orvKDTreeCreate36s8f32(vec.p(), inv.p(), s32(n), &h);
            if (r != 0 && r != 1) fail("orvKDTreeCreate36s8f32 returned %d", r);
            if (r != 0) {
                if (h) fail("a refused creation stored a handle");
                return;
            }
            const f32 qInv = tame ? unitInverse(q.p()) : qInvRaw;
            for (uint32_t k = 0; k < queries; ++k) {
                if constexpr (Kernel) {
                    const kdTree36s8Vec qv = {tame ? s64(double(qInv) * 1e9 + 0.5) : rawFix, q.p()};
                    kdTree36s8ResultList list;
                    if (n == 0) break;
                    F(h->tree, &list, 1 + s32(uint32_t(maxNNs[k]) % 8), &qv, maxChecks[k]);
                    if (list.last >= s32(std::min<uint32_t>(n, 8))) fail("kernel list of %d entries", list.last + 1);
                    continue;
                }
                const s32 cap = std::min<s32>(maxNNs[k], 64);
                const s32 qr = orvKDTreeQuery36s8f32(h, q.p(), qInv, cap, 1.0f, maxChecks[k], nullptr,
                                                     nullOut[k] ? nullptr : found.p(), idx.p(), dist.p());
                if (qr != (nullOut[k] ? -1 : 0) && qr != 1) fail("orvKDTreeQuery36s8f32 returned %d", qr);
                if (qr == 0 && *found.p() > uint32_t(std::max(cap, 0))) fail("%u neighbours", *found.p());
                for (uint32_t j = 0; qr == 0 && j < *found.p(); ++j)
                    if (uint32_t(idx.p()[j]) >= n || !(dist.p()[j] >= 0.0f)) fail("neighbour %u", j);
            }
            if (orvKDTreeDestroy36s8f32(h) != 0) fail("destroy");
            if (orvKDTreeDestroy36s8f32(nullptr) != -1) fail("destroy of null");
        });
    }
};

// A k-means tree of 1 … 40 nodes, every inner child a later node (no
// cycles), any centres and inverse lengths, at any address.
struct KMeansDescent {
    template <auto F>
    static void call(Call& c) {
        const uint32_t nodes = 1 + c.in.below(40);
        auto centre = c.array<const s8>(360 * size_t(nodes), false, 0, false);
        auto inv = c.array<const u32>(10 * size_t(nodes), false, 0, false);
        auto index = c.array<const s32>(10 * size_t(nodes), false, 0, false);
        auto num = c.array<const u8>(nodes, false, 0, false);
        auto key = c.array<const s8>(36, false, 0, false);
        std::vector<s32> links(10 * size_t(nodes));
        std::vector<u8> counts(nodes);
        for (uint32_t n = 0; n < nodes; ++n) {
            counts[n] = u8(c.in.below(11));
            for (uint32_t j = 0; j < 10; ++j) {
                const uint32_t later = nodes - n - 1;
                links[10 * n + j] = later && c.chance(2) ? s32(n + 1 + c.in.below(later)) : s32(c.value<u32>() | 0x80000000u);
            }
        }
        c.callWith([&] {
            std::memcpy(const_cast<s32*>(index.p()), links.data(), 4 * links.size());
            std::memcpy(const_cast<u8*>(num.p()), counts.data(), counts.size());
            const s32 leaf = F(centre.p(), inv.p(), index.p(), num.p(), nodes, key.p());
            if (leaf < 0) fail("leaf %d", leaf);
            if (F(nullptr, inv.p(), index.p(), num.p(), nodes, key.p()) != -1) fail("null centres");
        });
    }
};

// A database of 0 … 200 records in 1 … 12 ranges (some beyond the database
// or wrapping in 32 bits), sources naming any range (some beyond the table),
// ignore lists, limits, any address.
struct LinearSearch {
    template <auto F>
    static void call(Call& c) {
        const uint32_t nDb = c.in.below(201), nSrc = c.in.below(40), nLut = 1 + c.in.below(12);
        const uint32_t nIgnore = c.in.below(4);
        auto lut = c.array<const u32>(2 * size_t(nLut), false, 0, false);
        auto db = c.array<const s8>(std::max<size_t>(36 * size_t(nDb), 1), false, 0, false);
        auto dbInv = c.array<const u32>(std::max<uint32_t>(nDb, 1), false, 0, false);
        auto ids = c.array<const u16>(std::max<uint32_t>(nDb, 1), false, 0, false);
        auto src = c.array<const s8>(std::max<size_t>(36 * size_t(nSrc), 1), false, 0, false);
        auto srcInv = c.array<const u32>(std::max<uint32_t>(nSrc, 1), false, 0, false);
        auto srcIdx = c.array<const u32>(std::max<uint32_t>(nSrc, 1), false, 0, false);
        auto ignore = c.array<const u16>(std::max<uint32_t>(nIgnore, 1), false, 0, false);
        std::vector<u32> ranges(2 * size_t(nLut)), picks(nSrc);
        for (uint32_t k = 0; k < nLut; ++k) {
            const bool wild = c.chance(6);
            ranges[2 * k] = wild ? c.value<u32>() : c.in.below(nDb + 2);
            ranges[2 * k + 1] = wild ? c.value<u32>() : c.in.below(nDb + 2);
        }
        for (auto& s : picks) s = c.chance(8) ? c.value<u32>() : c.in.below(nLut);
        const uint32_t maxDist = c.chance(2) ? 0xFFFFFFFFu : c.value<u32>();
        const uint32_t maxCorr = c.in.below(8 * 40 + 2);
        auto a = c.array<u32>(std::max<uint32_t>(maxCorr, 1), true, 0, false);
        auto b = c.array<u32>(std::max<uint32_t>(maxCorr, 1), true, 0, false);
        auto d = c.array<u32>(std::max<uint32_t>(maxCorr, 1), true, 0, false);
        auto found = c.array<u32>(1, true, 0, false);
        c.callWith([&] {
            std::memcpy(const_cast<u32*>(lut.p()), ranges.data(), 4 * ranges.size());
            if (nSrc) std::memcpy(const_cast<u32*>(srcIdx.p()), picks.data(), 4 * picks.size());
            F(lut.p(), nLut, db.p(), dbInv.p(), ids.p(), nDb, src.p(), srcInv.p(), srcIdx.p(), nSrc, ignore.p(),
              nIgnore, maxDist, a.p(), b.p(), d.p(), maxCorr, found.p());
            if (*found.p() > maxCorr) fail("%u correspondences", *found.p());
        });
    }
};

// The preparation over 0 … 300 records with ranges of any start and count.
struct SearchPrepare {
    template <auto F>
    static void call(Call& c) {
        const uint32_t nDb = c.in.below(301), nLut = c.in.below(8);
        auto lut = c.array<const u32>(std::max<size_t>(2 * size_t(nLut), 1), false, 0, false);
        auto db = c.array<s8>(std::max<size_t>(36 * size_t(nDb), 1), true, 0, false);
        auto inv = c.array<u32>(std::max<uint32_t>(nDb, 1), true, 0, false);
        auto ids = c.array<u16>(std::max<uint32_t>(nDb, 1), true, 0, false);
        auto idx = c.array<u32>(std::max<uint32_t>(nDb, 1), true, 0, false);
        std::vector<u32> ranges(2 * size_t(nLut));
        for (auto& r : ranges) r = c.chance(6) ? c.value<u32>() : c.in.below(nDb + 2);
        c.callWith([&] {
            if (nLut) std::memcpy(const_cast<u32*>(lut.p()), ranges.data(), 4 * ranges.size());
            const s32 r = F(lut.p(), nLut, db.p(), inv.p(), ids.p(), idx.p(), nDb);
            if (r != 0 && r != -1) fail("status %d", r);
        });
    }
};

// The normalisation of 0 … 100 descriptors at any stride (0 included).
struct Normalise {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.below(101), stride = c.chance(5) ? 0 : 36 + c.in.below(20);
        const f32 req = c.value<f32>();
        auto src = c.array<const s8>(n ? size_t(n - 1) * stride + 36 : 1, false, 0, false);
        auto inv = c.array<const f32>(std::max<uint32_t>(n, 1), false, 0, false);
        auto dst = c.array<f32>(std::max<size_t>(36 * size_t(n), 1), true, 0, false);
        auto stop = c.array<const s32>(1, false, 4, false);
        const s32 stopValue = c.chance(4) ? s32(c.value<u32>()) : 0;
        c.callWith([&] {
            const_cast<s32*>(stop.p())[0] = stopValue;
            return F(src.p(), stride, inv.p(), n, req, dst.p(), stop.p());
        });
    }
};

// ---- end kdtree, linsearch ----

// ---- p3p ----

// orvGeom3PointPoseEstimatef32(corrs, poses, numPoses): three pairs at
// strides of 3..6 and 2..5 floats; the coordinates the fuzzer's bits (NaN,
// infinities, extremes) or, where tame, within ±16; sometimes no set.
struct ThreePoint {
    template <auto F>
    static void call(Call& c) {
        const bool tame = !c.chance(4), noSet = c.chance(16);
        const uint32_t fs = 3 + c.in.below(4), ts = 2 + c.in.below(4);
        auto from = c.array<const f32>(3 * size_t(fs), false, 4);
        auto to = c.array<const f32>(3 * size_t(ts), false, 4);
        auto list = c.array<const u16>(1 + c.in.below(4), false, 2);
        auto poses = c.array<f32>(48, true, 4);
        auto num = c.array<u32>(1, true, 4);
        c.callWith([&] {
            if (tame)
                for (const auto& r : {std::pair{from, 3 * size_t(fs)}, std::pair{to, 3 * size_t(ts)}}) {
                    auto* f = const_cast<f32*>(r.first.p());
                    if (!f) continue;
                    for (size_t i = 0; i < r.second; ++i) {
                        uint32_t b;
                        std::memcpy(&b, &f[i], 4);
                        f[i] = float(int32_t(b % 32001) - 16000) * 0.001f;
                    }
                }
            const orvCorrespondences corrs = {from.p(), to.p(), fs, ts, 3, list.p(), 3};
            F(noSet ? nullptr : &corrs, poses.p(), num.p());
            return 0;
        });
    }
};

// ---- end p3p ----

// ---- cluster, svm ----

// F(points, numDescriptors, dim, pointStride, indices, numIndices,
// numClusters, centres, centreStride, newCentres, counts, bindings, sums):
// Fixed36 the 36 variant (no dim argument, more entries than rows allowed);
// an index past the rows now and then (rejected).
template <bool Fixed36>
struct ClusterList {
    template <auto F>
    static void call(Call& c) {
        const uint32_t dim = Fixed36 ? 36 : c.in.range(1, 80), K = c.in.range(1, 80);
        const uint32_t rows = c.in.range(1, 300);
        const uint32_t entries = Fixed36 ? c.in.range(1, 400) : c.in.range(1, rows);
        const uint32_t ps = c.alignedStride(4 * uint64_t(dim), 4), cs = c.alignedStride(4 * uint64_t(dim), 4);
        auto pts = c.src<f32>(dim, rows, ps);
        auto ctr = c.src<f32>(dim, K, cs);
        auto idx = c.array<const u32>(entries, false, 4, false);
        // The rows of the new centres and the bytes between them are cleared.
        auto nc = c.dst<f32>(dim, K, cs, {.exact = false});
        auto cnt = c.array<u32>(K, true, 4, false);
        auto bind = c.array<u32>(entries, true, 4, false);
        auto sums = c.array<f32>(K, true, 4, false);
        const bool bad = c.chance(16);
        const uint32_t badAt = c.in.below(entries);
        std::vector<u32> list(entries);
        for (u32& v : list) v = c.in.below(rows);
        if (bad) list[badAt] = rows + c.in.below(4);
        c.reject(bad, "an index past the rows");
        c.callWith([&] {
            if (idx.p()) std::memcpy(const_cast<u32*>(idx.p()), list.data(), 4 * size_t(entries));
            if constexpr (Fixed36)
                return F(pts.p(), s32(rows), s32(ps), idx.p(), s32(entries), s32(K), ctr.p(), s32(cs), nc.p(),
                         cnt.p(), bind.p(), sums.p());
            else
                return F(pts.p(), s32(rows), s32(dim), s32(ps), idx.p(), s32(entries), s32(K), ctr.p(), s32(cs),
                         nc.p(), cnt.p(), bind.p(), sums.p());
        });
    }
};

// F(points, numPoints, dim, pointStride, numPixels, numClusters, centres,
// centreStride, newCentres, counts, bindings, sums).
struct ClusterPixels {
    template <auto F>
    static void call(Call& c) {
        const uint32_t dim = c.in.range(1, 80), K = c.in.range(1, 80), n = c.in.range(1, 400);
        const uint32_t ps = c.alignedStride(dim, 1), cs = c.alignedStride(4 * uint64_t(dim), 4);
        auto pts = c.src<u8>(dim, n, ps);
        auto ctr = c.src<f32>(dim, K, cs);
        auto nc = c.dst<f32>(dim, K, cs);
        auto cnt = c.array<u32>(K, true, 4, false);
        auto bind = c.array<u32>(n, true, 4, false);
        auto sums = c.array<f32>(K, true, 4, false);
        c.call(F, pts, s32(0), s32(dim), s32(ps), s32(n), s32(K), ctr, s32(cs), nc, cnt, bind, sums);
    }
};

// The distance kernels: F(acc, p, c, n) (Covers: n + 1 elements) and
// F(p, a, b, n, which).
template <class P, bool Pair, uint32_t Covers>
struct Distance {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = c.in.range(Covers ? 0 : 1, 200);
        auto p = c.array<const P>(n + Covers, false, 4, false);
        auto a = c.array<const f32>(n + Covers, false, 4, false);
        if constexpr (Pair) {
            auto b = c.array<const f32>(n + Covers, false, 4, false);
            auto w = c.array<u32>(1, true, 4, false);
            c.call(F, p, a, b, n, w);
        } else {
            c.call(F, c.value<f32>(), p, a, n);
        }
    }
};

// F(counts, numClusters, centres, stride, dim).
struct Recompute {
    template <auto F>
    static void call(Call& c) {
        const uint32_t K = c.in.range(1, 80), dim = c.in.range(1, 80);
        const uint32_t cs = c.alignedStride(4 * uint64_t(dim), 4);
        auto cnt = c.array<const u32>(K, false, 4, false);
        auto ctr = c.dst<f32>(dim, K, cs);
        c.call(F, cnt, K, ctr, cs, dim);
    }
};

// F(v, n) or F(v) of 36.
template <uint32_t Fixed>
struct Norm {
    template <auto F>
    static void call(Call& c) {
        const uint32_t n = Fixed ? Fixed : c.in.range(1, 300);
        auto v = c.array<const f32>(n, false, 4, false);
        if constexpr (Fixed)
            c.call(F, v);
        else
            c.call(F, v, n);
    }
};

// F(kernelType, degree, gamma, coef0, sv, svLen, svNum, svStride, svCoef,
// rho, vec, vecNum, vecStride, confidence): strides of any multiple of 4 at
// least the row (the checks reject the others), kernel types mostly 0..3.
struct SvmPredict {
    template <auto F>
    static void call(Call& c) {
        const uint32_t len = c.in.range(1, 70), n = c.in.range(1, 200), m = c.in.range(1, 60);
        const uint32_t ss = c.alignedStride(4 * uint64_t(len), 4), vs = c.alignedStride(4 * uint64_t(len), 4);
        int type = int(c.in.below(4));
        if (c.chance(8)) type = int(c.value<u32>());
        c.reject((type & 0xFF) > 3, "an unknown kernel type");
        const int degree = int(c.in.below(8)) - 1;
        const float gamma = c.value<f32>(), coef0 = c.value<f32>(), rho = c.value<f32>();
        auto sv = c.src<f32>(len, n, ss);
        auto vec = c.src<f32>(len, m, vs);
        auto coef = c.array<const f32>(n, false, 4, false);
        auto conf = c.array<f32>(m, true, 4, false);
        c.call(F, type, degree, gamma, coef0, sv, len, n, ss, coef, rho, vec, m, vs, conf);
    }
};

// F(vec, sv, len (or pairs), num, vecStride, out, outStride) and the packed
// squared distances F(vec, sv, len, num, vecStride, out).
template <int Form>  // 0: one chain, 1: element pairs, 2: squared distances
struct SvmKernel {
    template <auto F>
    static void call(Call& c) {
        const uint32_t len = c.in.range(Form == 1 ? 0 : 1, 70), num = c.in.range(1, 60);
        const uint32_t elems = Form == 1 ? 2 * len : len;
        const uint32_t vs = c.alignedStride(4 * uint64_t(elems), Form == 1 ? 8 : 4);
        auto vec = c.src<f32>(elems, num, vs, {.align = Form == 1 ? 8u : 0u});
        auto sv = c.array<const f32>(elems, false, Form == 1 ? 8 : 4, false);
        if constexpr (Form == 2) {
            auto out = c.array<f32>(num, true, 8, false);
            c.call(F, vec, sv, len, num, vs, out);
        } else {
            const uint32_t os = 4 * c.in.range(1, 3);
            auto out = c.array<f32>(size_t(num - 1) * (os / 4) + 1, true, 4, false);
            c.call(F, vec, sv, len, num, vs, out, os);
        }
    }
};

// ---- end cluster, svm ----

}  // namespace

namespace {

const fz::Entry kEntries[] = {
    // ---- solve, svd, homography, affinefit, jacobian ----
    FZ_PLAIN(orvSolveCholeskyf32, Solver<false>),
    FZ_PLAIN(orvSolveLUf32, Solver<true>),
    FZ_PLAIN(orvSVDf32, Decompose<false>),
    FZ_PLAIN(SVD_decompose, Decompose<true>),
    FZ_PLAIN(orvSolvef32, LeastSquares),
    FZ_PLAIN(orvSolvef32C, LeastSquares),
    FZ_PLAIN(orvVBLASDot_32f_asm, Kernels),
    FZ_PLAIN(orvVBLASGivens_32f_asm, Kernels),
    FZ_PLAIN(orvVBLASGivensx_32f_asm, Kernels),
    FZ_PLAIN(orvMatrAXPYZ_32f_asm, Kernels),
    FZ_PLAIN(SVD_hypot_asm, Scalar2),
    FZ_PLAIN(SVD_sqrt_asm, Scalar2),
    FZ_PLAIN(orvGeomHomographyFitf32, Fit<0>),
    FZ_PLAIN(orvGeomHomographyEvaluatef32, Evaluate<false>),
    FZ_PLAIN(orvGeomHomographyEvaluatef32_v2, Evaluate<true>),
    FZ_PLAIN(HomographyFitPopulateInputsZ, Populate<8>),
    FZ_PLAIN(HomographyEvaluateZ, EvaluateKernel<true>),
    FZ_PLAIN(orvGeomHomographyRobustFitf32, Fit<1>),
    FZ_PLAIN(orvGeomHomographyRobustFitf32_v2, Fit<2>),
    FZ_PLAIN(orvGeomHomographyFitf32_v2, Fit<3>),
    FZ_PLAIN(orvGeomAffineFitf32, Fit<0, 1>),
    FZ_PLAIN(orvGeomAffineEvaluatef32, Evaluate<false, true>),
    FZ_PLAIN(AffineFitPopulateInputsZ, Populate<6>),
    FZ_PLAIN(AffineEvaluateZ, EvaluateKernel<false>),
    FZ_PLAIN(orvInvertAffineTransformf32, Invert),
    FZ_PLAIN(orvGetPerspectiveTransformf32, Perspective),
    FZ_PLAIN(orvJacobianSE2f32, Jacobian<false>),
    FZ_PLAIN(JacobianSE2f32Z, Jacobian<true>),
    // ---- dot ----
    FZ_PLAIN(orvDotProducts8, VecDot<s8>),
    FZ_CHECKED(orvDotProductu8, 0, VecDot<u8, 0, 0, 1, true>),
    FZ_CHECKED(orvDotProductf32, 0, VecDot<f32>),
    FZ_CHECKED(orvDotProduct36x1s8, 0, VecDotFixed<s8, 36>),
    FZ_CHECKED(orvDotProduct64x1s8, 0, VecDotFixed<s8, 64>),
    FZ_CHECKED(orvDotProduct128x1s8, 0, VecDotFixed<s8, 128>),
    FZ_CHECKED(orvDotProduct36x1u8, 0, VecDotFixed<u8, 36>),
    FZ_CHECKED(orvDotProduct64x1u8, 0, VecDotFixed<u8, 64>),
    FZ_CHECKED(orvDotProduct128x1u8, 0, VecDotFixed<u8, 128>),
    FZ_CHECKED(orvCrossProduct3x1f32, fz::statuses({0, 3}), Cross<false>),
    FZ_CHECKED(orvDotProduct36x4s8, 0, VecDotFour<s8, s32, 36>),
    FZ_CHECKED(orvDotProduct64x4s8, 0, VecDotFour<s8, s32, 64>),
    FZ_CHECKED(orvDotProduct128x4s8, 0, VecDotFour<s8, s32, 128>),
    FZ_CHECKED(orvDotProduct36x4u8, 0, VecDotFour<u8, u32, 36>),
    FZ_CHECKED(orvDotProduct64x4u8, 0, VecDotFour<u8, u32, 64>),
    FZ_CHECKED(orvDotProduct128x4u8, 0, VecDotFour<u8, u32, 128>),
    FZ_CHECKED(orvDotProductNorm36x4s8, 0, VecDotNorm<s8, 36>),
    FZ_CHECKED(orvDotProductNorm64x4s8, 0, VecDotNorm<s8, 64>),
    FZ_CHECKED(orvDotProductNorm128x4s8, 0, VecDotNorm<s8, 128>),
    FZ_CHECKED(orvDotProductNorm36x4u8, 0, VecDotNorm<u8, 36>),
    FZ_CHECKED(orvDotProductNorm64x4u8, 0, VecDotNorm<u8, 64>),
    FZ_CHECKED(orvDotProductNorm128x4u8, 0, VecDotNorm<u8, 128>),
    FZ_CHECKED(orvDotProduct8x8u8, 0, Windows<false>),
    FZ_UNCHECKED(orvDotProduct8x8u8C, Windows<false>),
    FZ_CHECKED(orvDotProduct11x12u8, 0, Grid<false>),
    FZ_PLAIN(dot_DotProducts8Z, VecDot<s8, 4, 1>),
    FZ_PLAIN(dot_DotProductu8Z, VecDot<u8, 8, 1>),
    FZ_PLAIN(dot_DotProductf32Z, VecDot<f32, 8, 2>),
    FZ_PLAIN(dot_DotProductNx1s8Z, VecDot<s8, 4, 8, 4>),
    FZ_PLAIN(dot_DotProductNx1u8Z, VecDot<u8, 4, 8, 4>),
    FZ_PLAIN(dot_DotProduct36x2s8, Dot36x2),
    FZ_PLAIN(crossProduct3x1f32, Cross<true>),
    FZ_PLAIN(dot_DotProductNx4s8Z, VecDotFourN<s8, s32>),
    FZ_PLAIN(dot_DotProductNx4u8Z, VecDotFourN<u8, u32>),
    FZ_PLAIN(dot_DotProductNormNx4s8Z, VecDotNorm<s8, 0, true, 4>),
    FZ_PLAIN(dot_DotProductNorm36x4u8Z, VecDotNorm<u8, 36, false, 8>),
    FZ_PLAIN(dot_DotProductNormNx4u8Z, VecDotNorm<u8, 0, true, 8>),
    FZ_PLAIN(dot_8x8DotProducts, Windows<true>),
    FZ_PLAIN(dot_11x12DotProducts, Grid<true>),
    FZ_PLAIN(dot_normPacked36xN, Packed36),
    // ---- end dot ----
    // ---- hamming ----
    FZ_CHECKED(orvHammingDistanceu8, 0, VecDot<u8>),
    FZ_CHECKED(orvHammingDistance32x1u8a4, 0, VecDotFixed<u8, 32>),
    FZ_CHECKED(orvHammingDistance64x1u8a4, 0, VecDotFixed<u8, 64>),
    FZ_CHECKED(orvHammingDistance32x1u8, 0, VecDotFixed<u8, 32>),
    FZ_CHECKED(orvHammingDistance64x1u8, 0, VecDotFixed<u8, 64>),
    FZ_CHECKED(orvHammingDistance32x4u8a4, 0, HammingFour<32, true>),
    FZ_CHECKED(orvHammingDistance64x4u8a4, 0, HammingFour<64, true>),
    FZ_CHECKED(orvHammingDistance64x4u8, 0, HammingFour<64, false>),
    FZ_PLAIN(HammingDistanceu8, VecDot<u8>),
    FZ_PLAIN(HammingDistanceu8a4, VecDot<u32, 4>),
    FZ_PLAIN(HammingDistanceu8_WMU, HammingWmu),
    // ---- end hamming ----
    // ---- sad ----
    FZ_CHECKED(orvSumOfAbsoluteDiffs8x8u8_v2, 0, SadStrided),
    FZ_CHECKED(orvSumOfAbsoluteDiffs8x8u8, 0, SadPacked),
    FZ_UNCHECKED(orvSumOfAbsoluteDiffs8x8u8_v2C, SadStrided),
    FZ_PLAIN(blk_sad8x8, SadKernel<2>),
    FZ_PLAIN(blk_sad8x8_oneDstRow, SadKernel<1>),
    // ---- end sad ----
    // ---- ssd ----
    FZ_CHECKED(orvSumOfSquaredDiffs36x4s8, 0, Ssd36x4),
    FZ_CHECKED(orvSumOfSquaredDiffs36xNs8, 0, Ssd36xN<false>),
    FZ_CHECKED(orvSumOfSquaredDiffsu8, 0, SsdAny<u8>),
    FZ_CHECKED(orvSumOfSquaredDiffss8, 0, SsdAny<s8>),
    FZ_CHECKED(orvSumOfSquaredDiffsf32, 0, SsdAny<f32>),
    FZ_CHECKED(orvSort8Scoresf32, 0, Sort8),
    FZ_UNCHECKED(orvSumOfSquaredDiffs36x4s8C, Ssd36x4),
    FZ_UNCHECKED(orvSumOfSquaredDiffs36xNs8C, Ssd36xN<true>),
    FZ_PLAIN(SumOfSquaredDiffs36x4s8Z, Ssd36x4),
    FZ_PLAIN(SumOfSquaredDiffs36xNs8Z, Ssd36xN<true>),
    FZ_PLAIN(ssd_sort8, Sort8),
    // ---- end ssd ----
    // ---- matmul ----
    FZ_CHECKED(orvBlockDotProductu8, 0, Blocks<u8>),
    FZ_CHECKED(orvBlockDotProductf32, 0, Blocks<f32>),
    FZ_PLAIN(dot_BlockDotProductu8, BlockKernel<u8, 16, 3, 0>),
    FZ_PLAIN(dot_BlockDotProductf32Z_aligned, BlockKernel<f32, 2, 1, 8>),
    FZ_PLAIN(dot_BlockDotProductf32Z_unaligned, BlockKernel<f32, 3, 1, 8, true>),
    FZ_PLAIN(dot_BlockDotProductf32Z_generic, BlockKernel<f32, 1, 1, 0>),
    FZ_CHECKED(orvMatrixMultiplys8s32, 0, Product<s8, s32>),
    FZ_CHECKED(orvMatrixMultiplyf32, 0, Product<f32, f32>),
    // ---- end matmul ----
    // ---- solve, svd, homography, affinefit, jacobian (appended) ----
    FZ_PLAIN(orvSolveLDLf32, Solver<false>),
    // ---- end solve, svd, homography, affinefit, jacobian (appended) ----
    // ---- pose ----
    FZ_PLAIN(orvGeomPoseEvaluatef32, PoseEval<false, false>),
    FZ_PLAIN(orvGeomPoseEvaluateErrorf32, PoseEval<true, false>),
    FZ_PLAIN(PoseEvalZ, PoseEval<false, true>),
    FZ_PLAIN(PoseEvalErrorZ, PoseEval<true, true>),
    FZ_PLAIN(orvGeomPoseUpdatef32, PoseStep),
    FZ_PLAIN(orvGeomPoseOptimizeGNf32, PoseStep),
    FZ_PLAIN(orvGeomPoseRefineGNf32, PoseRefine),
    FZ_PLAIN(Insertion_Sort_asm, PoseSort),
    FZ_PLAIN(PoseUpdate_PrepareJacobian, PoseJacobian),
    // ---- end pose ----
    // ---- camera, depth ----
    FZ_PLAIN(orvGeomDistortPoint2x1f32, LensPoint),
    FZ_PLAIN(orvGeomUndistortPoint2x1f32, LensPoint),
    FZ_PLAIN(orvGeomDistortPoint2x1f32C, LensPoint),
    FZ_PLAIN(orvGeomUndistortPoint2x1f32C, LensPoint),
    FZ_PLAIN(GeomDistortPoint2x1_asm, LensPoint),
    FZ_PLAIN(orvGeomDistortPoint2xNf32, LensPoints<false>),
    FZ_PLAIN(orvGeomUndistortPoint2xNf32, LensPoints<false>),
    FZ_PLAIN(orvGeomDistortPoint2xNf32C, LensPoints<false>),
    FZ_PLAIN(orvGeomUndistortPoint2xNf32C, LensPoints<false>),
    FZ_PLAIN(GeomDistortPoint2xN_asm, LensPoints<true>),
    FZ_PLAIN(GeomUnDistortPoint2xN_asm, LensPoints<true>),
    FZ_PLAIN(orvGeomProjectPoint3x1f32, ProjectPoint).returns(fz::kNegative | fz::statuses({0, 1})),
    FZ_PLAIN(orvGeomProjectPoint3xNf32, ProjectPoints<false>),
    FZ_PLAIN(orvGeomProjectPoint3xNf32C, ProjectPoints<false>),
    FZ_PLAIN(ProjectPoint3xN_asm, ProjectPoints<true>),
    FZ_CHECKED(orvUndistortDisparityConvertDepthf32, fz::statuses({0, 3}), Disparity),
    FZ_UNCHECKED(orvUndistortDisparityConvertDepthf32C, Disparity).returns(fz::statuses({0})),
    FZ_CHECKED(orvConvertDepthImageToPointCloudf32, fz::statuses({0, 3}), PointCloud),
    FZ_UNCHECKED(orvConvertDepthImageToPointCloudf32C, PointCloud).returns(fz::statuses({0})),
    FZ_PLAIN(orvRegisterDepthImagef32, Register).returns(fz::statuses({0, 5})),
    FZ_PLAIN(orvRegisterDepthImagef32C, Register).returns(fz::statuses({0, 5})),
    // ---- end camera, depth ----
    // ---- kdtree, linsearch ----
    FZ_PLAIN(orvKDTreeCreate36s8f32, KDTreeLife<false>),
    FZ_PLAIN(orvKDTreeQuery36s8f32, KDTreeLife<false>),
    FZ_PLAIN(orvKDTreeDestroy36s8f32, KDTreeLife<false>),
    FZ_PLAIN(KDTrees36s8f32_getNeighborsZ, KDTreeLife<true>),
    FZ_PLAIN(orvKMeansTreeSearch36x10s8, KMeansDescent),
    FZ_PLAIN(orvLinearSearch8x36s8, LinearSearch),
    FZ_PLAIN(orvLinearSearch8x36s8C, LinearSearch),
    FZ_PLAIN(orvLinearSearchPrepare8x36s8, SearchPrepare),
    FZ_PLAIN(orvVecNormalize36s8f32, Normalise),
    // ---- end kdtree, linsearch ----
    // ---- p3p ----
    FZ_CHECKED(orvGeom3PointPoseEstimatef32, 0, ThreePoint),
    // ---- end p3p ----
    // ---- fusion, icp ----
    FZ_PLAIN(orvDepthFusion8x8x8xNs16, Fusion).returns(fz::statuses({0})),
    FZ_PLAIN(orvICPJacobianErrorSE3f32, Icp).returns(fz::statuses({0})),
    // ---- end fusion, icp ----
    // ---- cluster, svm ----
    FZ_PLAIN(orvClusterEuclideanf32, ClusterList<false>).returns(fz::kNegative | fz::statuses({0})),
    FZ_PLAIN(orvClusterEuclideanNormedf32, ClusterList<false>).returns(fz::kNegative | fz::statuses({0})),
    FZ_PLAIN(orvClusterEuclideanNormed36f32, ClusterList<true>).returns(fz::kNegative | fz::statuses({0})),
    FZ_PLAIN(orvClusterEuclideanu8, ClusterPixels).returns(fz::kNegative | fz::statuses({0})),
    FZ_PLAIN(orvEuclideanDistancef32_asm, Distance<f32, false, 0>),
    FZ_PLAIN(orvEuclideanDistancef32_2_asm, Distance<f32, true, 1>),
    FZ_PLAIN(orvEuclideanDistanceu8f32_asm, Distance<u8, false, 0>),
    FZ_PLAIN(orvEuclideanDistanceu8f32_2_asm, Distance<u8, true, 0>),
    FZ_PLAIN(orvEuclideanDistanceNormedf32_asm, Distance<f32, false, 1>),
    FZ_PLAIN(orvEuclideanDistanceNormedf32_2_asm, Distance<f32, true, 1>),
    FZ_PLAIN(orvEuclideanDistancef32_recompute_asm, Recompute),
    FZ_PLAIN(orvEuclideanNormf32_asm, Norm<0>),
    FZ_PLAIN(orvEuclideanNorm36f32_asm, Norm<36>),
    FZ_PLAIN(orvSVMPredict2Classf32, SvmPredict).returns(fz::statuses({0, 3, 5})),
    FZ_PLAIN(DotProductf32_SVM_asm, SvmKernel<0>),
    FZ_PLAIN(DotProductf32_SVM_asm_aligned, SvmKernel<1>),
    FZ_PLAIN(svm_RBF_ssd_asm, SvmKernel<2>),
    // ---- end cluster, svm ----
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const fz::Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries, kKnown, data, size);
}
