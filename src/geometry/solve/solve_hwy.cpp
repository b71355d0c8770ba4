// The dense solvers' arithmetic, compiled once per CPU target: the same
// scalar operations everywhere (every fused step is std::fma, so each target
// gives the same bits); on targets with fused multiply-add the compiler
// issues it in place of a library call.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/solve/solve_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/solve/solve.h"
#include "orvik/geometry/dot.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

// Diagonal square roots whose ratio exceeds this are refused.
constexpr float kCholeskyMaxRootRatio = 10000.0f;

int SolveCholeskyRows(float* A, const float* b, float* diag, uint32_t N, float* x) {
    const size_t n = N;
    auto at = [&](size_t i, size_t j) -> float& { return A[i * n + j]; };

    for (size_t i = 0; i < n; ++i) {
        if (!(at(i, i) > 0.0f)) return 0;
        diag[i] = std::sqrt(at(i, i));
    }
    // Some ratio diag[i] / diag[j] exceeds the bound exactly when the largest
    // over the smallest does (rounded division is monotonic).
    float lo = diag[0], hi = diag[0];
    for (size_t i = 1; i < n; ++i) {
        lo = std::fmin(lo, diag[i]);
        hi = std::fmax(hi, diag[i]);
    }
    if (hi / lo > kCholeskyMaxRootRatio) return 0;

    for (size_t k = 0; k < n; ++k) {
        const float p = at(k, k);
        if (!(p > 0.0f)) return 0;
        const float r = 1.0f / std::sqrt(p);
        diag[k] = r;
        for (size_t j = k + 1; j < n; ++j) at(k, j) = at(k, j) * r;
        for (size_t i = k + 1; i < n; ++i) {
            const float ki = at(k, i);
            for (size_t j = i; j < n; ++j) at(i, j) = std::fma(-ki, at(k, j), at(i, j));
        }
    }
    for (size_t i = 0; i < n; ++i) {
        float t = b[i];
        for (size_t j = 0; j < i; ++j) t = std::fma(-at(j, i), x[j], t);
        x[i] = t * diag[i];
    }
    for (size_t i = n; i-- > 0;) {
        float t = x[i];
        for (size_t j = i + 1; j < n; ++j) t = std::fma(-at(i, j), x[j], t);
        x[i] = t * diag[i];
    }
    return 1;
}

int SolveLURows(float* A, float* b, int32_t N, uint8_t* pivot, float* x) {
    if (N <= 0) return 0;
    const size_t n = size_t(N);
    auto at = [&](size_t i, size_t j) -> float& { return A[i * n + j]; };
    for (size_t k = 0; k < n; ++k) {
        size_t best = k;
        float mag = std::fabs(at(k, k));
        pivot[k] = uint8_t(k);
        for (size_t i = k + 1; i < n; ++i)
            if (std::fabs(at(i, k)) > mag) {
                mag = std::fabs(at(i, k));
                best = i;
                pivot[k] = uint8_t(i);
            }
        if (best != k)
            for (size_t j = 0; j < n; ++j) std::swap(at(k, j), at(best, j));
        const float p = at(k, k);
        if (p == 0.0f) return 1;
        for (size_t j = k + 1; j < n; ++j) at(k, j) = at(k, j) / p;
        for (size_t i = k + 1; i < n; ++i) {
            const float m = at(i, k);
            for (size_t j = k + 1; j < n; ++j) at(i, j) = std::fma(-m, at(k, j), at(i, j));
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (pivot[i] != i) std::swap(b[i], b[pivot[i]]);
        float t = b[i];
        for (size_t j = 0; j < i; ++j) t = std::fma(-at(i, j), x[j], t);
        x[i] = t / at(i, i);
    }
    for (size_t i = n; i-- > 0;) {
        if (pivot[i] != i) std::swap(b[i], b[pivot[i]]);
        float t = x[i];
        for (size_t j = i + 1; j < n; ++j) t = std::fma(-at(i, j), x[j], t);
        x[i] = t;
    }
    return 0;
}

int SolveLDLRows(float* A, const float* b, float* diag, uint32_t N, float* x) {
    const size_t n = N;
    auto at = [&](size_t i, size_t j) -> float& { return A[i * n + j]; };
    // diag first holds row k of L times D; each dot product is the library's
    // own, so its summation order follows the alignment of the rows and diag.
    for (size_t k = 0; k < n; ++k) {
        float* row = A + k * n;
        for (size_t j = 0; j < k; ++j) diag[j] = row[j] * at(j, j);
        const float d = row[k] - orvDotProductf32(row, diag, uint32_t(k));
        diag[k] = d;
        if (d == 0.0f) return 0;
        row[k] = d;
        const float r = 1.0f / d;
        for (size_t i = k + 1; i < n; ++i) at(i, k) = (at(i, k) - orvDotProductf32(A + i * n, diag, uint32_t(k))) * r;
    }
    for (size_t i = 0; i < n; ++i) {
        float t = b[i];
        for (size_t j = 0; j < i; ++j) t = std::fma(-at(i, j), diag[j], t);
        diag[i] = t;
    }
    for (size_t i = 0; i < n; ++i) diag[i] = diag[i] / at(i, i);
    for (size_t i = n; i-- > 0;) {
        float t = diag[i];
        for (size_t j = i + 1; j < n; ++j) t = std::fma(-at(j, i), x[j], t);
        x[i] = t;
    }
    return 1;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

HWY_EXPORT(SolveCholeskyRows);
HWY_EXPORT(SolveLURows);
HWY_EXPORT(SolveLDLRows);

int solveCholesky(float* A, const float* b, float* diag, uint32_t N, float* x) {
    return HWY_DYNAMIC_DISPATCH(SolveCholeskyRows)(A, b, diag, N, x);
}
int solveLU(float* A, float* b, int32_t N, uint8_t* pivot, float* x) {
    return HWY_DYNAMIC_DISPATCH(SolveLURows)(A, b, N, pivot, x);
}
int solveLDL(float* A, const float* b, float* diag, uint32_t N, float* x) {
    return HWY_DYNAMIC_DISPATCH(SolveLDLRows)(A, b, diag, N, x);
}

}  // namespace orv
#endif
