// Fuzz target of the geometry area: each input is one call of one exported
// function of include/orvik/geometry/, drawn by the adapter of its signature
// shape (fuzz/kit.h says what is checked around the call). An input selects
// its entry by index: new entries go at the end of the table.
//
// Each family keeps its adapters and its table entries in its own block.
#include <algorithm>
#include <cstring>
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

// orvSolveCholeskyf32(A, b, diag, N, x) / orvSolveLUf32(A, b, N, pivot, x).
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
};

// Known faults, left out until they are mended (fuzz/README.md lists them).
const fz::Known kKnown[] = {
    {nullptr, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fz::runOne(kEntries, kKnown, data, size);
}
