// The decomposition's kernels and Jacobi core, compiled once per CPU target:
// the same scalar operations everywhere (every fused step is std::fma, so
// each target gives the same bits); on targets with fused multiply-add the
// compiler issues it in place of a library call.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/svd/svd_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/svd/svd_core.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

float SvdDot(const float* a, const float* b, uint32_t n) {
    float s = 0.0f;
    for (uint32_t i = 0; i < n; ++i) s = std::fma(a[i], b[i], s);
    return s;
}

void SvdGivens(float* x, float* y, uint32_t n, float c, float s) {
    for (uint32_t i = 0; i < n; ++i) {
        const float xi = x[i], yi = y[i];
        x[i] = std::fma(yi, s, xi * c);
        y[i] = std::fma(-xi, s, yi * c);
    }
}

void SvdGivensx(float* x, float* y, uint32_t n, float c, float s, float* px, float* py) {
    float sx = 0.0f, sy = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const float xi = x[i], yi = y[i];
        const float nx = std::fma(yi, s, xi * c), ny = std::fma(-xi, s, yi * c);
        x[i] = nx;
        y[i] = ny;
        sx = std::fma(nx, nx, sx);
        sy = std::fma(ny, ny, sy);
    }
    *px = sx;
    *py = sy;
}

float SvdHypot(float x, float y) {
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float a = std::fmin(ax, ay), h = std::fmax(ax, ay);
    if (h == 0.0f) return 0.0f;
    const float q = a / h;
    return h * std::sqrt(1.0f + q * q);
}

float SvdSqrt(float x) { return std::sqrt(x); }

void SvdMatrAXPY(uint32_t rows, uint32_t cols, const float* X, uint32_t strideX,
                                    const float* alpha, uint32_t alphaStride, float* Y, uint32_t strideY) {
    for (uint32_t r = 0; r < rows; ++r) {
        const float al = alpha[size_t(r) * alphaStride];
        const float* xr = X + size_t(r) * strideX;
        float* yr = Y + size_t(r) * strideY;
        for (uint32_t c = 0; c < cols; ++c) yr[c] = std::fma(al, xr[c], yr[c]);
    }
}

// A pair is left alone when alpha * kSvdOrthogonal * beta >= gamma^2
// (1.2e-6 squared).
constexpr float kSvdOrthogonal = 1.44e-12f;
constexpr uint32_t kSvdMaxSweeps = 30;

// Largest deviation from orthogonality to the earlier columns that a
// completed column may keep; above it the start vector lay (too near) in
// their span: the two passes then leave a residue along the start itself.
bool svdOrthogonalToEarlier(const float* a, uint32_t M, uint32_t c) {
    const float* e = a + size_t(c) * M;
    const float bound = 4.0f * 1.1920929e-7f * float(M);
    for (uint32_t l = 0; l < c; ++l)
        if (!(std::fabs(SvdDot(a + size_t(l) * M, e, M)) <= bound)) return false;
    return true;
}

// Unit column c of the M-row working matrix a, orthogonal to its columns
// 0 .. c-1, from the start vector (-q, q, ..., q), q = 1/M; when that start
// lies in their span, from the unit vectors e_0, e_1, ... in turn (one of
// them lies outside a span of fewer than M columns).
void svdCompleteColumn(float* a, uint32_t M, uint32_t c) {
    float* e = a + size_t(c) * M;
    const float q = float(1.0 / double(M));
    for (uint32_t start = 0; start <= M; ++start) {
        for (uint32_t i = 0; i < M; ++i) e[i] = start == 0 ? (i == 0 ? -q : q) : (i == start - 1 ? 1.0f : 0.0f);
        for (int pass = 0; pass < 2; ++pass) {
            for (uint32_t l = 0; l < c; ++l) {
                const float* al = a + size_t(l) * M;
                const float d = SvdDot(al, e, M);
                for (uint32_t i = 0; i < M; ++i) e[i] = std::fma(-d, al[i], e[i]);
            }
            float l1 = 0.0f;
            for (uint32_t i = 0; i < M; ++i) l1 += std::fabs(e[i]);
            if (l1 == 0.0f)
                for (uint32_t i = 0; i < M; ++i) e[i] = 0.0f;
            else
                for (uint32_t i = 0; i < M; ++i) e[i] = e[i] / l1;
        }
        const float ss = SvdDot(e, e, M);
        if (ss > 0.0f) {
            const float r = 1.0f / std::sqrt(ss);
            for (uint32_t i = 0; i < M; ++i) e[i] = e[i] * r;
            if (svdOrthogonalToEarlier(a, M, c)) return;
        }
    }
}

// The rotation of a pair (SvdGivens, or SvdGivensx when px is set) fused
// with the dot product of za and zb read after the rotation's stores (the
// next pair's gamma, from the rotated values where it shares a column; the
// same fused chain from 0 in index order as SvdDot), so that the chains run
// side by side.
float SvdRotateThenDot(float* x, float* y, uint32_t n, float c, float s, float* px, float* py, const float* za,
                       const float* zb) {
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const float xi = x[i], yi = y[i];
        const float nx = std::fma(yi, s, xi * c), ny = std::fma(-xi, s, yi * c);
        x[i] = nx;
        y[i] = ny;
        if (px) {
            sx = std::fma(nx, nx, sx);
            sy = std::fma(ny, ny, sy);
        }
        sz = std::fma(za[i], zb[i], sz);
    }
    if (px) {
        *px = sx;
        *py = sy;
    }
    return sz;
}

// The Jacobi core: a is M x k column-major (M >= k >= 1), v the k x k
// accumulator; ncu output columns of a are made unit (k, or M in the full
// form).
void SvdJacobi(float* a, uint32_t M, uint32_t k, float* w, float* v, uint32_t ncu) {
    auto col = [&](uint32_t j) { return a + size_t(j) * M; };
    auto vcol = [&](uint32_t j) { return v + size_t(j) * k; };
    for (uint32_t j = 0; j < k; ++j) w[j] = SvdDot(col(j), col(j), M);
    for (uint32_t j = 0; j < k; ++j)
        for (uint32_t i = 0; i < k; ++i) vcol(j)[i] = i == j ? 1.0f : 0.0f;

    const uint32_t sweeps = k > 1 ? std::min(M, kSvdMaxSweeps) : 0;
    // gamma of the next pair, formed while the pair before it rotated (the
    // next pair of the same sweep, or the first of the next sweep).
    bool pending = false;
    float next = 0.0f;
    for (uint32_t sweep = 0; sweep < sweeps; ++sweep) {
        bool rotated = false;
        for (uint32_t j = 0; j + 1 < k; ++j)
            for (uint32_t l = j + 1; l < k; ++l) {
                const float alpha = w[j], beta = w[l];
                const float gamma = pending ? next : SvdDot(col(j), col(l), M);
                pending = false;
                if ((alpha * kSvdOrthogonal) * beta >= gamma * gamma) continue;
                const float d = alpha - beta, g2 = 2.0f * gamma;
                const float t = SvdHypot(g2, d);
                float c, s, delta;
                if (d >= 0.0f) {
                    c = SvdSqrt((d + t) / (2.0f * t));
                    s = g2 / (2.0f * (t * c));
                    delta = (g2 * gamma) / (d + t);
                } else {
                    delta = (t - d) * 0.5f;
                    s = SvdSqrt(delta / t);
                    c = g2 / (2.0f * (t * s));
                }
                const bool even = sweep % 2 == 0;
                if (!even) {
                    w[j] = w[j] + delta;
                    w[l] = w[l] - delta;
                }
                float* px = even ? &w[j] : nullptr;
                float* py = even ? &w[l] : nullptr;
                uint32_t jn = j, ln = l + 1;
                if (ln == k) jn = j + 1, ln = j + 2;
                if (ln >= k) jn = 0, ln = 1;  // the next sweep's first pair
                if (jn != 0 || ln != 1 || sweep + 1 < sweeps) {
                    next = SvdRotateThenDot(col(j), col(l), M, c, s, px, py, col(jn), col(ln));
                    pending = true;
                } else if (even) {
                    SvdGivensx(col(j), col(l), M, c, s, px, py);
                } else {
                    SvdGivens(col(j), col(l), M, c, s);
                }
                SvdGivens(vcol(j), vcol(l), k, c, s);
                rotated = true;
            }
        if (!rotated) break;
    }

    for (uint32_t j = 0; j < k; ++j) w[j] = std::sqrt(SvdDot(col(j), col(j), M));
    for (uint32_t i = 0; i + 1 < k; ++i) {
        uint32_t best = i;
        for (uint32_t j = i + 1; j < k; ++j)
            if (w[j] > w[best]) best = j;
        if (best == i) continue;
        std::swap(w[i], w[best]);
        std::swap_ranges(col(i), col(i) + M, col(best));
        std::swap_ranges(vcol(i), vcol(i) + k, vcol(best));
    }
    for (uint32_t c = 0; c < ncu; ++c) {
        if (c < k && w[c] != 0.0f) {
            const float r = 1.0f / w[c];
            float* ac = col(c);
            for (uint32_t i = 0; i < M; ++i) ac[i] = ac[i] * r;
        } else {
            svdCompleteColumn(a, M, c);
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(SvdDot);
HWY_EXPORT(SvdGivens);
HWY_EXPORT(SvdGivensx);
HWY_EXPORT(SvdHypot);
HWY_EXPORT(SvdMatrAXPY);
HWY_EXPORT(SvdJacobi);

float svdDot(const float* a, const float* b, uint32_t n) { return HWY_DYNAMIC_DISPATCH(SvdDot)(a, b, n); }
void svdGivens(float* x, float* y, uint32_t n, float c, float s) { HWY_DYNAMIC_DISPATCH(SvdGivens)(x, y, n, c, s); }
void svdGivensx(float* x, float* y, uint32_t n, float c, float s, float* px, float* py) {
    HWY_DYNAMIC_DISPATCH(SvdGivensx)(x, y, n, c, s, px, py);
}
float svdHypot(float x, float y) { return HWY_DYNAMIC_DISPATCH(SvdHypot)(x, y); }
void svdMatrAXPY(uint32_t rows, uint32_t cols, const float* X, uint32_t strideX, const float* alpha,
                 uint32_t alphaStride, float* Y, uint32_t strideY) {
    HWY_DYNAMIC_DISPATCH(SvdMatrAXPY)(rows, cols, X, strideX, alpha, alphaStride, Y, strideY);
}
void svdJacobi(float* a, uint32_t M, uint32_t k, float* w, float* v, uint32_t ncu) {
    HWY_DYNAMIC_DISPATCH(SvdJacobi)(a, M, k, w, v, ncu);
}

}  // namespace orv
#endif
